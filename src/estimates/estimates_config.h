// What the operator's estimates of strength and volume go by, from the file estimates.conf in
// the working folder. Without the file the defaults hold: the head estimate from the sensor the
// take-off is regulated on, the standard air pressure, and no volume (the flow is not known).
//
// The file holds one `key = value` a line; blank lines and lines starting with '#' are skipped.
//   head_sensor      dephlegmator or packing: the temperature the product's strength is
//                    estimated from; default the one the take-off is regulated on
//   pressure_kpa     the air pressure in kPa, 50..120 (a point or a comma); default 101.325
//   pressure_sensor  the name of an IIO pressure sensor (its `name` file, such as bmp280): the
//                    air pressure is read from it, pressure_kpa standing in while it fails
//   flow_ml_per_min  the take-off's flow through the open valve (in vapour take-off: with the
//                    cooling off), measured with a jug; without it no volume is estimated
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace column {

enum class HeadSensor { regulated, dephlegmator, packing };

struct EstimatesConfig {
  HeadSensor head_sensor = HeadSensor::regulated;
  double pressure_kpa = 101.325;
  std::string pressure_sensor;  // empty: the fixed pressure
  double flow_ml_per_min = 0;   // 0: not known
};

// The configuration in `path`: nothing when the file does not exist; a Failure naming the file,
// the line and what is wrong when it cannot be used.
std::optional<EstimatesConfig> read_estimates_config(const std::string& path);
// The same for the text of such a file, named `file` in the failures.
EstimatesConfig parse_estimates_config(std::string_view text, const std::string& file);

}  // namespace column
