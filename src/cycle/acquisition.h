// Reading TempKeeper's log: the last line's time and five sensor fields, cut from fixed
// columns, given to the four roles of the column.
#pragma once

#include <string>
#include <string_view>

#include "model/log_line.h"  // the layout of the line, log_field

namespace column {

struct Controller;

// Fills T(1..4), the log times and the stale counter, and colours T(1) and T(2). Throws
// Failure when time_error holds no number, and when the log cannot be read: that tick counts
// as stale and the failure's text begins with the log's path as LogPath(1) holds it.
void acquire(Controller& c);

// A role in use whose temperature reads as 0 (empty, not a number, or 0).
bool read_error(const Controller& c);

}  // namespace column
