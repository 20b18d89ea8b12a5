// Pulse-width take-off: the valve open for a regulated share of every cycle.
#pragma once

namespace column {

struct Controller;

// Automatic pulse-width take-off, on a tick with SHIM and Auto ticked.
void pwm_step(Controller& c);

// The closed phase of this cycle starts now; Timer8 opens the valve at its end and Timer9
// closes it again, so that the open part is otb / 100000 of the cycle.
void arm_pulse_timers(Controller& c);

void tick_Timer8(Controller& c);  // end of the closed phase
void tick_Timer9(Controller& c);  // end of the open phase

}  // namespace column
