// Pulse-width take-off: the valve open for a regulated share of every cycle.
#pragma once

namespace column {

struct Controller;

// Automatic pulse-width take-off, on a tick with SHIM and Auto ticked.
void pwm_step(Controller& c);

void tick_Timer8(Controller& c);  // end of the closed phase
void tick_Timer9(Controller& c);  // end of the open phase

}  // namespace column
