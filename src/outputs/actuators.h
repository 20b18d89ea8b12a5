// The actuator operations: each changes only the pins of its own roles in the pin image and
// writes the whole image to the port.
#pragma once

#include <cstdint>

#include "model/controller_state.h"

namespace column {

struct Controller;

// Sets the pins of every ticked item of a pin-role menu (item k is pin image element k - 1).
void set_role_pins(ControllerState& s, const Array1<bool, 8>& role, const char* level);

void vkl(Controller& c);    // open the take-off valve
void otkl(Controller& c);   // close the take-off valve
void vkl2(Controller& c);   // coil cooling on
void otkl2(Controller& c);  // coil cooling off
void lift_up(Controller& c);
void lift_down(Controller& c);
void system_stop(Controller& c);  // the caller leaves the reason in stop_reason first
// The box of a stop whose sound cannot be played (the platform has no sound output).
inline constexpr const char* kStopSoundFailure =
    "Ошибка, возможно проблемы с winmm.dll или с файлом Stop.wav";

// The port byte system_stop would leave if it ran now, from the pin image and the pin roles as
// they stand: valve closed, coil cooling off, the work signal dropped in steady mode, the stop
// line up. What the relays' guard writes when the controller can no longer do it.
std::uint8_t stop_byte(const ControllerState& s);

void tick_Timer5(Controller& c);  // end of the lift-up pulse
void tick_Timer6(Controller& c);  // end of the lift-down pulse
void tick_Timer7(Controller& c);  // end of the work-signal pulse

}  // namespace column
