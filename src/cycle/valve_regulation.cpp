#include "cycle/valve_regulation.h"

#include "state/controller.h"

namespace column {

void liquid_step(Controller&) {}
void vapour_prestep(Controller&) {}
bool vapour_step(Controller&, double&) { return true; }
void stable_credit(Controller&) {}
void tick_Timer3(Controller& c) { c.loop.set_enabled(Timer3, false); }
void tick_Timer4(Controller& c) { c.loop.set_enabled(Timer4, false); }

}  // namespace column
