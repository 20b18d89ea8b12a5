// Runs inside the emulated PC (tests/hil/init): a USB relay board as a real USB device, made
// with the kernel's dummy host controller and a FunctionFS gadget that this program answers, so
// that the kernel's own usbhid driver binds to it as to a board plugged in. The board has the
// common boards' descriptors and their firmware's rules: feature report 0 only, eight bytes, the
// first 0xFF (on) or 0xFD (off) and the second the channel; anything else is stalled or ignored
// and counted. It starts with relays 1 and 3 left on by an earlier run, which the controller
// must find and correct at its first write.
//   usb_relay_hil FFS_DIR UDC_FILE BYTE...
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/relays/output_config.h"
#include "platform/relays/port_outputs.h"
#include "platform/relays/usb_boards.h"
#include "ffs_function.h"
#include "virtual_boards.h"

namespace column {
namespace {

// The descriptors of one HID interface with an interrupt IN endpoint, as the boards have.
struct __attribute__((packed)) HidDescriptor {
  __u8 bLength = 9;
  __u8 bDescriptorType = 0x21;
  __le16 bcdHID = 0x0101;
  __u8 bCountryCode = 0;
  __u8 bNumDescriptors = 1;
  __u8 bReportType = 0x22;
  __le16 wReportLength = 0;
};

struct __attribute__((packed)) Interface {
  usb_interface_descriptor intf;
  HidDescriptor hid;
  usb_endpoint_descriptor_no_audio in;
};

struct __attribute__((packed)) Descriptors {
  usb_functionfs_descs_head_v2 header;
  __le32 fs_count;
  __le32 hs_count;
  Interface fs;
  Interface hs;
};

Interface interface(__u8 interval) {
  Interface i{};
  i.intf = {sizeof(usb_interface_descriptor), USB_DT_INTERFACE, 0, 0, 1, USB_CLASS_HID, 0, 0, 1};
  i.hid.wReportLength = static_cast<__le16>(kVendorDescriptor.size());
  i.in = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, 8,
          interval};
  return i;
}

class UsbBoard : public hil::FfsFunction {
 public:
  UsbBoard(const std::string& ffs, const Descriptors& d, std::string serial, std::uint8_t relays)
      : FfsFunction(ffs, &d, sizeof d, "relay"), serial_(std::move(serial)), relays_(relays) {
    start();
  }
  ~UsbBoard() override { stop(); }

  std::string state() {
    std::lock_guard lock(mutex_);
    return "relays " + std::to_string(relays_) + " refused " + std::to_string(refused_);
  }

 private:
  void setup(const usb_ctrlrequest& r) override {
    const unsigned value = r.wValue;
    const unsigned length = r.wLength;
    std::lock_guard lock(mutex_);
    if (r.bRequestType == (USB_DIR_IN | USB_RECIP_INTERFACE) &&
        r.bRequest == USB_REQ_GET_DESCRIPTOR && (value >> 8) == 0x22) {
      reply(kVendorDescriptor.data(), std::min<std::size_t>(length, kVendorDescriptor.size()));
      return;
    }
    const bool klass = (r.bRequestType & USB_TYPE_MASK) == USB_TYPE_CLASS;
    if (klass && r.bRequest == 0x0A) {  // SET_IDLE: taken, nothing to do
      ack();
      return;
    }
    // GET_REPORT and SET_REPORT of feature report 0, eight bytes, and nothing else.
    const bool feature_0 = value == 0x0300 && length == 8;
    if (klass && r.bRequest == 0x01 && (r.bRequestType & USB_DIR_IN)) {
      if (!feature_0) {
        ++refused_;
        stall(r);
        return;
      }
      std::uint8_t report[8] = {0};
      for (std::size_t i = 0; i < 5 && i < serial_.size(); ++i)
        report[i] = static_cast<std::uint8_t>(serial_[i]);
      report[7] = relays_;
      reply(report, sizeof report);
      return;
    }
    if (klass && r.bRequest == 0x09 && !(r.bRequestType & USB_DIR_IN)) {
      if (!feature_0) {
        ++refused_;
        stall(r);
        return;
      }
      std::uint8_t data[8] = {0};
      if (!take(data, sizeof data)) say("SET_REPORT data short");
      const unsigned channel = data[1];
      if ((data[0] != 0xFF && data[0] != 0xFD) || channel < 1 || channel > 8) {
        ++refused_;  // the firmware ignores a command it does not know
        return;
      }
      const unsigned bit = 1u << (channel - 1);
      relays_ = static_cast<std::uint8_t>(data[0] == 0xFF ? relays_ | bit : relays_ & ~bit);
      return;
    }
    stall(r);
  }

  std::string serial_;
  std::mutex mutex_;
  std::uint8_t relays_;
  int refused_ = 0;
};

// The kernel driver under the board's hidraw node: usbhid for a device on a USB bus.
std::string hidraw_driver() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
    // The hidraw node's HID device, and the USB interface that device hangs on.
    const auto hid = std::filesystem::canonical(entry.path() / "device", error);
    if (error) continue;
    const auto driver = std::filesystem::read_symlink(hid.parent_path() / "driver", error);
    if (!error) return driver.filename().string();
    say("no driver link at " + (hid.parent_path() / "driver").string());
  }
  return "none";
}

int usb_phase(const std::string& ffs, const std::string& udc_file,
              const std::vector<unsigned>& bytes) {
  Descriptors d{};
  d.header.magic = FUNCTIONFS_DESCRIPTORS_MAGIC_V2;
  d.header.length = sizeof d;
  d.header.flags = FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC;
  d.fs_count = d.hs_count = 3;
  d.fs = interface(10);
  d.hs = interface(7);
  UsbBoard board(ffs, d, "HIL03", 0x05);
  if (!hil::write_file(udc_file, "dummy_udc.0\n")) say("the gadget could not be bound");
  const bool present = wait_for_boards(1);
  say(std::string("usb relay board ") + (present ? "present" : "missing") + ", under " +
      hidraw_driver());
  ConsolePlatform platform(make_port_output(parse_output_config(
      "kind = hidrelay\nserial = HIL03\ntimeout = 500\n", "outputs.conf")));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  say("usb phase start");
  for (unsigned b : bytes) {
    set_pins(c.state, b);
    LPT_set(c);
    say("usb LPT_set " + std::to_string(b) + " driver_state " +
        std::to_string(c.state.driver_state) + " " + board.state());
  }
  say("usb phase done");
  board.stop();
  hil::write_file(udc_file, "\n");
  return 0;
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  // The boards are linked here: the emulated PC has no modules.
  column::link_usb_boards(column::make_usb_board);
  if (argc < 3) return 2;
  return column::usb_phase(argv[1], argv[2], hil::bytes_from(argc, argv, 3));
}
