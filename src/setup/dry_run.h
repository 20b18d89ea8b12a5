// The dry run of the setup assistant: the working folder's settings tried on the simulated
// column before the first batch.
#pragma once

#include <string>

namespace column {

// The summary of a dry run of the current folder's settings against the simulated column,
// in a scratch folder of its own (nothing of the working folder changes).
std::string dry_run_summary(const std::string& type = "liquid");

}  // namespace column
