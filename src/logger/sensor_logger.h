// The logger's work: every period, the five configured sensors read at once (each on a thread
// of its own, after a simultaneous conversion of the 1-Wire buses that offer one) and one line
// appended to the log. A sensor without a reading writes 0.00, and its cause is reported when
// it changes.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "logger/log_writer.h"
#include "logger/sensors.h"
#include "model/log_line.h"

namespace column {

// Where the logger tells of failed sensors and failed writes (standard error and the system
// log in the program; a record in tests).
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void error(const std::string& text) = 0;
  virtual void notice(const std::string& text) = 0;
};

using Readings = std::array<std::optional<double>, kLogSensors>;

class SensorLogger {
 public:
  SensorLogger(SensorTree tree, const std::array<SensorRef, kLogSensors>& sensors,
               Reporter& reporter);
  ~SensorLogger();
  SensorLogger(const SensorLogger&) = delete;
  SensorLogger& operator=(const SensorLogger&) = delete;

  // Reads the five sensors, waiting for them until `deadline`; a sensor still reading then
  // has no reading in this line (and is not asked again until it has answered).
  Readings read_all(std::chrono::steady_clock::time_point deadline);

 private:
  struct Worker;
  void report(std::size_t field, const Reading& r);

  SensorTree tree_;
  std::array<SensorRef, kLogSensors> sensors_;
  Reporter& reporter_;
  std::array<std::unique_ptr<Worker>, kLogSensors> workers_;
  std::array<std::string, kLogSensors> reported_;  // the cause last reported; empty: reading
};

// The time of a line: the local time of day, "hh:mm:ss".
std::string line_time(std::chrono::system_clock::time_point t);

// Writes a line every `period_ms` until `wait_until` returns false (it waits until the given
// time or an order to end) or `max_lines` lines are written (0: no limit). A period that fell
// behind (a slow disk) is followed by the next one at once, never by a burst of lines.
void run_logger(SensorLogger& sensors, LogWriter& writer, int period_ms, Reporter& reporter,
                const std::function<bool(std::chrono::steady_clock::time_point)>& wait_until,
                long max_lines = 0);

}  // namespace column
