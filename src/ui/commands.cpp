/*
 * Turns the operator's clicks into changes of the controller's record, the enabled controls and
 * the outputs. The manual and automatic modes share the Start, stp and Auto flags and hand the
 * take-off controls back and forth. The take-off buttons act by the chosen type, while system
 * start and stop reset the working values around the start-up and stop routines.
 */
#include "ui/commands.h"

#include "model/controller.h"
#include "outputs/actuators.h"
#include "outputs/port_writer.h"
#include "ui/startup.h"

namespace column {

namespace {

// The manual modes take the take-off controls out of the operator's hands.
void disable_takeoff_controls(Controller& c) {
  c.window.otbor_down_button = c.window.otbor_up_button = false;
  disable_pulse_width_controls(c);
}

void manual_valve(Controller& c, bool open) {
  ControllerState& s = c.state;
  // Exactly one of Start and stp is set in manual mode, and neither in automatic.
  s.Start = open;
  s.stp = !open;
  s.Auto = false;
  s.News = s.SHIM
               ? std::string("Ручное управление\r\n") + (open ? "Клапан открыт" : "Клапан закрыт")
               : std::string();
  if (open) {
    vkl(c);
  } else {
    otkl(c);
  }
  disable_takeoff_controls(c);
}

}  // namespace

void click_Start(Controller& c) { manual_valve(c, true); }
void click_stp(Controller& c) { manual_valve(c, false); }

void click_Auto(Controller& c) {
  ControllerState& s = c.state;
  WindowModel& w = c.window;
  s.Auto = true;
  s.Start = s.stp = false;
  s.News = s.SHIM ? "Авто управление\r\nКлапан зарыт" : "";
  otkl(c);
  // The two take-off buttons come back for every type, the pulse-width controls only when SHIM is
  // chosen.
  w.otbor_down_button = w.otbor_up_button = true;
  if (s.SHIM) enable_pulse_width_controls(c);
}

void enable_pulse_width_controls(Controller& c) {
  WindowModel& w = c.window;
  w.dopusk = w.dopusk1 = w.Dopusk2 = true;
  if (c.state.manual_otb_Ch == 1) {
    w.manual_otb = w.manual_otb_1 = true;
    c.state.manual_temp_CH_enabled = true;
  }
  w.manual_otb_2 = true;
  c.state.manual_otb_Ch_enabled = true;
}

// The tick manual_otb_Ch itself is left alone, so the next enabling brings back the controls that
// match it.
void disable_pulse_width_controls(Controller& c) {
  WindowModel& w = c.window;
  w.dopusk = w.dopusk1 = w.Dopusk2 = false;
  w.manual_otb_2 = w.manual_otb = w.manual_otb_1 = false;
  c.state.manual_otb_Ch_enabled = false;
  c.state.manual_temp_CH_enabled = false;
}

void click_otbor_up_button(Controller& c) {
  ControllerState& s = c.state;
  // The first set type decides what the click does; with none set it changes nothing.
  operator_event(c, [&] {
    if (s.liquid) {
      lift_down(c);  // lowering the lift raises the take-off
    } else if (s.par) {
      s.time3 = c.format(lenient_number(s.time3) + lenient_number(s.step_up));
      c.loop.set_enabled(Timer3, false);
    } else if (s.SHIM) {
      // The share stops at the top: 99500 + 1000 is over 100000, so "100000" is stored.
      double share = c.strict(s.otb) + 1000;
      s.otb = share <= 100000 ? c.format(share) : "100000";
    }
  });
}

void click_otbor_down_button(Controller& c) {
  ControllerState& s = c.state;
  operator_event(c, [&] {
    if (s.liquid) {
      lift_up(c);
    } else if (s.par) {
      double d = lenient_number(s.time3) - lenient_number(s.step_d);
      // The delay never goes below zero: 2000 less a step of 4000 gives "0".
      s.time3 = d < 0 ? "0" : c.format(d);
      c.loop.set_enabled(Timer3, false);
    } else if (s.SHIM) {
      double share = c.strict(s.otb) - 1000;
      s.otb = share >= 0 ? c.format(share) : "0";
    }
  });
}

void click_manual_otb_Ch(Controller& c) {
  // The manual share and the tolerance exclude each other here: ticking enables one group and
  // disables the other.
  bool manual = c.state.manual_otb_Ch == 1;
  c.window.manual_otb = c.window.manual_otb_1 = manual;
  c.state.manual_temp_CH_enabled = manual;
  c.window.dopusk = c.window.dopusk1 = c.window.Dopusk2 = !manual;
}

void click_Start_sys_button(Controller& c) {
  ControllerState& s = c.state;
  run_startup_sequence(c);
  c.loop.set_enabled(Timer1, true);
  // The countdowns start again from their start values, so nothing left from the previous run
  // shortens them.
  s.time3 = s.time3_def;
  s.peregrev = s.peregrev_def;
  s.voda_vkl = s.voda_vkl_def;
  s.stab_temp = "0";
  set_role_pins(s, s.ss, "0");
  s.otb = "0";
  s.stop_reason.clear();
  s.stop_from.clear();
  // All eight pins are set low in the record before the single LPT_set call that follows.
  for (int i = 0; i <= 7; ++i) s.pin[i] = "0";
  LPT_set(c);
}

void stop_by_operator(Controller& c, const std::string& reason) {
  // The reason is stored before system_stop runs, so it is already in the record during the stop.
  c.state.stop_reason = reason;
  c.state.stop_from.clear();
  system_stop(c);
  c.state.otb = "0";
}

void click_Stop_sys_button(Controller& c) { stop_by_operator(c, "Остановлено пользователем"); }

void web_Stop_sys_button(Controller& c) {
  click_Stop_sys_button(c);
  // Set after the stop, because stop_by_operator clears stop_from and would wipe an earlier value.
  c.state.stop_from = "web";
}

}  // namespace column
