// The operator's estimates of strength (% by volume at 20 °C) from a temperature of the boiling
// column: at the head the vapour stands at its dew point, so the head's temperature gives the
// vapour that is condensed into the product; the tank's boiling liquid gives what is left in
// it. Both hold only where the column boils: a temperature off the boiling curve gives none.
#pragma once

#include <optional>

#include "estimates/ethanol_water.h"

namespace column {

// How far a reading may stand outside the boiling curve (below the azeotrope, above water)
// and still count as its end: sensors read a little off, and the curve's ends are the best
// estimate there.
inline constexpr double kOffTheCurveK = 1.0;

std::optional<double> product_strength(const BoilingCurve& curve, double head_c);
std::optional<double> tank_strength(const BoilingCurve& curve, double tank_c);

}  // namespace column
