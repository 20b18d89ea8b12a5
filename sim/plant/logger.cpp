#include "plant/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace column {

namespace {

constexpr std::size_t kMostPending = 64 * 1024;

// The readings as a line's fields: the simulated logger has one for every sensor.
std::array<std::optional<double>, kLogSensors> line_fields(const std::array<double, kSensors>& readings) {
  std::array<std::optional<double>, kLogSensors> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = readings[i];
  return fields;
}

}  // namespace

std::string log_line(std::int64_t clock_seconds, const std::array<double, kSensors>& readings) {
  return log_line(clock_text(clock_seconds), line_fields(readings));
}

Logger::Logger(std::string path, double noise_c, std::uint32_t seed, const std::string& program)
    : path_(std::move(path)), noise_c_(noise_c), state_(seed * 2654435761u + 1) {
  if (!program.empty())
    program_ = std::make_unique<LoggerProgram>(program, path_ + ".sensors", path_);
}

Logger::Logger(Logger&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      pending_(std::move(other.pending_)),
      noise_c_(other.noise_c_),
      state_(other.state_),
      hung_(other.hung_),
      resumes_(other.resumes_),
      failed_(other.failed_),
      readings_(other.readings_),
      program_(std::move(other.program_)) {
  other.pending_.clear();
}

Logger::~Logger() {
  try {
    flush();
  } catch (const std::runtime_error&) {
    // the run has already reported the log it could not write
  }
  if (fd_ >= 0) ::close(fd_);
}

int Logger::log_fd() {
  // A log removed under the logger (no name left) is started again under its path; an fstat
  // tells that without walking the path each second.
  struct stat st {};
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd_;
}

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
  std::array<std::optional<double>, kLogSensors> fields;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    readings_[i] = failed_[i] ? 0.0 : truth[i] + noise();
    if (!failed_[i]) fields[i] = readings_[i];
  }
  if (program_) {
    // The program's line is in the log when the step returns.
    program_->step(clock_text(clock_seconds), fields);
    return true;
  }
  append_log_line(pending_, clock_text(clock_seconds), line_fields(readings_));
  pending_ += "\r\n";
  // Hours without a look of the controller (a run not started) hold no more than this.
  if (pending_.size() >= kMostPending) flush();
  return true;
}

void Logger::flush() {
  if (pending_.empty()) return;
  // One appending write into the log kept open: whoever opens the log sees whole lines only.
  const int fd = log_fd();
  const auto size = static_cast<ssize_t>(pending_.size());
  const bool ok = fd >= 0 && ::write(fd, pending_.data(), pending_.size()) == size;
  pending_.clear();
  if (!ok) throw std::runtime_error("cannot write the log '" + path_ + "'");
}

}  // namespace column
