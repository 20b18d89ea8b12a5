// The controller put together: each of the nine timers is wired to the tick of the subsystem
// that owns it, and every timer gets its design-time interval.
#include "model/controller.h"

#include "cycle/control_cycle.h"
#include "cycle/pwm_regulation.h"
#include "cycle/valve_regulation.h"
#include "outputs/actuators.h"

namespace column {

Controller::Controller(Platform& p, NumberFormat format, CodePage page)
    : platform(p), number_format(format), code_page(page) {
  loop.set_handler(Timer1, [this] { tick_Timer1(*this); });
  loop.set_handler(Timer2, [this] { tick_Timer2(*this); });
  loop.set_handler(Timer3, [this] { tick_Timer3(*this); });
  loop.set_handler(Timer4, [this] { tick_Timer4(*this); });
  loop.set_handler(Timer5, [this] { tick_Timer5(*this); });
  loop.set_handler(Timer6, [this] { tick_Timer6(*this); });
  loop.set_handler(Timer7, [this] { tick_Timer7(*this); });
  loop.set_handler(Timer8, [this] { tick_Timer8(*this); });
  loop.set_handler(Timer9, [this] { tick_Timer9(*this); });
  // Whatever escapes a tick is shown to the operator, and the next tick comes as usual.
  loop.set_report([this](const char* text) { state.News = text; });
  // The end of every timer event: the observers see the record as the tick left it.
  loop.set_after_event([this](TimerId id) { notify_observers(*this, EventSource::timer, id); });
  // Design-time intervals and states; every pulse timer is given its real interval before
  // it is armed.
  loop.set_interval(Timer1, 2000);
  loop.set_interval(Timer2, 400);
  loop.set_interval(Timer3, 2000);
  loop.set_interval(Timer5, 4000);
  loop.set_interval(Timer6, 1000);
  loop.set_interval(Timer7, 1500);
}

}  // namespace column
