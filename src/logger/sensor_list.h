// What `column-logger --list` shows: every sensor found, with its reading now (all read at
// once), and a configuration to start from; the sensors are comments, so that the whole text
// can be saved as the configuration and edited.
#pragma once

#include <iosfwd>

#include "logger/sensors.h"

namespace column {

void print_sensor_list(const SensorTree& tree, std::ostream& out);

}  // namespace column
