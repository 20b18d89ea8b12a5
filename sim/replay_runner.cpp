/*
 * Plays a recorded temperature log into a simulated controller in virtual time and prints the
 * changes in its state, then a summary. run_replay parses the arguments and hands over to replay,
 * which reads the log once for the starting clock and then again line by line, with LogLines
 * giving the text and LogSchedule the time. For each line the host runs up to the millisecond
 * before, the line is appended to a scratch log, and the host then runs the instant itself.
 * Decisions watches the controller's events and records the stop, after which lines are counted
 * but no longer fed.
 */
#include "replay_runner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "programs/options.h"
#include "cycle/acquisition.h"
#include "estimates/estimates.h"
#include "journal/journal.h"
#include "plant/logger.h"
#include "platform/failure.h"
#include "platform/text_file.h"
#include "run_text.h"
#include "scratch_folder.h"
#include "script/script_runner.h"
#include "settings/settings_file.h"

namespace column {

namespace {

using cli::UsageError;
using Note = ScheduledLine::Note;

const cli::Program kProgram{
    "column-sim replay",
    "LOG",
    "Feeds a recorded temperature log to the controller line by line at the times its time\n"
    "fields say, in virtual time on the fake platform: the recording stands in for the column.\n"
    "The system starts one second before the first line. Prints what the controller would have\n"
    "done (valve, lift, cooling, take-off share, messages, the stop) and a summary.",
    {{"settings", "FILE",
      "the settings to replay with (default: mytunes.log of this folder, "
      "or the defaults when there is none); the file itself is left alone"},
     {"type", "liquid|vapour|pwm", "take-off type (default: liquid)"},
     {"locale", "comma|point", "the controller's decimal separator (default: the system locale)"},
     {"journal", "OUT.csv", "the run's journal, the columns of column-controller's"}},
    "The controller reads the lines in a folder of its own (a temporary one); nothing of this\n"
    "folder changes but the journal."};

// Seconds of the day of a time field "HH:MM:SS", or nothing.
std::optional<std::int64_t> clock_of(std::string_view line) {
  const std::string t = log_field(line, 1, 8);
  // The length is tested first so that the fixed indexes below stay inside the field. A line that
  // fails here or in the range tests is scheduled as malformed. A field of 10:00:02 gives 10 *
  // 3600 + 0 * 60 + 2 = 36002.
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const int m = (t[3] - '0') * 10 + (t[4] - '0');
  const int s = (t[6] - '0') * 10 + (t[7] - '0');
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return h * 3600 + m * 60 + s;
}

struct Options {
  std::string log;
  std::string settings;  // empty: this folder's mytunes.log if there is one
  std::string type = "liquid";
  std::string locale;
  std::string journal;
};

Options options_of(const cli::Parsed& parsed) {
  Options o;
  if (parsed.operands.empty()) throw UsageError("the recorded LOG is missing");
  o.log = parsed.operands[0];
  // Options are applied in the order given, so a repeated one replaces the earlier value.
  for (const cli::Given& given : parsed.options) {
    if (given.name == "settings") o.settings = given.value;
    if (given.name == "type") o.type = cli::choice(given, {"liquid", "vapour", "pwm"});
    if (given.name == "locale") o.locale = cli::choice(given, {"comma", "point"});
    if (given.name == "journal") o.journal = given.value;
  }
  return o;
}

std::string read_whole(const std::string& path, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the controller does, seen after every event.
class Decisions {
 public:
  Decisions(std::ostream& out, std::int64_t day_start_ms)
      : out_(out), day_start_ms_(day_start_ms) {}

  void observe(const EventView& v);
  // Closes an opening still in progress, which observe adds to the total only when the valve
  // shuts: opened at 40000 and ended at 55000, it adds 15000 ms. Clearing valve_open_ keeps a
  // second call from adding it again.
  void finish(std::int64_t end_ms) {
    if (valve_open_) open_ms_ += end_ms - open_since_;
    valve_open_ = false;
  }
  // "@T HH:MM:SS " of the log's clock at T.
  std::string at(std::int64_t ms) const {
    return "@" + std::to_string(ms) + " " + clock_text((day_start_ms_ + ms) / 1000) + " ";
  }

  bool started = false;
  // Set by the event that finds Timer1 disabled after it had run, and cleared by a new start.
  // While it holds a value, replay feeds no further lines.
  std::optional<std::int64_t> stop_ms;
  std::string stop_reason;
  std::int64_t open_ms_ = 0;
  int openings = 0, lift_up = 0, lift_down = 0, pulses = 0, coil_on = 0;

 private:
  std::ostream& out_;
  std::int64_t day_start_ms_;
  bool running_ = false;
  bool valve_open_ = false, valve_known_ = false;
  std::int64_t open_since_ = 0;
  bool up_ = false, down_ = false, pulse_ = false, coil_ = false;
  std::string otb_;
};

// Compares the state with what the previous event left and prints the differences, so a change
// undone within one event goes unseen. An enabled Timer1 is what counts as running. running_ is
// updated last because both the start test at the top and the stop test at the bottom need its old
// value.
void Decisions::observe(const EventView& v) {
  const ControllerState& s = v.state;
  const std::int64_t now = v.now_ms;
  const bool running = v.loop.enabled(Timer1);
  if (running && !running_) {
    started = true;
    stop_ms.reset();
    out_ << at(now) << "start\n";
  }
  // Other text in Klapan_status leaves the valve as last known. A first "0" is stored without a
  // message, since nothing has closed, while a first "1" is printed and counted as an opening.
  const bool known = s.Klapan_status == "0" || s.Klapan_status == "1";
  const bool open = s.Klapan_status == "1";
  if (known && (!valve_known_ || open != valve_open_)) {
    if (valve_known_ || open) out_ << at(now) << (open ? "valve open" : "valve closed") << '\n';
    if (open) {
      ++openings;
      open_since_ = now;
    } else if (valve_open_) {
      open_ms_ += now - open_since_;
    }
    valve_open_ = open;
    valve_known_ = true;
  }
  // Counts and prints only the change from disabled to enabled, with the interval the timer has at
  // that moment. A timer that stays enabled over many events is one action, and its end is not
  // reported.
  auto edge = [&](bool& was, bool is, const char* what, TimerId timer, int& count) {
    if (is && !was) {
      ++count;
      out_ << at(now) << what << ' ' << v.loop.interval(timer) << " ms\n";
    }
    was = is;
  };
  edge(up_, v.loop.enabled(Timer5), "lift up", Timer5, lift_up);
  edge(down_, v.loop.enabled(Timer6), "lift down", Timer6, lift_down);
  edge(pulse_, v.loop.enabled(Timer4), "cooling pulse", Timer4, pulses);
  bool coil = false;
  // zm is indexed from 1 and pin from 0, so zm[3] goes with pin[2]. One matching pair is enough to
  // call the coil on, and a change from one pair to another is no new switching.
  for (int k = 1; k <= 8; ++k) coil = coil || (s.zm[k] && s.pin[k - 1] == "1");
  if (coil != coil_) {
    if (coil) ++coil_on;
    out_ << at(now) << (coil ? "coil cooling on" : "coil cooling off") << '\n';
    coil_ = coil;
  }
  // The text of otb is compared, not its value, and only while running. A text of 25000 prints as
  // 25 %.
  if (s.SHIM && running && s.otb != otb_) {
    out_ << at(now) << "take-off share " << lenient_number(s.otb) / 1000 << " %\n";
    otb_ = s.otb;
  }
  if (!running && running_) {
    stop_ms = now;
    stop_reason = s.stop_reason;
    out_ << at(now) << "stop: " << one_line(s.stop_reason) << '\n';
  }
  running_ = running;
}

// The replayed log, written as a logger writes: a line with its CR LF, appended in one write.
// It stays open for the whole replay, which is the logger's business, not the controller's.
class ReplayedLog {
 public:
  explicit ReplayedLog(std::string path) : path_(std::move(path)) {
    // O_TRUNC starts the file empty, and O_APPEND puts each write at its current end. The file
    // exists from here on, before the start button is clicked.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot write the replayed log '" + path_ + "'");
  }
  ~ReplayedLog() { ::close(fd_); }
  ReplayedLog(const ReplayedLog&) = delete;
  ReplayedLog& operator=(const ReplayedLog&) = delete;
  const std::string& path() const { return path_; }

  void append(const std::string& bytes) {
    // The text and its line end share one buffer so that a single write carries both, and a reader
    // is not shown a line without its end between two writes. A short write counts as a failure;
    // the rest is not retried. The buffer is a member so that its memory is reused from line to
    // line.
    line_.assign(bytes).append("\r\n");
    if (::write(fd_, line_.data(), line_.size()) != static_cast<ssize_t>(line_.size())) {
      throw std::runtime_error("cannot write the replayed log '" + path_ + "'");
    }
  }

 private:
  std::string path_;
  std::string line_;
  int fd_ = -1;
};

// The clock of the log at the start: one second before its first line with a time field; a
// look at the log's first lines only. Nothing when the log holds no line.
std::optional<std::int64_t> first_clock_of(const std::string& path) {
  LogLines lines(path);
  LogSchedule schedule;
  std::string line;
  std::optional<std::int64_t> first;
  while (lines.next(line)) {
    const ScheduledLine l = schedule.next(std::move(line));
    // A first line at 10:00:00 is scheduled at 1000 ms, which puts the start at 09:59:59. With two
    // untimed lines ahead of it, it is scheduled at 3000 ms and the start becomes 09:59:57.
    if (l.note != Note::malformed) return l.clock_s - l.at_ms / 1000;
    // A log whose lines all lack a time field still counts as having lines; its clock then starts
    // at 0.
    first = 0;
  }
  return first;
}

void replay(const Options& o, std::ostream& out, std::ostream& err) {
  // The log is read as it is fed, never whole: a week's log costs no more memory than an hour's.
  const std::optional<std::int64_t> first_clock_seen = first_clock_of(o.log);
  if (!first_clock_seen) throw UsageError("the log '" + o.log + "' holds no line");
  const std::int64_t first_clock = *first_clock_seen;
  ScratchFolder scratch;
  std::string settings = o.settings;
  if (settings.empty() && std::filesystem::exists("mytunes.log")) settings = "mytunes.log";
  if (!settings.empty()) {
    // The controller gets a copy because save_settings below writes to the settings path, which
    // would otherwise change the user's file. The flush is checked so that a copy cut short ends
    // the run instead of replaying with partial settings.
    const std::string bytes = read_whole(settings, "the settings");
    std::ofstream copy(scratch.file("mytunes.log"), std::ios::binary);
    copy << bytes;
    if (!copy.flush()) throw UsageError("cannot copy the settings to " + scratch.file(""));
  }

  const std::int64_t day_start_ms = first_clock * 1000;
  Decisions decisions(out, day_start_ms);

  ScriptRunner runner(out, err);
  runner.set_settings_path(scratch.file("mytunes.log"));
  Controller* c = nullptr;
  // Installed before create, while c is still null, so effects up to that point are stamped 0. The
  // handler holds c by reference and reads the controller's clock once c is set below.
  runner.platform().on_effect = [&](const Effect& e) {
    const std::int64_t now = c ? c->loop.now() : 0;
    if (e.kind == Effect::Kind::message)
      out << decisions.at(now) << "message " << quote(e.text) << '\n';
    if (e.kind == Effect::Kind::program)
      out << decisions.at(now) << "program " << quote(e.text) << '\n';
  };
  if (!o.locale.empty()) runner.execute("locale " + o.locale);
  runner.execute("create");
  c = runner.existing_controller();
  Host& host = *runner.existing_host();
  ControllerState& s = c->state;
  // The take-off type and the log path are set after create and before save_settings, so the saved
  // file carries this run's values in place of those in the copied settings. Setting them after
  // the save would lose them when the start reads the file.
  s.liquid = o.type == "liquid";
  s.par = o.type == "vapour";
  s.SHIM = o.type == "pwm";
  // The controller reads the replayed log; the start reads the settings back, so they say so.
  ReplayedLog log(scratch.file("keeper.log"));
  s.LogPath[1] = log.path();
  save_settings(*c);

  // Declared outside the block because the observers and the config's callback use these objects
  // during the whole feed, long after the block has ended.
  std::unique_ptr<Journal> journal;
  std::unique_ptr<Estimates> estimates;
  if (!o.journal.empty()) {
    // The journal's estimates by the current folder's estimates.conf, as the controller has them.
    EstimatesConfig estimates_config;
    try {
      if (auto read = read_estimates_config("estimates.conf")) estimates_config = *read;
    } catch (const Failure& f) {
      throw UsageError(f.what());
    }
    estimates = std::make_unique<Estimates>(estimates_config);
    c->observers.add(estimates->observer());
    // Empties a journal left by an earlier run and reports a path that cannot be opened before the
    // controller is started.
    std::ofstream truncate(o.journal, std::ios::binary | std::ios::trunc);
    if (!truncate) throw UsageError("cannot write the journal '" + o.journal + "'");
    JournalConfig config;
    config.new_file = [path = o.journal] { return path; };
    config.write_in_event = true;  // virtual time: the same run writes the same rows
    config.wall_time = [c, day_start_ms] {
      return virtual_wall_time(day_start_ms + c->loop.now());
    };
    config.notice = [&](const std::string& text) {
      out << decisions.at(c->loop.now()) << "journal " << (text.empty() ? "resumed" : quote(text))
          << '\n';
    };
    config.estimates = [&estimates] { return estimates->journal_fields(); };
    journal = std::make_unique<Journal>(std::move(config));
    c->observers.add(journal->observer());
  }
  // Added before the click so that the start itself is observed; without it Decisions would miss
  // the first change of Timer1.
  c->observers.add([&decisions](const EventView& v) { decisions.observe(v); });
  runner.execute("click Start_sys_button");

  int midnights = 0, backs = 0, forwards = 0, malformed = 0;
  std::size_t fed = 0, count = 0;
  std::int64_t clock_end = first_clock, last_at = 0;
  LogLines recorded(o.log);
  LogSchedule schedule;
  std::string bytes;
  while (recorded.next(bytes)) {
    const ScheduledLine l = schedule.next(std::move(bytes));
    ++count;
    last_at = l.at_ms;
    // The stop is tested twice: here for one that came with an earlier line, and after run_until
    // for one in the stretch before this line. In both cases the line is counted but not fed, so
    // count - fed is what the log still held at the stop.
    if (decisions.stop_ms) continue;  // counted, not fed
    // Stops one millisecond short so that timers due at the line's own instant wait until the line
    // is in the log. Running straight to l.at_ms would let them fire without seeing it.
    host.run_until(l.at_ms - 1);
    if (decisions.stop_ms) continue;
    // At one instant the logger writes first, then the timers fire.
    c->loop.pass_time(l.at_ms);
    switch (l.note) {
      case ScheduledLine::Note::none:
        break;
      case ScheduledLine::Note::midnight:
        ++midnights;
        out << decisions.at(l.at_ms) << "log: line " << l.line_number << " passes midnight\n";
        break;
      case ScheduledLine::Note::back:
        ++backs;
        out << decisions.at(l.at_ms) << "log: line " << l.line_number << ": the time goes back to "
            << clock_text(l.clock_s)
            << " (a logger restarted?); written one step after the line before\n";
        break;
      case ScheduledLine::Note::forward:
        ++forwards;
        out << decisions.at(l.at_ms) << "log: line " << l.line_number << ": the time jumps to "
            << clock_text(l.clock_s) << "; the log stood still meanwhile\n";
        break;
      case ScheduledLine::Note::malformed:
        ++malformed;
        out << decisions.at(l.at_ms) << "log: line " << l.line_number
            << " has no time field, written one step after the line before: " << quote(l.bytes)
            << '\n';
        break;
    }
    log.append(l.bytes);
    ++fed;
    // A malformed line carries only the clock of an earlier line, or 0 if there was none, so it
    // does not move the end of the reported range.
    if (l.note != ScheduledLine::Note::malformed) clock_end = l.clock_s;
    host.run_until(l.at_ms);
    // The effects were printed as they came; kept, they would grow with the log.
    runner.platform().effects.clear();
  }
  // The last line gets its tick.
  std::int64_t end = c->loop.now();
  if (!decisions.stop_ms) {
    // With the last line at 61000 and a Timer1 interval of 1000, the run goes on to 62000. The
    // floor of 1 ms keeps the end after the last line even if the interval is zero.
    end = last_at + std::max(c->loop.interval(Timer1), 1);
    host.run_until(end);
  }
  // A stop, including one during that last tick, sets the end of the run, so the open time and the
  // share are measured up to the stop and not to the end of the log.
  if (decisions.stop_ms) end = *decisions.stop_ms;
  decisions.finish(end);

  out << "log: " << o.log << ", " << count << " lines, " << clock_text(first_clock + 1)
      << " to " << clock_text(clock_end) << "; time fields: " << midnights << " midnight, " << backs
      << " back, " << forwards << " forward; lines without a time field: " << malformed << '\n';
  out << "take-off: " << o.type << "; settings: " << (settings.empty() ? "the defaults" : settings)
      << '\n';
  // An end of zero would divide by zero, so it gives a share of 0. An open time of 15000 in a run
  // of 60000 gives 25.0 %.
  const double share =
      end > 0 ? 100.0 * static_cast<double>(decisions.open_ms_) / static_cast<double>(end) : 0;
  out << "valve: open " << seconds_text(decisions.open_ms_) << " s of " << seconds_text(end)
      << " s (" << std::fixed << std::setprecision(1) << share << " %), opened "
      << decisions.openings << " times\n"
      << std::defaultfloat;
  out << "lift: " << decisions.lift_up << " up, " << decisions.lift_down
      << " down; cooling pulses: " << decisions.pulses << "; coil cooling on: " << decisions.coil_on
      << " times\n";
  out << "ended at " << seconds_text(end) << " s (" << run_time(end) << "): ";
  if (decisions.stop_ms) {
    out << "stopped: " << one_line(decisions.stop_reason);
    if (fed < count) out << "; the log goes on for " << count - fed << " lines";
    out << '\n';
  } else {
    out << "still running at the end of the log\n";
  }
}

}  // namespace

// Gives each line its time from the lines before it, so the lines must be passed once each and in
// order. The returned times never decrease, though two lines with the same time field can share
// one.
ScheduledLine LogSchedule::next(std::string line) {
  ScheduledLine l;
  l.line_number = ++number_;
  const std::optional<std::int64_t> clock = clock_of(line);
  l.bytes = std::move(line);
  if (!clock) {
    l.note = Note::malformed;
    // A first line stays at the initial 1000 ms; later untimed lines move on by the last step.
    if (number_ > 1) at_ += step_ * 1000;
    l.clock_s = last_clock_.value_or(0);
  } else {
    l.clock_s = *clock;
    if (last_clock_) {
      std::int64_t delta = *clock - *last_clock_;
      // From 23:59:59 to 00:00:01 the difference is 1 - 86399 = -86398, and adding a day makes it
      // 2 seconds. This test must come before the one for negative values, which would take
      // midnight for a clock set back.
      if (delta < -12 * 3600) {
        delta += 24 * 3600;
        l.note = Note::midnight;
      } else if (delta < 0) {
        l.note = Note::back;
      } else if (delta > kReplayGapS) {
        l.note = Note::forward;
      }
      if (l.note == Note::back) {
        at_ += step_ * 1000;
      } else {
        // Only an ordinary advance becomes the step: 10:00:00 followed by 10:00:05 makes it 5. A
        // repeated time or a long gap leaves it alone, since a gap taken as the step would space
        // later untimed lines just as far apart.
        if (delta > 0 && delta <= kReplayGapS) step_ = delta;
        // By its clock, but never before the line before it.
        at_ = std::max(at_, timed_at_ + delta * 1000);
      }
    } else if (number_ > 1) {
      at_ += step_ * 1000;  // lines without a time field came first
    }
    last_clock_ = clock;
    // Kept apart from at_, which untimed lines move too. With timed lines at 1000 and 3000 ms, two
    // seconds apart, an untimed one goes to 5000. A timed line two seconds after the second is
    // reckoned from 3000 and also lands on 5000, so the untimed line causes no lasting delay.
    timed_at_ = at_;
  }
  l.at_ms = at_;
  return l;
}

std::vector<ScheduledLine> schedule_log(std::string_view bytes) {
  std::vector<std::string> lines = split_lines(bytes);
  // An empty line after the last line end is none (a log ending in CR CR).
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<ScheduledLine> out;
  LogSchedule schedule;
  for (std::string& line : lines) out.push_back(schedule.next(std::move(line)));
  return out;
}

LogLines::LogLines(const std::string& path) : path_(path), block_(64 * 1024) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw UsageError("cannot read the log '" + path + "': " + std::strerror(errno));
}

LogLines::~LogLines() {
  if (fd_ >= 0) ::close(fd_);
}

// Overwrites the block, so read_line calls it only when pos_ has reached len_. An interrupted read
// is repeated, and a read of zero bytes sets end_, after which the file is not read again.
bool LogLines::fill() {
  if (end_) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, block_.data(), block_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read the log '" + path_ + "': " + std::strerror(errno));
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    if (n == 0) end_ = true;
    return n > 0;
  }
}

bool LogLines::read_line(std::string& line) {
  line.clear();
  for (;;) {
    // At the end of the file, text without a closing CR still counts as a line, while an empty
    // rest does not.
    if (pos_ == len_ && !fill()) return !line.empty();
    // The LF is looked for at the start of the next read because the CR may have been the block's
    // last byte. If another byte stands there, the CR was a lone one and nothing is skipped. The
    // loop then starts over, since skipping may have used up the block.
    if (skip_lf_) {
      skip_lf_ = false;
      if (block_[pos_] == '\n') ++pos_;
      continue;
    }
    const char* from = block_.data() + pos_;
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', len_ - pos_));
    // No CR in the rest of the block: the part is kept and the line goes on in the next block, so
    // a line may be longer than a block.
    if (!cr) {
      line.append(from, len_ - pos_);
      pos_ = len_;
      continue;
    }
    line.append(from, static_cast<std::size_t>(cr - from));
    pos_ = static_cast<std::size_t>(cr - block_.data()) + 1;
    skip_lf_ = true;
    return true;
  }
}

bool LogLines::next(std::string& line) {
  // One line ahead: an empty line is the log's last only when nothing follows it.
  if (!ahead_) {
    std::string first;
    if (!read_line(first)) return false;
    ahead_ = std::move(first);
  }
  std::string after;
  const bool more = read_line(after);
  // For "A", CR, CR the first call returns A and holds the empty line ahead; the second finds
  // nothing after it and returns false. Empty lines with something after them are returned as they
  // are.
  if (!more && ahead_->empty()) return false;
  line = std::move(*ahead_);
  if (more) {
    ahead_ = std::move(after);
  } else {
    ahead_.reset();
    end_ = true;
  }
  return true;
}

int run_replay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  cli::Parsed parsed;
  // A status from parse ends the command at once; otherwise parsed is ready for options_of.
  if (auto status = cli::parse(kProgram, args, parsed, out, err, 1)) return *status;
  try {
    const Options o = options_of(parsed);
    replay(o, out, err);
    out.flush();
    return 0;
  } catch (const UsageError& e) {
    // Flushed before the error is written, so the events printed so far come out ahead of it.
    out.flush();
    return cli::usage_error(kProgram, e.what(), err);
  } catch (const std::exception& e) {
    out.flush();
    err << "error: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace column
