// Runs inside the emulated PC (tests/hil/init): an FT245RL relay board as a real USB device, made
// with the kernel's dummy host controller and a FunctionFS gadget that this program answers, with
// the chip's IDs and endpoints. It answers the FTDI vendor requests (reset, baud rate, bit mode,
// read pins and the rest it is sent) and records the bytes of the bulk OUT endpoint: in bit-bang
// mode with all lines as outputs, each byte is the level of D0 to D7. libftdi drives it over
// libusb, as a real board.
//   ftdi_hil FFS_DIR UDC_FILE OTHER_FFS_DIR OTHER_UDC_FILE BYTE...   the controller names the
//   first board by its serial; the other must get nothing
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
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

struct __attribute__((packed)) Interface {
  usb_interface_descriptor intf;
  usb_endpoint_descriptor_no_audio in;
  usb_endpoint_descriptor_no_audio out;
};

struct __attribute__((packed)) Descriptors {
  usb_functionfs_descs_head_v2 header;
  __le32 fs_count;
  __le32 hs_count;
  Interface fs;
  Interface hs;
};

Interface interface(__le16 packet) {
  Interface i{};
  i.intf = {sizeof(usb_interface_descriptor), USB_DT_INTERFACE, 0, 0, 2, 0xFF, 0xFF, 0xFF, 1};
  i.in = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_BULK, packet, 0};
  i.out = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 2, USB_ENDPOINT_XFER_BULK, packet, 0};
  return i;
}

class FtdiGadget : public hil::FfsFunction {
 public:
  FtdiGadget(const std::string& ffs, const Descriptors& d)
      : FfsFunction(ffs, &d, sizeof d, "ftdi") {
    start();
  }
  ~FtdiGadget() override {
    stop();
    if (bulk_.joinable()) bulk_.join();
  }

  // The lines as the chip drives them, the bit mode and the requests it was sent.
  std::string state() {
    std::lock_guard lock(mutex_);
    return "lines " + std::to_string(pins_) + " mode " + std::to_string(mode_) + " mask " +
           std::to_string(mask_) + " refused " + std::to_string(refused_);
  }
  std::string requests() {
    std::lock_guard lock(mutex_);
    std::string r = requests_;
    requests_.clear();
    return r;
  }

 private:
  void enabled() override {
    if (!bulk_.joinable()) bulk_ = std::thread([this] { take_bulk(); });
  }

  // The bulk OUT endpoint: every byte is the lines' next levels in bit-bang mode.
  void take_bulk() {
    const int ep = ::open((dir() + "/ep2").c_str(), O_RDWR);
    if (ep < 0) {
      say(std::string("cannot open ep2: ") + std::strerror(errno));
      return;
    }
    while (!stopping()) {
      std::uint8_t data[512];
      const ssize_t n = ::read(ep, data, sizeof data);
      if (n < 0) break;  // the gadget was unbound
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        if (mode_ == kBitBang && mask_ == 0xFF) {
          pins_ = data[i];
        } else {
          ++refused_;  // data while not in bit-bang mode drives no line
        }
      }
    }
    ::close(ep);
  }

  void setup(const usb_ctrlrequest& r) override {
    std::lock_guard lock(mutex_);
    if ((r.bRequestType & USB_TYPE_MASK) != USB_TYPE_VENDOR) {
      stall(r);
      return;
    }
    const unsigned value = r.wValue;
    if (r.bRequestType & USB_DIR_IN) {
      std::uint8_t answer[2] = {0, 0};
      std::size_t size = 0;
      if (r.bRequest == 0x0C) {  // read pins
        answer[0] = pins_;
        size = 1;
      } else if (r.bRequest == 0x0A) {  // latency timer
        answer[0] = 16;
        size = 1;
      } else if (r.bRequest == 0x05 || r.bRequest == 0x90) {  // modem status, EEPROM word
        size = 2;
      } else {
        ++refused_;
        stall(r);
        return;
      }
      reply(answer, std::min<std::size_t>(size, r.wLength));
      return;
    }
    switch (r.bRequest) {
      case 0x00:  // reset
        requests_ += " reset";
        break;
      case 0x0B:  // bit mode: the mode in the high byte, the output lines in the low
        mode_ = static_cast<std::uint8_t>(value >> 8);
        mask_ = static_cast<std::uint8_t>(value & 0xFF);
        requests_ += " bitmode";
        break;
      case 0x01:  // modem control
      case 0x02:  // flow control
      case 0x03:  // baud rate
      case 0x04:  // data characteristics
      case 0x06:  // event character
      case 0x07:  // error character
      case 0x09:  // latency timer
        break;
      default:
        ++refused_;
        stall(r);
        return;
    }
    ack();
  }

  static constexpr std::uint8_t kBitBang = 0x01;
  std::mutex mutex_;
  std::uint8_t pins_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t mask_ = 0;
  int refused_ = 0;
  std::string requests_;
  std::thread bulk_;
};

int ftdi_phase(const std::string& ffs, const std::string& udc_file,
               const std::string& other_ffs, const std::string& other_udc_file,
               const std::vector<unsigned>& bytes) {
  Descriptors d{};
  d.header.magic = FUNCTIONFS_DESCRIPTORS_MAGIC_V2;
  d.header.length = sizeof d;
  // The chip's requests go to the device, not to an interface.
  d.header.flags = FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_ALL_CTRL_RECIP;
  d.fs_count = d.hs_count = 3;
  d.fs = interface(64);
  d.hs = interface(512);
  FtdiGadget chip(ffs, d);
  FtdiGadget other(other_ffs, d);
  if (!hil::write_file(udc_file, "dummy_udc.0\n") ||
      !hil::write_file(other_udc_file, "dummy_udc.1\n"))
    say("the gadgets could not be bound");
  std::this_thread::sleep_for(milliseconds(1500));  // enumeration on the dummy bus
  ConsolePlatform platform(make_port_output(parse_output_config(
      "kind = ftdi\nserial = HIL04\ntimeout = 500\n", "outputs.conf")));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  say("ftdi phase start");
  for (unsigned b : bytes) {
    set_pins(c.state, b);
    LPT_set(c);
    std::this_thread::sleep_for(milliseconds(20));  // the bulk byte reaches the chip's side
    say("ftdi LPT_set " + std::to_string(b) + " driver_state " +
        std::to_string(c.state.driver_state) + " " + chip.state() + " requests" +
        chip.requests() + ", other " + other.state() + " requests" + other.requests());
  }
  say("ftdi phase done");
  chip.stop();  // a bulk read that the unbinding ends is not followed by one that waits
  other.stop();
  hil::write_file(udc_file, "\n");
  hil::write_file(other_udc_file, "\n");
  return 0;
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  // The boards are linked here: the emulated PC has no modules.
  column::link_usb_boards(column::make_usb_board);
  if (argc < 5) return 2;
  return column::ftdi_phase(argv[1], argv[2], argv[3], argv[4], hil::bytes_from(argc, argv, 5));
}
