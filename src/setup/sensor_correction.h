// A sensor's correction as the setup assistant's calibration step chooses it: left as the
// logger's configuration has it, none, an offset, or two reference points (ice water and
// water boiling at the day's air pressure). It is checked by the logger's own parsers on the
// very text that goes into column-logger.conf, so the step refuses what the logger would.
#pragma once

#include <optional>
#include <string>

#include "logger/calibration.h"
#include "logger/logger_config.h"

namespace column {

struct SensorCorrection {
  enum class Kind { keep, none, offset, two_points };
  Kind kind = Kind::keep;
  double offset = 0;
  double read_low = 0, true_low = 0, read_high = 100, true_high = 100;
};

// Degrees as the logger's configuration writes them: a point, whatever the locale, at most
// three decimals and no trailing zeros ("0.3", "-1.25", "99.617").
std::string degrees_text(double celsius);

// The value of the correction's line: "0.4" for offsetN, "0.3 0 99.1 99.6" for calibrationN;
// empty for keep and none.
std::string correction_value(const SensorCorrection& c);
// Its key for the logger's field `field` (0 to 4): "offset1", "calibration3"; empty for keep
// and none.
std::string correction_key(const SensorCorrection& c, int field);

// The correction as the logger takes it, or nothing with `why` set when the logger would refuse
// it; none gives no correction (identity), keep is not checked here (the file's own stands).
std::optional<Calibration> check_correction(const SensorCorrection& c, std::string& why);

// What a correction does, for a person: "no correction", "adds +0.40 °C",
// "gain 1.0050, offset -0.30 °C".
std::string correction_effect(const Calibration& c);

// The correction `config` gives the sensor `sensor` (in whichever field it is); none when the
// sensor is not in it.
Calibration correction_in(const LoggerConfig& config, const SensorRef& sensor);
// The key and value of a correction the logger read, for field `field`: {"offset2", "+0.40"};
// both empty for none.
std::pair<std::string, std::string> correction_line(const Calibration& c, int field);

// Where pure water boils at this air pressure (kPa), from the boiling curve the estimates use.
double water_boiling_point(double pressure_kpa);

}  // namespace column
