// The programs' option parser: both spellings of a value, --help and --version, the errors
// every program answers with exit status 2, and the strict conversions of values.
#include "programs/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "programs/working_folder.h"
#include "temp_dir.h"

namespace column::cli {
namespace {

// An empty second field marks an option that takes no value: --start=1 is refused, while --speed
// and --at must have one.
const Program kTool{"tool",
                    "[FILE]",
                    "Does things.",
                    {{"speed", "N", "how fast"}, {"start", "", "start at once"}, {"at", "T", "when"}},
                    ""};

// An empty status means the program should go on; otherwise it holds the exit status to end with,
// 0 after help or version and 2 after a mistake.
struct Outcome {
  std::optional<int> status;
  Parsed parsed;
  std::string out, err;
};

// With the default of one operand, "f.txt" is accepted and the second of "a" "b" is the mistake.
// Each call uses new streams, so the texts belong to that parse alone.
Outcome run(const std::vector<std::string>& args, std::size_t max_operands = 1) {
  Outcome r;
  std::ostringstream out, err;
  r.status = parse(kTool, args, r.parsed, out, err, max_operands);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(Options, ValuesComeInTheOrderGivenWhicheverWayTheyAreWritten) {
  // An operand between options does not end them, and a repeated option is kept each time rather
  // than overwritten. The last argument is a single string, so its value keeps the spaces.
  const Outcome r = run({"--at", "1h", "f.txt", "--speed=5", "--start", "--at=2h click x"});
  // This asks whether a status is present, not whether it is zero: an exit status of 0 would fail
  // here too.
  ASSERT_FALSE(r.status);
  // Fatal on a mismatch, because the lines below index the options.
  ASSERT_EQ(r.parsed.options.size(), 4u);
  EXPECT_EQ(r.parsed.options[0].name, "at");
  EXPECT_EQ(r.parsed.options[0].value, "1h");
  EXPECT_EQ(r.parsed.options[1].value, "5");
  EXPECT_EQ(r.parsed.options[2].name, "start");
  EXPECT_EQ(r.parsed.options[3].value, "2h click x");
  EXPECT_EQ(r.parsed.operands, std::vector<std::string>{"f.txt"});
  EXPECT_TRUE(r.err.empty());
  // A second parse starts afresh.
  const Outcome again = run({"--speed", "7"});
  ASSERT_EQ(again.parsed.options.size(), 1u);
  EXPECT_EQ(again.parsed.options[0].value, "7");
}

TEST(Options, HelpAndVersionExitZero) {
  const Outcome help = run({"--speed", "3", "--help"});
  // An empty status does not equal 0, so this also fails if the parser would let the program run
  // on.
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: tool [options] [FILE]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--speed N"), std::string::npos);
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  const Outcome v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("tool ") + version() + "\n");
}

TEST(Options, MistakesExitTwoWithTheProgramsName) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "tool: unknown option --bogus\n"},
      {{"--speed"}, "tool: --speed needs a value\n"},
      {{"--start=1"}, "tool: --start takes no value\n"},
      {{"a", "b"}, "tool: unexpected 'b'\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    // Each message is followed by the same hint line, and the whole of it goes to the error
    // stream.
    EXPECT_EQ(r.err, c.message + "Try 'tool --help'.\n");
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(Options, ValuesAreConvertedStrictlyAndInRange) {
  // The two flags tell whether the text is accepted as a whole number and as a number, both from 0
  // to 100.
  struct Case {
    std::string text;
    bool whole_ok, number_ok;
  };
  // "1e2" is 100 as a number but is no whole number; "150" is well formed but out of range. " 3",
  // "nan" and "0x10" are refused although the standard library's own conversions would take them.
  const Case cases[] = {
      {"2", true, true},       {"2.7", false, true}, {"150", false, false}, {"-1", false, false},
      {"", false, false},      {"12x", false, false}, {" 3", false, false}, {"nan", false, false},
      {"100", true, true},     {"1e2", false, true},  {"0x10", false, false},
  };
  for (const Case& c : cases) {
    const Given g{"plates", c.text};
    if (c.whole_ok) {
      // stoll serves as the reference only for accepted texts, since it stops at the first
      // character it cannot use and would turn "2.7" into 2.
      EXPECT_EQ(integer(g, 0, 100), std::stoll(c.text)) << c.text;
    } else {
      EXPECT_THROW(integer(g, 0, 100), UsageError) << c.text;
    }
    if (c.number_ok) {
      EXPECT_DOUBLE_EQ(number(g, 0, 100), std::stod(c.text)) << c.text;
    } else {
      EXPECT_THROW(number(g, 0, 100), UsageError) << c.text;
    }
  }
  // Caught by hand because EXPECT_THROW does not look at the message, which must name the option,
  // the range and the rejected text. FAIL covers a call that returns normally.
  try {
    integer({"plates", "2.7"}, 1, 200);
    FAIL();
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "--plates: a whole number from 1 to 200, not '2.7'");
  }
  EXPECT_EQ(choice({"type", "pwm"}, {"liquid", "vapour", "pwm"}), "pwm");
  // The choice is compared with its case: "PWM" is not "pwm".
  EXPECT_THROW(choice({"type", "PWM"}, {"liquid", "vapour", "pwm"}), UsageError);
}

TEST(WorkingFolder, StandardLocationHonoursAnAbsoluteXdgDataHome) {
  const char* saved_data = std::getenv("XDG_DATA_HOME");
  // Copied before the variables change, as setenv may invalidate what getenv returned. Afterwards
  // the pointer only tells whether the variable was set.
  const std::string data = saved_data ? saved_data : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/op", 1);
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(column::default_working_folder(), "/data/column-controller");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the base directory rules say
  EXPECT_EQ(column::default_working_folder(), "/home/op/.local/share/column-controller");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(column::default_working_folder(), "/home/op/.local/share/column-controller");
  // If it was not set at the start, the unsetenv above has already restored that state.
  if (saved_data) ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
}

TEST(WorkingFolder, IsMadeAndEnteredAndAStopSoundOfAnyCaseIsKept) {
  testing::TempDir dir;
  // The current folder belongs to the whole process, so it is remembered here and put back before
  // the test ends.
  const std::filesystem::path before = std::filesystem::current_path();
  // Neither "a" nor "b" exists yet, so entering has to make the parent as well.
  const std::string folder = dir.file("a/b");
  column::enter_working_folder(folder);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
  { std::ofstream("Stop.WAV") << "mine"; }
  // True also when a sound is already there. Its name differs from a lower-case one, so the folder
  // is counted next to show that no second file was added.
  EXPECT_TRUE(column::place_stop_sound());
  // The operator's own sound stays the only one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(testing::TempDir::read("Stop.WAV"), "mine");
  std::filesystem::current_path(before);
  // Nobody can create folders under /proc, not even root, so this fails whichever user runs the
  // test.
  EXPECT_THROW(column::enter_working_folder("/proc/no/such"), std::runtime_error);
}

}  // namespace
}  // namespace column::cli
