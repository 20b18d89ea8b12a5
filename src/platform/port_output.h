// Where the port byte goes: the relays hang on a parallel port, on GPIO lines or on a USB relay
// board, and each kind offers the port writer the same two drivers and the texts of its boxes.
// main chooses the kind once at start; nothing above the platform knows which one it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace column {

class PortOutput {
 public:
  virtual ~PortOutput() = default;
  // The whole byte in one write; false when the driver cannot be used. Never waits long.
  virtual bool write_first(std::uint16_t address, std::uint8_t byte) = 0;
  virtual bool write_second(std::uint16_t address, std::uint8_t byte) = 0;
  // The second line of the port writer's box; asked right after the failed write.
  virtual std::string message(Platform::PortMessage which) = 0;
  // Told the device's own descriptor each time the port opens it (a claimed ppdev file, a
  // GPIO line request) and -1 when it lets it go, from whichever thread writes; the relays'
  // guard keeps a copy to write the stop byte through. Kinds without one tell nothing.
  virtual void watch_handles(std::function<void(int fd)> /*watch*/) {}
};

}  // namespace column
