// A HID device made through /dev/uhid inside the emulated PC, as if a USB device were plugged
// in: the kernel binds its real driver to it. A thread of its own hands each of the kernel's
// events to the test's handler and writes back the answer the handler gives.
#pragma once

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hil {

// The bytes a program of the emulated PC is given, from argument `first` on.
inline std::vector<unsigned> bytes_from(int argc, char** argv, int first) {
  std::vector<unsigned> bytes;
  for (int i = first; i < argc; ++i) bytes.push_back(static_cast<unsigned>(std::atoi(argv[i])));
  return bytes;
}

// A line for scripts/test-hil, which reads standard output.
inline void say(const std::string& line) {
  std::printf("hil: %s\n", line.c_str());
  std::fflush(stdout);
}

class UhidDevice {
 public:
  struct Id {
    std::string name, uniq;
    std::uint32_t vendor = 0, product = 0;
  };
  // The answer to one event of the kernel, if it wants one.
  using Handler = std::function<std::optional<uhid_event>(const uhid_event&)>;

  UhidDevice(const Id& id, const std::vector<std::uint8_t>& descriptor, Handler handler)
      : handler_(std::move(handler)) {
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      say(std::string("cannot open /dev/uhid: ") + std::strerror(errno));
      return;
    }
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    std::strncpy(reinterpret_cast<char*>(ev.u.create2.name), id.name.c_str(), 127);
    std::strncpy(reinterpret_cast<char*>(ev.u.create2.uniq), id.uniq.c_str(), 63);
    std::strncpy(reinterpret_cast<char*>(ev.u.create2.phys), "hil", 63);
    ev.u.create2.rd_size = static_cast<__u16>(descriptor.size());
    ev.u.create2.bus = BUS_USB;
    ev.u.create2.vendor = id.vendor;
    ev.u.create2.product = id.product;
    std::memcpy(ev.u.create2.rd_data, descriptor.data(), descriptor.size());
    if (::write(fd_, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev))
      say(std::string("UHID_CREATE2 failed: ") + std::strerror(errno));
    thread_ = std::thread([this] { serve(); });
  }
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;
  ~UhidDevice() { unplug(); }

  void unplug() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
      uhid_event ev{};
      ev.type = UHID_DESTROY;
      if (::write(fd_, &ev, sizeof ev) < 0) say("UHID_DESTROY failed");
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uhid_event ev{};
      if (::read(fd_, &ev, sizeof ev) <= 0) continue;
      const std::optional<uhid_event> reply = handler_(ev);
      if (reply && ::write(fd_, &*reply, sizeof *reply) < 0) say("uhid answer refused");
    }
  }

  Handler handler_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace hil
