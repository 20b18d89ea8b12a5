// Ethanol and water at atmospheric pressure: the boiling curve from published equilibrium
// data, interpolated linearly, and the few properties the column model needs. Compositions
// are mole fractions of ethanol.
#pragma once

namespace column {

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
