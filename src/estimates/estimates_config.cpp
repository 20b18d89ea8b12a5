/*
 * Turns the text of an estimates file into a config, starting from the defaults and overwriting
 * what the file assigns. The first bad line ends the parse with an exception, so a caller never
 * gets a half-read config.
 */
#include "estimates/estimates_config.h"

#include <charconv>

#include "platform/failure.h"
#include "platform/key_value_lines.h"

namespace column {

namespace {

// A decimal number with a point or a comma, the whole text, within lo..hi.
std::optional<double> number_within(std::string text, double lo, double hi) {
  // The text is a copy, so "101,3" can become "101.3" while the caller's message still quotes the
  // original.
  for (char& ch : text)
    if (ch == ',') ch = '.';
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (!(value >= lo && value <= hi)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<EstimatesConfig> read_estimates_config(const std::string& path) {
  const auto whole = read_key_value_file(path, "an estimates file");
  if (!whole) return std::nullopt;
  return parse_estimates_config(*whole, path);
}

EstimatesConfig parse_estimates_config(std::string_view text, const std::string& path) {
  EstimatesConfig config;
  // Indexed like keys below; a new key needs this size, the loop's bound and the branches changed
  // together.
  bool seen[4] = {};
  for (const KeyValueLine& line : assignment_lines(path, text)) {
    auto bad = [&](const std::string& what) { return line.refused(path, what); };
    const std::string& key = line.key;
    const std::string& value = line.value;
    const char* const keys[] = {"head_sensor", "pressure_kpa", "pressure_sensor",
                                "flow_ml_per_min"};
    int which = 0;
    while (which < 4 && key != keys[which]) ++which;
    if (which == 4) throw bad("unknown key \"" + key + "\"");
    if (seen[which]) throw bad(key + " given twice");
    seen[which] = true;
    if (which == 0) {
      if (value == "dephlegmator") {
        config.head_sensor = HeadSensor::dephlegmator;
      } else if (value == "packing") {
        config.head_sensor = HeadSensor::packing;
      } else {
        // The regulated choice has no word in the file and is refused like any unknown one.
        throw bad("head_sensor: dephlegmator or packing, not \"" + value + "\"");
      }
    } else if (which == 1) {
      // Narrower than the 30..130 kPa accepted from a sensor; a value in hectopascals such as 1013
      // is refused.
      const auto kpa = number_within(value, 50, 120);
      if (!kpa) throw bad("pressure_kpa: a number of kPa 50..120, not \"" + value + "\"");
      config.pressure_kpa = *kpa;
    } else if (which == 2) {
      // The name is compared with the text of a device's name attribute, so a path could not serve
      // here.
      if (value.empty() || value.find('/') != std::string::npos)
        throw bad("pressure_sensor: the name of an IIO device, not \"" + value + "\"");
      config.pressure_sensor = value;
    } else {
      // The lower bound refuses "0": a file that gives this key always gives a positive flow.
      const auto flow = number_within(value, 0.001, 100000);
      if (!flow) throw bad("flow_ml_per_min: a number of ml above 0, not \"" + value + "\"");
      config.flow_ml_per_min = *flow;
    }
  }
  return config;
}

}  // namespace column
