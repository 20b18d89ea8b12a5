#include "plant/column_model.h"

#include <algorithm>
#include <cmath>

#include "plant/ethanol_water.h"

namespace column {

namespace {

// Steps down from a top vapour `top_y`; returns the vapour leaving the still that this top
// needs. The liquids of the top plate and of plate `watch` are left in `top` and `watched`.
double step_down(double top_y, double reflux_share, int plates, int watch, double& top,
                 double& watched) {
  double y = top_y;
  for (int n = 1; n <= plates; ++n) {
    const double x = liquid_fraction(y);
    if (n == 1) top = x;
    if (n == watch) watched = x;
    // The operating line: what rises from below is what comes down plus what is taken.
    y = reflux_share * x + (1 - reflux_share) * top_y;
  }
  return y;
}

double follow(double value, double target, double dt_s, double tau_s) {
  return target + (value - target) * std::exp(-dt_s / tau_s);
}

// A cold sensor in condensing vapour.
constexpr double kArrivalTauS = 5;
constexpr double kCaughtUpK = 0.5;

}  // namespace

ColumnProfile column_profile(double still_x, double reflux_share, int plates, int packing_plate,
                             double near_top_x) {
  reflux_share = std::clamp(reflux_share, 0.0, 1.0);
  plates = std::max(plates, 1);
  packing_plate = std::clamp(packing_plate, 1, plates);
  const double still_y = vapour_fraction(still_x);
  // The still's vapour rises with the top composition, so the top is found by halving between
  // no enrichment at all and the azeotrope; 24 halvings leave it within 1e-7.
  double lo = still_y, hi = kAzeotropeX;
  double top = still_x, watched = still_x;
  int halvings = 24;
  if (near_top_x > 0) {
    // A bracket of 0.002 around the last answer needs 15 halvings for the same 1e-7, when the
    // answer still lies inside it.
    const double near_lo = std::max(lo, near_top_x - 1e-3);
    const double near_hi = std::min(hi, near_top_x + 1e-3);
    double lo_top = 0, lo_watched = 0, hi_top = 0, hi_watched = 0;
    if (near_lo < near_hi &&
        step_down(near_lo, reflux_share, plates, packing_plate, lo_top, lo_watched) <= still_y &&
        step_down(near_hi, reflux_share, plates, packing_plate, hi_top, hi_watched) > still_y) {
      lo = near_lo;
      hi = near_hi;
      top = lo_top;
      watched = lo_watched;
      halvings = 15;
    }
  }
  for (int i = 0; i < halvings; ++i) {
    const double mid = 0.5 * (lo + hi);
    double mid_top = 0, mid_watched = 0;
    if (step_down(mid, reflux_share, plates, packing_plate, mid_top, mid_watched) > still_y) {
      hi = mid;
    } else {
      lo = mid;
      top = mid_top;
      watched = mid_watched;
    }
  }
  ColumnProfile out;
  out.top_x = lo;
  out.top_c = boiling_point(top);  // the dew point of the top vapour
  out.packing_c = boiling_point(watched);
  return out;
}

ColumnModel::ColumnModel(const PlantParams& params, TakeOffType type) : p_(params), type_(type) {
  const double x = mole_fraction_of_strength(p_.strength);
  const double moles = p_.tank_l / litres_per_mole(x);
  tank_ethanol_ = moles * x;
  tank_water_ = moles * (1 - x);
  tank_c_ = p_.room_c;
  top_x_ = vapour_fraction(x);
  top_c_ = packing_c_ = outlet_c_ = p_.room_c;
  column_full_j_ = p_.column_j_per_k * std::max(1.0, boiling_point(kAzeotropeX) - p_.room_c);
}

double ColumnModel::rise(double dt_s, double still_x) {
  const double lost_j = p_.column_loss_w * vapour_front() * dt_s;
  if (vapour_ <= 0) {
    column_heat_j_ = std::max(0.0, column_heat_j_ - lost_j);
    return 0;
  }
  if (vapour_at_top()) return vapour_;
  const double latent = latent_heat(vapour_fraction(still_x));
  const double heat_j = column_heat_j_ + vapour_ * latent * dt_s - lost_j;
  if (heat_j <= column_full_j_) {
    column_heat_j_ = std::max(0.0, heat_j);
    return 0;
  }
  column_heat_j_ = column_full_j_;
  return (heat_j - column_full_j_) / latent / dt_s;
}

double ColumnModel::sensor(double c, double target_c, bool reached, bool& caught_up,
                           double dt_s) const {
  if (!reached) {
    // Without vapour the column only cools, slowly, towards the room.
    caught_up = false;
    return follow(c, p_.room_c, dt_s, 10 * p_.column_tau_s);
  }
  if (!caught_up && c < target_c - kCaughtUpK) return follow(c, target_c, dt_s, kArrivalTauS);
  caught_up = true;
  return follow(c, target_c, dt_s, p_.column_tau_s);
}

double ColumnModel::valve_flow(double lift_cm) const {
  const double head = std::max(0.0, p_.lift_max_cm - lift_cm);
  const double litres_per_s = p_.flow_l_per_h_per_cm * head / 3600.0;
  return litres_per_s / litres_per_mole(top_x_);
}

void ColumnModel::step(double dt_s, const StepInputs& in) {
  const double tank_moles = tank_ethanol_ + tank_water_;
  const double still_x = tank_moles > 0 ? tank_ethanol_ / tank_moles : 0;

  // The tank heats up to the boiling point of its mixture, then the heat boils it.
  const double boil_c = boiling_point(still_x);
  const double capacity = tank_moles * heat_capacity(still_x) + p_.tank_j_per_k;
  const double cut = p_.stop_cuts_heater ? std::clamp(in.system_stop, 0.0, 1.0) : 0.0;
  const double heater_w = heater ? p_.heater_w * (1 - cut) : 0.0;
  const double net_w = heater_w - p_.tank_loss_w_per_k * (tank_c_ - p_.room_c);
  vapour_ = 0;
  if (tank_moles > 0 && net_w > 0 && tank_c_ + net_w * dt_s / capacity >= boil_c) {
    // Part of the heat follows the boiling point as the tank grows poorer.
    const double sensible_j = std::max(0.0, boil_c - tank_c_) * capacity;
    vapour_ =
        std::max(0.0, net_w * dt_s - sensible_j) / latent_heat(vapour_fraction(still_x)) / dt_s;
    tank_c_ = boil_c;
  } else {
    tank_c_ += net_w * dt_s / capacity;
  }

  // Until the column is warm the vapour condenses on its way up and runs back to the tank.
  const double top_vapour = rise(dt_s, still_x);

  // What is condensed at the top goes back as reflux unless it is taken.
  const double natural = p_.column_loss_w / latent_heat(top_x_);
  double reflux = 0;
  product_ = 0;
  if (type_ == TakeOffType::vapour) {
    // The valve feeds the dephlegmator's water: the cooling pulses make the reflux and the
    // rest of the vapour goes on to the cooler as product.
    cooling_ = follow(cooling_, water ? in.valve_open : 0.0, dt_s, p_.dephlegmator_tau_s);
    const double condensing = natural + p_.dephlegmator_w * cooling_ / latent_heat(top_x_);
    reflux = std::min(top_vapour, condensing);
    product_ = top_vapour - reflux;
  } else {
    // The dephlegmator condenses everything while its water runs; without water the vapour
    // it cannot condense escapes through the vent.
    const double condensed = water ? top_vapour : std::min(top_vapour, natural);
    product_ = std::min(condensed, in.valve_open * valve_flow(in.lift_cm));
    reflux = condensed - product_;
  }
  reflux_share_ = top_vapour > 0 ? reflux / top_vapour : 1.0;

  // Whatever leaves the top (product or escaped vapour) leaves the tank.
  const double removed = (top_vapour - reflux) * dt_s;
  const double ethanol_out = std::min(tank_ethanol_, removed * top_x_);
  const double water_out = std::min(tank_water_, removed * (1 - top_x_));
  tank_ethanol_ -= ethanol_out;
  tank_water_ -= water_out;
  if (removed > 0) {
    const double taken = product_ * dt_s / removed;
    product_ethanol_ += ethanol_out * taken;
    product_water_ += water_out * taken;
  }

  if (vapour_ > 0) {
    constexpr double kResolve = 1e-5;
    if (std::abs(still_x - profile_still_x_) > kResolve ||
        std::abs(reflux_share_ - profile_reflux_) > kResolve) {
      profile_ = column_profile(still_x, reflux_share_, p_.plates, p_.packing_plate,
                                profile_still_x_ < 0 ? -1 : profile_.top_x);
      profile_still_x_ = still_x;
      profile_reflux_ = reflux_share_;
    }
    const ColumnProfile& target = profile_;
    top_x_ = follow(top_x_, target.top_x, dt_s, p_.column_tau_s);
  }
  // The packing sensor sits at the middle of its plate, counted from the top.
  const int plates = std::max(p_.plates, 1);
  const double packing_height = (plates - std::clamp(p_.packing_plate, 1, plates) + 0.5) / plates;
  const bool flowing = vapour_ > 0;
  top_c_ = sensor(top_c_, profile_.top_c, flowing && vapour_at_top(), top_caught_up_, dt_s);
  packing_c_ = sensor(packing_c_, profile_.packing_c, flowing && vapour_front() >= packing_height,
                      packing_caught_up_, dt_s);

  // The product cooler: heated by what comes from the head while vapour reaches it, cooled
  // while the coil cooling is on and water runs through it.
  const double hot_c = flowing && vapour_at_top() ? std::max(p_.room_c, top_c_) : p_.room_c;
  const double cooled = water ? std::clamp(in.coil_cooling, 0.0, 1.0) : 0.0;
  const double rate = (1 - cooled) / p_.cooler_heat_tau_s + cooled / p_.cooler_cool_tau_s;
  const double target_c =
      ((1 - cooled) * hot_c / p_.cooler_heat_tau_s + cooled * p_.water_c / p_.cooler_cool_tau_s) /
      rate;
  outlet_c_ = follow(outlet_c_, target_c, dt_s, 1 / rate);
}

double ColumnModel::tank_litres() const {
  const double moles = tank_ethanol_ + tank_water_;
  return moles > 0 ? moles * litres_per_mole(tank_ethanol_ / moles) : 0;
}

double ColumnModel::tank_strength() const {
  const double moles = tank_ethanol_ + tank_water_;
  return moles > 0 ? strength_of_mole_fraction(tank_ethanol_ / moles) : 0;
}

double ColumnModel::product_litres() const {
  const double moles = product_ethanol_ + product_water_;
  return moles > 0 ? moles * litres_per_mole(product_ethanol_ / moles) : 0;
}

double ColumnModel::product_strength() const {
  const double moles = product_ethanol_ + product_water_;
  return moles > 0 ? strength_of_mole_fraction(product_ethanol_ / moles) : 0;
}

}  // namespace column
