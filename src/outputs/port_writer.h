// The pin image and LPT_set: the whole image goes to the port's data register in one byte,
// through the first driver or, failing that, the second.
#pragma once

#include <cstdint>

namespace column {

struct Controller;
struct ControllerState;

inline constexpr std::uint16_t kPortAddress = 888;  // data register of the first port

// Bit i is pin(i); a pin holding anything but "1" counts as low.
std::uint8_t port_byte(const ControllerState& s);

// Writes the pin image to the port; never changes the image and never fails: driver
// problems are reported in message boxes and kept in driver_state.
void LPT_set(Controller& c);

}  // namespace column
