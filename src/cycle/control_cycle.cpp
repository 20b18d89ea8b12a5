#include "cycle/control_cycle.h"

#include "cycle/acquisition.h"
#include "cycle/pwm_regulation.h"
#include "cycle/supervision.h"
#include "cycle/valve_regulation.h"
#include "model/controller.h"
#include "outputs/actuators.h"
#include "outputs/port_writer.h"
#include "platform/failure.h"
#include "settings/long_countdowns.h"
#include "settings/settings_file.h"

namespace column {

namespace {

const char* const kManual = "Ручное управление.\r\n";

// The work signal: the puls pin goes up; in pulsing mode it reaches the port with the tick's
// next write and Timer7 drops it, in steady mode it is written at once.
void work_signal(Controller& c) {
  ControllerState& s = c.state;
  set_role_pins(s, s.puls, "1");
  if (s.Ch_pulse == 1) {
    c.loop.set_interval(Timer7, strict_int32(s.pulse_time, c.number_format));
    c.loop.set_enabled(Timer7, true);
  } else {
    LPT_set(c);
  }
}

void stop_vapour_timers(Controller& c) {
  c.loop.set_enabled(Timer3, false);
  c.loop.set_enabled(Timer4, false);
}

void stop_pwm_timers(Controller& c) {
  c.loop.set_enabled(Timer8, false);
  c.loop.set_enabled(Timer9, false);
}

// The take-off blocks of one tick. Returns when the tick goes on with the supervision tail.
void mode_blocks(Controller& c) {
  ControllerState& s = c.state;
  acquire(c);

  if (s.liquid) {
    if (read_error(c)) {
      s.News = read_error_text(c);
      otkl(c);
      return;
    }
    if (s.stp) {
      s.News = kManual;
      otkl(c);
      return;
    }
    if (s.Start) {
      s.News = kManual;
      vkl(c);
      return;
    }
    if (s.Auto) liquid_step(c);
  }

  if (s.par) {
    double t = lenient_number(s.time3);  // the working delay of this tick
    if (read_error(c)) {
      // Maximum cooling is the safe state of vapour take-off.
      s.News = read_error_text(c);
      vkl(c);
      stop_vapour_timers(c);
      return;
    }
    vapour_prestep(c);
    if (s.stp) {
      s.News = kManual;
      otkl(c);
      stop_vapour_timers(c);
      return;
    }
    if (s.Start) {
      s.News = kManual;
      vkl(c);
      stop_vapour_timers(c);
      return;
    }
    if (s.Auto && !vapour_step(c, t)) return;
  }

  stable_credit(c);

  if (s.SHIM) {
    if (read_error(c)) {
      s.News = read_error_text(c);
      otkl(c);
      stop_pwm_timers(c);
    } else if (s.stp) {
      s.News = "Ручное управление\r\nКлапан закрыт";
      otkl(c);
      stop_pwm_timers(c);
    } else if (s.Start) {
      s.News = "Ручное управление\r\nКлапан открыт";
      vkl(c);
      stop_pwm_timers(c);
    } else if (s.Auto) {
      pwm_step(c);
    }
  }
}

}  // namespace

void tick_Timer1(Controller& c) {
  c.window.shape1_color = kRed;
  c.loop.set_enabled(Timer2, true);

  // The work signal and the settings check come before the error path is armed: a failure
  // there is shown and the tick goes on with the settings it has. Not only a Failure: memory
  // running out, or any other exception, must not skip the protective steps below either.
  try {
    work_signal(c);
  } catch (const std::exception& e) {
    c.state.News = e.what();
  }
  bool reread = false;
  try {
    reread = check_settings(c);
  } catch (const std::exception& e) {
    c.state.News = e.what();
  }

  // The error path: a failing step skips the rest of the take-off blocks and shows why; the
  // supervision tail runs in every case, on the last good readings if need be.
  TickFailures failures;
  try {
    mode_blocks(c);
  } catch (const std::exception& e) {
    failures.show(c.state, e.what());
  }
  supervision_tail(c, failures);
  // Under whatever the tick showed, so that it is seen.
  if (reread) warn_of_long_countdowns(c);
}

void tick_Timer2(Controller& c) {
  c.window.shape1_color = kMenuColor;
  c.loop.set_enabled(Timer2, false);
  c.window.title.insert(0, 11, ' ');  // in place: the cycle's own text, every tick
}

}  // namespace column
