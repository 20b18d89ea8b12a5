#include "setup/relay_check.h"

#include <thread>

#include "outputs/port_writer.h"

namespace column {

void relay_check(PortOutput& port, std::chrono::milliseconds on,
                 const std::function<void(int pin, const std::string& failure)>& step,
                 const std::function<bool()>& stop) {
  port.write_first(kPortAddress, 0);
  for (int pin = 2; pin <= 9 && !stop(); ++pin) {
    const auto byte = static_cast<std::uint8_t>(1u << (pin - 2));
    std::string failure;
    if (!port.write_first(kPortAddress, byte))
      failure = port.message(PortMessage::first_failed);
    step(pin, failure);
    std::this_thread::sleep_for(on);
    port.write_first(kPortAddress, 0);
    // A moment with all off, so that one relay's release is not heard as the next one's click.
    std::this_thread::sleep_for(on / 2);
  }
}

}  // namespace column
