// column-logger as the controller starts it (in the controller's folder, without arguments)
// and as a user runs it: --list, the errors of a bad configuration, a hung logger taken over,
// and the controller (column-sim) reading the log it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "sensor_tree.h"
#include "temp_dir.h"

extern char** environ;

namespace column {
namespace {

using namespace std::chrono_literals;
using testing::FakeSensorTree;
using testing::TempDir;

// Starts a program in `folder` with its output in files there; XDG_CONFIG_HOME points into
// the folder, so that no configuration of the user's is found.
pid_t start(const std::string& program, const std::vector<std::string>& args,
            const std::string& folder, const std::string& out_name) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::setenv("XDG_CONFIG_HOME", (folder + "/xdg").c_str(), 1);
    const int out = ::open((out_name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((out_name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    const int in = ::open((out_name + ".in").c_str(), O_RDONLY);  // standard input, if given
    if (in >= 0) ::dup2(in, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

struct Result {
  int status;
  std::string out, err;
};

Result run(const std::string& program, const std::vector<std::string>& args, const TempDir& dir) {
  const pid_t pid = start(program, args, dir.path().string(), "run");
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempDir::read(dir.file("run.out")),
          TempDir::read(dir.file("run.err"))};
}

// Waits (at most 20 s) until the log holds more than `lines` lines.
std::size_t wait_for_lines(const std::string& log, std::size_t lines) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() / 60 > lines) return text.size() / 60;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

class LoggerProgram : public ::testing::Test {
 protected:
  LoggerProgram() : fake(dir.file("root")) {
    fake.add_w1("28-000000000001", 21500);
    fake.add_w1("28-000000000002", 78312);
    fake.add_w1("28-000000000003", -1250);
    fake.add_hwmon(0, "coretemp", {{"Package id 0", 101000}});
  }
  void write_config(const std::string& period = "1") {
    dir.write("column-logger.conf",
              "log = keeper.log\nperiod = " + period +
                  "\nsensor1 = w1 28-000000000001\nsensor2 = w1 28-000000000002\n"
                  "sensor3 = w1 28-000000000003\nsensor4 = hwmon coretemp Package id 0\n"
                  "sensor5 = none\n");
  }
  TempDir dir;
  FakeSensorTree fake;
  const std::string logger = COLUMN_LOGGER;
};

TEST_F(LoggerProgram, ListShowsTheSensorsAndAConfigurationThatWorksAsItIs) {
  const Result r = run(logger, {"--list", "--root", dir.file("root")}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("#   w1 28-000000000002                       78.312\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("#   hwmon coretemp Package id 0              101.000\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nsensor4 = hwmon coretemp Package id 0\nsensor5 = none\n"),
            std::string::npos);
  // Saved as it is, the list is the configuration.
  dir.write("column-logger.conf", r.out);
  const Result once = run(logger, {"--root", dir.file("root"), "--lines", "1"}, dir);
  ASSERT_EQ(once.status, 0) << once.err;
  const std::string line = TempDir::read(dir.file("keeper.log"));
  EXPECT_EQ(line.substr(8), "     21.50     78.31     -1.25    101.00      0.00\r\n");
}

TEST_F(LoggerProgram, AConfigurationThatCannotBeUsedWritesNoLog) {
  struct Case {
    std::string config;  // empty: none at all
    std::string error;
  } cases[] = {
      {"", "no configuration: neither column-logger.conf nor " + dir.file("xdg") +
               "/column-logger/column-logger.conf exists"},
      {"log = keeper.log\nsensor1 = w1\n", "column-logger.conf:2: sensor1: \"w1\" is no sensor"},
      {"log = keeper.log\nsensor1 = w1 28-00000000000f\nsensor2 = none\nsensor3 = none\n"
       "sensor4 = none\nsensor5 = none\n",
       "column-logger.conf: sensor1 (w1 28-00000000000f) is not there (column-logger --list "
       "shows the sensors found)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("column-logger.conf"));
    if (!c.config.empty()) dir.write("column-logger.conf", c.config);
    const Result r = run(logger, {"--root", dir.file("root"), "--lines", "1"}, dir);
    EXPECT_EQ(r.status, 1) << c.config;
    EXPECT_NE(r.err.find("column-logger: " + c.error), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("keeper.log"))) << c.config;
  }
  const Result bad = run(logger, {"--lines", "0"}, dir);
  EXPECT_EQ(bad.status, 2);
}

TEST_F(LoggerProgram, TheUsersConfigurationFolderServesWhenTheWorkingFolderHasNone) {
  write_config();
  std::filesystem::create_directories(dir.file("xdg/column-logger"));
  std::filesystem::rename(dir.file("column-logger.conf"),
                          dir.file("xdg/column-logger/column-logger.conf"));
  const Result r = run(logger, {"--root", dir.file("root"), "--lines", "1"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The log lies beside that configuration.
  EXPECT_EQ(TempDir::read(dir.file("xdg/column-logger/keeper.log")).size(), 60u);
}

TEST_F(LoggerProgram, AListOfNoSensorsSavedAsTheConfigurationIsRefused) {
  std::filesystem::create_directories(dir.file("empty/sys"));
  const Result list = run(logger, {"--list", "--root", dir.file("empty")}, dir);
  ASSERT_EQ(list.status, 0) << list.err;
  dir.write("column-logger.conf", list.out);
  const Result r = run(logger, {"--root", dir.file("empty"), "--lines", "1"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("column-logger: column-logger.conf: every sensor is \"none\""),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("keeper.log")));
}

TEST_F(LoggerProgram, LogChoosesTheFileInPlaceOfTheConfigurations) {
  // The user unit's case: the configuration in the user's folder, the log where the controller
  // works (here the working folder), whatever the configuration's log says.
  write_config();
  std::filesystem::create_directories(dir.file("xdg/column-logger"));
  std::filesystem::rename(dir.file("column-logger.conf"),
                          dir.file("xdg/column-logger/column-logger.conf"));
  const Result r =
      run(logger, {"--root", dir.file("root"), "--lines", "1", "--log", "controller.log"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TempDir::read(dir.file("controller.log")).size(), 60u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("xdg/column-logger/keeper.log")));
}

// A logger that hangs (stopped) while the controller finds the log stale and starts the
// program again: the new one ends the old one and goes on writing. The old one holds the log
// until it has ended, so the two never write at once.
TEST_F(LoggerProgram, ANewLoggerTakesTheLogOverFromAHungOne) {
  write_config("0.1");
  const std::string log = dir.file("keeper.log");
  const pid_t old = start(logger, {"--root", dir.file("root")}, dir.path().string(), "old");
  ASSERT_GT(wait_for_lines(log, 1), 1u);
  ASSERT_EQ(::kill(old, SIGSTOP), 0);
  const std::size_t hung_at = wait_for_lines(log, 0);
  const pid_t fresh = start(logger, {"--root", dir.file("root")}, dir.path().string(), "new");
  int status = 0;
  ASSERT_EQ(::waitpid(old, &status, 0), old);
  // Asked to end, it ends as on any SIGTERM: after its line, with status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(wait_for_lines(log, hung_at + 2), hung_at + 2);
  ::kill(fresh, SIGTERM);
  ASSERT_EQ(::waitpid(fresh, &status, 0), fresh);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(TempDir::read(dir.file("new.err"))
                .find("taking the log over from the logger " + std::to_string(old)),
            std::string::npos);
  // Whole lines only, every one in the layout.
  const std::string text = TempDir::read(log);
  ASSERT_EQ(text.size() % 60, 0u);
  for (std::size_t at = 0; at < text.size(); at += 60)
    EXPECT_EQ(text.substr(at + 8, 52), "     21.50     78.31     -1.25    101.00      0.00\r\n");
}

// A bus master's therm_bulk_read that blocks (a FIFO in the tree): the trigger waits on a thread
// of its own, the lines go on with each sensor converting on its own, and SIGTERM ends the
// logger within a period.
TEST_F(LoggerProgram, ABulkTriggerThatBlocksHoldsUpNeitherTheLinesNorTheEnd) {
  write_config("0.2");
  fake.offer_bulk_read();
  const std::string bulk = fake.bulk_read_file();
  std::filesystem::remove(bulk);
  ASSERT_EQ(::mkfifo(bulk.c_str(), 0644), 0);
  const std::string log = dir.file("keeper.log");
  const pid_t pid = start(logger, {"--root", dir.file("root")}, dir.path().string(), "run");
  // A logger that hangs is not left behind, however the test ends.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  ASSERT_GT(wait_for_lines(log, 3), 3u) << TempDir::read(dir.file("run.err"));
  const std::string text = TempDir::read(log);
  EXPECT_EQ(text.substr(text.size() - 52),
            "     21.50     78.31     -1.25    101.00      0.00\r\n");

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - asked < 5s) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(ended, 0) << "SIGTERM did not end the logger";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(LoggerProgram, SteppedLinesTakeTheTimesGivenOnStandardInput) {
  write_config();
  dir.write("run.in", "08:00:01\n08:00:02\r\n");
  const Result r = run(logger, {"--root", dir.file("root"), "--step"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "written\nwritten\n");
  const std::string fields = "     21.50     78.31     -1.25    101.00      0.00\r\n";
  EXPECT_EQ(TempDir::read(dir.file("keeper.log")), "08:00:01" + fields + "08:00:02" + fields);
}

TEST_F(LoggerProgram, TheControllerReadsTheLog) {
  write_config();
  ASSERT_EQ(run(logger, {"--root", dir.file("root"), "--lines", "1"}, dir).status, 0);
  const std::string time = TempDir::read(dir.file("keeper.log")).substr(0, 8);
  dir.write("script.txt",
            "locale point\ncreate\nclick Start_sys_button\nclick stp\n"
            "click kub 3\nclick kul 4\ntype LogPath 1 " +
                dir.file("keeper.log") +
                "\nadvance 2000\nshow T 1\nshow T 2\nshow T 3\nshow T 4\n"
                "show time_log2\nshow News\n");
  const Result r = run(COLUMN_SIM, {"script", "script.txt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The outlet's 101.00 is above the emergency limit: the controller stops the column.
  EXPECT_NE(r.out.find("T(1) = \"21.50\"\nT(2) = \"78.31\"\nT(3) = \"-1.25\"\n"
                       "T(4) = \"101.00\"\ntime_log2 = \"" +
                       time +
                       "\"\n"
                       "News = \"СИСТЕМА ОСТАНОВЛЕНА\\r\\nАварийный перегрев\\r\\nохлаждение\"\n"),
            std::string::npos)
      << r.out;
}

// The whole chain in a dry run: the simulated column's temperatures in a sensor tree,
// column-logger writing the log from it, the controller reading the log. The run ends as it does
// with the simulated column's own writer, for the same reasons at the same times.
TEST(LoggerInPlantRun, TheChainEndsAsWithTheBuiltInWriter) {
  const std::vector<std::string> runs[] = {
      {"--for=10m"},
      {"--for=20m", "--fault=10m:sensor-zero:3"},  // the tank sensor fails: CRC errors
      {"--for=40m", "--fault=30m:logger-hangs"},
  };
  auto summary = [](const std::string& out) {
    std::string kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ended at", 0) == 0 || line.rfind("logger started again", 0) == 0 ||
          line.rfind("highest", 0) == 0)
        kept += line + "\n";
    }
    return kept;
  };
  for (const auto& run_options : runs) {
    std::vector<std::string> args = {"plant", "--locale=comma", "--tank-l=6"};
    args.insert(args.end(), run_options.begin(), run_options.end());
    TempDir built_in, chain;
    std::filesystem::copy_file(PLANT_RUNS_DIR "/mytunes.log", built_in.file("mytunes.log"));
    std::filesystem::copy_file(PLANT_RUNS_DIR "/mytunes.log", chain.file("mytunes.log"));
    const Result plain = run(COLUMN_SIM, args, built_in);
    args.push_back(std::string("--logger=") + COLUMN_LOGGER);
    const Result stepped = run(COLUMN_SIM, args, chain);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(stepped.status, 0) << stepped.err;
    EXPECT_NE(summary(plain.out), "");
    EXPECT_EQ(summary(stepped.out), summary(plain.out)) << run_options.back();
    // column-logger wrote the log: its lock is beside it, its lines in the layout.
    EXPECT_TRUE(std::filesystem::exists(chain.file("keeper.log.lock")));
    const std::string log = TempDir::read(chain.file("keeper.log"));
    EXPECT_EQ(log.size() % 60, 0u);
    EXPECT_EQ(log.substr(0, 8), "08:00:01");
    if (run_options.size() > 1 && run_options[1].find("sensor-zero") != std::string::npos) {
      EXPECT_NE(stepped.err.find("column-logger: sensor3 (w1 28-000000000003): CRC error; the "
                                 "log shows 0.00"),
                std::string::npos)
          << stepped.err;
    }
  }
}

// The corrections of the configuration go into every line, and --list shows them beside the
// readings they correct.
TEST_F(LoggerProgram, CorrectedSensorsAreWrittenCorrectedAndListed) {
  write_config();
  dir.write("column-logger.conf", TempDir::read(dir.file("column-logger.conf")) +
                                      "offset1 = 0.4\ncalibration2 = 0 0 78.0 78.5\n");
  const Result once = run(logger, {"--root", dir.file("root"), "--lines", "1"}, dir);
  ASSERT_EQ(once.status, 0) << once.err;
  // 21.5 + 0.4; 78.312 on the line through (0, 0) and (78.0, 78.5); the others as read.
  EXPECT_EQ(TempDir::read(dir.file("keeper.log")).substr(8),
            "     21.90     78.81     -1.25    101.00      0.00\r\n");

  const Result list = run(logger, {"--list", "--root", dir.file("root")}, dir);
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("# The corrections of column-logger.conf, on the readings now:\n"
                          "#   sensor1 (w1 28-000000000001): offset +0.40; reads 21.500, writes "
                          "21.900\n"
                          "#   sensor2 (w1 28-000000000002): calibration 0 0 78.0 78.5; reads "
                          "78.312, writes 78.814\n"
                          "#   sensor3 (w1 28-000000000003): no correction; reads -1.250\n"),
            std::string::npos)
      << list.out;
  // A configuration that cannot be used says why in the list, which still lists the sensors.
  dir.write("column-logger.conf", "log = keeper.log\noffset1 = much\n");
  const Result bad = run(logger, {"--list", "--root", dir.file("root")}, dir);
  ASSERT_EQ(bad.status, 0) << bad.err;
  EXPECT_NE(bad.out.find("# column-logger.conf:2: offset1: \"much\" is no offset"),
            std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("#   w1 28-000000000002"), std::string::npos);
}

}  // namespace
}  // namespace column
