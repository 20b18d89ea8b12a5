// How the dry runs (column-sim plant and replay) write times and texts in their reports.
#pragma once

#include <cstdint>
#include <string>

namespace column {

// Seconds of a time in ms: "30", or "30.250" when it is not a whole second.
std::string seconds_text(std::int64_t ms);

// "8:40:34" of a run time in ms.
std::string run_time(std::int64_t ms);

// A status text on one line: each line break (CR LF, CR or LF) becomes " / ".
std::string one_line(const std::string& text);

}  // namespace column
