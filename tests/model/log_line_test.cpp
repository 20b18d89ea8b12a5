// The log line as loggers write it, checked by cutting it again the way the acquisition does.
#include "model/log_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <limits>

#include "model/numbers.h"

namespace column {
namespace {

TEST(LogLine, EveryFieldInItsColumns) {
  const std::string line = log_line("12:00:05", {21.5, -10.25, 100.0, 85.0, std::nullopt});
  EXPECT_EQ(line, "12:00:05     21.50    -10.25    100.00     85.00      0.00");
  ASSERT_EQ(line.size(), kLogLineRead);
  EXPECT_EQ(log_field(line, kLogTimeFirst, kLogTimeWidth), "12:00:05");
  const char* expected[] = {"21.50", "-10.25", "100.00", "85.00", "0.00"};
  for (int s = 1; s <= 5; ++s) {
    EXPECT_EQ(log_field(line, log_field_first(s), kLogFieldWidth), expected[s - 1]) << s;
    // The character before each field is never read: a blank.
    EXPECT_EQ(line[log_field_first(s) - 2], ' ') << s;
  }
}

TEST(LogLine, ReadingsAtTheEdgesOfTheField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> reading;
    const char* field;
  } cases[] = {
      {0.126, "     0.13"},       // rounded to hundredths
      {0.125, "     0.12"},       // an exact tie goes to the even digit, as printf rounds
      {2.675, "     2.67"},       // stored just below the half: rounded down, as printf does
      {-55.0, "   -55.00"},       // the DS18B20's lowest
      {125.0, "   125.00"},       // and its highest
      {999999.99, "999999.99"},   // the widest that fits
      {999999.995, "     0.00"},  // would need a tenth character
      {-99999.99, "-99999.99"},  {-99999.995, "     0.00"}, {0.004, "     0.00"},  // rounds to zero
      {-0.004, "     0.00"},                                                       // never "-0.00"
      {nan, "     0.00"},        {inf, "     0.00"},        {std::nullopt, "     0.00"},
  };
  for (const Case& c : cases) {
    const std::string field = log_reading(c.reading);
    EXPECT_EQ(field.size(), kLogFieldWidth) << field;
    EXPECT_EQ(field, c.field);
  }
}

// The field's digits are printf's "%.2f" of the reading for every value that fits: near each
// half hundredth (above, below and on it), across the widths, and at random.
TEST(LogLine, ReadingsRoundAsPrintfDoes) {
  auto printf_field = [](double c) {
    char text[64];
    std::snprintf(text, sizeof text, "%9.2f", c);
    const std::string field = text;
    return field.find_first_not_of(" -0.") == std::string::npos ? std::string("     0.00") : field;
  };
  std::vector<double> values;
  for (double whole : {0.0, 1.0, 9.0, 78.0, 99.0, 100.0, 1234.0, 99999.0, 999998.0}) {
    for (int cents = 0; cents < 100; ++cents) {
      for (double sign : {1.0, -1.0}) {
        const double half = sign * (whole + (cents + 0.5) / 100);
        values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e9),
                                     std::nextafter(half, -1e9), sign * (whole + cents / 100.0)});
      }
    }
  }
  std::uint64_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back((unit - 0.3) * (i % 3 == 0 ? 200 : i % 3 == 1 ? 2e4 : 1.4e6));
  }
  for (double c : values) {
    if (!(c < 999999.995 && c > -99999.995)) continue;
    ASSERT_EQ(log_reading(c), printf_field(c)) << std::hexfloat << c;
  }
}

TEST(LogLine, TheControllerReadsBackWhatWasWritten) {
  const std::array<std::optional<double>, kLogSensors> readings = {23.19, 78.3, -1.5, 150.0, 99.99};
  const std::string line = log_line(clock_text(23 * 3600 + 59 * 60 + 59), readings);
  EXPECT_EQ(log_field(line, 1, 8), "23:59:59");
  for (int s = 1; s <= 5; ++s) {
    EXPECT_DOUBLE_EQ(lenient_number(log_field(line, log_field_first(s), kLogFieldWidth)),
                     *readings[static_cast<std::size_t>(s - 1)]);
  }
}

TEST(LogLine, ClockWrapsAtMidnight) {
  EXPECT_EQ(clock_text(0), "00:00:00");
  EXPECT_EQ(clock_text(24 * 3600 + 61), "00:01:01");
  EXPECT_EQ(clock_text(-1), "23:59:59");
}

TEST(LogLine, ShortTimeTextIsRightAligned) {
  EXPECT_EQ(log_line("1:02:03", {}).substr(0, 9), " 1:02:03 ");
  EXPECT_EQ(log_line("123456789", {}).substr(0, 9), "12345678 ");
}

}  // namespace
}  // namespace column
