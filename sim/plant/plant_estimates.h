// The operator's estimates beside the simulated column: the folder's estimates.conf as the
// controller reads it, and where it gives no flow, the simulated valve's nominal flow (at the
// lift's starting position) in place of the user's jug.
#pragma once

#include <memory>
#include <string>

#include "estimates/estimates.h"
#include "plant/column_model.h"

namespace column {

// The simulated valve's flow at the lift's starting position, ml a minute.
double nominal_flow_ml_per_min(const PlantParams& params);

// The estimates of `path` (the defaults without the file, or for an empty path), registered
// with `observers`; a Failure naming the file, the line and what is wrong when it cannot be
// used.
std::unique_ptr<Estimates> start_plant_estimates(Observers& observers, const PlantParams& params,
                                                 const std::string& path);

}  // namespace column
