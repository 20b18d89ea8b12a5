// The boards of the emulated PC, made through /dev/uhid: a CP2112 bridge (hid-cp2112 gives it a
// real GPIO chip) and USB relay boards, each recording what it would do to its lines or relays,
// and the console's platform that prints every box for scripts/test-hil. Shared by the programs
// that run there.
#pragma once

#include <hidapi/hidapi.h>
#include <linux/uhid.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/controller.h"
#include "platform/linux_platform.h"
#include "platform/relays/gpio_lines.h"
#include "uhid_device.h"

namespace column {

using std::chrono::milliseconds;
using hil::say;

class ConsolePlatform : public LinuxPlatform {
 public:
  using LinuxPlatform::LinuxPlatform;
  void message_box(const std::string& text) override {
    std::string shown;
    for (char ch : text)
      shown += ch == '\r' ? std::string("\\r") : ch == '\n' ? "\\n" : std::string(1, ch);
    say("message " + shown);
  }
};

inline void set_pins(ControllerState& s, unsigned byte) {
  for (int i = 0; i <= 7; ++i) s.pin[i] = (byte >> i) & 1u ? "1" : "0";
}

// A board made through /dev/uhid that answers the kernel's GET_REPORT and SET_REPORT requests.
// A Get that gives no bytes and a Set that gives false refuse the request, as a device's
// firmware stalls one it does not know.
class VirtualHid {
 public:
  using Get = std::function<std::vector<std::uint8_t>(std::uint8_t report)>;
  using Set = std::function<bool(const std::uint8_t* data, std::size_t size)>;

  VirtualHid(const std::string& name, const std::string& uniq, std::uint32_t vendor,
             std::uint32_t product, const std::vector<std::uint8_t>& descriptor, Get get, Set set)
      : get_(std::move(get)),
        set_(std::move(set)),
        device_({name, uniq, vendor, product}, descriptor,
                [this](const uhid_event& ev) { return answer(ev); }) {}

  // The next answer to a SET_REPORT comes that late.
  void delay_next_answer(milliseconds delay) { delay_ms_ = static_cast<int>(delay.count()); }

 private:
  std::optional<uhid_event> answer(const uhid_event& ev) {
    uhid_event reply{};
    if (ev.type == UHID_GET_REPORT) {
      const std::vector<std::uint8_t> data = get_(ev.u.get_report.rnum);
      reply.type = UHID_GET_REPORT_REPLY;
      reply.u.get_report_reply.id = ev.u.get_report.id;
      if (data.empty()) reply.u.get_report_reply.err = EIO;
      reply.u.get_report_reply.size = static_cast<__u16>(data.size());
      std::memcpy(reply.u.get_report_reply.data, data.data(), data.size());
    } else if (ev.type == UHID_SET_REPORT) {
      const bool taken = set_(ev.u.set_report.data, ev.u.set_report.size);
      if (const int delay = delay_ms_.exchange(0); delay > 0)
        std::this_thread::sleep_for(milliseconds(delay));
      reply.type = UHID_SET_REPORT_REPLY;
      reply.u.set_report_reply.id = ev.u.set_report.id;
      if (!taken) reply.u.set_report_reply.err = EIO;
    } else {
      return std::nullopt;
    }
    return reply;
  }

  Get get_;
  Set set_;
  std::atomic<int> delay_ms_{0};
  hil::UhidDevice device_;  // last: its thread calls answer() until it is gone
};

// A vendor-defined collection with one 8-byte feature report: enough for the HID core.
inline const std::vector<std::uint8_t> kVendorDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15,
                                                     0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08,
                                                     0x09, 0x00, 0xB2, 0x02, 0x01, 0xC0};

// --- gpio: a CP2112 bridge --------------------------------------------------------------

struct Cp2112 {
  std::mutex mutex;
  std::uint8_t latch = 0;      // the levels of GPIO.0 to GPIO.7
  std::uint8_t direction = 0;  // 1: output
  std::uint8_t push_pull = 0;

  std::unique_ptr<VirtualHid> plug() {
    latch = direction = push_pull = 0;
    return std::make_unique<VirtualHid>(
        "CP2112 HID USB-to-SMBus Bridge", "hil", 0x10c4, 0xea90, kVendorDescriptor,
        [this](std::uint8_t report) {
          std::lock_guard lock(mutex);
          std::vector<std::uint8_t> data(64, 0);
          data[0] = report;
          if (report == 0x02) {  // GPIO configuration
            data[1] = direction;
            data[2] = push_pull;
          } else if (report == 0x03) {  // GPIO levels
            data[1] = latch;
          } else if (report == 0x05) {  // part number and version
            data[1] = 0x0C;
            data[2] = 0x02;
          }
          return data;
        },
        [this](const std::uint8_t* data, std::size_t size) {
          std::lock_guard lock(mutex);
          if (size >= 3 && data[0] == 0x02) {
            direction = data[1];
            push_pull = data[2];
          } else if (size >= 3 && data[0] == 0x04) {  // GPIO set: levels, then mask
            latch = static_cast<std::uint8_t>((latch & ~data[2]) | (data[1] & data[2]));
          }
          return true;
        });
  }
  unsigned outputs() {
    std::lock_guard lock(mutex);
    return latch & direction;
  }
};

inline bool wait_for_chip(const std::string& label) {
  for (int i = 0; i < 200; ++i) {
    if (!find_gpio_chip(label).empty()) return true;
    std::this_thread::sleep_for(milliseconds(25));
  }
  return false;
}

// --- hidrelay: USB relay boards ----------------------------------------------------------

// The board has no report numbers: its firmware takes only report 0, with the command in the
// first of its eight bytes, and refuses anything else.
struct RelayBoard {
  explicit RelayBoard(std::string serial_text) : serial(std::move(serial_text)) {}
  std::string serial;
  std::mutex mutex;
  std::uint8_t relays = 0;
  std::string switched;  // since last taken: "+1 -3"

  // `relays_at_start`: a board left switched on by an earlier run.
  std::unique_ptr<VirtualHid> plug(std::uint8_t relays_at_start = 0) {
    relays = relays_at_start;
    return std::make_unique<VirtualHid>(
        "USBRelay8", "", 0x16c0, 0x05df, kVendorDescriptor,
        [this](std::uint8_t report) {
          std::lock_guard lock(mutex);
          if (report != 0) {
            switched += " bad-get";
            return std::vector<std::uint8_t>{};
          }
          std::vector<std::uint8_t> data(9, 0);  // report number, then the board's 8 bytes
          for (std::size_t i = 0; i < 5 && i < serial.size(); ++i)
            data[1 + i] = static_cast<std::uint8_t>(serial[i]);
          data[8] = relays;
          return data;
        },
        [this](const std::uint8_t* data, std::size_t size) {
          std::lock_guard lock(mutex);
          // data[0] is the report number the kernel was given; the board's 8 bytes follow.
          if (size != 9 || data[0] != 0 || data[2] < 1 || data[2] > 8) {
            switched += " bad";
            return false;
          }
          const unsigned bit = 1u << (data[2] - 1);
          if (data[1] == 0xFF) {
            relays = static_cast<std::uint8_t>(relays | bit);
            switched += " +" + std::to_string(data[2]);
          } else if (data[1] == 0xFD) {
            relays = static_cast<std::uint8_t>(relays & ~bit);
            switched += " -" + std::to_string(data[2]);
          } else {
            switched += " bad";
            return false;
          }
          return true;
        });
  }
  std::string take() {
    std::lock_guard lock(mutex);
    std::string s = switched.empty() ? " none" : switched;
    switched.clear();
    return s + " relays " + std::to_string(relays);
  }
};

inline bool wait_for_boards(std::size_t count) {
  for (int i = 0; i < 200; ++i) {
    std::size_t n = 0;
    hid_device_info* found = hid_enumerate(0x16c0, 0x05df);
    for (hid_device_info* d = found; d != nullptr; d = d->next) ++n;
    hid_free_enumeration(found);
    if (n == count) return true;
    std::this_thread::sleep_for(milliseconds(25));
  }
  return false;
}

}  // namespace column
