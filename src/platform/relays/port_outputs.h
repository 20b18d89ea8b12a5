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

std::unique_ptr<PortOutput> make_port_output(const OutputConfig& config);

// The port the outputs file at `path` names. When the file is not right, `problem` gets what is
// wrong (for a box at start) and the port refuses every write, naming the problem.
std::unique_ptr<PortOutput> port_output_from_file(const std::string& path, std::string& problem);

}  // namespace column
