// A sensor's correction in the logger's configuration: an offset or two reference points, and
// the mistakes each is refused for.
#include "logger/calibration.h"

#include <gtest/gtest.h>

#include "logger/logger_config.h"

namespace column {
namespace {

const std::string kSensors =
    "log = k.log\nsensor1 = w1 28-0316a2794bff\nsensor2 = hwmon d5next Coolant temp\n"
    "sensor3 = none\nsensor4 = none\nsensor5 = none\n";

std::string error_of(const std::string& text) {
  try {
    parse_config(kSensors + text, "c.conf");
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Calibration, AnOffsetOrTwoPointsCorrectEachSensorOnItsOwn) {
  const LoggerConfig c =
      parse_config(kSensors + "offset1 = -0.4\ncalibration2 = 0.5 0 99.0 99.6\n", "c.conf");
  EXPECT_DOUBLE_EQ(c.calibrations[0].apply(78.5), 78.1);
  EXPECT_EQ(c.calibrations[0].text, "offset -0.40");
  // Ice water read 0.5 and boiling water (99.6 at the day's pressure) read 99.0: the points
  // themselves come out true, and between them the line through them.
  const Calibration& two = c.calibrations[1];
  EXPECT_NEAR(two.apply(0.5), 0, 1e-12);
  EXPECT_NEAR(two.apply(99.0), 99.6, 1e-12);
  EXPECT_NEAR(two.apply(49.75), 49.8, 1e-12);
  EXPECT_EQ(two.text, "calibration 0.5 0 99.0 99.6");
  // Sensors without a correction read as they are.
  EXPECT_TRUE(c.calibrations[2].identity());
  EXPECT_DOUBLE_EQ(c.calibrations[2].apply(78.5), 78.5);
  EXPECT_DOUBLE_EQ(parse_config(kSensors + "offset5 = +1.25\n", "c").calibrations[4].apply(20),
                   21.25);
}

TEST(Calibration, EveryMistakeIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"offset1 = 0,4\n",
       "c.conf:7: offset1: \"0,4\" is no offset: write degrees from -20 to 20, like 0.4 or -1.25"},
      {"offset1 = 25\n", "c.conf:7: offset1: \"25\" is no offset"},
      {"offset1 =\n", "c.conf:7: offset1: \"\" is no offset"},
      {"calibration1 = 0 0 100\n",
       "c.conf:7: calibration1: \"0 0 100\" is no calibration: write READ_LOW TRUE_LOW "
       "READ_HIGH TRUE_HIGH, like 0.3 0 99.1 99.6"},
      {"calibration1 = 0 0 100 x\n", "c.conf:7: calibration1: \"0 0 100 x\" is no calibration"},
      {"calibration1 = 99 99.6 0.5 0\n",
       "c.conf:7: calibration1: the high point of \"99 99.6 0.5 0\" must lie at least 1 °C above "
       "the low one"},
      {"calibration1 = 20 20 20.5 20.5\n", "must lie at least 1 °C above the low one"},
      {"calibration1 = 0 0 10 50\n", "gives a gain of 5.000000: the points are not of one sensor"},
      {"offset1 = 0.1\ncalibration1 = 0 0 100 100\n", "c.conf:8: sensor1 has a correction already"},
      {"offset2 = 0.1\noffset2 = 0.2\n", "c.conf:8: sensor2 has a correction already"},
      {"offset6 = 0.1\n", "c.conf:7: unknown key \"offset6\""},
  };
  for (const Case& c : cases) {
    const std::string error = error_of(c.text);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
}  // namespace column
