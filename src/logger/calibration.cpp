/*
 * Turns the text of a sensor correction into a gain and an offset. Both parsers go through the
 * strict number reader below, and on failure return nothing and put a message for the user in
 * `why`.
 */
#include "logger/calibration.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace column {

namespace {

std::optional<double> degrees(const std::string& text) {
  double value = 0;
  // std::from_chars takes a minus but no leading plus, so the plus is stepped over here.
  const char* begin = text.data() + (text.size() > 0 && text[0] == '+' ? 1 : 0);
  const auto [end, error] =
      std::from_chars(begin, text.data() + text.size(), value, std::chars_format::fixed);
  // The number must fill the whole text, so "0,4" and "0.4C" are refused; from_chars also accepts
  // "inf" and "nan", hence the finite test.
  if (begin == text.data() + text.size() || error != std::errc{} ||
      end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<Calibration> parse_offset(const std::string& value, std::string& why) {
  const auto d = degrees(value);
  if (!d || std::abs(*d) > 20) {
    why = "\"" + value + "\" is no offset: write degrees from -20 to 20, like 0.4 or -1.25";
    return std::nullopt;
  }
  Calibration c;
  c.offset = *d;
  char text[48];
  std::snprintf(text, sizeof text, "offset %+.2f", *d);
  c.text = text;
  return c;
}

std::optional<Calibration> parse_calibration(const std::string& value, std::string& why) {
  std::istringstream in(value);
  std::vector<double> t;
  std::string word;
  while (in >> word) {
    const auto d = degrees(word);
    if (!d) {
      // Emptied so that the count check below also reports a bad word after four good ones.
      t.clear();
      break;
    }
    t.push_back(*d);
  }
  if (t.size() != 4) {
    why = "\"" + value + "\" is no calibration: write READ_LOW TRUE_LOW READ_HIGH TRUE_HIGH, " +
          "like 0.3 0 99.1 99.6";
    return std::nullopt;
  }
  const double read_low = t[0], true_low = t[1], read_high = t[2], true_high = t[3];
  // Also keeps the divisor below away from zero.
  if (read_high - read_low < 1 || true_high - true_low < 1) {
    why = "the high point of \"" + value + "\" must lie at least 1 °C above the low one";
    return std::nullopt;
  }
  Calibration c;
  c.gain = (true_high - true_low) / (read_high - read_low);
  if (!(c.gain >= 0.5 && c.gain <= 2)) {
    why = "\"" + value + "\" gives a gain of " + std::to_string(c.gain) +
          ": the points are not of one sensor (0.5 to 2 expected)";
    return std::nullopt;
  }
  // Makes the line pass through the low point. For 0.3 0 99.1 99.6 the gain is 99.6 / 98.8 =
  // 1.0081 and the offset -0.3024, so 99.1 becomes 99.6.
  c.offset = true_low - c.gain * read_low;
  c.text = "calibration " + value;
  return c;
}

}  // namespace column
