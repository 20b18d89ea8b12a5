// Protective countdowns that would take more than a day: a value the operator set is kept, and
// the status box says how long it would take, at the start and after every re-read.
#pragma once

#include <string>

namespace column {

struct Controller;

inline constexpr double kLongCountdownSeconds = 24 * 3600;

// A line for each protective countdown (cooler, overheat, stale log) whose start value, at the
// cycle's current period, would take more than a day to run out; empty when there is none.
std::string long_countdowns_text(const Controller& c);

// Adds those lines under the status text.
void warn_of_long_countdowns(Controller& c);

}  // namespace column
