#include "logger/sensor_list.h"

#include <cstdio>
#include <future>
#include <ostream>
#include <vector>

#include "logger/logger_config.h"

namespace column {

void print_sensor_list(const SensorTree& tree, std::ostream& out) {
  const std::vector<SensorTree::Found> found = tree.find_all();
  if (found.empty()) {
    out << "# No temperature sensors in " << tree.root() << "/sys/bus/w1/devices or " << tree.root()
        << "/sys/class/hwmon.\n"
           "# DS18B20 thermometers need the w1-gpio (or a USB 1-Wire adapter's) and w1_therm "
           "modules.\n#\n";
  } else {
    // A 1-Wire read takes up to 750 ms: all of them at once.
    std::vector<std::future<Reading>> readings;
    for (const auto& f : found)
      readings.push_back(std::async(std::launch::async, [&] { return tree.read(f.sensor); }));
    out << "# Sensors found, with their readings now (write one after \"sensorN = \"):\n";
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Reading r = readings[i].get();
      std::string shown;
      if (r.celsius) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", *r.celsius);
        shown = buf;
      } else {
        shown = "(" + r.error + ")";
      }
      std::string name = found[i].sensor.text();
      if (name.size() < 40) name.resize(40, ' ');
      out << "#   " << name << " " << shown << "\n";
    }
    out << "#\n";
  }
  // The whole text is a configuration: `column-logger --list > column-logger.conf`.
  out << "# A configuration to start from (" << kConfigName << " in the controller's folder):\n"
      << config_template(found);
}

}  // namespace column
