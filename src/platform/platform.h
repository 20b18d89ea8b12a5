// Everything outside the controller: the port (platform/port_output.h), and the window's side:
// the message box, the stop sound, starting a program, keeping the window on top.
#pragma once

#include <string>

#include "platform/port_output.h"

namespace column {

class Platform {
 public:
  virtual ~Platform() = default;

  // The port the relays hang on: the port writer's one way to the outside.
  virtual PortOutput& port() = 0;

  // A box with one OK button, shown without waiting for the operator.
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
