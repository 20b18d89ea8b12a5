// Everything outside the controller: the two port drivers, the modal message box, the stop
// sound, starting a program, keeping the window on top.
#pragma once

#include <cstdint>
#include <string>

namespace column {

class Platform {
 public:
  virtual ~Platform() = default;

  // Write one byte to the port's data register; false when the driver cannot be used.
  virtual bool write_port_first(std::uint16_t address, std::uint8_t byte) = 0;
  virtual bool write_port_second(std::uint16_t address, std::uint8_t byte) = 0;

  // The second line of the port writer's box for each failure: which driver failed, and why.
  // The parallel port's two drivers are named after its two libraries; a port of another kind
  // names its device and the system's reason.
  enum class PortMessage { first_failed, second_failed, no_driver };
  virtual std::string port_message(PortMessage which) { return parallel_port_message(which); }
  static std::string parallel_port_message(PortMessage which) {
    switch (which) {
      case PortMessage::first_failed:
        return "dlportio.dll";
      case PortMessage::second_failed:
        return "inpout32.dll";
      case PortMessage::no_driver:
        break;
    }
    return "Istall dlportio.dll or inpout32.dll";
  }

  // A modal box with one OK button; returns when the operator has closed it.
  virtual void message_box(const std::string& text) = 0;

  // Starts playing a sound file without waiting; false when the sound function cannot be used.
  virtual bool play_sound(const std::string& file) = 0;

  // Starts the program file without waiting and without a shell; throws Failure when it
  // cannot be started.
  virtual void start_program(const std::string& path) = 0;

  // Keeps the main window above all other windows.
  virtual void make_topmost() = 0;
};

}  // namespace column
