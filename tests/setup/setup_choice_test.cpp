/*
 * Follows a set of choices (port, pins, sensors, corrections) into the three files they become:
 * outputs.conf, column-logger.conf and mytunes.log. write_setup is given a choice in a temporary
 * working folder, and the files are then read back by the code that uses them: the config readers,
 * the controller's settings loader, the dry run, and the real logger and simulator programs. File
 * names are relative, so the process's current folder is shared state that each test must set and
 * restore. Refused choices and failed writes must leave existing files as they were.
 */
#include "setup/setup_choice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logger/logger_config.h"
#include "model/controller.h"
#include "plant/settings_wiring.h"
#include "platform/failure.h"
#include "platform/fake_platform.h"
#include "platform/relays/output_config.h"
#include "sensor_tree.h"
#include "settings/settings_file.h"
#include "setup/dry_run.h"
#include "system/wiring.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::failure_text;
using testing::TempDir;
namespace fs = std::filesystem;

// Splits at line feeds only, so a CR stays at the end of its line and the tests can check it, as
// in "keeper.log\r". A closing line feed adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\n');) lines.push_back(line);
  return lines;
}

// A CP2112 bridge, three DS18B20s, the relays wired as the demonstration's settings say but
// the lift's two pins swapped.
SetupChoice cp2112_and_three_sensors() {
  SetupChoice c;
  c.port.kind = "gpio";
  c.port.device = "/dev/gpiochip2";
  c.port.label = "cp2112_gpio";
  c.port.lines = 8;
  c.port.usable = true;
  // Eight different numbers, each below port.lines, as choice_problems demands; the highest line
  // allowed is 7.
  c.gpio_lines = {7, 6, 5, 4, 3, 2, 1, 0};
  // In the order of the roles: valve open, valve close, lift up, lift down, coil cooling, system
  // stop, work signal. Lift up on 5 and lift down on 4 is the swap, and pin 8 stays free.
  c.pins = {2, 3, 5, 4, 6, 7, 9};
  c.sensors[0] = *parse_sensor("w1 28-000000000001");
  c.sensors[1] = *parse_sensor("w1 28-000000000002");
  c.sensors[2] = *parse_sensor("w1 28-000000000003");
  c.logger_program = "/usr/bin/column-logger";
  return c;
}

// Works in a fresh folder, as the assistant works in the controller's.
class InFolder : public ::testing::Test {
 protected:
  // The old folder is stored before the switch and restored in the destructor's body, which runs
  // before the member dir is destroyed. The process therefore does not stay in a folder whose
  // owner is gone.
  InFolder() : here_(fs::current_path()) { fs::current_path(dir.path()); }
  ~InFolder() override { fs::current_path(here_); }
  TempDir dir;

 private:
  fs::path here_;
};

// Starts from existing settings and an existing outputs.conf, to show that the first are edited in
// place and the second is kept as a backup. The results are then checked at three depths: the
// files' contents, the state the controller loads, and the summary of a whole dry run.
TEST_F(InFolder, WritesTheThreeFilesAndTheDryRunFollowsThem) {
  // The settings of a column that has run before: everything the choice does not set stays.
  fs::copy_file(DEMO_SETTINGS, "mytunes.log");
  // Taken before write_setup changes the file, as the comparison line by line below needs the old
  // text.
  const std::string before = TempDir::read("mytunes.log");
  dir.write("outputs.conf", "kind = parport\n");

  // The demonstration's file has decimal commas.
  const auto written = write_setup(cp2112_and_three_sensors(), NumberFormat{','});
  EXPECT_EQ(written.size(), 3u);

  const OutputConfig outputs = read_output_config("outputs.conf");
  EXPECT_EQ(describe(outputs), "gpio: chip cp2112_gpio, lines 7 6 5 4 3 2 1 0, timeout 200 ms");
  EXPECT_EQ(TempDir::read("outputs.conf.bak"), "kind = parport\n");
  const LoggerConfig logger = read_config("column-logger.conf");
  EXPECT_EQ(logger.log, "keeper.log");
  EXPECT_EQ(logger.sensors[2].text(), "w1 28-000000000003");
  // Roles without a sensor are written as none rather than left out.
  EXPECT_EQ(logger.sensors[3].kind, SensorRef::Kind::none);

  const auto old_lines = lines_of(before);
  const auto new_lines = lines_of(TempDir::read("mytunes.log"));
  // Lines are known by their position, so a changed count would move fields. It is an ASSERT
  // because the loop below indexes both vectors with the same i.
  ASSERT_EQ(new_lines.size(), old_lines.size());
  EXPECT_EQ(new_lines[2], "/usr/bin/column-logger\r");
  // Only the logger's path and True/False items of the menus differ.
  for (std::size_t i = 0; i < old_lines.size(); ++i) {
    // Index 2 is the logger's path, checked above. What else differs must be a flag turned over,
    // with its CR still in place; a changed number or text would fail here.
    if (i == 2 || old_lines[i] == new_lines[i]) continue;
    EXPECT_TRUE((old_lines[i] == "True\r" && new_lines[i] == "False\r") ||
                (old_lines[i] == "False\r" && new_lines[i] == "True\r"))
        << "line " << i + 1 << ": " << old_lines[i] << " -> " << new_lines[i];
  }

  // The controller's start-up read finds the sensor menus where the logger writes each role.
  FakePlatform platform;
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  ASSERT_TRUE(load_settings(c).whole);
  // One entry for each of the first four roles: 1, 2 and 3 name the logger's sensor fields, and 0
  // stands for the fourth role, which has no sensor.
  EXPECT_EQ(sensors_of_settings(c.state), (std::array<int, 4>{1, 2, 3, 0}));

  // The dry run reads the settings as the controller does: the roles are where they were put.
  const std::string summary = dry_run_summary();
  EXPECT_NE(summary.find("wiring: valve open 2, valve close 3, lift up 5, lift down 4, coil "
                         "cooling 6, system stop 7, work signal 9\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("sensors: 1 dephlegmator, 2 packing, 3 tank, "), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("ended at"), std::string::npos);
  // The settings name keeper.log as a relative path, so a dry run that wrote its log there would
  // leave it in this folder.
  EXPECT_FALSE(fs::exists("keeper.log")) << "the dry run wrote into the working folder";
}

TEST_F(InFolder, AFirstStartGetsTheDefaultsWithTheChoicesSet) {
  write_setup(cp2112_and_three_sensors(), NumberFormat{'.'});
  const auto lines = lines_of(TempDir::read("mytunes.log"));
  ASSERT_EQ(lines.size(), 111u);
  EXPECT_EQ(lines[1], "keeper.log\r");
  EXPECT_NE(dry_run_summary().find("lift up 5, lift down 4"), std::string::npos);
}

// Runs a program in the current folder; its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& program, std::vector<std::string> args) {
  // The program's name has to go in before argv is filled: argv holds pointers into the strings of
  // args, and a later insert could move them.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // From here to _exit runs in the child alone. Standard output is sent to run.out before the
    // program starts; if execv fails, it returns, and _exit ends the child with 127 without
    // running the test program's exit handlers a second time.
    const int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Waiting comes before reading, so run.out is complete when it is read.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal counts as failed, just like one with an exit code other than 0,
  // including the 127 above.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return TempDir::read("run.out");
}

// Runs the real programs on the files as written, with no further setup. The logger has to go
// first, because the simulated controller reads its temperatures from the log the logger leaves in
// the folder.
TEST_F(InFolder, TheFolderAsWrittenRunsTheLoggerAndTheControllerReadsTheRoles) {
  testing::FakeSensorTree sensors(dir.file("root"));
  sensors.add_w1("28-000000000001", 78312);
  sensors.add_w1("28-000000000002", 79500);
  sensors.add_w1("28-000000000003", 21250);
  // The tank's sensor sits on the second thermometer found, the packing's on the third.
  SetupChoice choice = cp2112_and_three_sensors();
  // The readings follow: T(2) shows 21.25 from sensor 3 and T(3) shows 79.50 from sensor 2. Three
  // clearly different temperatures make a mix-up of roles visible.
  std::swap(choice.sensors[1], choice.sensors[2]);
  write_setup(choice, NumberFormat{'.'});

  // The logger as the controller starts it: no arguments but the tree, in the folder.
  ASSERT_TRUE(run(COLUMN_LOGGER, {"--root", dir.file("root"), "--lines", "1"}));
  // The script's point locale matches the NumberFormat the settings were written with.
  dir.write("script.txt",
            "locale point\ncreate\nclick Start_sys_button\nadvance 2000\nshow T 1\nshow T 2\n"
            "show T 3\n");
  const auto shown = run(COLUMN_SIM, {"script", "script.txt"});
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("T(1) = \"78.31\"\nT(2) = \"21.25\"\nT(3) = \"79.50\"\n"),
            std::string::npos)
      << *shown;
}

// The sensors of the fixture's file, the first two swapped between roles, and a fourth one.
SetupChoice calibrating_the_fixtures_sensors() {
  SetupChoice choice = cp2112_and_three_sensors();
  std::swap(choice.sensors[0], choice.sensors[1]);
  choice.sensors[3] = *parse_sensor("w1 28-000000000004");
  return choice;
}

// A correction belongs to the probe, not to the role. Sensor 28-000000000002 moves to sensor1, and
// its -0.30 goes with it and becomes offset1. The user's comments, blank line and period must
// survive the edit.
TEST_F(InFolder, TheCorrectionsGoIntoTheUsersFileAndTheLoggerAppliesThem) {
  testing::FakeSensorTree sensors(dir.file("root"));
  sensors.add_w1("28-000000000001", 78312);
  sensors.add_w1("28-000000000002", 79500);
  sensors.add_w1("28-000000000003", 21250);
  sensors.add_w1("28-000000000004", 500);
  fs::copy_file(SETUP_DATA "/column-logger.conf", "column-logger.conf");
  const std::string before = TempDir::read("column-logger.conf");

  SetupChoice choice = calibrating_the_fixtures_sensors();
  // The packing's offset is left as it is, the dephlegmator's (none) too; the tank's sensor
  // gets two points in place of its old ones, the outlet's an offset.
  choice.corrections[2] = {SensorCorrection::Kind::two_points, 0, 0.25, 0, 99.5, 99.75};
  // Only the kind and the offset are given; the four point values are not used for this kind.
  choice.corrections[3] = {SensorCorrection::Kind::offset, -0.5};
  const auto written = write_setup(choice, NumberFormat{'.'});
  EXPECT_EQ(written[1],
            "column-logger.conf: log keeper.log, sensors by role; sensor1 offset -0.30; sensor3 "
            "calibration 0.25 0 99.5 99.75; sensor4 offset -0.50");
  // New values take the place of old lines where there are any, as calibration3 does under its
  // comment. offset4 had no line before and is put right after sensor4.
  EXPECT_EQ(TempDir::read("column-logger.conf"),
            "# Our column's logger, set up by hand in spring.\n"
            "log = keeper.log\n"
            "# Half a second: the dephlegmator moves fast.\n"
            "period = 0.5\n"
            "\n"
            "# dephlegmator, the old probe in the copper sleeve\n"
            "sensor1 = w1 28-000000000002\n"
            "offset1 = -0.30\n"
            "# packing\n"
            "sensor2 = w1 28-000000000001\n"
            "sensor3 = w1 28-000000000003\n"
            "# checked against the lab thermometer, 3 March\n"
            "calibration3 = 0.25 0 99.5 99.75\n"
            "sensor4 = w1 28-000000000004\n"
            "offset4 = -0.5\n"
            "sensor5 = none\n");
  EXPECT_EQ(TempDir::read("column-logger.conf.bak"), before);

  // The logger lists each correction with what it makes of the reading now.
  const auto listed = run(COLUMN_LOGGER, {"--root", dir.file("root"), "--list"});
  ASSERT_TRUE(listed);
  // The two points give a gain of (99.75 - 0) / (99.5 - 0.25), about 1.00504, so 21.250 becomes
  // (21.250 - 0.25) * 1.00504 = 21.106. For the offsets, 79.500 - 0.30 gives 79.200.
  EXPECT_NE(listed->find("# The corrections of column-logger.conf, on the readings now:\n"
                         "#   sensor1 (w1 28-000000000002): offset -0.30; reads 79.500, writes "
                         "79.200\n"
                         "#   sensor2 (w1 28-000000000001): no correction; reads 78.312\n"
                         "#   sensor3 (w1 28-000000000003): calibration 0.25 0 99.5 99.75; reads "
                         "21.250, writes 21.106\n"
                         "#   sensor4 (w1 28-000000000004): offset -0.50; reads 0.500, writes "
                         "0.000\n"),
            std::string::npos)
      << *listed;

  // Skipped, the step leaves each correction as it is: the file stays byte for byte, and an
  // unchanged file gets no second backup.
  const std::string calibrated = TempDir::read("column-logger.conf");
  // This choice sets no corrections, and kind none means leave alone, not delete. The offset and
  // calibration from the first run must therefore still be there.
  write_setup(calibrating_the_fixtures_sensors(), NumberFormat{'.'});
  EXPECT_EQ(TempDir::read("column-logger.conf"), calibrated);
  EXPECT_FALSE(fs::exists("column-logger.conf.bak.1"));
}

// Two ways to fail: a correction refused while the new text is checked, and a file that cannot be
// written. The line number 13 in the messages is counted in the edited text, where sensor3's
// correction stands.
TEST_F(InFolder, ACorrectionTheLoggerWouldRefuseOrAFileThatCannotBeWrittenChangesNothing) {
  fs::copy_file(SETUP_DATA "/column-logger.conf", "column-logger.conf");
  const std::string before = TempDir::read("column-logger.conf");
  SetupChoice choice = calibrating_the_fixtures_sensors();
  // Low and high readings are swapped: 0.25 lies below 99.5 instead of at least 1 °C above it.
  choice.corrections[2] = {SensorCorrection::Kind::two_points, 0, 99.5, 0, 0.25, 99.75};
  EXPECT_EQ(failure_text([&] { write_setup(choice, NumberFormat{'.'}); }),
            "column-logger.conf:13: calibration3: the high point of \"99.5 0 0.25 99.75\" must "
            "lie at least 1 °C above the low one");
  choice.corrections[2] = {SensorCorrection::Kind::offset, 25};
  EXPECT_EQ(failure_text([&] { write_setup(choice, NumberFormat{'.'}); }),
            "column-logger.conf:13: offset3: \"25\" is no offset: write degrees from -20 to 20, "
            "like 0.4 or -1.25");
  EXPECT_EQ(TempDir::read("column-logger.conf"), before);
  // The logger's text is checked before the first file is written, so a refusal leaves no
  // outputs.conf behind either.
  EXPECT_FALSE(fs::exists("outputs.conf"));

  // The temporary file cannot be made: the user's file stays as it was, and the message says.
  fs::create_directory("column-logger.conf.new");
  choice.corrections[2] = {SensorCorrection::Kind::offset, 0.5};
  EXPECT_EQ(failure_text([&] { write_setup(choice, NumberFormat{'.'}); }),
            "column-logger.conf is not written and stays as it was: column-logger.conf.new: Is a "
            "directory");
  EXPECT_EQ(TempDir::read("column-logger.conf"), before);
}

TEST_F(InFolder, AFileTheLoggerRefusesMakesWayForAFreshOneKeptBeside) {
  // sensor1 names a kind but no sensor, so the logger cannot read this file, and there is nothing
  // sound to edit in place. Its old text must be found unchanged in the backup.
  dir.write("column-logger.conf", "# half edited\nlog = x.log\nsensor1 = w1\n");
  SetupChoice choice = cp2112_and_three_sensors();
  choice.corrections[0] = {SensorCorrection::Kind::offset, 1.5};
  write_setup(choice, NumberFormat{'.'});
  // Reading the new file back without a failure shows that the logger now accepts it.
  const LoggerConfig config = read_config("column-logger.conf");
  EXPECT_EQ(config.sensors[0].text(), "w1 28-000000000001");
  EXPECT_EQ(config.calibrations[0].text, "offset +1.50");
  EXPECT_TRUE(config.calibrations[1].identity());
  EXPECT_EQ(TempDir::read("column-logger.conf.bak"), "# half edited\nlog = x.log\nsensor1 = w1\n");
}

// Each case spoils one thing in a choice that is otherwise accepted, and the result is checked
// twice: choice_problems must name the mistake, and write_setup must throw and leave the folder
// empty.
TEST(ChoiceProblems, EachMistakeIsNamedBeforeAnythingIsWritten) {
  struct Case {
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*change)(SetupChoice&);
    std::string problem;
  };
  const Case cases[] = {
      {[](SetupChoice& c) { c.pins[3] = 2; }, "pin 2 has two roles"},
      {[](SetupChoice& c) { c.pins[0] = c.pins[1] = 0; },
       "the take-off valve has no pin (open or close)"},
      {[](SetupChoice& c) { c.sensors = {}; }, "no sensor is chosen"},
      {[](SetupChoice& c) { c.sensors[4] = c.sensors[0]; }, "w1 28-000000000001 has two roles"},
      {[](SetupChoice& c) { c.gpio_lines[7] = 8; }, "line 8 is not on the chip (8 lines)"},
      {[](SetupChoice& c) { c.gpio_lines[7] = 6; }, "two pins are on one GPIO line"},
      {[](SetupChoice& c) { c.port = {}; }, "no port is chosen for the relays"},
      {[](SetupChoice& c) { c.logger_program.clear(); }, "column-logger was not found"},
  };
  // The unspoiled choice must pass; otherwise the cases below could fail for a reason of their
  // base and not of their change.
  EXPECT_TRUE(choice_problems(cp2112_and_three_sensors()).empty());
  for (const Case& c : cases) {
    SetupChoice choice = cp2112_and_three_sensors();
    c.change(choice);
    const auto problems = choice_problems(choice);
    // An ASSERT leaves the test at once, which does no harm here because the current folder has
    // not been changed yet. The checks after the switch are EXPECTs, so the way back at the end is
    // reached even when one fails.
    ASSERT_FALSE(problems.empty()) << c.problem;
    EXPECT_EQ(problems.front(), c.problem);
    TempDir dir;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_THROW(write_setup(choice, NumberFormat{'.'}), Failure);
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.problem;
    fs::current_path(here);
  }
}

// The same choice is used three times, so values from earlier steps remain in it: the device path
// is still set for hidrelay and ftdi but is not written, as these are found by serial. A parallel
// port gets no timeout, and active_low appears only when it is true.
TEST(OutputsFileText, EachKindWithItsKeys) {
  SetupChoice c;
  c.port.kind = "parport";
  c.port.device = "/dev/parport1";
  EXPECT_EQ(
      outputs_file_text(c),
      "# The relays' port, written by column-setup.\nkind = parport\ndevice = /dev/parport1\n");
  c.port.kind = "hidrelay";
  c.port.serial = "QWERT";
  c.active_low = true;
  EXPECT_EQ(outputs_file_text(c),
            "# The relays' port, written by column-setup.\nkind = hidrelay\nserial = QWERT\n"
            "timeout = 200\nactive_low = yes\n");
  c.port.kind = "ftdi";
  c.active_low = false;
  EXPECT_EQ(outputs_file_text(c),
            "# The relays' port, written by column-setup.\nkind = ftdi\nserial = QWERT\n"
            "timeout = 200\n");
}

}  // namespace
}  // namespace column
