#include "outputs/port_writer.h"

#include "model/controller.h"

namespace column {

namespace {
void show(Controller& c, PortMessage which) {
  c.platform.message_box("LPT driver error\r\n" + c.platform.port().message(which));
}
}  // namespace

std::uint8_t port_byte(const ControllerState& s) {
  unsigned byte = 0;
  // A pin is high when its text is exactly "1".
  for (int i = 0; i <= 7; ++i)
    if (s.pin[i].size() == 1 && s.pin[i][0] == '1') byte |= 1u << i;
  return static_cast<std::uint8_t>(byte);
}

void LPT_set(Controller& c) {
  std::uint8_t byte = port_byte(c.state);
  int& driver = c.state.driver_state;
  // Every write tries the first driver, so one that becomes usable serves again at once.
  if (c.platform.port().write_first(kPortAddress, byte)) {
    driver = 1;
    return;
  }
  switch (driver) {
    case 1:
      show(c, PortMessage::first_failed);
      driver = 2;
      if (!c.platform.port().write_second(kPortAddress, byte)) {
        show(c, PortMessage::second_failed);
        driver = 3;
      }
      return;
    case 2:
      // The second driver serves every write for as long as it works; only its own failure
      // is reported and leaves no driver.
      if (!c.platform.port().write_second(kPortAddress, byte)) {
        show(c, PortMessage::second_failed);
        driver = 3;
      }
      return;
    default:
      driver = 3;
      show(c, PortMessage::no_driver);
      return;
  }
}

}  // namespace column
