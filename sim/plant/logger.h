// The temperature logger of the simulated column: five sensors with a little noise, one line
// a second appended to its log in TempKeeper's layout: the time in characters 1 to 8, then the
// readings, 9 characters each, at 10, 20, 30, 40 and 50, and CR LF. The log stays open between
// lines, and the lines of the seconds that pass between two looks of the controller are
// appended together.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/log_line.h"
#include "plant/logger_program.h"

namespace column {

inline constexpr int kSensors = 5;

// One log line without its CR LF, the time of day in seconds.
std::string log_line(std::int64_t clock_seconds, const std::array<double, kSensors>& readings);

class Logger {
 public:
  // With a `program` (column-logger), the program writes the log from a simulated sensor tree
  // in the folder "<path>.sensors" instead of this logger's own writes.
  Logger(std::string path, double noise_c, std::uint32_t seed, const std::string& program = {});
  ~Logger();
  Logger(Logger&& other) noexcept;
  Logger& operator=(Logger&&) = delete;

  // The line of this second with the true temperatures plus noise, unless the logger hangs;
  // a sensor that fails reads 0. Returns whether a line was written. The line reaches the log
  // at the next flush(), or at once when many lines wait; throws as flush() does.
  bool write(std::int64_t clock_seconds, const std::array<double, kSensors>& truth);
  // Appends the lines written since the last flush to the log in one write. Throws
  // std::runtime_error when the log cannot be written.
  void flush();

  // The readings of the last line written.
  const std::array<double, kSensors>& readings() const { return readings_; }
  const std::string& path() const { return path_; }

  // Faults.
  void hang(bool until_started_again) {
    hung_ = true;
    resumes_ = until_started_again;
  }
  // The program was started again: a logger that merely hung writes again.
  void started_again() {
    if (resumes_) hung_ = false;
  }
  bool hung() const { return hung_; }
  void fail_sensor(int sensor) { failed_[static_cast<std::size_t>(sensor - 1)] = true; }

 private:
  double noise();
  // The log open for appending; opened again when the file was removed under it.
  int log_fd();

  std::string path_;
  int fd_ = -1;
  std::string pending_;  // lines not yet in the log
  double noise_c_;
  std::uint64_t state_;  // of the noise generator
  bool hung_ = false, resumes_ = false;
  std::array<bool, kSensors> failed_{};
  std::array<double, kSensors> readings_{};
  std::unique_ptr<LoggerProgram> program_;
};

}  // namespace column
