// The simulated column as a lumped model: the tank with its heater, the packing with the
// dephlegmator on top, the take-off and the product cooler. Stepped once a second by the plant
// with the relay states averaged over the step; it knows nothing of the controller.
#pragma once

#include <array>
#include <cstddef>

namespace column {

enum class TakeOffType { liquid, vapour, pulse_width };

// The column as built and filled. Every figure can be changed from the command line.
struct PlantParams {
  // Surroundings.
  double room_c = 20;   // the room, and everything at the start
  double water_c = 12;  // the cooling water
  // The tank.
  double tank_l = 20;              // charge
  double strength = 40;            // of the charge, % by volume
  double heater_w = 2000;          // constant heater power
  double tank_loss_w_per_k = 2.5;  // heat lost to the room per kelvin above it
  double tank_j_per_k = 6000;      // the tank's own steel
  // The system-stop relay cuts the heater's contactor, as a real column is wired.
  bool stop_cuts_heater = true;
  // The packing and the dephlegmator.
  int plates = 20;                 // theoretical plates of the packing
  int packing_plate = 15;          // plate of the packing sensor, counted from the top
  double column_loss_w = 120;      // heat the column loses: reflux it makes on its own
  double column_tau_s = 40;        // how fast the packing follows a change of reflux
  double column_j_per_k = 4000;    // the packing and its tube, warmed by the first vapour
  double dephlegmator_w = 4000;    // condensing power while its water runs (vapour take-off)
  double dephlegmator_tau_s = 20;  // its thermal lag
  // The take-off.
  double flow_l_per_h_per_cm = 0.1;  // liquid through the open valve per cm of head
  double lift_max_cm = 30;           // the lift's travel; at the top there is no head left
  double lift_start_cm = 5;
  double lift_ms_per_cm = 1000;  // lift speed
  // The product cooler.
  double cooler_heat_tau_s = 30;  // towards the vapour temperature without cooling
  double cooler_cool_tau_s = 10;  // towards the water temperature with it
};

// The relays as the plant saw them during one step.
struct StepInputs {
  double valve_open = 0;    // share of the step the take-off valve stood open
  double lift_cm = 0;       // mean lift position (0 the bottom)
  double coil_cooling = 0;  // share of the step the coil cooling was on
  double system_stop = 0;   // share of the step the system-stop relay was on
};

// The steady state of the packing for a given still and reflux.
struct ColumnProfile {
  double top_x = 0;      // ethanol fraction of the vapour reaching the dephlegmator
  double top_c = 0;      // temperature at the dephlegmator sensor
  double packing_c = 0;  // temperature at the packing sensor
};

// McCabe-Thiele from the top down: `plates` equilibrium plates above the still, liquid
// flowing down at `reflux_share` (L/V) of the vapour; the top composition is the one whose
// stepping arrives at the still's liquid `still_x`. `near_top_x`, the top of a profile solved
// a moment before, narrows the search when the answer lies close to it.
ColumnProfile column_profile(double still_x, double reflux_share, int plates, int packing_plate,
                             double near_top_x = -1);

class ColumnModel {
 public:
  ColumnModel(const PlantParams& params, TakeOffType type);

  void step(double dt_s, const StepInputs& in);

  // Faults.
  bool water = true;   // the cooling water runs (dephlegmator and coil)
  bool heater = true;  // the heater works

  const PlantParams& params() const { return p_; }
  TakeOffType type() const { return type_; }

  double dephlegmator_c() const { return top_c_; }
  double packing_c() const { return packing_c_; }
  double tank_c() const { return tank_c_; }
  double outlet_c() const { return outlet_c_; }

  bool boiling() const { return vapour_ > 0; }
  double vapour_mol_s() const { return vapour_; }
  // How far up the column the vapour has come, 0 the tank and 1 the dephlegmator: a cold
  // column condenses the vapour on its way up until the packing is warm.
  double vapour_front() const { return column_full_j_ > 0 ? column_heat_j_ / column_full_j_ : 1.0; }
  bool vapour_at_top() const { return column_heat_j_ >= column_full_j_; }
  double reflux_share() const { return reflux_share_; }
  double product_mol_s() const { return product_; }

  double tank_litres() const;
  double tank_strength() const;  // % by volume
  double product_litres() const;
  double product_strength() const;

 private:
  // The product the open valve lets through at the lift position (mol/s).
  double valve_flow(double lift_cm) const;
  // Warms the column with the tank's vapour over a step; returns the vapour that reaches the
  // dephlegmator (mol/s).
  double rise(double dt_s, double still_x);
  // A sensor's temperature over a step: following the column once the vapour is there,
  // cooling towards the room while it is not.
  double sensor(double c, double target_c, bool reached, bool& caught_up, double dt_s) const;

  PlantParams p_;
  TakeOffType type_;

  double tank_ethanol_, tank_water_;  // mol
  double tank_c_;
  double top_x_;  // product composition, following the packing
  double top_c_, packing_c_, outlet_c_;
  double cooling_ = 0;  // vapour take-off: dephlegmator cooling, 0..1
  // The heat the column has taken up since it was cold, and what it takes to warm it all.
  double column_heat_j_ = 0, column_full_j_ = 0;
  // A sensor that the vapour has just reached heats within seconds; once it has caught up it
  // follows the column's own pace.
  bool top_caught_up_ = false, packing_caught_up_ = false;
  double vapour_ = 0, reflux_share_ = 1, product_ = 0;
  double product_ethanol_ = 0, product_water_ = 0;  // mol
  // The last steady profiles and what they were solved for: the tank and the reflux change
  // slowly against a one-second step, and solving the plates is the costly part of a step. Two
  // are kept because pulses of the valve switch the reflux between two shares, second by second.
  struct SolvedProfile {
    ColumnProfile profile{};
    double still_x = -1, reflux = -1;
  };
  std::array<SolvedProfile, 2> solved_{};
  std::size_t profile_at_ = 0;  // the one in use
  const ColumnProfile& profile() const { return solved_[profile_at_].profile; }
  void solve_profile(double still_x);
};

}  // namespace column
