/*
 * Switches USB HID relay boards one channel at a time so that the relays match the port byte.
 * open() goes through the enumerated boards, reads serial and relay state from each candidate and
 * keeps the single match. write() then sends reports only for the channels where relays_ differs
 * from the byte, and updates relays_ after each success. A failed report drops the board, so the
 * next write opens it and reads the real state again.
 */
#include "platform/relays/hid_relay_board.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace column {

namespace {
constexpr unsigned short kVendor = 0x16c0;
constexpr unsigned short kProduct = 0x05df;
constexpr unsigned char kOn = 0xFF;
constexpr unsigned char kOff = 0xFD;
// A feature report: the report number (0: the boards have none) and eight bytes.
constexpr std::size_t kReportSize = 9;

// Characters outside ASCII become '?', and a null text gives an empty string, so hidapi's optional
// strings can be passed in directly.
std::string narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

// The system's reason for a failed hidapi call: errno of the call, or hidapi's own text.
std::string reason_of(hid_device* board, int error) {
  if (error != 0) return std::strerror(error);
  const std::string text = narrow(hid_error(board));
  return text.empty() ? "the board refused the report" : text;
}

// The board's report: its serial (five characters) and the state of its relays.
bool read_board(hid_device* board, std::string& serial, std::uint8_t& relays, int& error) {
  unsigned char report[kReportSize] = {0};
  errno = 0;
  const int n = hid_get_feature_report(board, report, sizeof report);
  error = errno;
  if (n < 9) {
    // A short report without a system error still needs a reason, so it counts as a protocol
    // error.
    if (n >= 0 && error == 0) error = EPROTO;
    return false;
  }
  serial.clear();
  // Byte 0 is the report number, so the serial sits in bytes 1 to 5; a zero byte ends a shorter
  // one.
  for (int i = 1; i <= 5 && report[i] != 0; ++i) serial += static_cast<char>(report[i]);
  relays = report[8];
  return true;
}
}  // namespace

std::vector<RelaySwitch> relay_switches(std::uint8_t now, std::uint8_t byte, int channels) {
  std::vector<RelaySwitch> switches;
  // With now 0x01, byte 0x06 and two channels, the result is channel 1 off, then channel 2 on; bit
  // 2 is ignored because there is no channel 3.
  for (int channel = 1; channel <= channels && channel <= 8; ++channel) {
    const unsigned bit = 1u << (channel - 1);
    if ((now & bit) != (byte & bit)) switches.push_back({channel, (byte & bit) != 0});
  }
  return switches;
}

int relay_channels(const std::string& product) {
  const std::string prefix = "USBRelay";
  // Exactly one character may follow the prefix: "USBRelay4" gives 4, while "USBRelay16" and
  // "USBRelay3" give 0.
  if (product.size() != prefix.size() + 1 || product.compare(0, prefix.size(), prefix) != 0)
    return 0;
  const char n = product.back();
  return n == '1' || n == '2' || n == '4' || n == '8' ? n - '0' : 0;
}

HidRelayBoard::HidRelayBoard(std::string serial) : serial_(std::move(serial)) {}

HidRelayBoard::~HidRelayBoard() { drop(); }

std::string HidRelayBoard::name() const {
  return serial_.empty() ? std::string("USB relay board") : "USB relay board " + serial_;
}

void HidRelayBoard::drop() {
  if (board_ != nullptr) hid_close(board_);
  board_ = nullptr;
}

bool HidRelayBoard::open(std::string& reason) {
  hid_device_info* found = hid_enumerate(kVendor, kProduct);
  int boards = 0;
  int last_error = 0;
  for (hid_device_info* d = found; d != nullptr; d = d->next) {
    const int channels = relay_channels(narrow(d->product_string));
    if (channels == 0) continue;
    // Cleared so that an older errno is not taken for this call's; EIO stands in when hidapi sets
    // none.
    errno = 0;
    hid_device* board = hid_open_path(d->path);
    if (board == nullptr) {
      last_error = errno != 0 ? errno : EIO;
      continue;
    }
    std::string serial;
    std::uint8_t relays = 0;
    int error = 0;
    if (!read_board(board, serial, relays, error)) {
      last_error = error;
      hid_close(board);
      continue;
    }
    if (!serial_.empty() && serial != serial_) {
      hid_close(board);
      continue;
    }
    // A second match makes the choice ambiguous. It is closed here, and the first, already in
    // board_, is dropped after the loop.
    if (++boards > 1) {
      hid_close(board);
      break;
    }
    board_ = board;
    channels_ = channels;
    relays_ = relays;
  }
  hid_free_enumeration(found);
  if (boards > 1) {
    drop();
    reason = "several relay boards are plugged in; name one by its serial";
    return false;
  }
  if (board_ != nullptr) return true;
  // Errors of single boards count only when no board matched.
  reason = last_error != 0 ? std::strerror(last_error) : "not plugged in";
  return false;
}

bool HidRelayBoard::write(std::uint8_t byte, std::string& reason) {
  if (board_ == nullptr && !open(reason)) return false;
  for (const RelaySwitch& s : relay_switches(relays_, byte, channels_)) {
    unsigned char report[kReportSize] = {0, s.on ? kOn : kOff,
                                         static_cast<unsigned char>(s.channel)};
    errno = 0;
    if (hid_send_feature_report(board_, report, sizeof report) < 0) {
      // Must come before drop(), as hidapi's text is asked for through the open handle.
      reason = reason_of(board_, errno);
      drop();
      return false;
    }
    // From 0x01, channel 2 on gives 0x03, and channel 1 off then gives 0x02. The list of switches
    // was built beforehand, so this does not disturb the loop.
    relays_ = static_cast<std::uint8_t>(s.on ? relays_ | (1u << (s.channel - 1))
                                             : relays_ & ~(1u << (s.channel - 1)));
  }
  return true;
}

}  // namespace column
