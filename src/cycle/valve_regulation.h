// Automatic regulation of liquid and vapour take-off, the vapour delay and cooling-pulse
// timers, and the threshold tests shared with the pulse-width regulation.
#pragma once

namespace column {

struct Controller;

// Liquid take-off in automatic work: valve and spaced lift moves.
void liquid_step(Controller& c);
// Vapour take-off, every tick: a valve found open outside a cooling pulse is closed.
void vapour_prestep(Controller& c);
// Vapour take-off in automatic work, on the tick's working delay t (in and out). Returns false
// when the mode block ends early (a delay or a pulse is running).
bool vapour_step(Controller& c, double& t);
// After the vapour block, in every mode.
void stable_credit(Controller& c);

void tick_Timer3(Controller& c);  // the vapour delay
void tick_Timer4(Controller& c);  // end of the cooling pulse

}  // namespace column
