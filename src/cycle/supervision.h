// The supervision tail of every control-cycle tick: stale log, overheat, tank end temperature,
// coil cooling, cooler countdown, emergency overheat.
#pragma once

namespace column {

struct Controller;

// Runs the tail from its first step; may stop the system. Throws Failure when one of its
// strict conversions fails (the tick then takes its error path and runs the tail again).
void supervision_tail(Controller& c);

}  // namespace column
