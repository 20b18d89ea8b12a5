// The USB relays' module (usb-relays.so): the USB relay boards with hidapi and libftdi, loaded
// at the start when the outputs file names such a board.
#include <type_traits>

#include "platform/relays/port_outputs.h"
#include "platform/relays/usb_boards.h"

extern "C" column::Device* column_make_usb_board(column::OutputKind kind,
                                                 const std::string& serial) {
  return column::make_usb_board(kind, serial);
}
static_assert(std::is_same_v<decltype(&column_make_usb_board), column::MakeUsbBoard>);
