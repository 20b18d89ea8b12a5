#include "platform/relays/device_output.h"

#include <utility>

namespace column {

DeviceOutput::DeviceOutput(std::unique_ptr<Device> device, std::chrono::milliseconds timeout)
    : device_(std::move(device)), name_(device_->name()), timeout_(timeout) {
  device_->watch_handles([this](int fd) {
    std::lock_guard lock(watch_mutex_);
    if (watch_) watch_(fd);
  });
  worker_ = std::thread([this] { work(); });
}

DeviceOutput::~DeviceOutput() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();  // at most one write still under way, bounded by the system's own timeout
}

void DeviceOutput::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || stop_; });
    if (!waiting_) return;
    const std::uint8_t byte = byte_;
    const std::uint64_t job = posted_;
    waiting_ = false;
    busy_ = true;
    lock.unlock();
    std::string reason;
    const bool ok = device_->write(byte, reason);
    lock.lock();
    busy_ = false;
    ok_ = ok;
    job_reason_ = std::move(reason);
    finished_ = job;
    changed_.notify_all();
  }
}

bool DeviceOutput::write_first(std::uint16_t /*address*/, std::uint8_t byte) {
  std::unique_lock lock(mutex_);
  const std::string late = "no answer within " + std::to_string(timeout_.count()) + " ms";
  // The newest byte replaces one still waiting, so the device gets it as soon as it is free,
  // whatever came of the write before: nothing written is ever dropped.
  const bool was_busy = busy_;
  byte_ = byte;
  waiting_ = true;
  const std::uint64_t mine = ++posted_;
  changed_.notify_all();
  if (was_busy) {
    reason_ = late;  // still inside an earlier, late write: this one goes out after it
    return false;
  }
  if (!changed_.wait_for(lock, timeout_, [&] { return finished_ >= mine; })) {
    reason_ = late;
    return false;
  }
  if (!ok_) reason_ = job_reason_;
  return ok_;
}

void DeviceOutput::watch_handles(std::function<void(int fd)> watch) {
  std::lock_guard lock(watch_mutex_);  // the worker may be inside a write that tells it
  watch_ = std::move(watch);
}

bool DeviceOutput::write_second(std::uint16_t /*address*/, std::uint8_t /*byte*/) { return false; }

std::string DeviceOutput::message(PortMessage which) {
  if (which == PortMessage::second_failed) return name_ + ": no second driver";
  return name_ + ": " + port_reason(reason_);
}

}  // namespace column
