#include "plant/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace column {

std::string log_line(std::int64_t clock_seconds, const std::array<double, kSensors>& readings) {
  std::array<std::optional<double>, kLogSensors> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = readings[i];
  return log_line(clock_text(clock_seconds), fields);
}

Logger::Logger(std::string path, double noise_c, std::uint32_t seed)
    : path_(std::move(path)), noise_c_(noise_c), state_(seed * 2654435761u + 1) {}

double Logger::noise() {
  // splitmix64: the same noise on every platform for the same seed.
  auto next = [this] {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
  };
  // Two uniform draws: a triangle within plus and minus noise_c.
  return noise_c_ * (next() + next() - 1.0);
}

bool Logger::write(std::int64_t clock_seconds, const std::array<double, kSensors>& truth) {
  if (hung_) return false;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    readings_[i] = failed_[i] ? 0.0 : truth[i] + noise();
  }
  // One appending write a line, as a logger does; the file is opened anew each time so that a
  // log rotated or removed under it is simply started again.
  const std::string line = log_line(clock_seconds, readings_) + "\r\n";
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write the log '" + path_ + "'");
  return true;
}

}  // namespace column
