// The common 8-channel USB relay boards on an FT245RL in bit-bang mode, through libftdi
// (USB ID 0403:6001): pin i + 2 of the pin image is data line D i. The board is opened at the
// first write, put into bit-bang mode with all eight lines as outputs, and held; each write
// sets all eight lines at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/relays/device_output.h"

struct ftdi_context;

namespace column {

class FtdiBoard : public Device {
 public:
  // `serial` chooses the board when several are plugged in; empty for the only one.
  explicit FtdiBoard(std::string serial);
  ~FtdiBoard() override;
  FtdiBoard(const FtdiBoard&) = delete;
  FtdiBoard& operator=(const FtdiBoard&) = delete;

  std::string name() const override;
  bool write(std::uint8_t byte, std::string& reason) override;

 private:
  bool open(std::string& reason);
  void drop();

  std::string serial_;
  ftdi_context* board_ = nullptr;
};

}  // namespace column
