#include "plant_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "journal/journal_row.h"
#include "platform/linux_platform.h"
#include "script/script_runner.h"
#include "sim_run_test.h"
#include "temp_dir.h"

namespace column {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The settings of the closed-loop runs: sensors 1 to 4 on the four roles, the valve on pins 2
// and 3, the system stop on pin 7, the log keeper.log.
std::string settings() { return TempDir::read(PLANT_RUNS_DIR "/mytunes.log"); }

// Replaces line `n` (from 1) of a CR LF text.
std::string with_line(const std::string& text, int n, const std::string& line) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
  lines.at(static_cast<std::size_t>(n - 1)) = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Runs column-sim plant in a fresh folder.
struct PlantRunnerTest : SimRunTest {
  int run(std::vector<std::string> args) { return run_sim(run_plant, std::move(args)); }
};

// A controller holds its folder with lock_folder_for_life for as long as it runs: a process
// doing just that stands in for it. Its end lets the folder go.
struct RunningController {
  pid_t pid = -1;
  explicit RunningController(const std::string& folder) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      const char held = lock_folder_for_life(folder) ? 'y' : 'n';
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char held = 0;
    if (pid < 0 || ::read(ready[0], &held, 1) != 1 || held != 'y') stop();
    ::close(ready[0]);
    ::close(ready[1]);
  }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~RunningController() { stop(); }
};

// Neither a plant run nor a script writes a word into the folder of a running controller: each
// is refused as a second controller is, before it touches mytunes.log or the log.
TEST_F(PlantRunnerTest, TheFolderOfARunningControllerIsRefused) {
  dir.write("mytunes.log", settings());
  const std::string settings_before = TempDir::read(dir.file("mytunes.log"));
  RunningController controller(dir.path().string());
  ASSERT_GT(controller.pid, 0) << "the stand-in could not take the folder";

  EXPECT_EQ(run({"--for=10m"}), 1);
  EXPECT_EQ(err, "column-sim plant: Контроллер уже запущен в этой папке.\n" +
                     fs::current_path().string() + "\n");
  EXPECT_EQ(out, "");

  std::istringstream script("log 08:00:01     21.50\nfile rewrite mytunes.log 70  700 \n");
  std::ostringstream o, e;
  ScriptRunner runner(o, e);
  EXPECT_EQ(runner.run(script), 1);
  EXPECT_EQ(e.str(), "column-sim script: Контроллер уже запущен в этой папке.\n" +
                         fs::current_path().string() + "\n");

  EXPECT_EQ(TempDir::read(dir.file("mytunes.log")), settings_before);
  EXPECT_FALSE(fs::exists(dir.file("keeper.log")));

  // Once the controller has ended, the folder is free again, and free after each run.
  controller.stop();
  EXPECT_EQ(run({"--for=10m"}), 0) << err;
  EXPECT_EQ(run({"--for=10m"}), 0) << err;
  EXPECT_TRUE(fs::exists(dir.file("keeper.log")));
}

TEST_F(PlantRunnerTest, ALogTheSimulatedLoggerCannotWriteIsRefusedWithHowToSetIt) {
  struct Case {
    const char* line2;
    std::vector<std::string> args;
    std::vector<const char*> said;
  } cases[] = {
      {"C:\\Program Files\\Temp. Keeper\\Logs\\keeper.log",
       {},
       {"'C:\\Program Files\\Temp. Keeper\\Logs\\keeper.log', a Windows path",
        "such as keeper.log, on line 2 of mytunes.log"}},
      {"D:keeper.log", {}, {"a Windows path", "line 2 of mytunes.log"}},
      {"no-such-folder/keeper.log",
       {},
       {"'no-such-folder/keeper.log', which cannot be written: No such file or directory",
        "line 2 of mytunes.log"}},
      {"keeper.log",
       {"--log=no-such-folder/other.log"},
       {"the log of --log is 'no-such-folder/other.log', which cannot be written",
        "give --log a file in an existing folder"}},
      {"keeper.log", {"--log=logs\\keeper.log"}, {"--log is 'logs\\keeper.log', a Windows path"}},
  };
  for (const Case& c : cases) {
    dir.write("mytunes.log", with_line(settings(), 2, c.line2));
    EXPECT_EQ(run(c.args), 2) << c.line2;
    for (const char* text : c.said) EXPECT_NE(err.find(text), std::string::npos) << err;
    EXPECT_EQ(out.find("ended at"), std::string::npos) << out;
    // Nothing but the settings and what the run itself made: no file named like a Windows path.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << c.line2;
    }
  }
}

// A plant run owns the window and the clock: the commands that would take them over are
// refused before the run starts, with what a run does take; the others run at their time.
TEST_F(PlantRunnerTest, OperatorCommandsAtATimeAreTheOnesAPlantRunTakes) {
  dir.write("mytunes.log", settings());
  const char* const accepted =
      "a plant run takes click, move, type, choose, show, log, hold, "
      "driver, sound, program, file, save, note";
  struct Case {
    const char* at;
    const char* why;
  } refused[] = {
      {"1h advance 1000",
       "'advance' is not an operator command in a plant run (the run moves "
       "the clock itself"},
      {"0 create", "'create' is not an operator command in a plant run"},
      {"0 locale point", "'locale' is not an operator command in a plant run"},
      {"10s klick stp", "'klick' is not an operator command in a plant run"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(run({"--for=20s", std::string("--at=") + c.at}), 2);
    EXPECT_NE(err.find(std::string("--at: ") + c.why), std::string::npos) << err;
    EXPECT_NE(err.find(accepted), std::string::npos) << err;
    EXPECT_EQ(out.find("ended at"), std::string::npos);  // refused before the run
  }

  ASSERT_EQ(run({"--for=20s", "--at=10s show time_error", "--at=12s click stp"}), 0) << err;
  EXPECT_NE(out.find("time_error = \""), std::string::npos) << out;
  // A name the window does not have is an error at its time, with the names nearest to it.
  EXPECT_EQ(run({"--for=20s", "--at=10s click stop"}), 2);
  EXPECT_NE(err.find("--at: unknown name 'stop'; nearest: Stop_sys_button (Стоп системы)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("stp (Work › Закрыть клапан)"), std::string::npos) << err;
}

TEST_F(PlantRunnerTest, AControllerAndALoggerOnDifferentFilesAreToldAtTheStart) {
  dir.write("mytunes.log", settings());
  ASSERT_EQ(run({"--for=5s", "--log=other.log"}), 0) << err;
  EXPECT_EQ(out.rfind("warning: the controller reads 'keeper.log' (LogPath(1) of mytunes.log) "
                      "and the simulated logger writes 'other.log' (--log)",
                      0),
            0u)
      << out;
  // Another name of the same file is the same file.
  ASSERT_EQ(run({"--for=5s", "--log=./keeper.log"}), 0) << err;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

TEST_F(PlantRunnerTest, TheSummaryWarnsOfWiringThatThePinMenusDoNotDrive) {
  dir.write("mytunes.log", settings());
  ASSERT_EQ(run({"--for=5s", "--wire=ps=2,pf=3,lu=4,ld=5,zm=6,ss=7,puls=9"}), 0) << err;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;

  ASSERT_EQ(run({"--for=5s", "--wire=lu=8,ss=0"}), 0) << err;
  EXPECT_NE(out.find("warning: the column's lift up (lu) is on pin 8, which the settings' lu "
                     "menu does not drive (it drives pin 4)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("warning: the settings' lu menu drives pin 4, where the column has no lift "
                     "up (lu)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("warning: the settings' ss menu drives pin 7, where the column has no "
                     "system stop (ss)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("(ps)"), std::string::npos) << out;
}

// The records of an RFC 4180 file: quoted fields may hold commas, doubled quotes and line
// breaks; every record ends with CR LF.
std::vector<std::vector<std::string>> csv_records(const std::string& text) {
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      records.back().push_back(field);
      field.clear();
    } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.back().push_back(field);
      field.clear();
      records.emplace_back();
      ++i;
    } else {
      field += ch;  // a bare line end outside quotes would land here and fail the test
    }
  }
  EXPECT_TRUE(records.back().empty() && field.empty()) << "the last record lacks its CR LF";
  records.pop_back();
  return records;
}

TEST_F(PlantRunnerTest, TheTraceHasARowAtTheStopAndOneANoteAndKeepsTheLineBreaksOfNews) {
  // The outlet's menu (lines 90 to 94) chooses the tank's sensor 3: sensors 4 and 5 have no
  // role.
  dir.write("mytunes.log", with_line(with_line(settings(), 93, "False"), 92, "True"));
  ASSERT_EQ(run({"--for=60s", "--at=30s click Stop_sys_button", "--at=20s note смена тары",
                 "--trace=trace.csv"}),
            0)
      << err;
  ASSERT_NE(out.find("ended at 30 s (0:00:30): stopped"), std::string::npos) << out;

  const auto rows = csv_records(TempDir::read(dir.file("trace.csv")));
  ASSERT_GE(rows.size(), 3u);
  const std::vector<std::string>& head = rows[0];
  // The journal's columns (the estimates and the note last), then the column's own.
  ASSERT_EQ(head.size(), 42u);
  auto at = [&head](const char* name) {
    const int i = column_index(head, name);
    EXPECT_GE(i, 0) << name;
    return static_cast<std::size_t>(i < 0 ? 0 : i);
  };
  EXPECT_EQ(head[at("time_s")], "time_s");
  EXPECT_EQ(head[35], "stop_from");
  EXPECT_EQ(head[36], "strength_head");
  EXPECT_EQ(head[37], "strength_tank");
  EXPECT_EQ(head[38], "volume_l");
  EXPECT_EQ(head[39], "note");
  EXPECT_EQ(head[40], "lift_cm");
  EXPECT_EQ(head[41], "product_l");
  const std::vector<std::string> roles(head.begin() + 4, head.begin() + 9);
  EXPECT_EQ(roles, (std::vector<std::string>{"dephlegmator", "packing", "tank/outlet", "sensor4",
                                             "sensor5"}));

  // The row of the start, one row a second with the note's after its second's, then the row
  // of the stop at the same second.
  ASSERT_EQ(rows.size(), 1 + 1 + 30 + 1 + 1u);
  EXPECT_EQ(rows[1][at("event")], "start");
  EXPECT_EQ(rows[1][at("time_s")], "0.000");
  EXPECT_EQ(rows[21][at("time_s")], "20.000");
  EXPECT_EQ(rows[22][at("event")], "note");
  EXPECT_EQ(rows[22][at("time_s")], "20.000");
  EXPECT_EQ(rows[22][at("note")], "смена тары");
  EXPECT_EQ(rows[21][at("note")], "");
  const std::vector<std::string>& second = rows[32];
  const std::vector<std::string>& stop = rows[33];
  EXPECT_EQ(second[at("time_s")], "30.000");
  EXPECT_EQ(second[at("event")], "second");
  EXPECT_EQ(second[at("log_time")], "08:00:30");
  EXPECT_EQ(stop[at("time_s")], "30.000");
  EXPECT_EQ(stop[at("event")], "stop");
  for (std::size_t i = 4; i < 9; ++i) EXPECT_EQ(stop[i], second[i]) << "reading " << i;
  EXPECT_EQ(second[at("pin7")], "0");  // the system stop
  EXPECT_EQ(stop[at("pin7")], "1");
  EXPECT_EQ(stop[at("valve")], "closed");
  EXPECT_EQ(stop[at("stop_reason")], "Остановлено пользователем");
  EXPECT_EQ(stop[at("News")].rfind("СИСТЕМА ОСТАНОВЛЕНА\r\n", 0), 0u) << stop[at("News")];
  EXPECT_EQ(second[at("News")].find("СИСТЕМА"), std::string::npos) << second[at("News")];
}

TEST_F(PlantRunnerTest, AStopEndsTheBoilUnlessTheHeaterIgnoresTheSystemStopRelay) {
  dir.write("mytunes.log", settings());
  // The tank's logged reading at 40 minutes, when the operator stops the system, and half an
  // hour later (the run goes on while the operator still has something to do).
  auto tank_readings = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--tank-l=6", "--trace=trace.csv", "--at=40m click Stop_sys_button",
                             "--at=70m show Timer1"});
    EXPECT_EQ(run(args), 0) << err;
    const auto rows = csv_records(TempDir::read(dir.file("trace.csv")));
    EXPECT_EQ(rows.size(), 1 + 1 + 4200 + 1u);  // heads, start, a row a second, stop
    if (rows.size() < 4202) return std::pair{0.0, 0.0};
    const auto tank = static_cast<std::size_t>(column_index(rows[0], "tank"));
    return std::pair{std::stod(rows[2401][tank]), std::stod(rows.back()[tank])};
  };
  const auto [boiling_c, cut_c] = tank_readings({});
  EXPECT_GT(boiling_c, 80.0);
  EXPECT_LT(cut_c, boiling_c - 5);
  const auto [still_boiling_c, heated_c] = tank_readings({"--heater-ignores-stop"});
  EXPECT_NEAR(still_boiling_c, boiling_c, 0.2);
  EXPECT_GT(heated_c, boiling_c - 0.2);
}

}  // namespace
}  // namespace column
