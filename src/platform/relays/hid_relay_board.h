// The common USB HID relay boards (USB ID 16c0:05df, product "USBRelay1" to "USBRelay8")
// through hidapi's hidraw backend: pin i + 2 of the pin image is channel i + 1. A feature
// report switches one channel; only channels whose state changed are written, and on opening
// the board's own report of its relays says what they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/relays/device_output.h"

struct hid_device_;

namespace column {

struct RelaySwitch {
  int channel;  // 1 to 8
  bool on;
  bool operator==(const RelaySwitch&) const = default;
};

// The channels of a board with `channels` relays that must switch to go from the relay
// state `now` (bit i is channel i + 1) to the port byte, in channel order. Pins beyond the
// board's channels have no relay.
std::vector<RelaySwitch> relay_switches(std::uint8_t now, std::uint8_t byte, int channels);

// The channel count in a board's product name ("USBRelay4" has 4); 0 for no relay board.
int relay_channels(const std::string& product);

class HidRelayBoard : public Device {
 public:
  // `serial` chooses the board when several are plugged in; empty for the only one.
  explicit HidRelayBoard(std::string serial);
  ~HidRelayBoard() override;
  HidRelayBoard(const HidRelayBoard&) = delete;
  HidRelayBoard& operator=(const HidRelayBoard&) = delete;

  std::string name() const override;
  bool write(std::uint8_t byte, std::string& reason) override;

 private:
  bool open(std::string& reason);
  void drop();

  std::string serial_;
  hid_device_* board_ = nullptr;
  int channels_ = 0;
  std::uint8_t relays_ = 0;  // the board's relays as last reported or switched
};

}  // namespace column
