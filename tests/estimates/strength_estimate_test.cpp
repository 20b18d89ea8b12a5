#include "estimates/strength_estimate.h"

#include <gtest/gtest.h>

namespace column {
namespace {

// The estimate at t and the band that t's last digit leaves (half a step of the table's
// precision either way): the published strength must lie inside it.
template <typename Estimate>
void expect_within_precision(Estimate estimate, const BoilingCurve& curve, double t,
                             double half_step, double expected) {
  const auto at = estimate(curve, t);
  ASSERT_TRUE(at.has_value()) << t;
  // Strength falls as the temperature rises.
  const double high = estimate(curve, t - half_step).value_or(100);
  const double low = estimate(curve, t + half_step).value_or(0);
  EXPECT_GE(expected, low - 1e-9) << t;
  EXPECT_LE(expected, high + 1e-9) << t;
}

TEST(StrengthEstimate, PublishedEquilibriumAtStandardPressure) {
  // Ethanol-water at 101.3 kPa, the isobaric table of the chemical engineering handbooks
  // (Perry's Chemical Engineers' Handbook among them): liquid x, vapour y (mole fractions)
  // and the boiling point, given to 0.1 °C (0.01 °C near the azeotrope). The tank's liquid
  // boils at t; the head's vapour at t is y, and y is what condenses into the product.
  struct Point {
    double x, y, t, half_step;
  } points[] = {
      {0.0190, 0.1700, 95.5, 0.05},   {0.0721, 0.3891, 89.0, 0.05},   {0.1238, 0.4704, 85.3, 0.05},
      {0.2337, 0.5445, 82.7, 0.05},   {0.3273, 0.5826, 81.5, 0.05},   {0.5079, 0.6564, 79.8, 0.05},
      {0.6763, 0.7385, 78.74, 0.005}, {0.7472, 0.7815, 78.41, 0.005},
  };
  const BoilingCurve curve(101.325);
  for (const Point& p : points) {
    expect_within_precision(tank_strength, curve, p.t, p.half_step, strength_of_mole_fraction(p.x));
    expect_within_precision(product_strength, curve, p.t, p.half_step,
                            strength_of_mole_fraction(p.y));
  }
  // The azeotrope, 0.8943 at 78.15 °C: the strongest product a column gives.
  EXPECT_NEAR(*product_strength(curve, 78.15), strength_of_mole_fraction(0.8943), 1e-9);
  // Water boils at 100.0 °C: nothing left in the tank.
  EXPECT_NEAR(*tank_strength(curve, 100.0), 0, 1e-9);
}

TEST(StrengthEstimate, TheBoilingPointsFollowTheAirPressure) {
  // Water's boiling point at 75 kPa and at 50 kPa, from the saturation table of the steam
  // tables (IAPWS-IF97: 91.76 °C and 81.32 °C, to 0.01 °C): the curve carried to that pressure
  // has its water end there, and a tank boiling at it holds no ethanol.
  struct Case {
    double kpa, water_c;
  } cases[] = {{75.0, 91.76}, {50.0, 81.32}};
  for (const Case& c : cases) {
    const BoilingCurve curve(c.kpa);
    EXPECT_NEAR(curve.water_c(), c.water_c, 0.05) << c.kpa;
    EXPECT_NEAR(*tank_strength(curve, c.water_c), 0, 0.3) << c.kpa;
    // Uncorrected, the same temperature would read as a tank of some strength.
    EXPECT_GT(*tank_strength(BoilingCurve(101.325), c.water_c), 10.0) << c.kpa;
  }
  // Near the standard pressure every boiling point moves by about 0.03 °C per hPa.
  const BoilingCurve standard(101.325), low(100.325);
  for (double x : {0.0, 0.02, 0.1, 0.3, 0.6, kAzeotropeX}) {
    const double per_hpa = (standard.boiling_point(x) - low.boiling_point(x)) / 10;
    EXPECT_GT(per_hpa, 0.022) << x;
    EXPECT_LT(per_hpa, 0.032) << x;
  }
  // A head at the azeotrope's temperature of the standard pressure, on a day of 95 kPa, is
  // well above the day's azeotrope: a weaker product than the uncorrected estimate says.
  const BoilingCurve day(95.0);
  EXPECT_LT(*product_strength(day, 78.15), *product_strength(standard, 78.15) - 3);
}

TEST(StrengthEstimate, NoEstimateOffTheBoilingCurve) {
  const BoilingCurve curve;
  // A column still heating, and a sensor past water's boiling point: no estimate.
  for (double t : {20.0, 60.0, 78.15 - kOffTheCurveK - 0.01, 100.0 + kOffTheCurveK + 0.01}) {
    EXPECT_FALSE(product_strength(curve, t).has_value()) << t;
    EXPECT_FALSE(tank_strength(curve, t).has_value()) << t;
  }
  // A little off the curve counts as its end.
  EXPECT_DOUBLE_EQ(*product_strength(curve, 77.5), *product_strength(curve, 78.15));
  EXPECT_DOUBLE_EQ(*tank_strength(curve, 100.5), 0);
}

}  // namespace
}  // namespace column
