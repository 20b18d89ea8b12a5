#include "ui/menus.h"

#include <stdexcept>

#include "model/controller.h"
#include "settings/settings_file.h"
#include "ui/commands.h"
#include "ui/startup.h"

namespace column {

namespace {

enum class TakeOff { liquid, par, SHIM };

void take_off_type(Controller& c, TakeOff type) {
  ControllerState& s = c.state;
  // The vapour start delay belongs to vapour take-off alone; choosing it again keeps it.
  if (type != TakeOff::par) c.loop.set_enabled(Timer3, false);
  s.liquid = type == TakeOff::liquid;
  s.par = type == TakeOff::par;
  s.SHIM = type == TakeOff::SHIM;

  s.time3 = s.time3_def;
  s.peregrev = s.peregrev_def;
  s.voda_vkl = s.voda_vkl_def;
  s.stab_temp = "0";
  s.otb = "0";

  if (type == TakeOff::SHIM) {
    enable_pulse_width_controls(c);
  } else {
    disable_pulse_width_controls(c);
  }
}

template <std::size_t N>
void tick_only(Array1<bool, N>& items, int i) {
  if (i < items.first() || i > items.last()) throw std::out_of_range("menu item");
  for (int j = items.first(); j <= items.last(); ++j) items[j] = j == i;
}

// At most one ticked: a click on the ticked item leaves the menu without a choice.
template <std::size_t N>
void toggle_only(Array1<bool, N>& items, int i) {
  if (items[i]) {
    items[i] = false;
  } else {
    tick_only(items, i);
  }
}

void sensor_choice(Controller& c, Array1<bool, 5>& role, int i) {
  toggle_only(role, i);
  save_settings(c);
  // The tank and outlet rows follow the new choice there, and the valve closes.
  run_startup_sequence(c);
}

void pin_choice(Controller& c, Array1<bool, 8>& role, int k, bool drop_pin) {
  toggle_only(role, k);
  // The work signal starts low on the pin just chosen or just released.
  if (drop_pin) c.state.pin[k - 1] = "0";
  save_settings(c);
  run_startup_sequence(c);
}

}  // namespace

void click_liquid(Controller& c) { take_off_type(c, TakeOff::liquid); }
void click_par(Controller& c) { take_off_type(c, TakeOff::par); }
void click_SHIM(Controller& c) { take_off_type(c, TakeOff::SHIM); }

void click_da(Controller& c, int i) {
  tick_only(c.state.da, i);
  save_settings(c);
}

void click_na(Controller& c, int i) {
  tick_only(c.state.na, i);
  save_settings(c);
}

void click_kub(Controller& c, int i) { sensor_choice(c, c.state.kub, i); }
void click_kul(Controller& c, int i) { sensor_choice(c, c.state.kul, i); }

void click_opstop(Controller& c, int i) {
  ControllerState& s = c.state;
  tick_only(s.opstop, i);
  s.row_on[1] = !s.opstop[2];
  s.row_on[2] = !s.opstop[1];
  save_settings(c);
}

void click_ps(Controller& c, int k) { pin_choice(c, c.state.ps, k, false); }
void click_pf(Controller& c, int k) { pin_choice(c, c.state.pf, k, false); }
void click_ss(Controller& c, int k) { pin_choice(c, c.state.ss, k, false); }
void click_lu(Controller& c, int k) { pin_choice(c, c.state.lu, k, false); }
void click_ld(Controller& c, int k) { pin_choice(c, c.state.ld, k, false); }
void click_zm(Controller& c, int k) { pin_choice(c, c.state.zm, k, false); }
void click_puls(Controller& c, int k) { pin_choice(c, c.state.puls, k, true); }

}  // namespace column
