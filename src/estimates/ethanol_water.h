// Ethanol and water: the boiling curve at standard pressure from published equilibrium data,
// interpolated linearly; the same curve carried to another air pressure (the strength
// estimates use it); and the few properties the simulated column needs. Compositions are mole
// fractions of ethanol.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace column {

inline constexpr double kStandardPressureKpa = 101.325;

// One row of an equilibrium table: the liquid's and the vapour's ethanol fraction and the
// temperature (°C) at which they stand in equilibrium.
struct EquilibriumPoint {
  double x, y, t;
};

// The azeotrope: above it the liquid boils to a vapour poorer in ethanol, so no column gets
// past it.
inline constexpr double kAzeotropeX = 0.8943;

// Temperature (°C) at which a liquid of ethanol fraction x starts to boil.
double boiling_point(double x);
// Ethanol fraction of the vapour in equilibrium with a liquid of fraction x.
double vapour_fraction(double x);
// The liquid in equilibrium with a vapour of fraction y, on the branch below the azeotrope
// (a vapour at or beyond it gives the azeotrope).
double liquid_fraction(double y);

// The table's rows up to the azeotrope, each with the line of its liquid over its vapour from
// the row before, x = intercept + slope * y (row 0's is not used).
struct VapourLineRow {
  double y, x, slope, intercept;
};
inline constexpr std::size_t kVapourLineRows = 16;
extern const std::array<VapourLineRow, kVapourLineRows> kVapourLine;

// The same, the table's row looked for from `row` (the row the last answer came from, kept by
// the caller; 0 at first) and the liquid taken along the row's line: the simulated column steps
// down its plates with it millions of times a day, each plate waiting on the one above, so the
// answer is one multiplication and one addition away from y. The vapours fall a little from
// plate to plate, so the row is found in a step or two rather than by a walk from the table's
// start; the answer is liquid_fraction's to within the rounding of the line (parts in 10^16).
// `row` is left at the row the answer came from: 0 below the table, kVapourLineRows beyond it.
inline double liquid_fraction(double y, std::size_t& row) {
  // Below the first row and beyond the last (or no number): the ends, as for liquid_fraction.
  if (y <= kVapourLine[0].y) {
    row = 0;
    return kVapourLine[0].x;
  }
  if (!(y <= kVapourLine[kVapourLineRows - 1].y)) {
    row = kVapourLineRows;
    return kVapourLine[kVapourLineRows - 1].x;
  }
  // The first row whose y reaches y, as liquid_fraction's walk finds it: y rises along the rows.
  std::size_t i = std::clamp<std::size_t>(row, 1, kVapourLineRows - 1);
  while (i > 1 && y <= kVapourLine[i - 1].y) --i;
  while (y > kVapourLine[i].y) ++i;
  row = i;
  return kVapourLine[i].intercept + kVapourLine[i].slope * y;
}

// How fast that liquid changes with y in the row `liquid_fraction(y, row)` left: the ends are
// flat.
inline double liquid_slope(std::size_t row) {
  return row < kVapourLineRows ? kVapourLine[row].slope : 0.0;
}

// The boiling curve at an air pressure, from the water end to the azeotrope. Each row of the
// standard table keeps its liquid and its activity coefficients (taken from the table at
// 101.325 kPa) and boils where Raoult's law with the pure liquids' vapour pressures (their
// Antoine equations) gives the air pressure; the vapour follows from the same law. At
// 101.325 kPa it is the standard table.
class BoilingCurve {
 public:
  explicit BoilingCurve(double pressure_kpa = kStandardPressureKpa);

  double pressure_kpa() const { return pressure_kpa_; }
  double water_c() const { return rows_.front().t; }     // where water boils
  double azeotrope_c() const { return rows_.back().t; }  // the lowest boiling point
  // Where a liquid of fraction x (clamped to the azeotrope) boils.
  double boiling_point(double x) const;
  // The liquid that boils at t, and the vapour over it: nothing outside water_c..azeotrope_c.
  std::optional<double> liquid_at(double t) const;
  std::optional<double> vapour_at(double t) const;

 private:
  double pressure_kpa_;
  std::array<EquilibriumPoint, 16> rows_;
};

// Vapour pressures (kPa) of the pure liquids at t °C (Antoine equations, NIST Chemistry
// WebBook: water after Bridgeman and Aldrich 1964, ethanol after Ambrose and Sprake 1970).
double water_vapour_pressure_kpa(double t);
double ethanol_vapour_pressure_kpa(double t);

// Molar heat of vaporisation (J/mol) and liquid heat capacity (J/(mol K)) of a mixture.
double latent_heat(double x);
double heat_capacity(double x);

// Conversions between the strength a distiller speaks of (% by volume at 20 °C) and the mole
// fraction; the small contraction on mixing is neglected.
double mole_fraction_of_strength(double percent_by_volume);
double strength_of_mole_fraction(double x);
// Volume (litres) of one mole of a mixture.
double litres_per_mole(double x);

}  // namespace column
