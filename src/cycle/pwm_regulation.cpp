#include "cycle/pwm_regulation.h"

#include "state/controller.h"

namespace column {

void pwm_step(Controller&) {}
void tick_Timer8(Controller& c) { c.loop.set_enabled(Timer8, false); }
void tick_Timer9(Controller& c) { c.loop.set_enabled(Timer9, false); }

}  // namespace column
