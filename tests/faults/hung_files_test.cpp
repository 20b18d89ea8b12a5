// The files of the cycle on a real FUSE file system that stops answering (tests/faults/hang_fs):
// the log and the settings file each read within the tick's deadline, one read of each at most
// outstanding however long it hangs, and read again once the file system answers.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "controller_fixture.h"
#include "hang_mount.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "platform/deadline_read.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using namespace std::chrono_literals;
using testing::ControllerFixture;
using testing::HangMount;
using Clock = std::chrono::steady_clock;

// A tick may take its deadline and this much more; a read that held the tick would take until
// the watchdog lets the file system go.
constexpr auto kMargin = 1s;
constexpr auto kWatchdog = 5s;

int threads_of_this_process() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

// Lets the file system go when the test has not finished with it in time, so that a read that
// holds the tick fails the test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(HangMount& fs)
      : thread_([this, &fs] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, kWatchdog, [this] { return done_; })) fs.release();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

struct HungFiles : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  std::unique_ptr<HangMount> fs;  // after f: unmounted before f's folder goes
  std::string mnt = f.dir.file("mnt");

  void SetUp() override {
    if (const std::string why = HangMount::unavailable(); !why.empty()) GTEST_SKIP() << why;
    fs = std::make_unique<HangMount>(HANG_FS, f.dir.file("served"), mnt);
    ASSERT_TRUE(fs->mounted());
    f.c.reads.set_inline(false);  // as in the real program: each read on its worker
    s.kub[3] = s.kul[4] = true;
    s.Path = "/usr/bin/column-logger";
  }
  void start() {
    create_window(f.c);
    save_settings(f.c);
    click_Start_sys_button(f.c);
    click_stp(f.c);  // manual work, valve closed: the readings alone decide
  }
  std::chrono::milliseconds deadline() const { return read_deadline(f.c.loop.interval(Timer1)); }
  // One period; returns how long the tick took in real time.
  Clock::duration tick() {
    const auto before = Clock::now();
    f.clock.advance(f.c.loop.interval(Timer1));
    return Clock::now() - before;
  }
  void log(const std::string& time, const std::string& t1) {
    f.log(ControllerFixture::log_line(time, {t1, "70", "40", "30"}));
  }
  int programs_started() const {
    int n = 0;
    for (const Effect& e : f.platform.effects) n += e.kind == Effect::Kind::program;
    return n;
  }
};

TEST_F(HungFiles, AHungLogIsAStaleTickNamingTheFileAndStopsAfterTheUsualCount) {
  s.LogPath[1] = mnt + "/keeper.log";
  start();
  log("12:00:01", "50");
  tick();
  ASSERT_EQ(s.T[1], "50");
  ASSERT_EQ(s.time_error, "0");
  const int threads = threads_of_this_process();

  fs->hold();
  Watchdog watchdog(*fs);
  // Six stale ticks start TempKeeper again, six more stop the system, as for a log whose time
  // stands still; none waits longer than its deadline.
  int ticks = 0;
  while (f.c.loop.enabled(Timer1) && ticks < 20) {
    EXPECT_LT(tick(), deadline() + kMargin) << "tick " << ticks + 1;
    ++ticks;
    if (ticks == 1) {
      EXPECT_EQ(s.News, s.LogPath[1] + ": " + kNoAnswer);
      EXPECT_EQ(s.time_error, "1");
      EXPECT_EQ(s.T[1], "50");  // the last readings kept
    }
  }
  EXPECT_EQ(ticks, 12);
  EXPECT_EQ(programs_started(), 1);
  EXPECT_NE(s.News.find("В логе темп-кипера не меняется время показаний"), std::string::npos)
      << s.News;
  // One request reached the file system, however many ticks asked; no thread piled up.
  EXPECT_EQ(fs->waits("/keeper.log"), 1);
  EXPECT_EQ(fs->waiting("/keeper.log"), 1);
  EXPECT_LE(threads_of_this_process(), threads + 1);
  EXPECT_TRUE(f.c.reads.log.outstanding());

  // The file system answers again: the hung read's answer is dropped, the next tick reads.
  fs->release();
  ASSERT_TRUE(fs->wait_until_answered("/keeper.log", 5000));
  for (int i = 0; i < 500 && f.c.reads.log.outstanding(); ++i) std::this_thread::sleep_for(10ms);
  click_Start_sys_button(f.c);
  click_stp(f.c);
  log("12:00:40", "52");
  tick();
  EXPECT_EQ(s.T[1], "52");
  EXPECT_EQ(s.time_log2, "12:00:40");
  EXPECT_EQ(s.time_error, "0");
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
}

TEST_F(HungFiles, AHungSettingsFileIsAFailedCheckAndTheCycleGoesOn) {
  f.c.settings_path = mnt + "/mytunes.log";
  s.LogPath[1] = f.dir.file("keeper.log");
  start();
  log("12:00:01", "50");
  tick();
  ASSERT_EQ(s.T[1], "50");
  const std::string news = s.News;

  fs->hold();
  {
    Watchdog watchdog(*fs);
    for (int n = 0; n < 8; ++n) {
      log("12:00:0" + std::to_string(n + 2), std::to_string(51 + n));
      EXPECT_LT(tick(), deadline() + kMargin) << "tick " << n + 1;
      // The log is read and the cycle goes on with the settings it has, as for a file that
      // cannot be read.
      EXPECT_EQ(s.T[1], std::to_string(51 + n));
      EXPECT_EQ(s.time_error, "0");
      EXPECT_EQ(s.News, news);
    }
    EXPECT_TRUE(f.c.loop.enabled(Timer1));
    EXPECT_EQ(fs->waits("/mytunes.log"), 1);
    EXPECT_TRUE(f.c.reads.settings.outstanding());
  }

  // An outside editor's change, once the file system answers, is applied by the next check.
  fs->release();
  ASSERT_TRUE(fs->wait_until_answered("/mytunes.log", 5000));
  for (int i = 0; i < 500 && f.c.reads.settings.outstanding(); ++i)
    std::this_thread::sleep_for(10ms);
  std::vector<std::string> lines = f.settings_file();
  lines[0] = "1";
  lines[67] = "900";  // V(1)
  f.dir.write("served/mytunes.log", testing::crlf_lines(lines));
  tick();
  EXPECT_EQ(s.V[1].value(), 900);
  EXPECT_EQ(s.T2[1], "90");
}

// The journal's folder on the file system that hangs, with a queue that holds every row of the
// hang and with one that overflows.
TEST_F(HungFiles, AHungJournalDelaysNoTickAndItsRowsGoInWhenItAnswersOrAreCounted) {
  for (const std::size_t queue_rows : {1000u, 4u}) {
    SCOPED_TRACE("queue of " + std::to_string(queue_rows));
    ControllerFixture g;  // a fresh run each time, its files beside the mount
    g.c.state.LogPath[1] = g.dir.file("keeper.log");
    g.c.state.kub[3] = true;
    create_window(g.c);
    save_settings(g.c);
    const std::string path = mnt + "/journal/run" + std::to_string(queue_rows) + ".csv";
    std::vector<std::string> notices;
    JournalConfig config;
    config.new_file = [path] { return path; };
    config.wall_time = [&g] { return virtual_wall_time(g.c.loop.now()); };
    config.notice = [&notices](const std::string& text) { notices.push_back(text); };
    config.queue_rows = queue_rows;
    Journal journal(std::move(config));
    g.c.observers.add(journal.observer());
    auto tick_g = [&](const std::string& tank) {
      g.log(ControllerFixture::log_line("12:00:" + std::to_string(10 + g.c.loop.now() / 1000),
                                        {"50", "70", tank, "30"}));
      const auto before = Clock::now();
      g.clock.advance(2000);
      return Clock::now() - before;
    };

    click_Start_sys_button(g.c);
    notify_observers(g.c, EventSource::operator_action);
    tick_g("60");
    ASSERT_TRUE(journal.flush(5s));
    fs->hold();
    {
      Watchdog watchdog(*fs);
      for (int n = 0; n < 10; ++n) EXPECT_LT(tick_g("60"), kMargin) << "tick " << n + 1;
      g.take_port_writes();
      // The tank at its end: the stop and its port writes come in this very tick.
      EXPECT_LT(tick_g("99"), kMargin);
      EXPECT_FALSE(g.c.loop.enabled(Timer1));
      EXPECT_FALSE(g.take_port_writes().empty());
      EXPECT_FALSE(journal.flush(0ms));  // the rows since the hold still wait
    }
    fs->release();
    ASSERT_TRUE(journal.flush(10s));
    notify_observers(g.c, EventSource::operator_action);

    const std::vector<CsvRecord> rows = parse_csv(testing::TempDir::read(path));
    ASSERT_GE(rows.size(), 3u);
    const int event = column_index(rows[0], "event"), time_s = column_index(rows[0], "time_s");
    EXPECT_EQ(rows.back().at(static_cast<std::size_t>(event)), "stop");
    for (std::size_t r = 2; r < rows.size(); ++r)
      EXPECT_LE(std::stod(rows[r - 1].at(static_cast<std::size_t>(time_s))),
                std::stod(rows[r].at(static_cast<std::size_t>(time_s))));
    // The start, 12 ticks and the stop: each row written or counted as lost.
    EXPECT_EQ(journal.rows_written() + journal.rows_lost(), 14);
    EXPECT_EQ(static_cast<std::int64_t>(rows.size()) - 1, journal.rows_written());
    // The rows that waited went in together, whole (parsed above), the heads with the first.
    EXPECT_GE(fs->writes(path.substr(mnt.size())), 1);
    EXPECT_LT(fs->writes(path.substr(mnt.size())), journal.rows_written());
    if (queue_rows == 1000) {
      EXPECT_EQ(journal.rows_lost(), 0);
      EXPECT_TRUE(notices.empty());
    } else {
      EXPECT_GT(journal.rows_lost(), 0);
      ASSERT_EQ(notices.size(), 2u);
      EXPECT_EQ(notices[0], path + ": no answer, 1 row lost");
      EXPECT_EQ(notices[1], path + ": " + std::to_string(journal.rows_lost()) +
                                " rows lost while it did not answer");
    }
  }
}

}  // namespace
}  // namespace column
