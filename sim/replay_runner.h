// column-sim replay: a recorded temperature log fed to the controller line by line at the times
// its time fields say, in virtual time on the fake platform (open loop: the recording stands in
// for the column), with a report of what the controller would have done.
#pragma once

#include <cstdint>
#include <optional>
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

// When each line of a recorded log is written, one line after the other. A time that goes back
// by more than half a day is taken for midnight; a time that goes back by less (a logger
// restarted, a clock set back) and a line without a time field come one step (the last step
// forward, at least a second) after the line before.
class LogSchedule {
 public:
  ScheduledLine next(std::string line);

 private:
  std::optional<std::int64_t> last_clock_;
  std::int64_t at_ = 1000;     // of the line before
  std::int64_t timed_at_ = 0;  // of the last line with a time field
  std::int64_t step_ = 1;      // seconds between the last two timed lines, at least one
  int number_ = 0;
};

// A recorded log read line by line in blocks (lines end at CR LF or a lone CR, as the controller
// reads them; an empty line after the last line end is none), so that what it holds in memory
// is one block and one line, whatever the log's length.
class LogLines {
 public:
  explicit LogLines(const std::string& path);  // throws std::runtime_error
  ~LogLines();
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  // The next line, false at the end.
  bool next(std::string& line);

 private:
  bool read_line(std::string& line);
  bool fill();

  std::string path_;
  int fd_ = -1;
  std::vector<char> block_;
  std::size_t pos_ = 0, len_ = 0;
  bool end_ = false;
  bool skip_lf_ = false;  // a CR ended the last block's line: an LF first in this one is its end
  std::optional<std::string> ahead_;
};

// The lines of a recorded log in memory, scheduled as above.
std::vector<ScheduledLine> schedule_log(std::string_view bytes);

// The command: `column-sim replay LOG [--settings FILE] [--type ...] [--journal OUT.csv]`.
int run_replay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace column
