// The port of the kind an outputs file names, made once at start by a program's main.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/port_output.h"
#include "platform/relays/output_config.h"

namespace column {

// A port whose active-low pins are inverted in the byte on their way to the device (the
// parallel port, a relay board): the pin image keeps the logical levels.
class ActiveLowOutput : public PortOutput {
 public:
  ActiveLowOutput(std::unique_ptr<PortOutput> port, std::uint8_t active_low)
      : port_(std::move(port)), active_low_(active_low) {}
  bool write_first(std::uint16_t address, std::uint8_t byte) override {
    return port_->write_first(address, static_cast<std::uint8_t>(byte ^ active_low_));
  }
  bool write_second(std::uint16_t address, std::uint8_t byte) override {
    return port_->write_second(address, static_cast<std::uint8_t>(byte ^ active_low_));
  }
  std::string message(PortMessage which) override { return port_->message(which); }
  void watch_handles(std::function<void(int fd)> watch) override {
    port_->watch_handles(std::move(watch));
  }

 private:
  std::unique_ptr<PortOutput> port_;
  std::uint8_t active_low_;
};

// The devices of the USB relay boards, new'd (usb_boards.h's make_usb_board).
class Device;
using MakeUsbBoard = Device* (*)(OutputKind kind, const std::string& serial);
inline constexpr const char* kUsbRelaysModule = "usb-relays.so";
inline constexpr const char* kUsbRelaysEntry = "column_make_usb_board";
// The USB relay boards come from the USB relays' module, loaded when a port of theirs is made
// (at a program's start), so that a program on the parallel port or GPIO lines never loads
// hidapi or libftdi. A program that links the boards itself hands them here first, once.
void link_usb_boards(MakeUsbBoard make);

// Throws a Failure when the port's kind needs the USB relays' module and it cannot be loaded.
std::unique_ptr<PortOutput> make_port_output(const OutputConfig& config);

// The port the outputs file at `path` names. When the file is not right, `problem` gets what is
// wrong (for a box at start) and the port refuses every write, naming the problem.
std::unique_ptr<PortOutput> port_output_from_file(const std::string& path, std::string& problem);

}  // namespace column
