#include "outputs/actuators.h"

#include "model/controller.h"
#include "outputs/port_writer.h"

namespace column {

void set_role_pins(ControllerState& s, const Array1<bool, 8>& role, const char* level) {
  for (int k = 1; k <= 8; ++k)
    if (role[k]) s.pin[k - 1] = level;
}

namespace {

// The valve texts replace the status text only in automatic vapour take-off, where the
// cooling messages own the box; elsewhere they are appended to the frame's message.
void valve_text(Controller& c, const char* text) {
  ControllerState& s = c.state;
  if (s.SHIM) return;
  if (s.Auto && s.par) {
    s.News = text;
  } else {
    s.News += text;
  }
}

// Pulse length of a lift move: speed times travel, through the number's text as the
// window computes it. Returns 0 for a move of no length.
long long lift_pulse(Controller& c, const std::string& travel) {
  double product = c.strict(c.state.lift_speed) * c.strict(travel);
  double ms = round_half_even(lenient_number(c.format(product)));
  return ms < 1 ? 0 : static_cast<long long>(ms > 1e12 ? 1e12 : ms);
}

void lift_move(Controller& c, const std::string& travel, TimerId timer,
               const Array1<bool, 8>& role) {
  long long ms = lift_pulse(c, travel);
  if (ms == 0) return;             // no travel, no pulse: the pin must not stay high without an end
  c.loop.set_interval(timer, ms);  // fails above 65535 ms, before any pin is raised
  c.loop.set_enabled(timer, true);
  set_role_pins(c.state, role, "1");
  LPT_set(c);
}

void lift_end(Controller& c, TimerId timer, const Array1<bool, 8>& role) {
  c.loop.set_enabled(timer, false);
  set_role_pins(c.state, role, "0");
  LPT_set(c);
}

// The valve: one line opens it, the other closes it; a pin chosen for both ends low.
void valve(Controller& c, bool open) {
  ControllerState& s = c.state;
  c.window.title = open ? "СТАРТ" : "СТОП";
  const Array1<bool, 8>& raise = open ? s.ps : s.pf;
  const Array1<bool, 8>& drop = open ? s.pf : s.ps;
  for (int k = 1; k <= 8; ++k) {
    if (raise[k]) s.pin[k - 1] = "1";
    if (drop[k]) s.pin[k - 1] = "0";
  }
  LPT_set(c);
  valve_text(c, open ? "Клапан открыт" : "Клапан закрыт");
  c.window.news_color = open ? kLightGreen : kLightPink;
  s.Klapan_status = open ? "1" : "0";
}

}  // namespace

void vkl(Controller& c) { valve(c, true); }
void otkl(Controller& c) { valve(c, false); }

void vkl2(Controller& c) {
  set_role_pins(c.state, c.state.zm, "1");
  LPT_set(c);
}

void otkl2(Controller& c) {
  set_role_pins(c.state, c.state.zm, "0");
  LPT_set(c);
}

void lift_up(Controller& c) { lift_move(c, c.state.lift_up_def, Timer5, c.state.lu); }
void lift_down(Controller& c) { lift_move(c, c.state.lift_down_def, Timer6, c.state.ld); }
void tick_Timer5(Controller& c) { lift_end(c, Timer5, c.state.lu); }
void tick_Timer6(Controller& c) { lift_end(c, Timer6, c.state.ld); }

void tick_Timer7(Controller& c) {
  set_role_pins(c.state, c.state.puls, "0");
  c.loop.set_enabled(Timer7, false);
  LPT_set(c);
}

void system_stop(Controller& c) {
  ControllerState& s = c.state;
  otkl(c);
  otkl2(c);
  if (s.Ch_pulse == 0) set_role_pins(s, s.puls, "0");
  set_role_pins(s, s.ss, "1");
  LPT_set(c);
  // Nothing of the take-off may run again until the next system start: besides the cycle
  // and the vapour delay, the cooling pulse and both pulse-width phases are disarmed.
  for (TimerId t : {Timer1, Timer3, Timer4, Timer8, Timer9}) c.loop.set_enabled(t, false);
  s.News = "СИСТЕМА ОСТАНОВЛЕНА\r\n" + s.stop_reason;
  if (s.sound_ch == 1 && !c.platform.play_sound("stop.wav")) {
    c.platform.message_box(kStopSoundFailure);
  }
}

std::uint8_t stop_byte(const ControllerState& s) {
  unsigned byte = port_byte(s);
  const auto set = [&](const Array1<bool, 8>& role, bool high) {
    for (int k = 1; k <= 8; ++k) {
      if (!role[k]) continue;
      const unsigned bit = 1u << (k - 1);
      byte = high ? byte | bit : byte & ~bit;
    }
  };
  // In system_stop's order: otkl (pf up then ps down, pin by pin), otkl2, the steady work
  // signal, the stop line.
  for (int k = 1; k <= 8; ++k) {
    const unsigned bit = 1u << (k - 1);
    if (s.pf[k]) byte |= bit;
    if (s.ps[k]) byte &= ~bit;
  }
  set(s.zm, false);
  if (s.Ch_pulse == 0) set(s.puls, false);
  set(s.ss, true);
  return static_cast<std::uint8_t>(byte);
}

}  // namespace column
