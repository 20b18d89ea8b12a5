// What `column-logger --list` shows: every sensor found, with its reading now (all read at
// once), and a configuration to start from; the sensors are comments, so that the whole text
// can be saved as the configuration and edited.
#pragma once

#include <iosfwd>
#include <string>

#include "logger/sensors.h"

namespace column {

void print_sensor_list(const SensorTree& tree, std::ostream& out);

// The corrections of the configuration `file`, each sensor's reading now as read and as it is
// written, as comments (or why the file cannot be used).
void print_corrections(const SensorTree& tree, const std::string& file, std::ostream& out);

}  // namespace column
