#include "plant/relays.h"

#include <algorithm>

namespace column {

bool pin_high(int byte, int pin) { return pin >= 2 && pin <= 9 && ((byte >> (pin - 2)) & 1) != 0; }

Relays::Relays(const Wiring& wiring, double lift_cm, double lift_max_cm, double lift_ms_per_cm)
    : w_(wiring),
      lift_cm_(std::clamp(lift_cm, 0.0, lift_max_cm)),
      lift_max_cm_(lift_max_cm),
      lift_ms_per_cm_(lift_ms_per_cm) {}

void Relays::set_byte(int byte) {
  byte_ = byte;
  const bool open = pin_high(byte, w_.ps);
  const bool close = pin_high(byte, w_.pf);
  if (w_.ps != 0 && w_.pf != 0) {
    // A motor valve with two lines stays where it is while neither (or both) is driven.
    if (open != close) valve_open_ = open;
  } else if (w_.ps != 0) {
    valve_open_ = open;  // a solenoid valve, closed without power
  } else if (w_.pf != 0) {
    valve_open_ = !close;  // open without power
  }
}

double Relays::lift_velocity() const {
  const bool up = pin_high(byte_, w_.lu);
  const bool down = pin_high(byte_, w_.ld);
  if (up == down || lift_ms_per_cm_ <= 0) return 0;
  return (up ? 1.0 : -1.0) / lift_ms_per_cm_;
}

void Relays::run(double ms) {
  if (ms <= 0) return;
  elapsed_ms_ += ms;
  if (valve_open_) open_ms_ += ms;
  if (coil_cooling()) cooling_ms_ += ms;
  if (system_stop()) stop_ms_ += ms;
  // The lift moves at its speed until it reaches an end of its travel.
  const double v = lift_velocity();
  double moving_ms = ms;
  if (v > 0) moving_ms = std::min(ms, (lift_max_cm_ - lift_cm_) / v);
  if (v < 0) moving_ms = std::min(ms, lift_cm_ / -v);
  const double end_cm = std::clamp(lift_cm_ + v * moving_ms, 0.0, lift_max_cm_);
  lift_cm_ms_ += 0.5 * (lift_cm_ + end_cm) * moving_ms + end_cm * (ms - moving_ms);
  lift_cm_ = end_cm;
}

StepInputs Relays::take_step() {
  StepInputs in;
  if (elapsed_ms_ > 0) {
    in.valve_open = open_ms_ / elapsed_ms_;
    in.coil_cooling = cooling_ms_ / elapsed_ms_;
    in.system_stop = stop_ms_ / elapsed_ms_;
    in.lift_cm = lift_cm_ms_ / elapsed_ms_;
  } else {
    in.valve_open = valve_open_ ? 1 : 0;
    in.coil_cooling = coil_cooling() ? 1 : 0;
    in.system_stop = system_stop() ? 1 : 0;
    in.lift_cm = lift_cm_;
  }
  elapsed_ms_ = open_ms_ = cooling_ms_ = stop_ms_ = lift_cm_ms_ = 0;
  return in;
}

}  // namespace column
