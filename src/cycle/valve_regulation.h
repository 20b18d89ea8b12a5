// Automatic regulation of liquid and vapour take-off, the vapour delay and cooling-pulse
// timers, and the threshold tests shared with the pulse-width regulation.
#pragma once

#include <functional>

#include "platform/event_loop.h"

namespace column {

struct Controller;
struct ControllerState;

// The threshold tests on T(1), T(2) against V(1), V(2) by the control-by choice opstop; every
// comparison is strict, so a reading equal to its threshold is in band.
bool above(const ControllerState& s);
bool below(const ControllerState& s);
bool above_tolerance(const ControllerState& s);  // above by more than dopusk

// "Дефлегматор ..." and "Насадка ..." in News, both rows whatever the choice.
void status_line(Controller& c);

// Whether the shared wait counter has run out. A count of 0 or below has: a negative or
// fractional wait_def must not stop the spaced moves for good.
bool wait_over(const ControllerState& s);
// The wait counter's next tick: one less, in the locale's form.
void count_wait(Controller& c);
// A move or step spaced by the wait counter: done when the counter has run out (then the
// counter is reloaded from wait_def), or always when wait_ch is clear.
void spaced(Controller& c, const std::function<void()>& action);

// ms rounded to whole milliseconds, halves to even; throws Failure outside 0..65535, as the
// loop refuses it.
long long timer_ms(const Controller& c, double ms);
// Sets a timer's interval to timer_ms(ms).
void set_timer_interval(Controller& c, TimerId id, double ms);

// Liquid take-off in automatic work: valve and spaced lift moves.
void liquid_step(Controller& c);
// Vapour take-off, every tick: a valve found open outside a cooling pulse is closed.
void vapour_prestep(Controller& c);
// Vapour take-off in automatic work, on the tick's working delay t (in and out). Returns false
// when the mode block ends early (a delay or a pulse is running).
bool vapour_step(Controller& c, double& t);
// Timer3 set for a delay of t ms; delays over 60000 ms are counted in minutes in delay_left.
void program_Timer3(Controller& c, double t);
// After the vapour block, in every mode.
void stable_credit(Controller& c);

void tick_Timer3(Controller& c);  // the vapour delay
void tick_Timer4(Controller& c);  // end of the cooling pulse

}  // namespace column
