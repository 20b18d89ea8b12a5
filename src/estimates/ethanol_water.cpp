#include "estimates/ethanol_water.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace column {

namespace {

using Point = EquilibriumPoint;

// Vapour-liquid equilibrium of ethanol and water at 101.3 kPa: the classic isobaric table that
// chemical engineering handbooks and textbooks reproduce (Perry's Chemical Engineers' Handbook
// among them; its rows run from x 0.0190, y 0.1700 at 95.5 °C to the azeotrope, 0.8943 at
// 78.15 °C). The last row is pure ethanol, past the azeotrope.
constexpr std::array<Point, 17> kTable{{
    {0.0000, 0.0000, 100.00},
    {0.0190, 0.1700, 95.50},
    {0.0721, 0.3891, 89.00},
    {0.0966, 0.4375, 86.70},
    {0.1238, 0.4704, 85.30},
    {0.1661, 0.5089, 84.10},
    {0.2337, 0.5445, 82.70},
    {0.2608, 0.5580, 82.30},
    {0.3273, 0.5826, 81.50},
    {0.3965, 0.6122, 80.70},
    {0.5079, 0.6564, 79.80},
    {0.5198, 0.6599, 79.70},
    {0.5732, 0.6841, 79.30},
    {0.6763, 0.7385, 78.74},
    {0.7472, 0.7815, 78.41},
    {0.8943, 0.8943, 78.15},
    {1.0000, 1.0000, 78.30},
}};

constexpr double kEthanolLitresPerMole = 46.07 / 789.0;  // 0.789 kg/l at 20 °C
constexpr double kWaterLitresPerMole = 18.015 / 998.2;

// Linear interpolation of column `out` over column `in`, which rises along the rows used.
double interpolate(double v, double Point::*in, double Point::*out, std::size_t rows) {
  if (v <= kTable[0].*in) return kTable[0].*out;
  for (std::size_t i = 1; i < rows; ++i) {
    const Point& a = kTable[i - 1];
    const Point& b = kTable[i];
    if (v <= b.*in) return a.*out + (b.*out - a.*out) * (v - a.*in) / (b.*in - a.*in);
  }
  return kTable[rows - 1].*out;
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

double antoine_kpa(double a, double b, double c, double t) {
  return 100.0 * std::pow(10.0, a - b / (t + 273.15 + c));
}

// The temperature at which `pressure(t)`, rising with t, reaches `kpa`: bisection over a range
// wide enough for any air pressure a column meets.
template <typename F>
double temperature_where(F pressure, double kpa) {
  double lo = 0, hi = 200;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (pressure(mid) < kpa ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Interpolation over rows whose temperature falls as the row's index grows.
double along(const std::array<Point, 16>& rows, double t, double Point::*out) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const Point& a = rows[i - 1];
    const Point& b = rows[i];
    if (t >= b.t) return a.*out + (b.*out - a.*out) * (t - a.t) / (b.t - a.t);
  }
  return rows.back().*out;
}

}  // namespace

double boiling_point(double x) {
  return interpolate(clamp01(x), &Point::x, &Point::t, kTable.size());
}

double vapour_fraction(double x) {
  return interpolate(clamp01(x), &Point::x, &Point::y, kTable.size());
}

// y rises with x only up to the azeotrope (row 15).
constexpr std::size_t kVapourRows = kVapourLineRows;
static_assert(kTable[kVapourRows - 1].x == kAzeotropeX);

namespace {

constexpr std::array<VapourLineRow, kVapourLineRows> vapour_line() {
  std::array<VapourLineRow, kVapourLineRows> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double slope =
        i == 0 ? 0.0 : (kTable[i].x - kTable[i - 1].x) / (kTable[i].y - kTable[i - 1].y);
    rows[i] = VapourLineRow{kTable[i].y, kTable[i].x, slope,
                            i == 0 ? 0.0 : kTable[i - 1].x - slope * kTable[i - 1].y};
  }
  return rows;
}

}  // namespace

const std::array<VapourLineRow, kVapourLineRows> kVapourLine = vapour_line();

double liquid_fraction(double y) { return interpolate(clamp01(y), &Point::y, &Point::x, kVapourRows); }

double water_vapour_pressure_kpa(double t) { return antoine_kpa(5.08354, 1663.125, -45.622, t); }

double ethanol_vapour_pressure_kpa(double t) { return antoine_kpa(5.24677, 1598.673, -46.424, t); }

BoilingCurve::BoilingCurve(double pressure_kpa) : pressure_kpa_(pressure_kpa) {
  const double p0 = kStandardPressureKpa;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Point& row = kTable[i];
    // Each liquid's fraction times its activity coefficient, from the standard table; an absent
    // component counts nothing.
    const double ethanol = row.x > 0 ? row.y * p0 / ethanol_vapour_pressure_kpa(row.t) : 0;
    const double water = row.x < 1 ? (1 - row.y) * p0 / water_vapour_pressure_kpa(row.t) : 0;
    auto pressure = [&](double t) {
      return ethanol * ethanol_vapour_pressure_kpa(t) + water * water_vapour_pressure_kpa(t);
    };
    const double t = pressure_kpa == p0 ? row.t : temperature_where(pressure, pressure_kpa);
    const double y =
        pressure_kpa == p0 ? row.y : ethanol * ethanol_vapour_pressure_kpa(t) / pressure(t);
    rows_[i] = Point{row.x, y, t};
  }
}

double BoilingCurve::boiling_point(double x) const {
  x = std::clamp(x, 0.0, kAzeotropeX);
  for (std::size_t i = 1; i < rows_.size(); ++i) {
    const Point& a = rows_[i - 1];
    const Point& b = rows_[i];
    if (x <= b.x) return a.t + (b.t - a.t) * (x - a.x) / (b.x - a.x);
  }
  return rows_.back().t;
}

std::optional<double> BoilingCurve::liquid_at(double t) const {
  if (!(t <= water_c() && t >= azeotrope_c())) return std::nullopt;
  return along(rows_, t, &Point::x);
}

std::optional<double> BoilingCurve::vapour_at(double t) const {
  if (!(t <= water_c() && t >= azeotrope_c())) return std::nullopt;
  return along(rows_, t, &Point::y);
}

double latent_heat(double x) {
  x = clamp01(x);
  return x * 38560.0 + (1 - x) * 40650.0;
}

double heat_capacity(double x) {
  x = clamp01(x);
  return x * 112.4 + (1 - x) * 75.3;
}

double mole_fraction_of_strength(double percent_by_volume) {
  const double v = std::clamp(percent_by_volume, 0.0, 100.0) / 100.0;
  const double ethanol = v / kEthanolLitresPerMole;
  const double water = (1 - v) / kWaterLitresPerMole;
  return ethanol / (ethanol + water);
}

double strength_of_mole_fraction(double x) {
  x = clamp01(x);
  const double ethanol = x * kEthanolLitresPerMole;
  return 100.0 * ethanol / (ethanol + (1 - x) * kWaterLitresPerMole);
}

double litres_per_mole(double x) {
  x = clamp01(x);
  return x * kEthanolLitresPerMole + (1 - x) * kWaterLitresPerMole;
}

}  // namespace column
