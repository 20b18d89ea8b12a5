// A sensor's correction, applied to each reading before it is written: an offset
// (`offsetN = DEGREES`), or two reference points (`calibrationN = READ_LOW TRUE_LOW READ_HIGH
// TRUE_HIGH`, such as ice water and water boiling at the day's pressure) from which a gain and
// an offset follow: true = read + offset, or true = TRUE_LOW + (read - READ_LOW) * gain.
#pragma once

#include <optional>
#include <string>

namespace column {

struct Calibration {
  double gain = 1, offset = 0;  // true = gain * read + offset
  std::string text;             // as configured ("offset +0.40", "calibration 0.3 0 99.1 99.6")

  bool identity() const { return text.empty(); }
  double apply(double read) const { return gain * read + offset; }
};

// The value of `offsetN`: degrees, -20 to 20, a point for the decimals. Nothing with `why`
// set when it is no offset.
std::optional<Calibration> parse_offset(const std::string& value, std::string& why);
// The value of `calibrationN`: four temperatures, the low pair at least 1 °C below the high
// one, giving a gain of 0.5 to 2.
std::optional<Calibration> parse_calibration(const std::string& value, std::string& why);

}  // namespace column
