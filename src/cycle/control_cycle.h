// The control cycle: one tick of Timer1 reads the newest temperatures, acts on them by the
// take-off type and the work command, and supervises the process.
#pragma once

namespace column {

struct Controller;

void tick_Timer1(Controller& c);  // one control-cycle tick
void tick_Timer2(Controller& c);  // end of the indicator blink

}  // namespace column
