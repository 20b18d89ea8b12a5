// The air pressure the strength estimates are corrected to: from an IIO pressure sensor (the
// kernel's in_pressure_input, in kPa, as the BMP280 and BME280 drivers give it), chosen by its
// name, or the fixed value of estimates.conf. The sensor is read on a thread of its own every
// few seconds, so a slow bus never reaches the cycle; the cycle takes the latest reading. A
// sensor that fails gives the fixed value and says why, until it reads again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace column {

struct PressureReading {
  double kpa = 101.325;
  bool measured = false;  // from the sensor; false: the fixed value
  std::string problem;    // why the sensor gives nothing; empty while it reads (and before)
};

// The in_pressure_input of the IIO device named `name` under `sysfs_root`
// (bus/iio/devices/iio:device*/name); a Failure saying why there is none.
std::string find_pressure_input(const std::string& sysfs_root, const std::string& name);

// The pressure in kPa in such a file; a Failure for a file that cannot be read or a value that
// is no air pressure (outside 30..130 kPa).
double read_pressure_input(const std::string& path);

class AirPressure {
 public:
  // Without a sensor name no thread runs and the fixed value holds.
  AirPressure(double fixed_kpa, std::string sensor, std::string sysfs_root = "/sys",
              std::chrono::milliseconds period = std::chrono::seconds(2));
  ~AirPressure();
  AirPressure(const AirPressure&) = delete;
  AirPressure& operator=(const AirPressure&) = delete;

  // The latest reading; waits only for a copy.
  PressureReading latest() const;
  // The latest reading into `into` when there is one newer than the update `seen` counts
  // (0: none yet), which it then moves on; false, without waiting, when there is not.
  bool latest_if_newer(PressureReading& into, std::uint64_t& seen) const;

 private:
  void run();
  PressureReading read_once(std::string& input);

  const double fixed_kpa_;
  const std::string sensor_, root_;
  const std::chrono::milliseconds period_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  PressureReading latest_;
  std::atomic<std::uint64_t> updates_{0};  // how many readings latest_ has taken
  std::thread thread_;  // last: it starts once everything above is there
};

}  // namespace column
