// column-sim replay: a recorded temperature log fed to the controller line by line at the times
// its time fields say, in virtual time on the fake platform (open loop: the recording stands in
// for the column), with a report of what the controller would have done.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace column {

// When a recorded line reaches the controller's log, and what its time field did.
struct ScheduledLine {
  enum class Note { none, midnight, back, forward, malformed };
  std::int64_t at_ms = 0;  // after the system's start; the first line one second after it
  std::string bytes;       // the line as recorded, without its line end
  Note note = Note::none;
  int line_number = 0;
  std::int64_t clock_s = 0;  // the log's clock (seconds of its day) of the line
};

// A time field that jumps further than this is reported: the log stood still meanwhile.
inline constexpr std::int64_t kReplayGapS = 60;

// The lines of a recorded log (lines end at CR LF or a lone CR, as the controller reads them)
// and when each is written. A time that goes back by more than half a day is taken for midnight;
// a time that goes back by less (a logger restarted, a clock set back) and a line without a time
// field come one step (the last step forward, at least a second) after the line before.
std::vector<ScheduledLine> schedule_log(std::string_view bytes);

// The command: `column-sim replay LOG [--settings FILE] [--type ...] [--journal OUT.csv]`.
int run_replay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace column
