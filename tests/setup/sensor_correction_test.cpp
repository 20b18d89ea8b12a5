// The calibration step's corrections: written as the logger reads them, refused as the logger
// refuses them, and the reference point of boiling water at the day's pressure.
#include "setup/sensor_correction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace column {
namespace {

SensorCorrection offset(double degrees) {
  SensorCorrection c;
  c.kind = SensorCorrection::Kind::offset;
  c.offset = degrees;
  return c;
}

SensorCorrection points(double read_low, double true_low, double read_high, double true_high) {
  SensorCorrection c;
  c.kind = SensorCorrection::Kind::two_points;
  c.read_low = read_low;
  c.true_low = true_low;
  c.read_high = read_high;
  c.true_high = true_high;
  return c;
}

TEST(SensorCorrection, WrittenAsTheLoggerReadsItAndRefusedWithItsReason) {
  struct Case {
    SensorCorrection c;
    std::string key, value;  // for field 2
    std::string effect;      // or the refusal
  } cases[] = {
      {offset(0.4), "offset2", "0.4", "adds +0.40 °C"},
      {offset(-1.25), "offset2", "-1.25", "adds -1.25 °C"},
      {offset(20), "offset2", "20", "adds +20.00 °C"},
      {offset(20.5), "offset2", "20.5",
       "\"20.5\" is no offset: write degrees from -20 to 20, like 0.4 or -1.25"},
      // Ice water read 0.3, water boiling at 99.6 read 99.1.
      {points(0.3, 0, 99.1, 99.6), "calibration2", "0.3 0 99.1 99.6",
       "gain 1.0081, offset -0.30 °C"},
      {points(0.31249, 0, 99.10051, 99.617), "calibration2", "0.312 0 99.101 99.617",
       "gain 1.0084, offset -0.31 °C"},
      // Low and high swapped: the reading taken in boiling water as the ice point.
      {points(99.1, 0, 0.3, 99.6), "calibration2", "99.1 0 0.3 99.6",
       "the high point of \"99.1 0 0.3 99.6\" must lie at least 1 °C above the low one"},
      {points(20, 0, 20.5, 99.6), "calibration2", "20 0 20.5 99.6",
       "the high point of \"20 0 20.5 99.6\" must lie at least 1 °C above the low one"},
      {points(0, 0, 30, 99.6), "calibration2", "0 0 30 99.6",
       "\"0 0 30 99.6\" gives a gain of 3.320000: the points are not of one sensor (0.5 to 2 "
       "expected)"},
      {SensorCorrection{SensorCorrection::Kind::none}, "", "", "no correction"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(correction_key(c.c, 1), c.key) << c.value;
    EXPECT_EQ(correction_value(c.c), c.value);
    std::string why;
    const auto checked = check_correction(c.c, why);
    EXPECT_EQ(checked ? correction_effect(*checked) : why, c.effect) << c.value;
    if (!checked || checked->identity()) continue;
    // Read back by the logger as it goes into the file, and written back the same.
    const auto line = correction_line(*checked, 1);
    EXPECT_EQ(line.first, c.key);
    const auto again =
        c.key[0] == 'o' ? parse_offset(line.second, why) : parse_calibration(line.second, why);
    ASSERT_TRUE(again) << why;
    EXPECT_DOUBLE_EQ(again->gain, checked->gain);
    EXPECT_DOUBLE_EQ(again->offset, checked->offset);
    // Ice water and boiling water come out where they truly are.
    if (c.c.kind == SensorCorrection::Kind::two_points) {
      EXPECT_NEAR(checked->apply(c.c.read_low), c.c.true_low, 2e-3);
      EXPECT_NEAR(checked->apply(c.c.read_high), c.c.true_high, 2e-3);
    }
  }
}

TEST(SensorCorrection, DegreesAreWrittenWithAPointWhateverTheLocale) {
  EXPECT_EQ(degrees_text(0), "0");
  EXPECT_EQ(degrees_text(-0.0004), "0");
  EXPECT_EQ(degrees_text(99.6), "99.6");
  EXPECT_EQ(degrees_text(-1.2344), "-1.234");
  EXPECT_EQ(degrees_text(1.2346), "1.235");
  EXPECT_EQ(degrees_text(100), "100");
}

TEST(SensorCorrection, WaterBoilsLowerAtALowerPressure) {
  // Standard pressure; 95 kPa (about 540 m up) takes about 1.8 °C off.
  EXPECT_NEAR(water_boiling_point(101.325), 100.0, 0.05);
  EXPECT_NEAR(water_boiling_point(95.0), 98.2, 0.1);
  // About 0.28 °C for each kPa about sea level.
  EXPECT_NEAR(water_boiling_point(100.325) - water_boiling_point(101.325), -0.28, 0.02);
}

TEST(SensorCorrection, TheCorrectionOfASensorIsFoundWhereverItIs) {
  const LoggerConfig config = parse_config(
      "log = k.log\nsensor1 = w1 28-a\nsensor2 = w1 28-b\noffset2 = 0.5\nsensor3 = none\n"
      "sensor4 = none\nsensor5 = none\n",
      "test");
  EXPECT_EQ(correction_in(config, *parse_sensor("w1 28-b")).text, "offset +0.50");
  EXPECT_TRUE(correction_in(config, *parse_sensor("w1 28-a")).identity());
  EXPECT_TRUE(correction_in(config, *parse_sensor("w1 28-c")).identity());
  EXPECT_TRUE(correction_in(config, SensorRef{}).identity());
  EXPECT_EQ(correction_line(correction_in(config, *parse_sensor("w1 28-b")), 4),
            (std::pair<std::string, std::string>{"offset5", "+0.50"}));
}

}  // namespace
}  // namespace column
