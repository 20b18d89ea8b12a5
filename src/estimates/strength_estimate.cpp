#include "estimates/strength_estimate.h"

#include <algorithm>

namespace column {

namespace {

// The temperature drawn onto the curve, or nothing when it lies too far off it.
std::optional<double> on_curve(const BoilingCurve& curve, double t) {
  if (!(t >= curve.azeotrope_c() - kOffTheCurveK && t <= curve.water_c() + kOffTheCurveK))
    return std::nullopt;
  return std::clamp(t, curve.azeotrope_c(), curve.water_c());
}

}  // namespace

std::optional<double> product_strength(const BoilingCurve& curve, double head_c) {
  const auto t = on_curve(curve, head_c);
  if (!t) return std::nullopt;
  return strength_of_mole_fraction(*curve.vapour_at(*t));
}

std::optional<double> tank_strength(const BoilingCurve& curve, double tank_c) {
  const auto t = on_curve(curve, tank_c);
  if (!t) return std::nullopt;
  return strength_of_mole_fraction(*curve.liquid_at(*t));
}

}  // namespace column
