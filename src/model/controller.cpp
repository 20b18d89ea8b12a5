#include "model/controller.h"

namespace column {

Controller::Controller(Platform& p, NumberFormat format, CodePage page)
    : platform(p), number_format(format), code_page(page) {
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
