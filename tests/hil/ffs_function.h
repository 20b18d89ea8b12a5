// A USB function of the emulated PC's gadget made through FunctionFS: this program writes its
// descriptors to ep0 and answers the host's control requests there, as a device's firmware
// does. The gadget itself (IDs, strings, configuration) is made in configfs by tests/hil/init.
#pragma once

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "uhid_device.h"

namespace hil {

class FfsFunction {
 public:
  // `descriptors`: the whole v2 block; `name`: the one string (the interface's).
  FfsFunction(std::string dir, const void* descriptors, std::size_t size, const std::string& name)
      : dir_(std::move(dir)) {
    ep0_ = ::open((dir_ + "/ep0").c_str(), O_RDWR);
    if (ep0_ < 0) {
      say(std::string("cannot open ep0: ") + std::strerror(errno));
      return;
    }
    std::vector<std::uint8_t> strings(sizeof(usb_functionfs_strings_head));
    const usb_functionfs_strings_head head = {
        FUNCTIONFS_STRINGS_MAGIC,
        static_cast<__le32>(sizeof head + 2 + name.size() + 1), 1, 1};
    std::memcpy(strings.data(), &head, sizeof head);
    strings.push_back(0x09);  // language 0x0409, little-endian
    strings.push_back(0x04);
    strings.insert(strings.end(), name.begin(), name.end());
    strings.push_back(0);
    if (::write(ep0_, descriptors, size) != static_cast<ssize_t>(size) ||
        ::write(ep0_, strings.data(), strings.size()) != static_cast<ssize_t>(strings.size()))
      say(std::string("FunctionFS refused the descriptors: ") + std::strerror(errno));
  }
  virtual ~FfsFunction() {
    stop();
    if (ep0_ >= 0) ::close(ep0_);
  }
  FfsFunction(const FfsFunction&) = delete;
  FfsFunction& operator=(const FfsFunction&) = delete;

  // Serving starts once the function is whole, and must end before its parts go.
  void start() {
    thread_ = std::thread([this] { serve(); });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 protected:
  virtual void setup(const usb_ctrlrequest& r) = 0;
  virtual void enabled() {}

  // A request the firmware does not take: the control transfer stalls.
  void stall(const usb_ctrlrequest& r) {
    if (r.bRequestType & USB_DIR_IN) {
      if (::read(ep0_, nullptr, 0) < 0) {
      }
    } else if (::write(ep0_, nullptr, 0) < 0) {
    }
  }
  // The status stage of a request without data.
  void ack() {
    if (::read(ep0_, nullptr, 0) < 0) say("request not acknowledged");
  }
  void reply(const void* data, std::size_t size) {
    if (::write(ep0_, data, size) < 0) say("reply not sent");
  }
  bool take(void* data, std::size_t size) {
    return ::read(ep0_, data, size) == static_cast<ssize_t>(size);
  }
  const std::string& dir() const { return dir_; }
  bool stopping() const { return stop_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{ep0_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      usb_functionfs_event events[4];
      const ssize_t n = ::read(ep0_, events, sizeof events);
      for (ssize_t i = 0; n > 0 && i < n / static_cast<ssize_t>(sizeof events[0]); ++i) {
        if (events[i].type == FUNCTIONFS_SETUP) setup(events[i].u.setup);
        if (events[i].type == FUNCTIONFS_ENABLE) enabled();
      }
    }
  }

  std::string dir_;
  int ep0_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace hil
