// column-sim plant: the controller and the simulated column in a closed loop, in virtual time
// on the fake platform, wired through the port byte and the program starter.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace column {

// Runs with the arguments that follow `plant`; returns the exit status (0, or 2 after an
// error, which goes to `err`).
int run_plant(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace column
