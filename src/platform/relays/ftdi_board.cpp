/*
 * Sends each byte to an eight-line FTDI board through libftdi. write() calls open() when no
 * context is held, then sends one byte; on failure it takes the error text and calls drop(), so
 * the next write starts again from open(). Between calls board_ is the whole connection state:
 * null means closed, anything else means opened and already in bit-bang mode.
 */
#include "platform/relays/ftdi_board.h"

#include <ftdi.h>

#include <utility>

namespace column {

namespace {
constexpr int kVendor = 0x0403;
constexpr int kProduct = 0x6001;
// libusb's own wait for a transfer; the port's timeout gives up on a write much sooner.
constexpr int kUsbTimeoutMs = 1000;

std::string error_of(ftdi_context* board) {
  const char* text = ftdi_get_error_string(board);
  return text != nullptr && *text != 0 ? text : "the board refused the request";
}
}  // namespace

FtdiBoard::FtdiBoard(std::string serial) : serial_(std::move(serial)) {}

FtdiBoard::~FtdiBoard() { drop(); }

std::string FtdiBoard::name() const {
  return serial_.empty() ? std::string("FTDI relay board") : "FTDI relay board " + serial_;
}

// Also cleans up after an open() that got a context but no usable board. Nulling board_ makes a
// second call do nothing.
void FtdiBoard::drop() {
  if (board_ == nullptr) return;
  ftdi_usb_close(board_);
  ftdi_free(board_);
  board_ = nullptr;
}

bool FtdiBoard::open(std::string& reason) {
  board_ = ftdi_new();
  if (board_ == nullptr) {
    reason = "out of memory";
    return false;
  }
  board_->usb_read_timeout = kUsbTimeoutMs;
  board_->usb_write_timeout = kUsbTimeoutMs;
  if (serial_.empty()) {
    // With several boards and no serial, which one is meant cannot be told.
    ftdi_device_list* found = nullptr;
    const int boards = ftdi_usb_find_all(board_, &found, kVendor, kProduct);
    ftdi_list_free(&found);
    if (boards > 1) {
      reason = "several FTDI boards are plugged in; name one by its serial";
      drop();
      return false;
    }
  }
  if (ftdi_usb_open_desc(board_, kVendor, kProduct, nullptr,
                         serial_.empty() ? nullptr : serial_.c_str()) != 0 ||
      ftdi_set_bitmode(board_, 0xFF, BITMODE_BITBANG) != 0) {
    // The text is read through the context, so it must be copied before drop() frees it.
    reason = error_of(board_);
    drop();
    return false;
  }
  return true;
}

bool FtdiBoard::write(std::uint8_t byte, std::string& reason) {
  if (board_ == nullptr && !open(reason)) return false;
  unsigned char data = byte;
  if (ftdi_write_data(board_, &data, 1) == 1) return true;
  reason = error_of(board_);
  drop();
  return false;
}

}  // namespace column
