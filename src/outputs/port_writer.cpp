#include "outputs/port_writer.h"

#include "model/controller.h"

namespace column {

namespace {
const char* const kFirstFailed = "LPT driver error\r\ndlportio.dll";
const char* const kSecondFailed = "LPT driver error\r\ninpout32.dll";
const char* const kNoDriver = "LPT driver error\r\nIstall dlportio.dll or inpout32.dll";
}  // namespace

std::uint8_t port_byte(const ControllerState& s) {
  unsigned byte = 0;
  for (int i = 0; i <= 7; ++i)
    if (s.pin[i] == "1") byte |= 1u << i;
  return static_cast<std::uint8_t>(byte);
}

void LPT_set(Controller& c) {
  std::uint8_t byte = port_byte(c.state);
  int& driver = c.state.driver_state;
  // Every write tries the first driver, so one that becomes usable serves again at once.
  if (c.platform.write_port_first(kPortAddress, byte)) {
    driver = 1;
    return;
  }
  switch (driver) {
    case 1:
      c.platform.message_box(kFirstFailed);
      driver = 2;
      if (!c.platform.write_port_second(kPortAddress, byte)) {
        c.platform.message_box(kSecondFailed);
        driver = 3;
      }
      return;
    case 2:
      c.platform.message_box(kSecondFailed);
      driver = 3;
      return;
    default:
      driver = 3;
      c.platform.message_box(kNoDriver);
      return;
  }
}

}  // namespace column
