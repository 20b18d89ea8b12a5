// column-sim replay: when each recorded line reaches the controller, and what the controller
// does with a recording: the log of a closed-loop run replayed with its settings gives that
// run's valve decisions again, second for second.
#include "replay_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "journal/csv.h"
#include "journal/journal_row.h"
#include "plant_runner.h"
#include "sim_run_test.h"
#include "temp_dir.h"

namespace column {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Note = ScheduledLine::Note;

TEST(ReplaySchedule, EachLineComesAtTheTimeItsFieldSaysAndJumpsAreNoted) {
  const std::string log =
      "23:59:58 a\r\n"
      "23:59:59 b\r\n"
      "00:00:01 c\r"    // midnight, two seconds; a lone CR ends a line too
      "garbage\r\n"     // no time field: a step (two seconds) after the line before
      "00:00:03 d\r\n"  // by its clock, from the last line with a time, but never earlier
      "00:00:02 e\r\n"  // back by a second: a logger restarted; a step after the line before
      "00:05:00 f\r\n"  // forward by almost five minutes from e: the log stood still
      "00:05:01 g\r\n";
  const std::vector<ScheduledLine> lines = schedule_log(log);
  const struct {
    std::int64_t at_ms;
    Note note;
    const char* bytes;
  } expected[] = {
      {1000, Note::none, "23:59:58 a"},      {2000, Note::none, "23:59:59 b"},
      {4000, Note::midnight, "00:00:01 c"},  {6000, Note::malformed, "garbage"},
      {6000, Note::none, "00:00:03 d"},      {8000, Note::back, "00:00:02 e"},
      {306000, Note::forward, "00:05:00 f"}, {307000, Note::none, "00:05:01 g"},
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(lines[i].at_ms, expected[i].at_ms);
    EXPECT_EQ(lines[i].note, expected[i].note);
    EXPECT_EQ(lines[i].bytes, expected[i].bytes);
    EXPECT_EQ(lines[i].line_number, static_cast<int>(i + 1));
  }
}

// Runs in a fresh folder that holds the closed-loop runs' settings.
struct ReplayTest : SimRunTest {
  ReplayTest() { fs::copy_file(PLANT_RUNS_DIR "/mytunes.log", dir.file("mytunes.log")); }
  int plant(std::vector<std::string> args) { return run_sim(run_plant, std::move(args)); }
  int replay(std::vector<std::string> args) { return run_sim(run_replay, std::move(args)); }
};

// The valve as the trace shows it at each second (before that second's events), by second.
std::map<std::int64_t, std::string> valve_by_second(const std::string& trace) {
  const std::vector<CsvRecord> rows = parse_csv(trace);
  std::map<std::int64_t, std::string> out;
  if (rows.empty()) return out;
  const auto time = static_cast<std::size_t>(column_index(rows[0], "time_s"));
  const auto event = static_cast<std::size_t>(column_index(rows[0], "event"));
  const auto valve = static_cast<std::size_t>(column_index(rows[0], "valve"));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i][event] != "second") continue;
    out[std::stoll(rows[i][time])] = rows[i][valve];
  }
  return out;
}

// The valve after the replay's "@T ... valve open/closed" lines, just before each second.
std::map<std::int64_t, std::string> replayed_valve(const std::string& report,
                                                   std::int64_t seconds) {
  std::vector<std::pair<std::int64_t, std::string>> changes;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '@') continue;
    const std::int64_t at = std::stoll(line.substr(1));
    if (line.ends_with(" valve open")) changes.emplace_back(at, "open");
    if (line.ends_with(" valve closed")) changes.emplace_back(at, "closed");
  }
  std::map<std::int64_t, std::string> out;
  std::string valve = "closed";
  std::size_t next = 0;
  for (std::int64_t s = 1; s <= seconds; ++s) {
    for (; next < changes.size() && changes[next].first < s * 1000; ++next)
      valve = changes[next].second;
    out[s] = valve;
  }
  return out;
}

// The log is read in blocks as it is fed: the lines are those the controller's rule gives,
// wherever a block ends (a CR at a block's end and its LF at the next one's start among them).
TEST(ReplayLines, ReadInBlocksTheLinesAreThoseOfTheWholeLog) {
  TempDir dir;
  const std::string block(64 * 1024, 'x');
  const std::vector<std::string> logs = {
      "",
      "08:00:01 a\r\n08:00:02 b\r\n",
      "08:00:01 a\r08:00:02 b",             // lone CR, no line end at the end
      "a\nb\r\nc\r\r",                      // a lone LF belongs to the line; CR CR at the end
      "\r\n\r\nz\r\n",                       // empty lines before
      block.substr(0, 65535) + "\r\nnext\r\n",  // CR ends the first block, LF starts the next
      block.substr(0, 65536) + "\r\nnext",      // CR starts the next block
      block + block + "\rtail\r\n",
  };
  for (std::size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE("log " + std::to_string(i));
    const std::string path = dir.file("log" + std::to_string(i));
    dir.write("log" + std::to_string(i), logs[i]);
    std::vector<std::string> whole;
    for (const ScheduledLine& l : schedule_log(logs[i])) whole.push_back(l.bytes);
    std::vector<std::string> streamed;
    LogLines lines(path);
    for (std::string line; lines.next(line);) streamed.push_back(line);
    EXPECT_EQ(streamed, whole);
  }
  EXPECT_EQ(schedule_log("a\nb\r\nc\r\r").size(), 2u);
  EXPECT_THROW(LogLines(dir.file("none")), std::runtime_error);
}

TEST_F(ReplayTest, TheLogOfAClosedLoopRunReplayedGivesItsValveDecisionsSecondForSecond) {
  // Both runs estimate by the folder's estimates.conf.
  dir.write("estimates.conf", "flow_ml_per_min = 40\n");
  int all_changes = 0;
  for (const char* type : {"liquid", "vapour", "pwm"}) {
    SCOPED_TRACE(type);
    fs::remove(dir.file("keeper.log"));
    ASSERT_EQ(plant({"--for=40m", std::string("--type=") + type, "--trace=trace.csv",
                     "--clock=23:50:00", "--tank-l=6"}),
              0)
        << err;
    const std::map<std::int64_t, std::string> closed_loop =
        valve_by_second(TempDir::read(dir.file("trace.csv")));
    ASSERT_EQ(closed_loop.size(), 2400u);
    int changes = 0;
    for (auto it = std::next(closed_loop.begin()); it != closed_loop.end(); ++it)
      changes += it->second != std::prev(it)->second;
    EXPECT_GT(changes, 0) << "a run whose valve never moves proves nothing";
    all_changes += changes;

    ASSERT_EQ(replay({"keeper.log", std::string("--type=") + type, "--journal=replay.csv"}), 0)
        << err;
    const std::map<std::int64_t, std::string> replayed = replayed_valve(out, 2400);
    std::size_t differ = 0;
    for (const auto& [s, valve] : closed_loop) {
      if (replayed.at(s) != valve && differ++ < 5) ADD_FAILURE() << "second " << s << ": " << valve;
    }
    EXPECT_EQ(differ, 0u);
    // The recording crossed midnight, and the replay said so.
    EXPECT_NE(out.find(" passes midnight\n"), std::string::npos);
    EXPECT_NE(out.find("time fields: 1 midnight, 0 back, 0 forward"), std::string::npos) << out;
    EXPECT_NE(out.find("still running at the end of the log"), std::string::npos);

    // The replay's journal: a row at the start and after every tick, in the journal's columns.
    const std::vector<CsvRecord> rows = parse_csv(TempDir::read(dir.file("replay.csv")));
    // The last line is read by one more tick.
    ASSERT_EQ(rows.size(), 1 + 1 + 1201u);
    EXPECT_EQ(rows[0][0], "wall_time");
    EXPECT_EQ(rows[1][2], "start");
    EXPECT_EQ(rows.back()[1], "2402.000");
    EXPECT_EQ(rows.back()[0], "2000-01-02 00:30:02.000");
    EXPECT_EQ(rows.back()[3], "00:30:00");
    // Its estimates: the same valve gives the same volume as the closed loop's trace.
    const std::vector<CsvRecord> trace = parse_csv(TempDir::read(dir.file("trace.csv")));
    const auto volume = static_cast<std::size_t>(column_index(rows[0], "volume_l"));
    const auto head = static_cast<std::size_t>(column_index(rows[0], "strength_head"));
    const double replayed_l = std::stod(rows.back().at(volume));
    const double closed_loop_l =
        std::stod(trace.back().at(static_cast<std::size_t>(column_index(trace[0], "volume_l"))));
    EXPECT_GT(closed_loop_l, 0.1);
    EXPECT_NEAR(replayed_l, closed_loop_l, 0.01 * closed_loop_l);
    EXPECT_FALSE(rows.back().at(head).empty());
  }
  EXPECT_GT(all_changes, 20);
}

TEST_F(ReplayTest, AMalformedLineAndALogThatStandsStillAreHandledAsTheControllerHandlesThem) {
  // A line a second; a line that is no reading; then the logger hangs for a minute and a half.
  std::string log;
  for (int s = 1; s <= 10; ++s) {
    char line[80];
    std::snprintf(line, sizeof line,
                  "10:00:%02d     70,00     60,00     50,00     25,00     20,00\r\n", s);
    log += line;
  }
  log += "no time, no reading\r\n";
  log += "10:01:40     70,00     60,00     50,00     25,00     20,00\r\n";
  dir.write("recorded.log", log);
  ASSERT_EQ(replay({"recorded.log"}), 0) << err;
  const char* said[] = {
      "@2000 10:00:02 valve open\n",
      "@11000 10:00:11 log: line 11 has no time field, written one step after the line before: "
      "\"no time, no reading\"\n",
      // The next tick reads it: no temperature, the valve closes.
      "@12000 10:00:12 valve closed\n",
      // The log stands still: TempKeeper is started again, then the system stops.
      "@22000 10:00:22 program \"",
      "@34000 10:00:34 stop: В логе темп-кипера не меняется время показаний\n",
      "log: recorded.log, 12 lines, 10:00:01 to 10:00:10; time fields: 0 midnight, 0 back, "
      "0 forward; lines without a time field: 1\n",
      "valve: open 10 s of 34 s (29.4 %), opened 1 times\n",
      "ended at 34 s (0:00:34): stopped: В логе темп-кипера не меняется время показаний; the log "
      "goes on for 1 lines\n",
  };
  for (const char* text : said) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST_F(ReplayTest, ARecordingOrSettingsThatCannotBeReadAreUsageErrors) {
  EXPECT_EQ(replay({"missing.log"}), 2);
  EXPECT_NE(err.find("cannot read the log 'missing.log'"), std::string::npos) << err;
  dir.write("recorded.log", "10:00:01     70,00\r\n");
  EXPECT_EQ(replay({"recorded.log", "--settings=none.log"}), 2);
  EXPECT_NE(err.find("cannot read the settings 'none.log'"), std::string::npos) << err;
  EXPECT_EQ(replay({}), 2);
  EXPECT_EQ(replay({"recorded.log", "--type=steam"}), 2);
  // The settings in this folder are left as they were.
  EXPECT_EQ(TempDir::read(dir.file("mytunes.log")), TempDir::read(PLANT_RUNS_DIR "/mytunes.log"));
}

}  // namespace
}  // namespace column
