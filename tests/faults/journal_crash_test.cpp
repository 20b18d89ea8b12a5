// The journal under a controller that dies: a process running ticks as fast as virtual time
// allows is killed at random instants; every row that ended before the kill is whole, and at
// most the row being written at the instant is cut.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "controller_fixture.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"
#include "system/wiring.h"

namespace column {
namespace {

using testing::TempDir;

// A log that cannot be read puts its long path in News every tick: rows of several pages, so
// that a kill can land inside the copy of one.
std::string long_log_path(const TempDir& dir) { return dir.file(std::string(12000, 'k')); }

[[noreturn]] void run_forever(const TempDir& dir, const std::string& path) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a failed test
  FakePlatform platform;
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.reads.set_inline(true);  // virtual time, as column-sim: as many rows as the kill allows
  c.settings_path = dir.file("mytunes.log");
  create_window(c);
  c.state.LogPath[1] = long_log_path(dir);
  c.state.time_error_def = "1000000000";  // the stale log never stops the run
  save_settings(c);                       // the start reads them back
  JournalConfig config;
  config.new_file = [path] { return path; };
  config.write_in_event = true;  // a loop with no clock to speak of: no row may be dropped
  config.wall_time = [] { return WallTime::of("wall"); };
  Journal journal(std::move(config));
  c.observers.add(journal.observer());
  click_Start_sys_button(c);
  notify_observers(c, EventSource::operator_action);
  VirtualClock clock(c.loop);
  for (;;) clock.advance(2000);
}

TEST(JournalCrash, AKilledControllerLeavesEveryEarlierRowWhole) {
  TempDir dir;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(1000, 30000);
  constexpr int kKills = 60;
  int cut_rows = 0;
  std::size_t rows_seen = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const std::string path = dir.file("run" + std::to_string(kill) + ".csv");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) run_forever(dir, path);
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (!std::filesystem::exists(path)) continue;  // killed before the first row

    CsvReader reader;
    const std::vector<CsvRecord> rows = reader.feed(TempDir::read(path));
    if (reader.pending() > 0) ++cut_rows;
    rows_seen += rows.size();
    if (rows.empty()) continue;  // killed inside the first write: nothing earlier to keep
    const std::size_t columns = rows[0].size();
    const int news = column_index(rows[0], "News");
    const int time = column_index(rows[0], "time_s");
    ASSERT_GE(news, 0);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), columns) << "kill " << kill << " row " << i;
      // Start at 0, then a tick every two seconds: no row lost, none doubled.
      EXPECT_EQ(rows[i][static_cast<std::size_t>(time)], std::to_string(2 * (i - 1)) + ".000");
      if (i > 1) {
        // Compared as a flag: the text is 12 kB.
        EXPECT_TRUE(rows[i][static_cast<std::size_t>(news)] ==
                    long_log_path(dir) + ": File name too long")
            << "kill " << kill << " row " << i;
      }
    }
    std::filesystem::remove(path);
  }
  // The kills have to reach runs that wrote rows, or the test proved nothing.
  EXPECT_GT(rows_seen, static_cast<std::size_t>(kKills));
  RecordProperty("cut_rows", cut_rows);
  RecordProperty("rows_seen", static_cast<int>(rows_seen));
}

}  // namespace
}  // namespace column
