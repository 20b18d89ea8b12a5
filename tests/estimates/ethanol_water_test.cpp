#include "estimates/ethanol_water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace column {
namespace {

TEST(EthanolWater, BoilingCurveHoldsThePublishedPointsAndInterpolatesBetweenThem) {
  struct Case {
    double x, t, y;
  } cases[] = {
      {0.0, 100.0, 0.0},      {0.0190, 95.5, 0.1700},  {0.0966, 86.7, 0.4375},
      {0.3965, 80.7, 0.6122}, {0.7472, 78.41, 0.7815}, {1.0, 78.3, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(boiling_point(c.x), c.t, 1e-9) << c.x;
    EXPECT_NEAR(vapour_fraction(c.x), c.y, 1e-9) << c.x;
  }
  // Half way between the first two rows.
  EXPECT_NEAR(boiling_point(0.0095), 97.75, 1e-9);
  EXPECT_NEAR(vapour_fraction(0.0095), 0.085, 1e-9);
  // Outside 0..1 the ends hold.
  EXPECT_DOUBLE_EQ(boiling_point(-0.5), 100.0);
  EXPECT_DOUBLE_EQ(boiling_point(1.5), 78.3);
}

TEST(EthanolWater, TheAzeotropeIsTheLowestBoilingPoint) {
  EXPECT_NEAR(boiling_point(kAzeotropeX), 78.15, 1e-9);
  EXPECT_DOUBLE_EQ(vapour_fraction(kAzeotropeX), kAzeotropeX);
  for (double x = 0; x <= 1.0; x += 0.01) {
    EXPECT_GE(boiling_point(x), boiling_point(kAzeotropeX)) << x;
    // Below the azeotrope the vapour is always the richer phase: that is what a column uses.
    if (x > 0 && x < kAzeotropeX) {
      EXPECT_GT(vapour_fraction(x), x) << x;
    }
  }
}

TEST(EthanolWater, BoilingPointFallsFromWaterToTheAzeotrope) {
  for (double x = 0; x + 0.01 <= kAzeotropeX; x += 0.01) {
    EXPECT_GT(boiling_point(x), boiling_point(x + 0.01)) << x;
  }
}

TEST(EthanolWater, LiquidFractionInvertsTheVapourFractionBelowTheAzeotrope) {
  for (double x : {0.0, 0.005, 0.05, 0.2, 0.5, 0.8, kAzeotropeX}) {
    EXPECT_NEAR(liquid_fraction(vapour_fraction(x)), x, 1e-12) << x;
  }
  // No liquid below the azeotrope is in equilibrium with a richer vapour.
  EXPECT_DOUBLE_EQ(liquid_fraction(0.95), kAzeotropeX);
}

TEST(EthanolWater, StrengthByVolumeAndMoleFraction) {
  EXPECT_DOUBLE_EQ(mole_fraction_of_strength(0), 0);
  EXPECT_DOUBLE_EQ(mole_fraction_of_strength(100), 1);
  // 40 % by volume is about 17 mol % (ideal mixing is within a few thousandths of it).
  EXPECT_NEAR(mole_fraction_of_strength(40), 0.171, 0.003);
  for (double s : {5.0, 40.0, 96.0}) {
    EXPECT_NEAR(strength_of_mole_fraction(mole_fraction_of_strength(s)), s, 1e-9) << s;
  }
  // A mole of water is 18 ml, of ethanol 58 ml.
  EXPECT_NEAR(litres_per_mole(0), 0.01805, 1e-4);
  EXPECT_NEAR(litres_per_mole(1), 0.05839, 1e-4);
}

TEST(EthanolWater, TheCurveAtStandardPressureIsTheTable) {
  const BoilingCurve curve(kStandardPressureKpa);
  for (double x : {0.0, 0.0095, 0.1, 0.4, 0.75, kAzeotropeX}) {
    EXPECT_DOUBLE_EQ(curve.boiling_point(x), boiling_point(x)) << x;
    EXPECT_NEAR(*curve.liquid_at(boiling_point(x)), x, 1e-12) << x;
    EXPECT_NEAR(*curve.vapour_at(boiling_point(x)), vapour_fraction(x), 1e-12) << x;
  }
  EXPECT_FALSE(curve.liquid_at(100.01).has_value());
  EXPECT_FALSE(curve.vapour_at(78.14).has_value());
}

TEST(EthanolWater, VapourPressuresOfThePureLiquids) {
  // Water boils at 100.0 °C and ethanol at 78.3 °C under 101.325 kPa.
  EXPECT_NEAR(water_vapour_pressure_kpa(100.0), 101.325, 0.05);
  EXPECT_NEAR(ethanol_vapour_pressure_kpa(78.3), 101.325, 0.1);
}

TEST(EthanolWater, AtALowerPressureEveryLiquidBoilsLowerAndTheVapourStaysRicher) {
  const BoilingCurve standard, low(80.0);
  for (double x = 0; x <= kAzeotropeX; x += 0.01) {
    EXPECT_LT(low.boiling_point(x), standard.boiling_point(x) - 4) << x;
    if (x + 0.01 <= kAzeotropeX) {
      EXPECT_GT(low.boiling_point(x), low.boiling_point(x + 0.01)) << x;
    }
    const double t = low.boiling_point(x);
    if (x > 0.01 && x < 0.85) {
      EXPECT_GT(*low.vapour_at(t), *low.liquid_at(t)) << x;
    }
  }
}

// The row looked for from a hint is the walk's, whatever the hint, on the table's own points,
// between them, beyond both ends and for what is no number; the answer along its slope is the
// walk's to the last bits.
TEST(EthanolWater, LiquidFractionFromARowIsTheWalksAnswer) {
  std::vector<double> ys{-1.0, 0.0, 0.17, 0.3891, 0.7815, 0.8943, 0.9, 1.0, 2.0,
                         std::nan("")};
  for (int k = 0; k <= 1000; ++k) ys.push_back(k / 1000.0);
  for (std::size_t i = 1; i < kVapourLineRows; ++i) {
    const double y = kVapourLine[i].y;
    ys.insert(ys.end(), {std::nextafter(y, 0.0), std::nextafter(y, 1.0)});
  }
  for (const double y : ys) {
    for (std::size_t hint = 0; hint <= 20; ++hint) {
      std::size_t row = hint;
      const double want = liquid_fraction(y), got = liquid_fraction(y, row);
      EXPECT_NEAR(got, want, 4e-16) << "y " << y << " from row " << hint;
      // The row it was found in holds y (when y lies within the rows).
      if (y > 0 && y <= kAzeotropeX) {
        ASSERT_GE(row, 1u);
        ASSERT_LT(row, kVapourLineRows);
        EXPECT_LT(kVapourLine[row - 1].y, y) << y << " from row " << hint;
        EXPECT_LE(y, kVapourLine[row].y) << y << " from row " << hint;
      }
    }
  }
  // Down a column's plates, each answer's row the next one's hint.
  std::size_t row = 0;
  for (double y = 0.89; y > 0; y -= 0.0137)
    EXPECT_NEAR(liquid_fraction(y, row), liquid_fraction(y), 4e-16) << y;
}

}  // namespace
}  // namespace column
