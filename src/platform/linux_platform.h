// The platform on a Linux PC: the parallel port through the kernel's ppdev device and through
// direct port I/O, and starting a program. The window's side (message boxes, sound, topmost)
// is supplied by the Qt layer, which wraps this class.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace column {

// First driver: the kernel's parallel-port device; claims the port, writes the data
// register (PPWDATA) and releases it. False when the device cannot be opened or claimed.
bool ppdev_write(const std::string& device, std::uint8_t byte);

// Second driver: direct port I/O at the address (ioperm and outb); needs the right to do so.
// False where that right is missing or the machine has no port I/O.
bool direct_port_write(std::uint16_t address, std::uint8_t byte);

// Starts the program file directly (no shell, no argument parsing) and does not wait for it.
// Throws Failure with the system's description when it cannot be started.
void spawn_program(const std::string& path);

class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(std::string parport_device = "/dev/parport0")
      : device_(std::move(parport_device)) {}
  bool write_port_first(std::uint16_t address, std::uint8_t byte) override;
  bool write_port_second(std::uint16_t address, std::uint8_t byte) override;
  // Without a window there is nobody to answer a box: the text goes to standard error.
  void message_box(const std::string& text) override;
  bool play_sound(const std::string& file) override;
  void start_program(const std::string& path) override;
  void make_topmost() override {}

 private:
  std::string device_;
};

}  // namespace column
