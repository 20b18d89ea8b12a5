// The logger's configuration file: what it accepts, and the error of every mistake, which names
// the file and the line.
#include "logger/logger_config.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace column {
namespace {

const std::string kSensors =
    "sensor1 = w1 28-0316a2794bff\n"
    "sensor2 = hwmon d5next Coolant temp\n"
    "sensor3 = none\nsensor4 = none\nsensor5 = w1 28-0316a2794bff\n";

// Turns the outcome of a parse into a string that can be compared whole. Text that parses gives
// "(accepted)", so a mistake that goes unnoticed shows up as a mismatch. An exception of another
// type is not caught and fails the test.
std::string error_of(const std::string& text) {
  try {
    parse_config(text, "c.conf");
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(LoggerConfig, AWholeFile) {
  const LoggerConfig c = parse_config(
      "# the column\n\n  log = /var/log/column/keeper.log  \r\nperiod = 0.5\n" + kSensors,
      "c.conf");
  // The log line has spaces on both sides and a carriage return before its newline; none of these
  // may end up in the file's name.
  EXPECT_EQ(c.log, "/var/log/column/keeper.log");
  // The file gives seconds and the configuration holds milliseconds: 0.5 becomes 500.
  EXPECT_EQ(c.period_ms, 500);
  EXPECT_EQ(c.sensors[0].text(), "w1 28-0316a2794bff");
  EXPECT_EQ(c.sensors[1].text(), "hwmon d5next Coolant temp");
  EXPECT_EQ(c.sensors[2].kind, SensorRef::Kind::none);
  EXPECT_EQ(c.sensors[4].text(), "w1 28-0316a2794bff");  // one sensor in two fields
  // Without a period line the logger writes once a second.
  EXPECT_EQ(parse_config("log = k.log\n" + kSensors, "c.conf").period_ms, 1000);
}

// The messages are compared in full, so rewording one means changing it here too. Mistakes in a
// line carry its number; what the file lacks as a whole carries only the file's name. A line's
// mistake is reported ahead of missing keys, which is why most texts can leave out the sensors. Of
// several missing sensors the first is named: with only sensor1 given, that is sensor2.
TEST(LoggerConfig, EveryMistakeIsNamed) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {kSensors, "c.conf: no \"log = FILE\""},
      {"log = k.log\nsensor1 = none\n",
       "c.conf: no \"sensor2 = ...\" (write \"none\" for a field without a sensor)"},
      {"log = k.log\nlog = j.log\n" + kSensors, "c.conf:2: log is given twice"},
      {"log =\n", "c.conf:1: log names no file"},
      {"log = k.log\nperiod = 1,5\n",
       "c.conf:2: period must be seconds from 0.1 to 3600, "
       "written like 1 or 0.5"},
      {"log = k.log\nperiod = 0.05\n",
       "c.conf:2: period must be seconds from 0.1 to 3600, "
       "written like 1 or 0.5"},
      {"log = k.log\nperiod = 3601\n",
       "c.conf:2: period must be seconds from 0.1 to 3600, "
       "written like 1 or 0.5"},
      {"log = k.log\nperiod =\n",
       "c.conf:2: period must be seconds from 0.1 to 3600, "
       "written like 1 or 0.5"},
      {"log = k.log\nperiod = 1\nperiod = 2\n", "c.conf:3: period is given twice"},
      {"log = k.log\nsensor3 = ds18b20\n",
       "c.conf:2: sensor3: \"ds18b20\" is no sensor: write \"w1 DEVICE\", \"hwmon DRIVER "
       "CHANNEL\" or \"none\""},
      {"log = k.log\nsensor1 = none\nsensor1 = none\n", "c.conf:3: sensor1 is given twice"},
      {"log = k.log\nsensor6 = none\n", "c.conf:2: unknown key \"sensor6\""},
      {"log = k.log\nsensor0 = none\n", "c.conf:2: unknown key \"sensor0\""},
      {"log = k.log\nLog = j.log\n", "c.conf:2: unknown key \"Log\""},
      {"log = k.log\njust words\n", "c.conf:2: expected \"key = value\""},
      {"log = k.log\nsensor1 = none\nsensor2 = none\nsensor3 = none\nsensor4 = none\n"
       "sensor5 = none\n",
       "c.conf: every sensor is \"none\": name at least one (column-logger --list shows the "
       "sensors found; none was found when it wrote all five as none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(LoggerConfig, ARelativeLogLiesBesideTheFile) {
  testing::TempDir dir;
  const std::string file = dir.write("column-logger.conf", "log = keeper.log\n" + kSensors);
  EXPECT_EQ(read_config(file).log, dir.file("keeper.log"));
  dir.write("abs.conf", "log = /srv/keeper.log\n" + kSensors);
  EXPECT_EQ(read_config(dir.file("abs.conf")).log, "/srv/keeper.log");
  // A file that cannot be read raises the same type as a mistake in its text, so a caller needs
  // one handler.
  EXPECT_THROW(read_config(dir.file("missing.conf")), ConfigError);
}

TEST(LoggerConfig, TheWorkingFolderFirstThenTheUsersConfigurationFolder) {
  EXPECT_EQ(
      config_candidates("/x/cfg", "/home/u"),
      (std::vector<std::string>{"column-logger.conf", "/x/cfg/column-logger/column-logger.conf"}));
  // A relative XDG_CONFIG_HOME is to be ignored.
  EXPECT_EQ(config_candidates("cfg", "/home/u"),
            (std::vector<std::string>{"column-logger.conf",
                                      "/home/u/.config/column-logger/column-logger.conf"}));
  // Null stands for a variable that is not set, as getenv returns it; with neither folder known,
  // only the working folder's file is left.
  EXPECT_EQ(config_candidates(nullptr, nullptr), std::vector<std::string>{"column-logger.conf"});
}

TEST(LoggerConfig, TheTemplateParsesAndNamesTheSensorsFound) {
  std::vector<SensorTree::Found> found = {
      {{SensorRef::Kind::w1, "28-0316a2794bff", {}}, ""},
      {{SensorRef::Kind::hwmon, "coretemp", "Package id 0"}, ""}};
  // The template has to be a valid configuration as written: the sensors found fill the fields in
  // their order, and the fields left over become "none".
  const LoggerConfig c = parse_config(config_template(found), "t");
  EXPECT_EQ(c.sensors[0].text(), "w1 28-0316a2794bff");
  EXPECT_EQ(c.sensors[1].text(), "hwmon coretemp Package id 0");
  EXPECT_EQ(c.sensors[2].kind, SensorRef::Kind::none);
  EXPECT_EQ(c.log, "keeper.log");
}

}  // namespace
}  // namespace column
