// The run journal against runs of the controller in virtual time: its columns, a row a tick from
// the start to the stop, a file that cannot be written, and a disk that fills up.
#include "journal/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "journal/csv.h"
#include "platform/text_file.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::TempDir;

// An operator event as a host runs it: the event, then the observers.
template <typename F>
void act(Controller& c, F&& event) {
  operator_event(c, [&] { event(c); });
  notify_observers(c, EventSource::operator_action);
}

struct Run : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  std::string path = f.dir.file("journal/run.csv");
  std::vector<std::string> notices;
  std::unique_ptr<Journal> journal;

  void SetUp() override {
    create_window(f.c);
    s.LogPath[1] = f.dir.file("keeper.log");
    // The valve opens on pin 2 and closes on pin 3; the tank reads sensor 3.
    s.ps[1] = s.pf[2] = true;
    s.kub[3] = true;
    save_settings(f.c);
    JournalConfig config;
    config.new_file = [this] { return path; };
    config.wall_time = [this] { return virtual_wall_time(f.c.loop.now()); };
    config.notice = [this](const std::string& text) { notices.push_back(text); };
    config.write_in_event = true;  // each row in the file when its event ends
    journal = std::make_unique<Journal>(std::move(config));
    f.c.observers.add(journal->observer());
  }
  void log(const std::string& time, const std::string& t1, const std::string& tank = "60") {
    f.log(ControllerFixture::log_line(time, {t1, "70.5", tank, "30", "21"}));
  }
  std::vector<CsvRecord> records() const { return parse_csv(TempDir::read(path)); }
};

std::string field(const std::vector<CsvRecord>& rows, std::size_t row, std::string_view head) {
  const int i = column_index(rows.at(0), head);
  if (i < 0) return "(no column " + std::string(head) + ")";
  return rows.at(row).at(static_cast<std::size_t>(i));
}

TEST_F(Run, ARowAtTheStartAfterEveryTickAndAtTheStop) {
  act(f.c, click_Start_sys_button);
  log("12:00:01", "90.0");
  f.clock.advance(2000);
  const std::string news_above = s.News;
  log("12:00:03", "85,5");  // as read: the controller's comma
  f.clock.advance(2000);
  const std::string news_below = s.News;
  f.clock.advance(1000);  // no tick: no row
  act(f.c, click_Stop_sys_button);
  f.clock.advance(10000);  // stopped: nothing more

  const std::vector<CsvRecord> rows = records();
  ASSERT_EQ(rows.size(), 5u);
  CsvRecord heads = {
      "wall_time", "time_s", "event", "log_time",   "dephlegmator", "packing", "tank",
      "sensor4",   "outlet", "T(1)",  "T(2)",       "T(3)",         "T(4)",    "V(1)",
      "V(2)",      "V(3)",   "V(4)",  "V(5)",       "hot",          "type",    "mode",
      "pin2",      "pin3",   "pin4",  "pin5",       "pin6",         "pin7",    "pin8",
      "pin9",      "valve",  "lift",  "time_error", "otb",          "News",    "stop_reason",
      "stop_from"};
  // The operator's estimates and note come last.
  heads.insert(heads.end(), {"strength_head", "strength_tank", "volume_l", "note"});
  EXPECT_EQ(rows[0], heads);
  for (const CsvRecord& row : rows) EXPECT_EQ(row.size(), heads.size());

  struct Expected {
    const char* time_s;
    const char* event;
    const char* log_time;
    const char* dephlegmator;
    const char* pins;
    const char* valve;
    std::string news;
    const char* stop_reason;
  };
  const Expected expected[] = {
      {"0.000", "start", "", "", "00000000", "closed", "Клапан закрыт", ""},
      {"2.000", "tick", "12:00:01", "90.0", "01000000", "closed", news_above, ""},
      {"4.000", "tick", "12:00:03", "85,5", "10000000", "open", news_below, ""},
      {"5.000", "stop", "12:00:03", "85,5", "01000000", "closed",
       "СИСТЕМА ОСТАНОВЛЕНА\r\nОстановлено пользователем", "Остановлено пользователем"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const Expected& e = expected[i];
    EXPECT_EQ(field(rows, i + 1, "time_s"), e.time_s);
    EXPECT_EQ(field(rows, i + 1, "wall_time"), virtual_wall_time(std::stoi(e.time_s) * 1000));
    EXPECT_EQ(field(rows, i + 1, "event"), e.event);
    EXPECT_EQ(field(rows, i + 1, "log_time"), e.log_time);
    EXPECT_EQ(field(rows, i + 1, "dephlegmator"), e.dephlegmator);
    std::string pins;
    for (int pin = 2; pin <= 9; ++pin) pins += field(rows, i + 1, "pin" + std::to_string(pin));
    EXPECT_EQ(pins, e.pins);
    EXPECT_EQ(field(rows, i + 1, "valve"), e.valve);
    EXPECT_EQ(field(rows, i + 1, "News"), e.news);
    EXPECT_EQ(field(rows, i + 1, "stop_reason"), e.stop_reason);
    EXPECT_EQ(field(rows, i + 1, "stop_from"), "");  // the window's own stop
  }
  // The readings as the log has them, the thresholds in degrees, the choices in words.
  EXPECT_EQ(field(rows, 2, "packing"), "70.5");
  EXPECT_EQ(field(rows, 2, "tank"), "60");
  EXPECT_EQ(field(rows, 2, "outlet"), "21");
  EXPECT_EQ(field(rows, 2, "T(1)"), "90.0");
  EXPECT_EQ(field(rows, 2, "T(3)"), "60");
  EXPECT_EQ(field(rows, 2, "V(1)"), "88");
  EXPECT_EQ(field(rows, 2, "V(2)"), "77");
  EXPECT_EQ(field(rows, 2, "hot"), "99");
  EXPECT_EQ(field(rows, 2, "type"), "liquid");
  EXPECT_EQ(field(rows, 2, "mode"), "auto");
  EXPECT_EQ(field(rows, 2, "time_error"), "0");
  // News keeps its line breaks inside its quotes.
  EXPECT_NE(news_above.find("\r\n"), std::string::npos);
  EXPECT_TRUE(notices.empty());
}

// The window's own texts ("55" before the first reading, what a role out of use shows) are no
// temperatures: their fields stay empty. Bytes of the log that are no UTF-8 come out replaced,
// so the whole file reads as UTF-8.
TEST_F(Run, NoTemperatureBeforeTheFirstReadingAndUtf8WhateverTheLogHolds) {
  s.row_on[4] = false;
  act(f.c, click_Start_sys_button);
  f.log(ControllerFixture::log_line("12:00\xC3" "01", {"90.0", "70.5", "6\xFF", "30", "21"}));
  f.clock.advance(2000);
  // A log path of other bytes (a settings file of another code page) goes into News.
  s.LogPath[1] = f.dir.file("gone\xE9.log");
  f.clock.advance(2000);
  act(f.c, click_Stop_sys_button);

  const std::string bytes = TempDir::read(path);
  EXPECT_EQ(valid_utf8(bytes), bytes);
  const std::vector<CsvRecord> rows = records();
  ASSERT_EQ(rows.size(), 5u);
  for (const char* head : {"T(1)", "T(2)", "T(3)", "T(4)"}) EXPECT_EQ(field(rows, 1, head), "") << head;
  EXPECT_EQ(field(rows, 2, "T(1)"), "90.0");
  EXPECT_EQ(field(rows, 2, "T(2)"), "70.5");
  EXPECT_EQ(field(rows, 2, "T(3)"), "6\xEF\xBF\xBD");
  EXPECT_EQ(field(rows, 2, "T(4)"), "");
  EXPECT_EQ(field(rows, 2, "tank"), "6\xEF\xBF\xBD");
  EXPECT_EQ(field(rows, 2, "log_time"), "12:00\xEF\xBF\xBD" "01");
  // A log that cannot be read keeps the last readings.
  EXPECT_EQ(field(rows, 3, "log_time"), "");
  EXPECT_EQ(field(rows, 3, "T(1)"), "90.0");
  EXPECT_NE(field(rows, 3, "News").find("gone\xEF\xBF\xBD.log"), std::string::npos)
      << field(rows, 3, "News");
}

TEST_F(Run, AStopInsideATickGetsTheTicksRowAndAStopRowWithItsReason) {
  act(f.c, click_Start_sys_button);
  log("12:00:01", "80", "95");  // the tank above its end temperature
  f.clock.advance(2000);
  ASSERT_FALSE(f.c.loop.enabled(Timer1));
  const std::vector<CsvRecord> rows = records();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(field(rows, 2, "event"), "tick");
  EXPECT_EQ(field(rows, 2, "stop_reason"), "");
  EXPECT_EQ(field(rows, 3, "event"), "stop");
  EXPECT_EQ(field(rows, 3, "time_s"), "2.000");
  EXPECT_EQ(field(rows, 3, "tank"), "95");
  EXPECT_EQ(field(rows, 3, "stop_reason"), "Достигнут предел температуры бака");
}

// The operator's stop from the web page: the window's reason, and the stop row says where it
// came from.
TEST_F(Run, AStopFromTheWebPageSaysSoInItsRow) {
  act(f.c, click_Start_sys_button);
  act(f.c, web_Stop_sys_button);
  const std::vector<CsvRecord> rows = records();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(field(rows, 2, "event"), "stop");
  EXPECT_EQ(field(rows, 2, "stop_reason"), "Остановлено пользователем");
  EXPECT_EQ(field(rows, 2, "stop_from"), "web");
  EXPECT_EQ(field(rows, 1, "stop_from"), "");
}

TEST_F(Run, EachStartBeginsTheFileItNamesWithItsHeads) {
  int runs = 0;
  JournalConfig config;
  config.new_file = [&] { return f.dir.file("run" + std::to_string(++runs) + ".csv"); };
  config.write_in_event = true;
  Journal own(std::move(config));
  f.c.observers.add(own.observer());
  for (int run = 0; run < 2; ++run) {
    act(f.c, click_Start_sys_button);
    log("12:00:0" + std::to_string(run), "50");
    f.clock.advance(2000);
    act(f.c, click_Stop_sys_button);
  }
  for (const char* name : {"run1.csv", "run2.csv"}) {
    const std::vector<CsvRecord> rows = parse_csv(TempDir::read(f.dir.file(name)));
    ASSERT_EQ(rows.size(), 4u) << name;
    EXPECT_EQ(rows[0][0], "wall_time");
    EXPECT_EQ(rows[1][2], "start");
    EXPECT_EQ(rows[3][2], "stop");
  }
}

// Where the journal's folder should be stands a file: no row can go in. Control goes on as if
// there were no journal, the failure is told once, and rows go in again once the way is clear.
TEST_F(Run, AJournalThatCannotBeWrittenIsToldOnceAndResumes) {
  f.dir.write("journal", "in the way");
  path = f.dir.file("journal/run.csv");
  ControllerFixture plain;  // the same run without a journal
  plain.c.settings_path = f.c.settings_path;
  create_window(plain.c);
  act(f.c, click_Start_sys_button);
  act(plain.c, click_Start_sys_button);
  for (int tick = 0; tick < 4; ++tick) {
    log("12:00:1" + std::to_string(tick), tick % 2 ? "90" : "50");
    f.clock.advance(2000);
    plain.clock.advance(2000);
    EXPECT_EQ(s.pin, plain.c.state.pin);
    EXPECT_EQ(s.News, plain.c.state.News);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], path + ": Not a directory");
  EXPECT_EQ(journal->failure(), notices[0]);

  std::filesystem::remove(f.dir.file("journal"));
  log("12:00:20", "50");
  f.clock.advance(2000);
  f.clock.advance(2000);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], "");
  const std::vector<CsvRecord> rows = records();
  ASSERT_EQ(rows.size(), 3u);  // the heads, then the two ticks since
  EXPECT_EQ(rows[0][0], "wall_time");
  EXPECT_EQ(field(rows, 1, "time_s"), "10.000");
}

TEST_F(Run, AFifoInTheFilesPlaceNeitherBlocksNorTakesARow) {
  std::filesystem::create_directory(f.dir.file("journal"));
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  act(f.c, click_Start_sys_button);
  log("12:00:01", "50");
  f.clock.advance(2000);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(path), std::string::npos);
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
}

// A disk that fills up (a file-size limit in a child process): the row that does not fit is
// taken back, so the file holds whole rows only; rows go in again when there is room.
TEST_F(Run, AFullDiskKeepsWholeRowsAndResumesWhenThereIsRoom) {
  act(f.c, click_Start_sys_button);  // the heads and the start row
  log("12:00:01", "50");
  f.clock.advance(2000);
  const auto before = std::filesystem::file_size(path);
  const rlim_t limit = before + 300;  // room for part of one more row
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // the excess becomes EFBIG
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    const rlimit full{limit, r.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &full) != 0) ::_exit(3);
    for (int tick = 0; tick < 5; ++tick) {
      log("12:00:1" + std::to_string(tick), tick % 2 ? "90" : "50");
      f.clock.advance(2000);
    }
    const bool still_running = f.c.loop.enabled(Timer1);
    ::setrlimit(RLIMIT_FSIZE, &r);  // room again
    log("12:00:30", "50");
    f.clock.advance(2000);
    std::string report = std::to_string(notices.size()) + "|" + (still_running ? "1" : "0");
    for (const std::string& n : notices) report += "|" + n;
    ::_exit(::write(pipe_fds[1], report.data(), report.size()) ==
                    static_cast<ssize_t>(report.size())
                ? 0
                : 4);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report, "2|1|" + path + ": File too large|");

  // Whole rows only: every record complete, then the one tick after the room came back.
  const std::string bytes = TempDir::read(path);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  CsvReader reader;
  const std::vector<CsvRecord> rows = reader.feed(bytes);
  EXPECT_EQ(reader.pending(), 0u);
  ASSERT_GE(rows.size(), 4u);
  for (const CsvRecord& row : rows) EXPECT_EQ(row.size(), rows[0].size());
  EXPECT_EQ(field(rows, rows.size() - 1, "time_s"), "14.000");
  EXPECT_EQ(field(rows, rows.size() - 1, "log_time"), "12:00:30");
}

}  // namespace
}  // namespace column

namespace column {
namespace {

// The journal as the real program keeps it: rows written by its own thread.
struct Queued : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  std::string path = f.dir.file("journal/run.csv");
  std::vector<std::string> notices;
  // Naming the run's file waits on this gate: storage that does not answer.
  std::mutex mutex;
  std::condition_variable cv;
  bool open = true;
  bool asked = false;  // the writer has begun on the run's first row

  void SetUp() override {
    create_window(f.c);
    s.LogPath[1] = f.dir.file("keeper.log");
    s.kub[3] = true;
    save_settings(f.c);
  }
  std::unique_ptr<Journal> journal(std::size_t queue_rows) {
    JournalConfig config;
    config.new_file = [this] {
      std::unique_lock lock(mutex);
      asked = true;
      cv.notify_all();
      cv.wait(lock, [this] { return open; });
      return path;
    };
    config.wall_time = [this] { return virtual_wall_time(f.c.loop.now()); };
    config.notice = [this](const std::string& text) { notices.push_back(text); };
    config.queue_rows = queue_rows;
    auto j = std::make_unique<Journal>(std::move(config));
    f.c.observers.add(j->observer());
    return j;
  }
  void hang() {
    std::lock_guard lock(mutex);
    open = false;
  }
  void answer() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void ticks(int n, const char* tank = "60") {
    for (int i = 0; i < n; ++i) {
      f.log(ControllerFixture::log_line(
          "12:" + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50),
          {"50", "70", tank, "30"}));
      f.clock.advance(2000);
    }
  }
  std::vector<std::string> column_of(const char* head) const {
    const std::vector<CsvRecord> rows = parse_csv(TempDir::read(path));
    std::vector<std::string> out;
    for (std::size_t r = 1; r < rows.size(); ++r) out.push_back(field(rows, r, head));
    return out;
  }
};

std::vector<std::string> times(int from_s, int to_s) {
  std::vector<std::string> out;
  for (int t = from_s; t <= to_s; t += 2) out.push_back(std::to_string(t) + ".000");
  return out;
}

TEST_F(Queued, RowsGoInInTheOrderOfTheirEvents) {
  auto j = journal(1000);
  act(f.c, click_Start_sys_button);
  ticks(30);
  act(f.c, click_Stop_sys_button);
  ASSERT_TRUE(j->flush(std::chrono::seconds(10)));
  std::vector<std::string> expected = {"0.000"};
  for (const std::string& t : times(2, 60)) expected.push_back(t);
  expected.push_back("60.000");
  EXPECT_EQ(column_of("time_s"), expected);
  EXPECT_EQ(column_of("event").back(), "stop");
  EXPECT_EQ(j->rows_written(), 32);
  EXPECT_EQ(j->rows_lost(), 0);
  EXPECT_TRUE(notices.empty());
}

// While the run goes on, nothing wakes the writer for a tick's row: it looks by itself, so the
// rows are in the file soon after their ticks without anybody flushing.
TEST_F(Queued, TheWriterFindsTheTicksRowsByItselfWhileTheRunGoesOn) {
  auto j = journal(1000);
  const auto rows_seen = [this](std::size_t n) {
    std::vector<std::string> seen;
    for (int wait_ms = 0; wait_ms < 5000 && seen.size() < n; wait_ms += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen = column_of("event");
    }
    return seen;
  };
  act(f.c, click_Start_sys_button);
  ASSERT_EQ(rows_seen(1), std::vector<std::string>{"start"});  // the start wakes the writer
  ticks(3);
  EXPECT_EQ(rows_seen(4), (std::vector<std::string>{"start", "tick", "tick", "tick"}));
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
}

// Storage that stops answering at the run's start: the cycle goes on and stops on time; the
// oldest rows waiting are lost once the queue is full, which is told once; when storage answers
// the rows still queued go in, the stop's among them, and the count lost is told.
TEST_F(Queued, AFullQueueLosesItsOldestRowsTellsSoOnceAndCountsThem) {
  auto j = journal(4);
  hang();
  act(f.c, click_Start_sys_button);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [this] { return asked; }));
  }
  ticks(9);
  ticks(1, "99");  // the tank at its end: the stop comes in this tick, as without a journal
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(s.News.rfind("СИСТЕМА ОСТАНОВЛЕНА", 0), 0u) << s.News;
  // The start row is with the writer; ten ticks and the stop row came after it.
  EXPECT_EQ(notices, std::vector<std::string>{"journal: no answer, 1 row lost"});
  EXPECT_EQ(j->rows_lost(), 7);

  answer();
  ASSERT_TRUE(j->flush(std::chrono::seconds(10)));
  notify_observers(f.c, EventSource::operator_action);  // the next event tells what the writer saw
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], path + ": 7 rows lost while it did not answer");
  EXPECT_EQ(column_of("time_s"),
            (std::vector<std::string>{"0.000", "16.000", "18.000", "20.000", "20.000"}));
  EXPECT_EQ(column_of("event").back(), "stop");
  EXPECT_EQ(j->rows_written(), 5);
}

// The journal's wall clock is the zone's time on both sides of a change of offset, in zones
// whose offsets are not whole hours too.
TEST(LocalTime, IsTheZonesTimeAcrossChangesOfItsOffset) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  struct Case {
    const char* zone;
    std::time_t change;  // an instant the zone's offset changes (UTC)
  };
  const Case cases[] = {
      {"Europe/Berlin", 1774746000},       // 2026-03-29 01:00 UTC: summer time starts
      {"Europe/Berlin", 1792890000},       // 2026-10-25 01:00 UTC: it ends
      {"Australia/Lord_Howe", 1775314800}, // 2026-04-04 15:00 UTC: half an hour back
      {"Asia/Kathmandu", 1774746000},      // +05:45 all year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    for (const std::time_t t : {c.change - 901, c.change - 1, c.change, c.change + 1,
                                c.change + 899, c.change + 3600}) {
      std::tm want{};
      ::localtime_r(&t, &want);
      const std::tm got = local_time_of(t);
      EXPECT_EQ(got.tm_hour * 60 + got.tm_min, want.tm_hour * 60 + want.tm_min) << t;
      EXPECT_EQ(got.tm_mday, want.tm_mday) << t;
      EXPECT_EQ(got.tm_sec, want.tm_sec) << t;
    }
  }
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace column
