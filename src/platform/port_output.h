// Where the port byte goes: the relays hang on a parallel port, on GPIO lines or on a USB relay
// board, and each kind offers the port writer the same two drivers and the texts of its boxes.
// main chooses the kind once at start; nothing above the platform knows which one it is. The
// core writes the port through this interface alone (Platform::port()).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace column {

// Which driver a box of the port writer is about.
enum class PortMessage { first_failed, second_failed, no_driver };

// The second line of the port writer's box for each failure of the parallel port: its two
// drivers are named after its two libraries.
std::string parallel_port_message(PortMessage which);

class PortOutput {
 public:
  virtual ~PortOutput() = default;
  // The whole byte in one write; false when the driver cannot be used. Never waits long.
  virtual bool write_first(std::uint16_t address, std::uint8_t byte) = 0;
  virtual bool write_second(std::uint16_t address, std::uint8_t byte) = 0;
  // The text below the box's first line: the driver's line, then the device and the system's
  // reason on a line of its own; asked right after the failed write.
  virtual std::string message(PortMessage which) = 0;
  // Told the device's own descriptor each time the port opens it (a claimed ppdev file, a
  // GPIO line request) and -1 when it lets it go, from whichever thread writes; the relays'
  // guard keeps a copy to write the stop byte through. Kinds without one tell nothing.
  virtual void watch_handles(std::function<void(int fd)> /*watch*/) {}
};

// The system's reason a device cannot be used, as the boxes give it; a refused permission
// points at the README's section that grants it.
inline std::string port_reason(const std::string& system_reason) {
  if (system_reason == std::strerror(EACCES))
    return system_reason + " — see \"Access without root\"";
  return system_reason;
}

// The last line of every box while the folder has no outputs file: the relays' port was
// never chosen, and the setup assistant is where to choose it.
inline constexpr const char* kNoOutputsFileAdvice =
    "No outputs.conf in the working folder: run column-setup to choose the relays' port";

}  // namespace column
