// The temperature logger of the simulated column: five sensors with a little noise, one line
// a second appended to its log in TempKeeper's layout: the time in characters 1 to 8, then the
// readings, 9 characters each, at 10, 20, 30, 40 and 50, and CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/log_line.h"

namespace column {

inline constexpr int kSensors = 5;

// One log line without its CR LF, the time of day in seconds.
std::string log_line(std::int64_t clock_seconds, const std::array<double, kSensors>& readings);

class Logger {
 public:
  Logger(std::string path, double noise_c, std::uint32_t seed);

  // Appends the line of this second with the true temperatures plus noise, unless the logger
  // hangs; a sensor that fails reads 0. Throws std::runtime_error when the log cannot be
  // written. Returns whether a line was written.
  bool write(std::int64_t clock_seconds, const std::array<double, kSensors>& truth);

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

  std::string path_;
  double noise_c_;
  std::uint64_t state_;  // of the noise generator
  bool hung_ = false, resumes_ = false;
  std::array<bool, kSensors> failed_{};
  std::array<double, kSensors> readings_{};
};

}  // namespace column
