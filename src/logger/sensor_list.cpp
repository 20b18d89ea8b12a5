/*
 * Writes the sensors' current readings and the configuration's corrections as text that can itself
 * be saved as a configuration. Both printers start one asynchronous read per entry, then collect
 * the answers in the order of the entries, so the output order does not depend on which sensor
 * answers first. Everything they print themselves begins with '#'; only the template that closes
 * the sensor list can add active settings.
 */
#include "logger/sensor_list.h"

#include <cstdio>
#include <future>
#include <ostream>
#include <vector>

#include "logger/logger_config.h"

namespace column {

namespace {

std::string three_decimals(double celsius) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", celsius);
  return buf;
}

// A reading in the list's form: three decimals, or why there is none.
std::string shown(const Reading& r) {
  return r.celsius ? three_decimals(*r.celsius) : "(" + r.error + ")";
}

}  // namespace

void print_corrections(const SensorTree& tree, const std::string& file, std::ostream& out) {
  LoggerConfig config;
  try {
    config = read_config(file);
  } catch (const ConfigError& e) {
    // The reason becomes a comment too, so the template printed before it stays usable; no sensor
    // is read.
    out << "#\n# " << e.what() << "\n";
    return;
  }
  out << "#\n# The corrections of " << file << ", on the readings now:\n";
  std::vector<std::future<Reading>> readings;
  for (const SensorRef& sensor : config.sensors)
    readings.push_back(std::async(std::launch::async, [&tree, sensor] {
      // A field set to none still gets a future, which keeps readings[i] in step with sensors[i].
      return sensor.kind == SensorRef::Kind::none ? Reading{} : tree.read(sensor);
    }));
  for (std::size_t i = 0; i < kLogSensors; ++i) {
    const Reading r = readings[i].get();
    if (config.sensors[i].kind == SensorRef::Kind::none) continue;
    const Calibration& c = config.calibrations[i];
    out << "#   sensor" << i + 1 << " (" << config.sensors[i].text()
        << "): " << (c.identity() ? "no correction" : c.text) << "; reads " << shown(r);
    // Without a reading there is nothing to correct. With offset1 = 0.4, a reading of 20.000 is
    // followed by "writes 20.400".
    if (!c.identity() && r.celsius) out << ", writes " << three_decimals(c.apply(*r.celsius));
    out << "\n";
  }
}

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
    // The reference captured is to an element of found, which outlives the futures.
    for (const auto& f : found)
      readings.push_back(std::async(std::launch::async, [&] { return tree.read(f.sensor); }));
    out << "# Sensors found, with their readings now (write one after \"sensorN = \"):\n";
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Reading r = readings[i].get();
      std::string name = found[i].sensor.text();
      // Pads short names to align the readings: 18 characters get 22 spaces. Longer names stay
      // whole.
      if (name.size() < 40) name.resize(40, ' ');
      out << "#   " << name << " " << shown(r) << "\n";
    }
    out << "#\n";
  }
  // The whole text is a configuration: `column-logger --list > column-logger.conf`.
  out << "# A configuration to start from (" << kConfigName << " in the controller's folder):\n"
      << config_template(found);
}

}  // namespace column
