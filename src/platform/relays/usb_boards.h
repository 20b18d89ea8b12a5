// The devices of the USB relay boards (hidapi's HID boards, libftdi's FT245RL boards), for the
// ports of those kinds (port_outputs.h): in the USB relays' module (usb-relays.so), and in the
// programs that link the boards themselves and hand them to link_usb_boards().
#pragma once

#include <string>

#include "platform/relays/device_output.h"
#include "platform/relays/output_config.h"

namespace column {

// A new device of the board of `kind` (hidrelay or ftdi) with `serial` (empty: the one board),
// the caller's to delete; null for another kind.
Device* make_usb_board(OutputKind kind, const std::string& serial);

}  // namespace column
