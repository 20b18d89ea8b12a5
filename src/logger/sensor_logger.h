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
#include <vector>

#include "logger/calibration.h"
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

  // Each sensor's correction, applied to its readings from the next read_all on.
  void calibrate(const std::array<Calibration, kLogSensors>& calibrations) {
    calibrations_ = calibrations;
  }

  // Reads the five sensors, waiting for them until `deadline`; a sensor still reading then
  // has no reading in this line (and is not asked again until it has answered). The readings
  // are corrected; a sensor without a reading stays without.
  Readings read_all(std::chrono::steady_clock::time_point deadline);

 private:
  struct Worker;
  struct BulkWorker;
  void report(std::size_t field, const Reading& r);
  // The simultaneous conversion of the 1-Wire buses, on a thread of its own within the
  // deadline: a bus file that blocks holds up that thread only.
  void bulk_convert(const std::vector<std::string>& masters,
                    std::chrono::steady_clock::time_point deadline);

  SensorTree tree_;
  std::array<SensorRef, kLogSensors> sensors_;
  std::array<Calibration, kLogSensors> calibrations_;
  Reporter& reporter_;
  std::array<std::unique_ptr<Worker>, kLogSensors> workers_;
  std::unique_ptr<BulkWorker> bulk_;
  std::array<std::string, kLogSensors> reported_;  // the cause last reported; empty: reading
};

// The time of a line: the local time of day, "hh:mm:ss".
std::string line_time(std::chrono::system_clock::time_point t);

// Where the lines' times come from: each call waits for the next line's turn and gives its
// time text, or nothing when the logger is to end.
using LineClock = std::function<std::optional<std::string>()>;

// A line at once, then one every `period_ms` of the steady clock, each with the local time of
// day; `wait_until` waits until the given time and returns false on an order to end. A period
// that fell behind (a slow disk) is followed by the next one at once, never by a burst.
LineClock periodic_clock(int period_ms,
                         std::function<bool(std::chrono::steady_clock::time_point)> wait_until);

// Writes a line each time `line_clock` gives a time, until it gives none or `max_lines` lines
// are written (0: no limit); `written` is told after each line.
void run_logger(SensorLogger& sensors, LogWriter& writer, int period_ms, Reporter& reporter,
                const LineClock& line_clock, long max_lines = 0,
                const std::function<void()>& written = {});

}  // namespace column
