/*
 * Finds a pressure sensor by name under sysfs, reads it on a thread of its own and keeps the
 * latest result for callers that must not wait on the bus. The thread's loop calls read_once with
 * the mutex released and takes it again to publish the reading and raise the update counter
 * together. The file helpers throw on failure; read_once catches that and gives the fixed pressure
 * with the reason, so the loop goes on to the next period.
 */
#include "estimates/air_pressure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/key_value_lines.h"

namespace column {

namespace {

// A sysfs attribute's text: one short read, never waiting.
std::string read_attribute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure(path + ": " + std::strerror(errno));
  char buffer[128];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer - 1);
  } while (n < 0 && errno == EINTR);
  // close may overwrite errno, so the read's error is kept for the message.
  const int error = errno;
  ::close(fd);
  if (n < 0) throw Failure(path + ": " + std::strerror(error));
  return trimmed(std::string_view(buffer, static_cast<std::size_t>(n)));
}

}  // namespace

std::string find_pressure_input(const std::string& sysfs_root, const std::string& name) {
  const std::filesystem::path devices = std::filesystem::path(sysfs_root) / "bus/iio/devices";
  std::error_code ec;
  std::filesystem::directory_iterator it(devices, ec), end;
  if (ec) throw Failure(devices.string() + ": " + ec.message());
  bool named = false;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string().rfind("iio:device", 0) != 0) continue;
    std::string device_name;
    try {
      device_name = read_attribute((it->path() / "name").string());
    } catch (const Failure&) {
      continue;
    }
    if (device_name != name) continue;
    // A namesake without the pressure file does not end the search; this flag only picks the
    // message when no device fits.
    named = true;
    const std::filesystem::path input = it->path() / "in_pressure_input";
    if (std::filesystem::exists(input, ec)) return input.string();
  }
  throw Failure(named ? "the IIO device " + name + " gives no in_pressure_input"
                      : "no IIO device named " + name);
}

double read_pressure_input(const std::string& path) {
  const std::string text = read_attribute(path);
  double kpa = 0;
  // from_chars ignores the locale and stops at the first foreign character, so "101.3kPa" fails
  // the end test below.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kpa);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    throw Failure(path + ": not a number: \"" + text + "\"");
  // Written as a negated range so that NaN, which from_chars accepts, is refused too.
  if (!(kpa >= 30 && kpa <= 130)) throw Failure(path + ": " + text + " kPa is no air pressure");
  return kpa;
}

AirPressure::AirPressure(double fixed_kpa, std::string sensor, std::string sysfs_root,
                         std::chrono::milliseconds period)
    : fixed_kpa_(fixed_kpa),
      sensor_(std::move(sensor)),
      root_(std::move(sysfs_root)),
      period_(period) {
  latest_.kpa = fixed_kpa_;
  // Until the first read the fixed value stands in, with no problem to tell.
  if (!sensor_.empty()) thread_ = std::thread([this] { run(); });
}

AirPressure::~AirPressure() {
  {
    // Set under the mutex: otherwise the change could fall between run's test of stop_ and its
    // sleep, the wake-up would be lost and join would last up to a whole period.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

PressureReading AirPressure::latest() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

bool AirPressure::latest_if_newer(PressureReading& into, std::uint64_t& seen) const {
  // Looked at every event of the cycle; a new reading comes every few seconds, if at all.
  if (updates_.load(std::memory_order_acquire) == seen) return false;
  const std::lock_guard lock(mutex_);
  into = latest_;
  // Relaxed is enough here, since run raises the counter under this same mutex; the count
  // therefore belongs to the reading just copied. A caller at 3 that finds 5 gets only the newest
  // reading.
  seen = updates_.load(std::memory_order_relaxed);
  return true;
}

PressureReading AirPressure::read_once(std::string& input) {
  PressureReading reading;
  try {
    // The device is looked for again after every failure: a sensor plugged in again may come
    // back under another number.
    if (input.empty()) input = find_pressure_input(root_, sensor_);
    reading.kpa = read_pressure_input(input);
    reading.measured = true;
  } catch (const std::exception& e) {
    input.clear();
    reading.kpa = fixed_kpa_;
    reading.problem = std::string(e.what()) + "; the fixed pressure stands in";
  }
  return reading;
}

void AirPressure::run() {
  std::string input;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    PressureReading reading = read_once(input);
    lock.lock();
    latest_ = std::move(reading);
    updates_.fetch_add(1, std::memory_order_release);
    // The wait releases the mutex, and the period counts from the end of a read, so a slow sensor
    // stretches the cycle.
    wake_.wait_for(lock, period_, [this] { return stop_; });
  }
}

}  // namespace column
