// Reading TempKeeper's log: the last line's time and five sensor fields, cut from fixed
// columns, given to the four roles of the column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/log_line.h"  // the layout of the line, log_field

namespace column {

struct Controller;
struct ControllerState;

// The bytes of the last line that are looked at for line ends of the wrong kind.
inline constexpr std::size_t kLogLineLook = 256;

// A log whose lines end with a bare LF reads as one line, from its first reading on: its
// newest line is longer than one reading with its line end and holds an LF within its first
// kLogLineLook bytes (`head`). `length` is the whole line's length in bytes.
bool lines_end_with_bare_lf(std::string_view head, std::uint64_t length);

// The failure text for such a log, after the log's path and ": ".
inline constexpr const char* kBareLfText =
    "строки лога кончаются одним LF, без CR: весь лог читается как одна строка, новые "
    "показания не видны.\r\nСтроки лога должны кончаться CR LF или CR.";

// Fills T(1..4), the log times and the stale counter, and colours T(1) and T(2). Throws
// Failure when time_error holds no number, and when the log cannot be read: that tick counts
// as stale and the failure's text begins with the log's path as LogPath(1) holds it. A log
// whose lines end with a bare LF is read by the same rules, and then fails with kBareLfText,
// so that the tick shows the cause instead of regulating on the log's first reading.
void acquire(Controller& c);

// The sensor (1..5) whose reading role 1..4 gets: the first of 1 to 4 ticked in the role's
// menu, 5 when none of them is.
int sensor_of_role(const ControllerState& s, int role);

// A role in use whose temperature reads as 0 (empty, not a number, or 0).
bool read_error(const Controller& c);

}  // namespace column
