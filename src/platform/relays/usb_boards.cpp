/*
 * Allocates the device for a USB relay board kind; usb_board() in port_outputs.cpp takes ownership
 * of it.
 */
#include "platform/relays/usb_boards.h"

#include "platform/relays/ftdi_board.h"
#include "platform/relays/hid_relay_board.h"

namespace column {

Device* make_usb_board(OutputKind kind, const std::string& serial) {
  switch (kind) {
    case OutputKind::hidrelay:
      return new HidRelayBoard(serial);
    case OutputKind::ftdi:
      return new FtdiBoard(serial);
    // Named without a default, so -Wswitch can report an unhandled kind.
    case OutputKind::gpio:
    case OutputKind::parport:
      break;
  }
  return nullptr;
}

}  // namespace column
