#include "cycle/valve_regulation.h"

#include <climits>
#include <cmath>

#include "model/controller.h"
#include "outputs/actuators.h"
#include "platform/failure.h"

namespace column {

namespace {

// The control-by choice: 1 by the dephlegmator, 2 by the packing, 3 by both. The menu keeps
// one ticked; should none be, both sensors count, as on a first start.
int control_by(const ControllerState& s) {
  for (int i = 1; i <= 2; ++i)
    if (s.opstop[i]) return i;
  return 3;
}

double threshold(const ControllerState& s, int k) { return s.V[k].value() / 10.0; }

}  // namespace

namespace {

// The two sensors' results under the control-by choice; with both sensors, `either` says
// whether one of them is enough.
bool by_choice(const ControllerState& s, bool dephlegmator, bool packing, bool either) {
  switch (control_by(s)) {
    case 1:
      return dephlegmator;
    case 2:
      return packing;
    default:
      return either ? dephlegmator || packing : dephlegmator && packing;
  }
}

}  // namespace

bool above(const ControllerState& s) {
  return by_choice(s, lenient_number(s.T[1]) > threshold(s, 1),
                   lenient_number(s.T[2]) > threshold(s, 2), true);
}

bool below(const ControllerState& s) {
  return by_choice(s, lenient_number(s.T[1]) < threshold(s, 1),
                   lenient_number(s.T[2]) < threshold(s, 2), false);
}

bool above_tolerance(const ControllerState& s) {
  // Summed in tenths, so that a reading exactly at threshold plus tolerance is not above it.
  int d = s.dopusk.value();
  return by_choice(s, lenient_number(s.T[1]) > (s.V[1].value() + d) / 10.0,
                   lenient_number(s.T[2]) > (s.V[2].value() + d) / 10.0, true);
}

void status_line(Controller& c) {
  ControllerState& s = c.state;
  bool hot1 = lenient_number(s.T[1]) > threshold(s, 1);
  bool hot2 = lenient_number(s.T[2]) > threshold(s, 2);
  // Written into the text's own room: the cycle says it every tick.
  s.News.assign("Дефлегматор ");
  s.News += hot1 ? "зашкалил" : "в норме";
  s.News += "\r\nНасадка ";
  s.News += hot2 ? "зашкалила" : "в норме";
  s.News += "\r\n";
}

bool wait_over(const ControllerState& s) { return lenient_number(s.wait) <= 0; }

void count_wait(Controller& c) { c.state.wait = c.format(c.strict(c.state.wait) - 1); }

void spaced(Controller& c, const std::function<void()>& action) {
  ControllerState& s = c.state;
  if (s.wait_ch != 1) {
    action();
  } else if (wait_over(s)) {
    action();
    s.wait = s.wait_def;
  } else {
    count_wait(c);
  }
}

long long timer_ms(const Controller& c, double ms) {
  double whole = round_half_even(ms);
  if (!(whole >= 0 && whole <= 65535)) {
    throw Failure("Недопустимый интервал таймера: " + c.format(whole) + " мс");
  }
  return static_cast<long long>(whole);
}

void set_timer_interval(Controller& c, TimerId id, double ms) {
  c.loop.set_interval(id, timer_ms(c, ms));
}

void liquid_step(Controller& c) {
  status_line(c);
  if (above(c.state)) {
    otkl(c);
    spaced(c, [&] { lift_up(c); });
  } else {
    vkl(c);
    spaced(c, [&] { lift_down(c); });
  }
}

void vapour_prestep(Controller& c) {
  if (!c.loop.enabled(Timer4) && c.strict(c.state.Klapan_status) == 1) otkl(c);
}

void program_Timer3(Controller& c, double t) {
  // Whole milliseconds first: a fractional remainder over the minutes would round to an
  // interval of 0, which never fires.
  double ms = round_half_even(t);
  if (ms <= 60000) {
    set_timer_interval(c, Timer3, ms);
    c.state.delay_left = 0;
    return;
  }
  double q = round_half_even(ms / 60000);
  double n = ms - 60000 * q > 0 ? q : q - 1;
  if (!(n <= INT_MAX)) set_timer_interval(c, Timer3, ms);  // no count of minutes holds it
  c.state.delay_left = static_cast<int>(n);
  set_timer_interval(c, Timer3, ms - 60000 * n);
}

namespace {

// The overheat countdown after one more cycle of maximum cooling. A countdown that holds no
// number cannot count down: with the cooling not helping it has run out, and the tail stops.
double overheat_counted_down(const Controller& c) {
  try {
    return c.strict(c.state.peregrev) - 1;
  } catch (const Failure&) {
    return 0;
  }
}

}  // namespace

bool vapour_step(Controller& c, double& t) {
  ControllerState& s = c.state;
  // Setting the interval restarts a running timer: a pulse under way keeps its end, unless
  // this tick starts a new one (below).
  long long pulse = timer_ms(c, lenient_number(s.voda_vkl));
  bool pulse_running = c.loop.enabled(Timer4);
  if (!pulse_running) c.loop.set_interval(Timer4, pulse);

  if (above(s)) {
    s.stab_temp = "0";
    vkl(c);  // the cooling pulse starts now
    bool shorten = true;
    // With no delay left there is nothing to space: the counter stays as it is.
    if (t != 0 && s.wait_ch == 1) {
      if (wait_over(s)) {
        s.wait = s.wait_def;
      } else {
        count_wait(c);
        shorten = false;
      }
    }
    if (shorten && t < lenient_number(s.step_d)) {
      // The delay cannot get shorter: hold the valve open and count towards the stop.
      vkl(c);
      t = 0;
      s.peregrev = c.format(overheat_counted_down(c));
      s.News = "Максимум охлаждения!\r\nДо остановки " + s.peregrev + " циклов ";
      c.loop.set_enabled(Timer3, false);
      c.loop.set_enabled(Timer4, false);
    } else {
      if (shorten) {
        t -= lenient_number(s.step_d);
        program_Timer3(c, t);
      }
      if (pulse_running) c.loop.set_interval(Timer4, pulse);  // the new pulse runs in full
      c.loop.set_enabled(Timer3, true);
      c.loop.set_enabled(Timer4, true);
    }
  } else {
    // A delay or a pulse is running: it carries on untouched.
    if (c.loop.enabled(Timer3) || c.loop.enabled(Timer4)) return false;
    // A start value that is no number stays as it is, so that the tail names it: read leniently
    // ("abc" as 0) it would stop the column at once as overheated.
    try {
      s.peregrev = c.format(c.strict(s.peregrev_def));
    } catch (const Failure&) {
      s.peregrev = s.peregrev_def;
    }
    if (below(s)) {
      t += lenient_number(s.step_up);
      s.stab_temp = "0";
    } else {
      s.stab_temp = c.format(c.strict(s.stab_temp) + 1);
    }
    program_Timer3(c, t);
    c.loop.set_enabled(Timer3, true);
  }

  s.time3 = c.format(std::trunc(t));
  return true;
}

void stable_credit(Controller& c) {
  ControllerState& s = c.state;
  if (c.strict(s.stab_temp) == 10) {
    s.time3 = c.format(lenient_number(s.time3) + lenient_number(s.step_up));
    s.stab_temp = "0";
  }
}

void tick_Timer3(Controller& c) {
  ControllerState& s = c.state;
  if (s.delay_left > 0) {
    s.delay_left -= 1;
    c.loop.set_interval(Timer3, 60000);
  } else {
    vkl(c);
    c.loop.set_enabled(Timer4, true);
    c.loop.set_enabled(Timer3, false);
  }
}

void tick_Timer4(Controller& c) {
  ControllerState& s = c.state;
  otkl(c);
  // A time3 that is no number still ends the pulse; the box then tells why no delay is shown.
  try {
    s.time3_S = c.format(c.strict(s.time3) / 1000);
    s.News = "Охлаждение отключено на\r\n" + s.time3_S + "\r\n секунд";
  } catch (const Failure& f) {
    s.News = f.what();
  }
  c.window.news_color = kLightPink;
  c.loop.set_enabled(Timer4, false);
}

}  // namespace column
