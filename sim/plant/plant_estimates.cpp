/*
 * Gives a plant run its estimates object, with the valve's nominal flow filled in where the
 * configuration has no positive one.
 */
#include "plant/plant_estimates.h"

namespace column {

double nominal_flow_ml_per_min(const PlantParams& params) {
  // Litres an hour become millilitres a minute: 1.2 l/h is 1200 / 60 = 20.
  return params.flow_l_per_h_per_cm * (params.lift_max_cm - params.lift_start_cm) * 1000 / 60;
}

std::unique_ptr<Estimates> start_plant_estimates(Observers& observers, const PlantParams& params,
                                                 const std::string& path) {
  EstimatesConfig config;
  if (!path.empty()) {
    if (auto read = read_estimates_config(path)) config = *read;
  }
  if (config.flow_ml_per_min <= 0) config.flow_ml_per_min = nominal_flow_ml_per_min(params);
  auto estimates = std::make_unique<Estimates>(config);
  observers.add(estimates->observer());
  return estimates;
}

}  // namespace column
