// A sensor read over and over on a thread of its own, for a page that shows the reading live
// and takes the mean over a few seconds (a reference point). The thread is never waited for: a
// read that hangs (a stuck 1-Wire bus) holds no window, and the thread ends after its current
// read once the watch is gone.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "logger/sensors.h"

namespace column {

class SensorWatch {
 public:
  using Clock = std::chrono::steady_clock;

  SensorWatch(SensorTree tree, SensorRef sensor,
              std::chrono::milliseconds pause = std::chrono::milliseconds(250));
  ~SensorWatch();
  SensorWatch(const SensorWatch&) = delete;
  SensorWatch& operator=(const SensorWatch&) = delete;

  const SensorRef& sensor() const { return sensor_; }

  // The latest reading; nothing before the first read has ended.
  std::optional<Reading> latest() const;
  // How long the read under way has taken so far (zero between reads): a read of seconds is a
  // bus that hangs.
  Clock::duration read_under_way() const;

  // The readings of the reads that began at `since` or later.
  struct Average {
    std::optional<double> celsius;  // their mean; nothing without a good reading
    double low = 0, high = 0;       // the lowest and the highest
    int readings = 0, failed = 0;
    std::string error;  // the last failed read's cause
  };
  Average average_since(Clock::time_point since) const;

 private:
  struct Shared;
  SensorRef sensor_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace column
