#include "plant/column_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "estimates/ethanol_water.h"

namespace column {

namespace {

// What stepping down the plates from a top vapour arrives at. Within each of the table's rows
// the liquid is straight in the vapour, so while every plate's vapour stays in its row all of
// this is straight in the top vapour: the slopes are those lines', and the rooms say how far
// the top vapour may move down and up before some plate's vapour leaves its row.
struct Stepped {
  double still_y;                 // the vapour leaving the still that the top needs
  double slope;                   // how fast still_y changes with the top vapour
  double top, top_slope;          // the liquid of the top plate
  double watched, watched_slope;  // the liquid of the watched plate
  double room_below, room_above;
};

// The vapours each row of the table holds, from its low end (outside it) to its high end; the
// rows beyond both ends of the table reach on for ever.
struct RowEnds {
  double low, high;
};
const auto kRowEnds = [] {
  std::array<RowEnds, kVapourLineRows + 1> ends{};
  for (std::size_t row = 0; row <= kVapourLineRows; ++row)
    ends[row] = RowEnds{row > 0 ? kVapourLine[row - 1].y : -HUGE_VAL,
                        row < kVapourLineRows ? kVapourLine[row].y : HUGE_VAL};
  return ends;
}();

// Steps down from a top vapour `top_y`, the slopes carried down the plates beside the vapour.
Stepped step_down(double top_y, double reflux_share, int plates, int watch) {
  Stepped s{};
  double below = HUGE_VAL, above = HUGE_VAL;
  double y = top_y, dy = 1;  // the vapour rising to each plate, and how fast it follows top_y
  std::size_t row = 0;
  // The operating line: what rises from below is what comes down plus what is taken.
  const double taken = (1 - reflux_share) * top_y;
  for (int n = 1; n <= plates; ++n) {
    const double x = liquid_fraction(y, row);
    const double dx = liquid_slope(row) * dy;
    if (n == 1) s.top = x, s.top_slope = dx;
    if (n == watch) s.watched = x, s.watched_slope = dx;
    // The vapour follows the top at a positive rate: its row's ends, as distances of the top.
    const double per_top = 1 / dy;
    below = std::min(below, (y - kRowEnds[row].low) * per_top);
    above = std::min(above, (kRowEnds[row].high - y) * per_top);
    y = reflux_share * x + taken;
    dy = reflux_share * dx + (1 - reflux_share);
  }
  s.still_y = y;
  s.slope = dy;
  s.room_below = below;
  s.room_above = above;
  return s;
}

// exp(-dt_s / tau_s), the share of a lag left after a step. The plant steps by the same second
// and its few time constants seldom change: the last factors worked out on this thread are
// kept by their exponent.
double decay(double dt_s, double tau_s) {
  struct Kept {
    double exponent = std::nan(""), factor = 0;
  };
  thread_local std::array<Kept, 8> kept{};
  thread_local std::size_t next = 0;
  const double exponent = -dt_s / tau_s;
  for (const Kept& k : kept)
    if (k.exponent == exponent) return k.factor;
  Kept& into = kept[next];
  next = (next + 1) % kept.size();
  into = Kept{exponent, std::exp(exponent)};
  return into.factor;
}

double follow(double value, double target, double dt_s, double tau_s) {
  return target + (value - target) * decay(dt_s, tau_s);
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
  // The still's vapour rises with the top composition: the top is where stepping down from it
  // arrives at the still's vapour, between no enrichment at all and the azeotrope.
  struct End {
    double top_y, miss, top, watched;  // miss: the still vapour stepped to, less the real one
  };
  auto stepped = [&](double top_y) {
    const Stepped s = step_down(top_y, reflux_share, plates, packing_plate);
    return End{top_y, s.still_y - still_y, s.top, s.watched};
  };
  auto profile_at = [](const End& e) {
    ColumnProfile out;
    out.top_x = e.top_y;
    out.top_c = boiling_point(e.top);  // the dew point of the top vapour
    out.packing_c = boiling_point(e.watched);
    return out;
  };
  // The answer is known within this; the plates' temperatures change by far less than their
  // hundredths over it.
  constexpr double kWithin = 1e-9;
  End lo{}, hi{};
  bool bracketed = false;
  // The answer moves little from one moment to the next, mostly not out of the rows the last
  // one's plates were in: Newton's step along the miss's line from the last answer gives it,
  // and where the step stays within the rows every plate's vapour was in, the lines hold there
  // too: that is the answer, exactly. Otherwise the step is taken from the point it reached,
  // and after a few a narrow bracket around that point: when the answer lies beyond it, the
  // plates' miss is nearly straight over such distances, the line through the pair says where
  // it is, and a pair just around that point mostly holds it.
  if (near_top_x > still_y && near_top_x < kAzeotropeX) {
    double from_y = near_top_x;
    Stepped from = step_down(from_y, reflux_share, plates, packing_plate);
    for (int newton = 0; newton < 3 && from.slope > 0; ++newton) {
      const double move = -(from.still_y - still_y) / from.slope;
      const double guess = from_y + move;
      if (!(guess > still_y && guess < kAzeotropeX)) break;
      if (move > -from.room_below && move <= from.room_above) {
        return profile_at(End{guess, 0, from.top + from.top_slope * move,
                              from.watched + from.watched_slope * move});
      }
      from_y = guess;
      from = step_down(from_y, reflux_share, plates, packing_plate);
    }
    near_top_x = from_y;
    double reach = 1e-5;
    lo = stepped(std::max(still_y, near_top_x - reach));
    hi = stepped(std::min(kAzeotropeX, near_top_x + reach));
    for (int jump = 0; jump < 3 && !(lo.miss <= 0 && hi.miss > 0); ++jump) {
      const double slope = (hi.miss - lo.miss) / (hi.top_y - lo.top_y);
      if (!(slope > 0)) break;
      const double guess = lo.top_y - lo.miss / slope;
      if (!(guess > still_y && guess < kAzeotropeX)) break;
      const End at = stepped(guess);
      // Just across the line's answer from `at`, at least a quarter of the precision away.
      const double across =
          std::clamp(guess - at.miss / slope * 2 + (at.miss > 0 ? -0.25 : 0.25) * kWithin, still_y,
                     kAzeotropeX);
      const End other = stepped(across);
      lo = at.top_y < other.top_y ? at : other;
      hi = at.top_y < other.top_y ? other : at;
    }
    while (!(lo.miss <= 0 && hi.miss > 0) && reach < 1) {
      reach *= 16;
      if (lo.miss > 0) {
        if (lo.top_y <= still_y) break;
        hi = lo;
        lo = stepped(std::max(still_y, near_top_x - reach));
      } else {
        if (hi.top_y >= kAzeotropeX) break;
        lo = hi;
        hi = stepped(std::min(kAzeotropeX, near_top_x + reach));
      }
    }
    bracketed = lo.miss <= 0 && hi.miss > 0;
  }
  if (!bracketed) {
    // No enrichment never steps past the still (nor does anything once the still is at the
    // azeotrope); a column that reaches the still even from the azeotrope gives the azeotrope.
    lo = End{still_y, 0, still_x, still_x};
    hi = stepped(kAzeotropeX);
    if (hi.miss <= 0) {
      lo = hi;
    } else if (const End e = stepped(still_y); e.miss <= 0) {
      lo = e;
      bracketed = true;
    }
  }
  // False position with the Illinois rule (an end kept twice in a row counts for half), and a
  // bisection whenever two steps did not halve the bracket. The miss is straight between the
  // table's rows: where the line through the two newest points falls inside the bracket it is
  // taken instead, and once two points lie between the same rows it gives the answer. Once the
  // line puts the answer within reach of the new point, a second point just across it closes
  // the bracket at once.
  double lo_weight = 1, hi_weight = 1;
  int kept = 0;  // -1: the low end was kept last time, +1: the high end
  auto take = [&](const End& e) {
    if (e.miss > 0) {
      hi = e;
      hi_weight = 1;
      if (kept == -1) lo_weight *= 0.5;
      kept = -1;
    } else {
      lo = e;
      lo_weight = 1;
      if (kept == 1) hi_weight *= 0.5;
      kept = 1;
    }
  };
  End newest = hi, before = lo;
  double width_before = hi.top_y - lo.top_y;
  for (int step = 0; bracketed && hi.top_y - lo.top_y > kWithin && step < 64; ++step) {
    const double width = hi.top_y - lo.top_y;
    const double lo_miss = lo.miss * lo_weight, hi_miss = hi.miss * hi_weight;
    double slope = (hi_miss - lo_miss) / width;
    double mid = lo.top_y - lo_miss / slope;
    if (newest.miss != before.miss) {
      const double newest_slope = (newest.miss - before.miss) / (newest.top_y - before.top_y);
      const double secant = newest.top_y - newest.miss / newest_slope;
      if (secant > lo.top_y && secant < hi.top_y) {
        mid = secant;
        slope = newest_slope;
      }
    }
    if (step % 2 == 1) {
      if (!(width < 0.5 * width_before)) mid = 0.5 * (lo.top_y + hi.top_y);
      width_before = width;
    }
    // Never on an end, so that every step shrinks the bracket.
    mid = std::clamp(mid, lo.top_y + 0.25 * kWithin, hi.top_y - 0.25 * kWithin);
    const End m = stepped(mid);
    const double off = m.miss / slope;  // how far the line puts the answer from the new point
    take(m);
    before = newest;
    newest = m;
    if (std::abs(off) < 0.5 * kWithin && hi.top_y - lo.top_y > kWithin) {
      const double across = m.miss > 0 ? mid - 0.75 * kWithin : mid + 0.75 * kWithin;
      if (across > lo.top_y && across < hi.top_y) take(stepped(across));
    }
  }
  return profile_at(lo);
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
    solve_profile(still_x);
    top_x_ = follow(top_x_, profile().top_x, dt_s, p_.column_tau_s);
  }
  // The packing sensor sits at the middle of its plate, counted from the top.
  const int plates = std::max(p_.plates, 1);
  const double packing_height = (plates - std::clamp(p_.packing_plate, 1, plates) + 0.5) / plates;
  const bool flowing = vapour_ > 0;
  top_c_ = sensor(top_c_, profile().top_c, flowing && vapour_at_top(), top_caught_up_, dt_s);
  packing_c_ = sensor(packing_c_, profile().packing_c, flowing && vapour_front() >= packing_height,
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

void ColumnModel::solve_profile(double still_x) {
  // A profile solved for a tank and a reflux within this of the present ones stands.
  constexpr double kResolve = 1e-5;
  auto near = [&](const SolvedProfile& s) {
    return std::abs(still_x - s.still_x) <= kResolve &&
           std::abs(reflux_share_ - s.reflux) <= kResolve;
  };
  for (std::size_t i = 0; i < solved_.size(); ++i) {
    if (near(solved_[i])) {
      profile_at_ = i;
      return;
    }
  }
  // Solved again from the answer kept for the nearer reflux, which the new one replaces (while
  // one is still empty, it is filled): a reflux that comes back, such as the whole reflux of a
  // valve closed, keeps its own.
  const std::size_t hint =
      std::abs(reflux_share_ - solved_[0].reflux) <= std::abs(reflux_share_ - solved_[1].reflux)
          ? 0
          : 1;
  const SolvedProfile& from = solved_[hint];
  const SolvedProfile& other = solved_[1 - hint];
  double near_top_x = from.still_x < 0 ? -1 : from.profile.top_x;
  // A reflux that moves on (the cooling of vapour take-off follows its valve) finds its answer
  // about where the line through the two kept ones puts it.
  if (from.still_x >= 0 && other.still_x >= 0 && std::abs(from.reflux - other.reflux) > kResolve)
    near_top_x += (reflux_share_ - from.reflux) * (from.profile.top_x - other.profile.top_x) /
                  (from.reflux - other.reflux);
  const std::size_t into = other.still_x < 0 ? 1 - hint : hint;
  solved_[into] =
      SolvedProfile{column_profile(still_x, reflux_share_, p_.plates, p_.packing_plate, near_top_x),
                    still_x, reflux_share_};
  profile_at_ = into;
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
