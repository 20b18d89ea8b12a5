/*
 * Reads and checks the temperature logger's settings, lists the places to look for them and writes
 * a starting file. read_config loads the text, hands it to parse_config and then resolves the
 * log's path; parse_config works on text alone. Problems surface as ConfigError, with the line
 * number where one line is to blame. The template writes the same keys that the parser accepts, so
 * the two must change together.
 */
#include "logger/logger_config.h"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/key_value_lines.h"
#include "platform/text_file.h"

namespace column {

namespace {

// Seconds with '.' as the decimal point, whatever the locale.
std::optional<int> period_ms(const std::string& text) {
  double seconds = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  // Trailing characters are refused, so "1s" and "0,5" are errors and not 1 and 0.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(seconds >= 0.1 && seconds <= 3600)) return std::nullopt;
  // Rounded because a decimal fraction may sit just below its true value in binary, and a plain
  // cast would then lose a millisecond.
  return static_cast<int>(std::lround(seconds * 1000));
}

// The sensor (0 to 4) of an offsetN or calibrationN key.
std::optional<std::size_t> correction_of(const std::string& key) {
  for (const std::string prefix : {"offset", "calibration"}) {
    // Exactly one character may follow the prefix: "offset3" gives index 2, while "offset12" and
    // "offset6" match nothing and end as unknown keys.
    if (key.size() == prefix.size() + 1 && key.rfind(prefix, 0) == 0 && key.back() >= '1' &&
        key.back() <= '5')
      return static_cast<std::size_t>(key.back() - '1');
  }
  return std::nullopt;
}

}  // namespace

// Keys may come in any order, but log and all five sensors must each appear exactly once; period
// and the corrections may be left out. What is missing can be told only after the last line, so
// those checks follow the loop.
LoggerConfig parse_config(const std::string& text, const std::string& file) {
  LoggerConfig config;
  std::array<bool, kLogSensors> sensor_seen{};
  bool log_seen = false, period_seen = false;
  for (const KeyValueLine& line : key_value_lines(text)) {
    // Always throws, so the code after a failed check may use the value, as the dereferences of
    // ms, sensor and c below do.
    auto fail = [&](const std::string& why) {
      throw ConfigError(file + ":" + std::to_string(line.number) + ": " + why);
    };
    if (!line.has_equals) fail("expected \"key = value\"");
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "log") {
      if (log_seen) fail("log is given twice");
      if (value.empty()) fail("log names no file");
      log_seen = true;
      config.log = value;
    } else if (key == "period") {
      if (period_seen) fail("period is given twice");
      period_seen = true;
      const auto ms = period_ms(value);
      if (!ms) fail("period must be seconds from 0.1 to 3600, written like 1 or 0.5");
      config.period_ms = *ms;
    } else if (key.size() == 7 && key.rfind("sensor", 0) == 0 && key[6] >= '1' && key[6] <= '5') {
      const std::size_t i = static_cast<std::size_t>(key[6] - '1');
      if (sensor_seen[i]) fail(key + " is given twice");
      sensor_seen[i] = true;
      const auto sensor = parse_sensor(value);
      if (!sensor)
        fail(key + ": \"" + value +
             "\" is no sensor: write \"w1 DEVICE\", \"hwmon DRIVER CHANNEL\" or \"none\"");
      config.sensors[i] = *sensor;
    } else if (const auto i = correction_of(key)) {
      // identity() looks at the text, which both parsers fill, so even an offset of 0 counts as a
      // correction. A sensor thus gets one offset or one calibration, never both.
      if (!config.calibrations[*i].identity())
        fail("sensor" + std::to_string(*i + 1) + " has a correction already");
      std::string why;
      // correction_of let only two prefixes through, so the first letter is enough to tell them
      // apart.
      const auto c = key[0] == 'o' ? parse_offset(value, why) : parse_calibration(value, why);
      if (!c) fail(key + ": " + why);
      config.calibrations[*i] = *c;
    } else {
      fail("unknown key \"" + key + "\"");
    }
  }
  if (!log_seen) throw ConfigError(file + ": no \"log = FILE\"");
  for (std::size_t i = 0; i < kLogSensors; ++i) {
    if (!sensor_seen[i])
      throw ConfigError(file + ": no \"sensor" + std::to_string(i + 1) +
                        " = ...\" (write \"none\" for a field without a sensor)");
  }
  // Such a log reads 0.00 in every field: the controller would take every reading as an error.
  bool any = false;
  for (const SensorRef& sensor : config.sensors) any = any || sensor.kind != SensorRef::Kind::none;
  if (!any) {
    throw ConfigError(file +
                      ": every sensor is \"none\": name at least one (column-logger --list shows "
                      "the sensors found; none was found when it wrote all five as none)");
  }
  return config;
}

LoggerConfig read_config(const std::string& file) {
  std::optional<std::string> text;
  try {
    text = read_small_file(file, 65536, "a logger configuration");
  } catch (const Failure& f) {
    // Rethrown as ConfigError, so a caller has one type to catch for unreadable and for invalid
    // settings.
    throw ConfigError(f.what());
  }
  // An empty result is reported in the system's own words for a file that does not exist.
  if (!text) throw ConfigError(file + ": " + std::strerror(ENOENT));
  LoggerConfig config = parse_config(*text, file);
  // Indexing is valid because parse_config refuses an empty log name. With the settings in
  // /etc/demo/x.conf, "keeper.log" becomes /etc/demo/keeper.log; when the settings file has no
  // slash in its name, the log stays relative to the working directory.
  if (config.log[0] != '/') {
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos) config.log = file.substr(0, slash + 1) + config.log;
  }
  return config;
}

// The bare name, looked up in the working directory, comes first. The second place needs an
// absolute path: a null, empty or relative xdg_config_home falls back to home, and if that does
// not serve either, only the first entry is returned.
std::vector<std::string> config_candidates(const char* xdg_config_home, const char* home) {
  std::vector<std::string> files = {kConfigName};
  std::string base;
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    base = xdg_config_home;
  } else if (home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.config";
  }
  if (!base.empty()) files.push_back(base + "/column-logger/" + kConfigName);
  return files;
}

std::string config_template(const std::vector<SensorTree::Found>& found) {
  std::string text =
      "# column-logger: the temperature log the controller reads.\n"
      "# The log file (a relative path is taken from this file's folder); point the\n"
      "# controller's log path at the same file.\n"
      "log = keeper.log\n"
      "# Seconds between two lines (0.1 to 3600).\n"
      "period = 1\n"
      "# The sensor of each field: \"w1 DEVICE\", \"hwmon DRIVER CHANNEL\" or \"none\".\n"
      "# A sensor's correction, added below: offsetN = DEGREES (added to its readings), or\n"
      "# calibrationN = READ_LOW TRUE_LOW READ_HIGH TRUE_HIGH (two reference points).\n";
  // parse_config rejects a file in which every sensor is none, so the user is told here why the
  // fresh file will not work yet.
  if (found.empty()) {
    text +=
        "# No sensor was found: the logger refuses this file until one of the fields names a\n"
        "# sensor (is w1_therm loaded? are the sensors wired and powered?).\n";
  }
  // Sensors fill the fields in the order found. Fields left over get "none", since the parser
  // wants every one named, and sensors beyond the last field are left out.
  for (std::size_t i = 0; i < kLogSensors; ++i) {
    text += "sensor" + std::to_string(i + 1) + " = " +
            (i < found.size() ? found[i].sensor.text() : std::string("none")) + "\n";
  }
  return text;
}

}  // namespace column
