// The columns of a run's record, in one place: the journal of column-controller, the trace of
// column-sim plant and the journal of column-sim replay all write their rows here, so that one
// reader (column-trend) reads them all.
//
// wall_time, time_s (the controller's clock, seconds), event (start, tick, second, stop), log_time
// and the five log fields as read (headed by the role that reads each sensor, or sensorN), T(1..4)
// (empty while the role has no reading of the log: before its first one, and out of use),
// the thresholds V(1..5) and hot in degrees, type (liquid, vapour, pwm), mode (auto, open,
// closed), pin2..pin9, valve (open, closed), lift (up, down: a lift pulse runs), time_error,
// otb (take-off share), News (always quoted, with its line breaks), stop_reason, stop_from
// (where an operator's stop came from: empty for the window, web); the operator's estimates
// strength_head, strength_tank (% by volume) and volume_l (litres taken), note (the operator's
// note, in a row of its own, event "note"); then any columns of the host's own (the simulated
// column's lift and product). Every row is UTF-8: a byte that is not is replaced by U+FFFD.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/observers.h"

namespace column {

// A run's start and stop, a tick of the cycle, a second of the simulated column (its trace
// has a row every second), and the operator's note.
enum class RowEvent { start, tick, second, stop, note };

// News longer than this is cut (at a character's start), so that a row stays one bounded
// write.
inline constexpr std::size_t kJournalNewsMax = 16 * 1024;

// The heads of the columns, CR LF ended; the sensor heads follow the state's sensor menus.
std::string journal_header(const ControllerState& s, const std::vector<std::string>& extra = {});

// The row of `event` as the view shows the controller, CR LF ended.
// `estimates` holds the estimates' three fields (estimates/estimates.h); empty fields without.
std::string journal_row(const EventView& v, RowEvent event, std::string_view wall_time,
                        std::span<const std::string> extra = {},
                        std::span<const std::string> estimates = {});
// The same row appended to `out`: the journal builds its rows in a buffer it keeps, so that a
// row costs no allocation once the buffer has grown to a row's size.
void append_journal_row(std::string& out, const EventView& v, RowEvent event,
                        std::string_view wall_time, std::span<const std::string> extra = {},
                        std::span<const std::string> estimates = {});

// A threshold in tenths of a degree written in degrees with a point: 885 -> 88.5, 900 -> 90.
std::string tenths_in_degrees(int tenths);

// The index of each column by its head, for readers: -1 when a head is missing.
int column_index(const std::vector<std::string>& heads, std::string_view head);

}  // namespace column
