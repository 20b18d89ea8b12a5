// The controller put together: each of the nine timers is wired to the tick of the subsystem
// that owns it, and the scroll bars to their change reactions.
#include "system/wiring.h"

#include "cycle/control_cycle.h"
#include "cycle/pwm_regulation.h"
#include "cycle/valve_regulation.h"
#include "model/controller.h"
#include "outputs/actuators.h"
#include "ui/bar_reactions.h"

namespace column {

void wire_controller(Controller& c) {
  c.loop.set_handler(Timer1, [&c] { tick_Timer1(c); });
  c.loop.set_handler(Timer2, [&c] { tick_Timer2(c); });
  c.loop.set_handler(Timer3, [&c] { tick_Timer3(c); });
  c.loop.set_handler(Timer4, [&c] { tick_Timer4(c); });
  c.loop.set_handler(Timer5, [&c] { tick_Timer5(c); });
  c.loop.set_handler(Timer6, [&c] { tick_Timer6(c); });
  c.loop.set_handler(Timer7, [&c] { tick_Timer7(c); });
  c.loop.set_handler(Timer8, [&c] { tick_Timer8(c); });
  c.loop.set_handler(Timer9, [&c] { tick_Timer9(c); });
  c.bar_changed = bar_changed;
}

}  // namespace column
