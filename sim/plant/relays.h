// The relays of the simulated column as the port byte drives them: the take-off valve, the
// lift, the coil cooling and the system stop (which the column may wire to its heater). Bit i
// of the byte is connector pin i + 2.
#pragma once

#include "plant/column_model.h"

namespace column {

// The connector pin (2..9) each relay hangs on; 0 where nothing is wired.
struct Wiring {
  int ps = 0;    // opens the take-off valve
  int pf = 0;    // closes it
  int lu = 0;    // lift up
  int ld = 0;    // lift down
  int zm = 0;    // coil cooling
  int ss = 0;    // system stop: the lamp, and the heater's contactor
  int puls = 0;  // work signal
};

bool pin_high(int byte, int pin);

class Relays {
 public:
  Relays(const Wiring& wiring, double lift_cm, double lift_max_cm, double lift_ms_per_cm);

  // The port byte changes now.
  void set_byte(int byte);
  // Time passes with the byte as it stands.
  void run(double ms);
  // What the relays did since the last call: shares of the time and the mean lift position.
  StepInputs take_step();

  const Wiring& wiring() const { return w_; }
  int byte() const { return byte_; }
  bool valve_open() const { return valve_open_; }
  bool coil_cooling() const { return pin_high(byte_, w_.zm); }
  bool system_stop() const { return pin_high(byte_, w_.ss); }
  double lift_cm() const { return lift_cm_; }

 private:
  // The lift's speed in cm/ms: up positive, down negative, 0 at rest.
  double lift_velocity() const;

  Wiring w_;
  int byte_ = 0;
  bool valve_open_ = false;
  double lift_cm_, lift_max_cm_, lift_ms_per_cm_;
  double elapsed_ms_ = 0, open_ms_ = 0, cooling_ms_ = 0, stop_ms_ = 0, lift_cm_ms_ = 0;
};

}  // namespace column
