// Reading TempKeeper's log: the last line's time and five sensor fields, cut from fixed
// columns, given to the four roles of the column.
#pragma once

#include <string>
#include <string_view>

namespace column {

struct Controller;
struct ControllerState;

// The bytes of the last line that are read: time 1-8, sensors at 10, 20, 30, 40 and 50, 9 wide.
inline constexpr std::size_t kLogLineRead = 58;

// A field of a log line: characters `first` (from 1) on, `width` of them, as far as the line
// reaches, with spaces (only spaces) trimmed at both ends.
std::string log_field(std::string_view line, std::size_t first, std::size_t width);

// Fills T(1..4), the log times and the stale counter, and colours T(1) and T(2). Throws
// Failure when time_error holds no number, and when the log cannot be read: that tick counts
// as stale and the failure's text begins with the log's path as LogPath(1) holds it.
void acquire(Controller& c);

// The sensor (1..5) whose reading role 1..4 gets: the first of 1 to 4 ticked in the role's
// menu, 5 when none of them is.
int sensor_of_role(const ControllerState& s, int role);

// A role in use whose temperature reads as 0 (empty, not a number, or 0).
bool read_error(const Controller& c);

}  // namespace column
