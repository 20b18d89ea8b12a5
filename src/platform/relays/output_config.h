// The outputs file (outputs.conf in the working folder): which kind of port carries the relays
// and its parameters. One `key = value` a line; blank lines and lines starting with '#' are
// ignored. No file means the parallel port, as on a PC that has one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace column {

enum class OutputKind { parport, gpio, hidrelay, ftdi };

struct OutputConfig {
  OutputKind kind = OutputKind::parport;
  std::string parport_device = "/dev/parport0";  // parport: device
  std::string gpio_chip;                         // gpio: chip, a device path or a chip label
  std::array<unsigned, 8> gpio_lines{};          // gpio: lines, the offsets for pins 2 to 9
  std::string relay_serial;  // hidrelay, ftdi: serial, empty for the only board
  int timeout_ms = 50;       // gpio, hidrelay, ftdi: timeout
  // active_low, all kinds: bit i set inverts pin i + 2 between the pin image and the device
  // (a relay board that switches on at a low input).
  std::uint8_t active_low = 0;
};

// The longest serial a USB relay board reports, and an FTDI chip's EEPROM holds.
inline constexpr std::size_t kRelaySerialLength = 5;
inline constexpr std::size_t kFtdiSerialLength = 16;

inline constexpr const char* kOutputsFile = "outputs.conf";

// Parses the text of an outputs file; `name` is the file's name for the messages. Throws
// Failure with `name: line N: what is wrong` on an unknown key, a key of another kind, a key
// given twice, a bad value or a missing one.
OutputConfig parse_output_config(const std::string& text, const std::string& name);

// Reads the file at `path`: the parallel port when it does not exist; Failure when it cannot
// be read or is not right.
OutputConfig read_output_config(const std::string& path);

const char* output_kind_name(OutputKind kind);

// The port in one line, for the operator: "gpio: chip cp2112_gpio, lines 0 1 2 3 4 5 6 7".
std::string describe(const OutputConfig& config);

}  // namespace column
