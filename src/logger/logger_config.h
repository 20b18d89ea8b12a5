// The logger's configuration file: where the log goes, how often a line is written, and the
// sensor of each of the five fields. A line holds "key = value"; blank lines and lines
// starting with '#' are ignored:
//
//   log = /home/user/column/keeper.log
//   period = 1
//   sensor1 = w1 28-0316a2794bff
//   sensor2 = hwmon d5next Coolant temp
//   sensor3 = none
//   ...
//   offset1 = 0.4
//   calibration2 = 0.3 0 99.1 99.6
//
// Every key must be there exactly once, except period (1 second when missing) and the
// corrections (at most one offsetN or calibrationN for each sensor, logger/calibration.h), and
// at least one sensor must be other than none.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "logger/calibration.h"
#include "logger/sensors.h"
#include "model/log_line.h"

namespace column {

inline constexpr const char* kConfigName = "column-logger.conf";

struct LoggerConfig {
  std::string log;       // as written; relative to the configuration file's folder
  int period_ms = 1000;  // 100 ms to 1 hour
  std::array<SensorRef, kLogSensors> sensors;
  std::array<Calibration, kLogSensors> calibrations;  // none: the reading as it is
};

// A configuration that cannot be used; the text names the file and the line.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the text of a configuration file named `file` (named in the errors).
LoggerConfig parse_config(const std::string& text, const std::string& file);
// Reads and parses the file; a relative log path becomes relative to the file's folder.
LoggerConfig read_config(const std::string& file);

// The files a start without --config looks for, in this order: column-logger.conf in the
// working folder (the controller starts the logger in its own folder), then
// $XDG_CONFIG_HOME/column-logger/column-logger.conf ($HOME/.config when XDG_CONFIG_HOME is not
// set or not absolute). The first that exists is used.
std::vector<std::string> config_candidates(const char* xdg_config_home, const char* home);

// A configuration to start from, with the sensors found filled in (five at most) and the
// rest "none".
std::string config_template(const std::vector<SensorTree::Found>& found);

}  // namespace column
