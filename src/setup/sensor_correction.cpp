#include "setup/sensor_correction.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "estimates/ethanol_water.h"

namespace column {

std::string degrees_text(double celsius) {
  char buf[48];
  // Rounded to a thousandth first, so that -0.0004 gives "0".
  const double rounded = std::round(celsius * 1000) / 1000;
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded == 0 ? 0.0 : rounded,
                                       std::chars_format::fixed, 3);
  if (ec != std::errc{}) return "nan";
  std::string text(buf, end);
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
      return Calibration{};
  }
}

std::string correction_effect(const Calibration& c) {
  char text[96];
  if (c.identity()) return "no correction";
  if (c.gain == 1) {
    std::snprintf(text, sizeof text, "adds %+.2f °C", c.offset);
  } else {
    std::snprintf(text, sizeof text, "gain %.4f, offset %+.2f °C", c.gain, c.offset);
  }
  return text;
}

Calibration correction_in(const LoggerConfig& config, const SensorRef& sensor) {
  if (sensor.kind == SensorRef::Kind::none) return {};
  for (std::size_t i = 0; i < config.sensors.size(); ++i)
    if (config.sensors[i].text() == sensor.text()) return config.calibrations[i];
  return {};
}

std::pair<std::string, std::string> correction_line(const Calibration& c, int field) {
  // The logger keeps what it read as "offset +0.40" or "calibration 0.3 0 99.1 99.6".
  const auto space = c.text.find(' ');
  if (c.identity() || space == std::string::npos) return {};
  return {c.text.substr(0, space) + std::to_string(field + 1), c.text.substr(space + 1)};
}

double water_boiling_point(double pressure_kpa) { return BoilingCurve(pressure_kpa).water_c(); }

}  // namespace column
