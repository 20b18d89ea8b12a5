#include "cycle/acquisition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "controller_fixture.h"
#include "platform/failure.h"
#include "system/create_window.h"

namespace column {
namespace {

using testing::ControllerFixture;

struct Acquisition : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  void SetUp() override {
    create_window(f.c);
    s.LogPath[1] = f.dir.file("keeper.log");
    s.kub = {};
    s.kub[3] = true;
    s.kul[4] = true;
    s.row_on[3] = s.row_on[4] = true;
  }
};

TEST(LogField, CutsFixedColumnsAndTrimsOnlySpaces) {
  EXPECT_EQ(log_field("12:00:05  21.50", 1, 8), "12:00:05");
  EXPECT_EQ(log_field("12:00:05    21.50  ", 10, 9), "21.50");
  EXPECT_EQ(log_field("12:00:05 \t21.5    ", 10, 9), "\t21.5");
  EXPECT_EQ(log_field("short", 10, 9), "");
  EXPECT_EQ(log_field("123456789012", 10, 9), "012");
}

TEST_F(Acquisition, GivesEachRoleTheReadingOfItsSensor) {
  f.log(ControllerFixture::log_line("12:00:05", {"21.50", "78.3", "95.1", "30.0", "0"}));
  acquire(f.c);
  EXPECT_EQ(s.T[1], "21.50");
  EXPECT_EQ(s.T[2], "78.3");
  EXPECT_EQ(s.T[3], "95.1");
  EXPECT_EQ(s.T[4], "30.0");
  EXPECT_EQ(s.time_log2, "12:00:05");
  EXPECT_EQ(s.time_error, "0");  // sensor 5's 0 plays no part: no role uses it
  EXPECT_FALSE(read_error(f.c));
}

// What reaches the rows, the journal and the broker is UTF-8 whatever bytes the log holds.
TEST_F(Acquisition, BytesThatAreNoUtf8AreReplaced) {
  f.log(ControllerFixture::log_line("12:0\xFF:05", {"21.5", "7\xC3", "95.1", "30.0", "1"}));
  acquire(f.c);
  EXPECT_EQ(s.time_log2, "12:0\xEF\xBF\xBD:05");
  EXPECT_EQ(s.T[2], "7\xEF\xBF\xBD");
  EXPECT_EQ(f.c.last_reading.sensors[1], "7\xEF\xBF\xBD");
  EXPECT_EQ(s.T[3], "95.1");
}

TEST_F(Acquisition, ARoleOutOfUseShowsItsThresholdAndIsNotTested) {
  s.kub = {};
  s.row_on[3] = false;
  s.T2[3] = "88";
  f.log(ControllerFixture::log_line("12:00:05", {"21.5", "78.3", "0", "30.0", "1"}));
  acquire(f.c);
  EXPECT_EQ(s.T[3], "88");
  EXPECT_FALSE(read_error(f.c));
  // T(3) is no reading then; the others are.
  EXPECT_EQ(f.c.last_reading.role_read, (std::array<bool, 4>{true, true, false, true}));
}

TEST_F(Acquisition, ARoleWithNoneOfTheFirstFourSensorsTicksTakesSensorFive) {
  s.da = {};
  f.log(ControllerFixture::log_line("12:00:05", {"1", "2", "3", "4", "5.5"}));
  acquire(f.c);
  EXPECT_EQ(s.T[1], "5.5");
}

TEST_F(Acquisition, AShortLineGivesEmptyFieldsThatReadAsZero) {
  f.log("12:00:05   21.5    78.3");  // 25 characters
  acquire(f.c);
  EXPECT_EQ(s.T[2], "78.3");
  EXPECT_EQ(s.T[3], "");
  EXPECT_TRUE(read_error(f.c));
  EXPECT_EQ(s.time_error, "1");
}

TEST_F(Acquisition, CountsStaleTicksAndResetsOnAFreshOne) {
  s.restart_done = true;
  f.log(ControllerFixture::log_line("12:00:05", {"21,5", "78.3", "95.1", "30.0"}));
  acquire(f.c);
  EXPECT_EQ(s.time_error, "0");
  EXPECT_FALSE(s.restart_done);
  EXPECT_DOUBLE_EQ(lenient_number(s.T[1]), 21);  // a decimal comma counts to the whole part
  s.restart_done = true;
  acquire(f.c);
  acquire(f.c);
  EXPECT_EQ(s.time_error, "2");
  EXPECT_TRUE(s.restart_done);
  f.log(ControllerFixture::log_line("12:00:07", {"21.5", "78.3", "95.1", "30.0"}));
  acquire(f.c);
  EXPECT_EQ(s.time_error, "0");
  EXPECT_EQ(s.time_log1, "12:00:07");
}

TEST_F(Acquisition, AnEmptyLogReadsAsZeroAndCountsAsStale) {
  f.dir.write("keeper.log", "");
  acquire(f.c);
  EXPECT_EQ(s.T[1], "");
  EXPECT_EQ(s.time_log2, "");
  EXPECT_EQ(s.time_error, "1");
}

// A log that cannot be read delivers no fresh reading: the tick counts as stale, the readings
// stay, and the failure names the log as LogPath(1) holds it.
TEST_F(Acquisition, ALogThatCannotBeReadCountsAsStaleAndNamesTheFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string& log)> make;
    const char* why;
  } cases[] = {
      {"missing", [](const std::string&) {}, "No such file or directory"},
      {"a folder", [](const std::string& log) { std::filesystem::create_directory(log); },
       "Is a directory"},
      {"a link to itself",
       [](const std::string& log) { std::filesystem::create_symlink(log, log); },
       "Too many levels of symbolic links"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string log = f.dir.file(std::string(k.name) + ".log");
    k.make(log);
    s.LogPath[1] = log;
    s.T[1] = "50";
    s.time_log1 = "12:00:01";
    s.time_error = "2";
    s.restart_done = true;
    try {
      acquire(f.c);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      EXPECT_EQ(e.what(), log + ": " + k.why);
    }
    EXPECT_EQ(s.time_error, "3");
    EXPECT_EQ(s.T[1], "50");
    EXPECT_EQ(s.time_log1, "12:00:01");
    EXPECT_TRUE(s.restart_done);
  }
}

TEST_F(Acquisition, ACounterThatIsNoNumberFails) {
  f.log(ControllerFixture::log_line("12:00:05", {"21.5", "0", "95.1", "30.0"}));
  s.time_error = "много";
  EXPECT_THROW(acquire(f.c), Failure);
  // With the log unreadable too, the failure shown is the log's; the counter stays as it is.
  s.LogPath[1] = f.dir.file("nowhere.log");
  try {
    acquire(f.c);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.what(), s.LogPath[1] + ": No such file or directory");
  }
  EXPECT_EQ(s.time_error, "много");
}

TEST_F(Acquisition, ColoursTheRegulatingDisplaysAgainstTheirThresholds) {
  f.log(ControllerFixture::log_line("12:00:05", {"88", "77.1", "95.1", "30.0"}));
  acquire(f.c);  // V(1) 880, V(2) 770: 88 is not above 88, 77.1 is above 77
  EXPECT_EQ(f.c.window.T_back[0], kLightGreen);
  EXPECT_EQ(f.c.window.T_fore[0], (Rgb{0, 100, 0}));
  EXPECT_EQ(f.c.window.T_back[1], kLightPink);
  EXPECT_EQ(f.c.window.T_fore[1], (Rgb{100, 0, 0}));
}

TEST_F(Acquisition, ReadsTheLastLineOnlyWhateverItsEnding) {
  f.log(ControllerFixture::log_line("12:00:01", {"1", "2", "3", "4"}));
  std::string last = ControllerFixture::log_line("12:00:02", {"5\n6", "7", "8", "9"});
  std::string bytes = testing::TempDir::read(s.LogPath[1]) + last;  // no line end yet
  f.dir.write("keeper.log", bytes);
  acquire(f.c);
  EXPECT_EQ(s.time_log2, "12:00:02");
  EXPECT_EQ(s.T[1], "5\n6");  // a lone LF belongs to the line
}

// A logger that ends its lines with a bare LF writes a log that reads as one line from its
// first reading on. The reading rules still apply (the first reading, a time that stands
// still); the failure then names the cause.
TEST_F(Acquisition, ALogWithBareLfLineEndsReadsByTheRulesAndNamesTheCause) {
  const std::string first = ControllerFixture::log_line("12:00:01", {"21.5", "78.3", "95.1", "30"});
  const std::string second =
      ControllerFixture::log_line("12:00:02", {"22.5", "79.3", "96.1", "31"});
  const std::string third = ControllerFixture::log_line("12:00:03", {"23.5", "80.3", "97.1", "32"});
  f.dir.write("keeper.log", first + "\n" + second + "\n" + third + "\n");
  s.time_log1 = "12:00:01";
  s.time_error = "4";
  try {
    acquire(f.c);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.what(), s.LogPath[1] + ": " + kBareLfText);
  }
  EXPECT_EQ(s.time_log2, "12:00:01");
  EXPECT_EQ(s.T[1], "21.5");
  EXPECT_EQ(s.T[3], "95.1");
  EXPECT_EQ(s.time_error, "5");
  EXPECT_EQ(f.c.window.T_back[0], kLightGreen);  // the colours are set before the failure
}

TEST(BareLf, OnlyALongLastLineHoldingAnLfShowsIt) {
  const std::string reading = ControllerFixture::log_line("12:00:01", {"1", "2", "3", "4"});
  struct Case {
    const char* what;
    std::string line;
    bool bare_lf;
  } cases[] = {
      {"one reading", reading, false},
      {"one reading ended by LF", reading + "\n", false},
      {"two readings ended by LF", reading + "\n" + reading + "\n", true},
      {"long without any LF", std::string(3 * kLogLineRead, 'x'), false},
      {"a short line with an LF", "12:00:01 5\n6", false},
      {"LF far into a long line", std::string(2 * kLogLineRead, 'x') + "\n", true},
      {"LF past the bytes looked at", std::string(kLogLineLook, 'x') + "\n", false},
  };
  for (const Case& c : cases) {
    const std::string head = c.line.substr(0, kLogLineLook);
    EXPECT_EQ(lines_end_with_bare_lf(head, c.line.size()), c.bare_lf) << c.what;
  }
}

}  // namespace
}  // namespace column
