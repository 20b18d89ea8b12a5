/*
 * Regulates the take-off through otb, the share of a cycle for which the valve is open. On a tick,
 * pwm_step settles otb by hand or from the temperature, then arms the pulse timers or holds the
 * valve closed or open. Timer8 opens the valve and starts Timer9, which closes it; another pulse
 * needs another arming.
 */
#include "cycle/pwm_regulation.h"

#include "cycle/valve_regulation.h"
#include "model/controller.h"
#include "outputs/actuators.h"

namespace column {

namespace {

constexpr double kFull = 100000;  // the whole cycle, in thousandths of a percent

// Throws when otb holds no number, so the tick's failure is shown instead of a pulse being timed
// from it.
double share(const Controller& c) { return c.strict(c.state.otb); }

void stop_pulse_timers(Controller& c) {
  c.loop.set_enabled(Timer8, false);
  c.loop.set_enabled(Timer9, false);
}

void stop_takeoff(Controller& c) {
  otkl(c);
  c.state.News = "Отбор остановлен";
}

void max_takeoff(Controller& c) {
  vkl(c);
  c.state.News = "Отбор максимальный";
}

// "Отбор 12,5%" and the valve's state, as the pulse timers report it.
void phase_news(Controller& c, const char* valve) {
  ControllerState& s = c.state;
  s.time3_S = c.format(lenient_number(s.otb) / 1000);
  s.News = "Отбор " + s.time3_S + "%\r\n" + valve;
}

void hand_set(Controller& c, double s_up) {
  ControllerState& s = c.state;
  if (s.manual_temp_CH == 1 && s.manual_temp_CH_enabled) {
    status_line(c);
    if (above(s)) {
      otkl(c);
      return;
    }
  }
  s.otb = c.format(1000.0 * s.manual_otb.value());
  // A share within one step of the whole cycle counts as full: with step_up 1000, a share of 99000
  // becomes 100000 and the valve stays open without pulses.
  if (share(c) + s_up < kFull && share(c) > 0) {
    arm_pulse_timers(c);
  } else if (share(c) == 0) {
    stop_takeoff(c);
    stop_pulse_timers(c);
  } else {
    s.otb = "100000";
    max_takeoff(c);
    stop_pulse_timers(c);
  }
}

void automatic(Controller& c, double s_up, double s_d) {
  ControllerState& s = c.state;
  if (above(s)) {
    s.stab_temp = "0";
    if (above_tolerance(s)) {
      // The share drops by one step, not below 0, for later pulses; the valve itself closes at
      // once.
      spaced(c, [&] { s.otb = share(c) - s_d > 0 ? c.format(share(c) - s_d) : "0"; });
      stop_takeoff(c);
      stop_pulse_timers(c);
    } else if (share(c) - s_d > 0) {
      spaced(c, [&] { s.otb = c.format(share(c) - s_d); });
      arm_pulse_timers(c);
    } else {
      spaced(c, [&] { s.otb = "0"; });
      stop_takeoff(c);
      stop_pulse_timers(c);
    }
  } else if (below(s)) {
    if (share(c) + s_up < kFull) {
      spaced(c, [&] { s.otb = c.format(share(c) + s_up); });
      // With a share of 0, Timer8 would still open the valve, so nothing is armed.
      if (share(c) != 0) arm_pulse_timers(c);
    } else {
      spaced(c, [&] { s.otb = "100000"; });
      max_takeoff(c);
    }
    s.stab_temp = "0";
  } else {
    // Counts ticks spent between the two limits; the tenth raises the share by a step and restarts
    // the count, as does leaving the band.
    s.stab_temp = c.format(c.strict(s.stab_temp) + 1);
    if (c.strict(s.stab_temp) == 10) {
      if (share(c) + s_up < kFull) {
        spaced(c, [&] { s.otb = c.format(share(c) + s_up); });
        arm_pulse_timers(c);
      } else {
        spaced(c, [&] { s.otb = "100000"; });
        max_takeoff(c);
      }
      s.stab_temp = "0";
    } else if (share(c) + s_up < kFull && share(c) > 0) {
      arm_pulse_timers(c);
    } else if (share(c) == 0) {
      stop_takeoff(c);
    } else {
      spaced(c, [&] { s.otb = "100000"; });
      max_takeoff(c);
    }
  }
}

}  // namespace

void arm_pulse_timers(Controller& c) {
  // The open phase of the last cycle runs out at this very tick; it ends here, before the new
  // closed phase, or re-arming Timer9 would hold the valve open into the new cycle.
  if (c.loop.enabled(Timer9)) tick_Timer9(c);
  double otb = share(c);
  double period = c.state.Interval.value();
  // With otb 12500 and Interval 10, Timer8 gets 8750 and Timer9 gets 1250, together 1000 times
  // Interval.
  set_timer_interval(c, Timer8, (kFull - otb) * period / 100);
  set_timer_interval(c, Timer9, otb * period / 100);
  // Timer9 is left off: the open phase must follow the closed one, so Timer8's tick starts it.
  c.loop.set_enabled(Timer8, true);
}

void pwm_step(Controller& c) {
  ControllerState& s = c.state;
  double s_up = lenient_number(s.step_up);
  double s_d = lenient_number(s.step_d);
  if (s.manual_otb_Ch == 1 && s.manual_otb_Ch_enabled) {
    hand_set(c, s_up);
  } else {
    automatic(c, s_up, s_d);
  }
}

void tick_Timer8(Controller& c) {
  vkl(c);
  c.loop.set_enabled(Timer8, false);
  c.loop.set_enabled(Timer9, true);
  phase_news(c, "клапан открыт");
}

void tick_Timer9(Controller& c) {
  otkl(c);
  c.loop.set_enabled(Timer9, false);
  phase_news(c, "клапан закрыт");
}

}  // namespace column
