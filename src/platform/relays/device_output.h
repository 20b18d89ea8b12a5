// A port of one device (GPIO lines, a USB relay board): the device is the first driver and
// there is no second. Writes run on a thread of their own, so a device that stops answering
// costs a write no more than the timeout; the write then counts as failed. A write that finds
// the device still inside a late one fails at once, and its byte waits in place of any byte
// waiting before it: the device gets the newest byte as soon as it is free again.
//
// How the port writer's three states read for such a port: "1" the device took the byte;
// "2" is passed through only inside the first failing write (the box names the device and
// the reason, then a second box says there is no second driver); "3" the device has failed,
// and every further write tries it again, shows the device and its reason while it fails,
// and goes silently back to "1" once it works (a board plugged back in, lines let go).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/port_output.h"

namespace column {

// A device written from one thread only.
class Device {
 public:
  virtual ~Device() = default;
  // The device as the operator knows it, for the boxes ("/dev/gpiochip0").
  virtual std::string name() const = 0;
  // Writes the byte, opening the device first when it is not open. On failure gives the
  // system's reason and closes the device, so that the next write opens it afresh.
  virtual bool write(std::uint8_t byte, std::string& reason) = 0;
  // As PortOutput::watch_handles, for devices that have a descriptor to share.
  virtual void watch_handles(std::function<void(int fd)> /*watch*/) {}
};

class DeviceOutput : public PortOutput {
 public:
  DeviceOutput(std::unique_ptr<Device> device, std::chrono::milliseconds timeout);
  ~DeviceOutput() override;
  DeviceOutput(const DeviceOutput&) = delete;
  DeviceOutput& operator=(const DeviceOutput&) = delete;

  bool write_first(std::uint16_t address, std::uint8_t byte) override;
  bool write_second(std::uint16_t address, std::uint8_t byte) override;
  std::string message(PortMessage which) override;
  void watch_handles(std::function<void(int fd)> watch) override;

 private:
  void work();

  std::unique_ptr<Device> device_;
  const std::string name_;
  const std::chrono::milliseconds timeout_;
  std::string reason_;  // of the last failed write, for the boxes

  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;  // byte_ waits for the worker
  bool busy_ = false;     // the worker is writing
  bool stop_ = false;
  std::uint8_t byte_ = 0;
  std::uint64_t posted_ = 0;    // writes asked for; the waiting byte is the newest
  std::uint64_t finished_ = 0;  // the newest write the device has done (or failed)
  bool ok_ = false;
  std::string job_reason_;
  std::mutex watch_mutex_;
  std::function<void(int fd)> watch_;  // told by the device, on the worker's thread
  std::thread worker_;
};

// A port that can never be used: the outputs file is not right. Every write fails and the
// boxes give the file's problem.
class RefusedOutput : public PortOutput {
 public:
  explicit RefusedOutput(std::string problem) : problem_(std::move(problem)) {}
  bool write_first(std::uint16_t, std::uint8_t) override { return false; }
  bool write_second(std::uint16_t, std::uint8_t) override { return false; }
  std::string message(PortMessage) override { return problem_; }

 private:
  std::string problem_;
};

}  // namespace column
