// Eight GPIO lines through the kernel's GPIO character device (uAPI v2): pin i + 2 of the pin
// image is the line at offsets[i]. The lines are requested once, as outputs, and held for the
// program's life; one ioctl sets all eight. Lines of active-low pins are requested active low,
// so the kernel inverts them and every other reader of the chip sees the same logical level.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/relays/device_output.h"

namespace column {

class GpioLines : public Device {
 public:
  // `chip` is a device path ("/dev/gpiochip0") or the label a chip reports ("cp2112_gpio").
  // Bit i of `active_low` requests the line of pin i + 2 active low.
  GpioLines(std::string chip, std::array<unsigned, 8> offsets, std::uint8_t active_low = 0);
  ~GpioLines() override;
  GpioLines(const GpioLines&) = delete;
  GpioLines& operator=(const GpioLines&) = delete;

  std::string name() const override { return chip_; }
  bool write(std::uint8_t byte, std::string& reason) override;
  void watch_handles(std::function<void(int fd)> watch) override { watch_ = std::move(watch); }

 private:
  bool request(std::uint8_t byte, std::string& reason);
  void drop();

  std::string chip_;
  std::array<unsigned, 8> offsets_;
  std::uint8_t active_low_;
  int lines_fd_ = -1;
  std::function<void(int fd)> watch_;
};

// Sets the eight lines of a request made by GpioLines (bit i: the line of pin i + 2, at its
// logical level); false with errno when the kernel refuses.
bool set_gpio_lines(int lines_fd, std::uint8_t byte);

// The path of the chip: `chip` itself when it is a path, else the first /dev/gpiochipN whose
// label is `chip`, else /dev/`chip` for a device name ("gpiochip0"); empty when there is none.
std::string find_gpio_chip(const std::string& chip);

}  // namespace column
