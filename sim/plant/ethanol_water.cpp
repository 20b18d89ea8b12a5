#include "plant/ethanol_water.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace column {

namespace {

struct Point {
  double x, y, t;
};

// Vapour-liquid equilibrium of ethanol and water at 101.3 kPa (the classic table of the
// chemical engineers' handbooks). The last row is pure ethanol, past the azeotrope.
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

}  // namespace

double boiling_point(double x) {
  return interpolate(clamp01(x), &Point::x, &Point::t, kTable.size());
}

double vapour_fraction(double x) {
  return interpolate(clamp01(x), &Point::x, &Point::y, kTable.size());
}

double liquid_fraction(double y) {
  // y rises with x only up to the azeotrope (row 15).
  return interpolate(clamp01(y), &Point::y, &Point::x, 16);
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
