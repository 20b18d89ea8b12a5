/*
 * Turns a chosen correction into the key and value of a configuration line, and a correction the
 * logger has read back into such a line. Checking goes through the same text that would be
 * written, so what is accepted is the value rounded to a thousandth, not the number as entered.
 */
#include "setup/sensor_correction.h"

#include <charconv>
#include <cmath>

#include "estimates/ethanol_water.h"

namespace column {

namespace {

// `value` with `decimals` and a point, whatever the locale (the window sets the C library's).
std::string fixed(double value, int decimals) {
  // A number too long for the buffer comes out as "nan" instead of being cut short.
  char buf[64];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return ec == std::errc{} ? std::string(buf, end) : "nan";
}

std::string signed_fixed(double value, int decimals) {
  const std::string text = fixed(value, decimals);
  return text[0] == '-' ? text : "+" + text;
}

}  // namespace

std::string degrees_text(double celsius) {
  // Rounded to a thousandth first, so that -0.0004 gives "0".
  const double rounded = std::round(celsius * 1000) / 1000;
  // The comparison also catches minus zero, which would otherwise print with its sign.
  std::string text = fixed(rounded == 0 ? 0.0 : rounded, 3);
  // Text without a point, as for a value that is not finite, has no decimals to trim. Otherwise
  // the point stops the loop: "100.000" becomes "100." and then "100", never "1".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string correction_value(const SensorCorrection& c) {
  switch (c.kind) {
    case SensorCorrection::Kind::offset:
      return degrees_text(c.offset);
    case SensorCorrection::Kind::two_points:
      return degrees_text(c.read_low) + " " + degrees_text(c.true_low) + " " +
             degrees_text(c.read_high) + " " + degrees_text(c.true_high);
    default:
      return {};
  }
}

std::string correction_key(const SensorCorrection& c, int field) {
  const std::string n = std::to_string(field + 1);
  if (c.kind == SensorCorrection::Kind::offset) return "offset" + n;
  if (c.kind == SensorCorrection::Kind::two_points) return "calibration" + n;
  return {};
}

std::optional<Calibration> check_correction(const SensorCorrection& c, std::string& why) {
  switch (c.kind) {
    case SensorCorrection::Kind::offset:
      return parse_offset(correction_value(c), why);
    case SensorCorrection::Kind::two_points:
      return parse_calibration(correction_value(c), why);
    default:
      // Both keep and none end here, so for keep the result does not tell what the file holds.
      return Calibration{};
  }
}

std::string correction_effect(const Calibration& c) {
  if (c.identity()) return "no correction";
  // An exact comparison: any other gain, however close to 1, is shown with both numbers.
  if (c.gain == 1) return "adds " + signed_fixed(c.offset, 2) + " °C";
  return "gain " + fixed(c.gain, 4) + ", offset " + signed_fixed(c.offset, 2) + " °C";
}

Calibration correction_in(const LoggerConfig& config, const SensorRef& sensor) {
  // Returns early so that an unset sensor cannot match an unset field of the configuration.
  if (sensor.kind == SensorRef::Kind::none) return {};
  // Sensors and calibrations are paired by index, and the first field with the same text wins.
  for (std::size_t i = 0; i < config.sensors.size(); ++i)
    if (config.sensors[i].text() == sensor.text()) return config.calibrations[i];
  return {};
}

std::pair<std::string, std::string> correction_line(const Calibration& c, int field) {
  // The logger keeps what it read as "offset +0.40" or "calibration 0.3 0 99.1 99.6".
  const auto space = c.text.find(' ');
  if (c.identity() || space == std::string::npos) return {};
  // Only the first space splits, so the four numbers of a calibration stay together. For field 1,
  // "offset +0.40" gives "offset2" and "+0.40".
  return {c.text.substr(0, space) + std::to_string(field + 1), c.text.substr(space + 1)};
}

double water_boiling_point(double pressure_kpa) { return BoilingCurve(pressure_kpa).water_c(); }

}  // namespace column
