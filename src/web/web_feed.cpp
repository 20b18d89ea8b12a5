/*
 * Passes the controller's state through two slots, each with a lock of its own. observe()
 * overwrites the first slot under in_mutex_; run() empties it, builds the JSON with neither lock
 * held and publishes it under out_mutex_, where next() and state() read. The two locks are not
 * held together, so a client copying a long chart does not delay the controller. A start seen by
 * observe() becomes a reset flag, then a new run number, by which next() finds that a client's
 * cursor belongs to an earlier chart.
 */
#include "web/web_feed.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "model/controller_state.h"
#include "model/numbers.h"
#include "mqtt/mqtt_messages.h"

namespace column {

namespace {

// A temperature as the operator reads it: a decimal comma is a decimal point here.
double degrees(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return lenient_number(text);
}

// JSON has no NaN or infinity, so these become null. With the flag set two decimals are kept:
// 78.456 becomes 7846 / 100 = 78.46.
void append_number(std::string& out, double x, bool whole_tenths = false) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  if (whole_tenths) x = std::round(x * 100) / 100;
  char buffer[32];
  // to_chars ignores the locale, so the decimal sign is a point, as JSON requires. 32 characters
  // hold the shortest form of any double.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x);
  out.append(buffer, error == std::errc{} ? end : buffer);
}

// The rows of the window's temperature table: its caption, the temperature of a role, the
// threshold shown beside it.
struct Row {
  const char* caption;
  int t;          // T(k), 0 for none
  int threshold;  // T2(i), 0 for none
};
constexpr Row kRows[] = {
    {"Дефлегм", 1, 1},    {"Насадка", 2, 2},       {"Бак", 3, 3},
    {"отключение", 0, 4}, {"спирт на вых.", 4, 0}, {"охлаждение", 0, 5},
};

// The order is the precedence when several flags are set: SHIM, then par, then liquid.
const char* takeoff_words(const WebSnapshot& s) {
  if (s.SHIM) return "Широтно-импульсное управление";
  if (s.par) return "Пар";
  if (s.liquid) return "Жидклсть";
  return "";
}

}  // namespace

std::string web_state_json(const WebSnapshot& s, bool allow_stop) {
  std::string j = "{\"running\":";
  j += s.running ? "true" : "false";
  j += ",\"run_s\":";
  if (s.started) {
    // Integer division gives whole seconds: 1999 ms is 1.
    append_number(j, static_cast<double>((s.now_ms - s.run_from_ms) / 1000));
  } else {
    j += "null";
  }
  j += ",\"rows\":[";
  bool first = true;
  for (const Row& row : kRows) {
    if (!first) j += ',';
    first = false;
    j += "{\"caption\":" + json_string(row.caption) + ",\"t\":";
    // The test for 0 comes first and guards the index: for a row without a temperature, row.t - 1
    // would lie outside the array.
    const bool shown = row.t && s.row_on[static_cast<std::size_t>(row.t - 1)];
    j += shown ? json_string(s.T[static_cast<std::size_t>(row.t - 1)]) : "null";
    j += ",\"threshold\":";
    j += row.threshold ? json_string(s.T2[static_cast<std::size_t>(row.threshold - 1)]) : "null";
    j += '}';
  }
  j += "],\"hot\":" + json_string(s.hot1);
  j += ",\"valve\":";
  // A status other than "1" or "0", an empty one too, is sent as null: the valve's position is not
  // known.
  j += s.Klapan_status == "1" ? "\"открыт\"" : s.Klapan_status == "0" ? "\"закрыт\"" : "null";
  j += ",\"takeoff\":" + json_string(takeoff_words(s));
  j += ",\"news\":" + json_string(s.News);
  j += ",\"log_time\":" + (s.log_read ? json_string(s.log_time) : std::string("null"));
  j += ",\"stop\":";
  // Before the first start there is no stop to tell of, though the loop is not running then
  // either.
  if (!s.running && s.started) {
    j +=
        "{\"reason\":" + json_string(s.stop_reason) + ",\"from\":" + json_string(s.stop_from) + "}";
  } else {
    j += "null";
  }
  j += ",\"estimates\":";
  if (s.estimated) {
    const EstimateValues& e = s.estimates;
    // Each call leaves a comma behind it, which is right only because pressure_measured always
    // follows.
    auto field = [&j](const char* name, const std::optional<double>& x, int decimals) {
      const std::string shown = estimate_text(x, decimals);
      j += std::string("\"") + name + "\":" + (shown.empty() ? "null" : json_string(shown)) + ',';
    };
    j += '{';
    field("strength_head", e.strength_head, 1);
    field("strength_tank", e.strength_tank, 1);
    field("volume_l", e.volume_l, 2);
    field("rate_l_per_h", e.rate_l_per_h, 2);
    field("pressure_kpa", e.pressure.kpa, 1);
    j += "\"pressure_measured\":";
    j += e.pressure.measured ? "true" : "false";
    j += ",\"pressure_problem\":" + json_string(e.pressure.problem) + '}';
  } else {
    j += "null";
  }
  j += ",\"notes\":[";
  for (const WebNote& note : s.notes) {
    // Comparing addresses finds the first note, so equal notes still get their commas.
    if (&note != &s.notes.front()) j += ',';
    j += "{\"t\":";
    if (note.timed) {
      append_number(j, std::floor(note.t_s));
    } else {
      j += "null";
    }
    j += ",\"text\":" + json_string(note.text) + '}';
  }
  j += ']';
  j += ",\"allow_stop\":";
  j += allow_stop ? "true" : "false";
  j += '}';
  return j;
}

void append_points_json(std::string& out, const std::deque<WebPoint>& points, std::size_t from,
                        std::size_t to) {
  out += '[';
  for (std::size_t i = from; i < to; ++i) {
    const WebPoint& p = points[i];
    if (i != from) out += ',';
    out += '[';
    append_number(out, p.t_s);
    for (double t : p.T) {
      out += ',';
      append_number(out, t, true);
    }
    for (double v : p.V) {
      out += ',';
      append_number(out, v, true);
    }
    out += p.valve_open ? ",1]" : ",0]";
  }
  out += ']';
}

// The thread starts in the initializer list. thread_ is declared last in the class, so the locks,
// slots and flags that run() uses exist by then; a member declared after it would not.
WebFeed::WebFeed(bool allow_stop, const EstimateValues* estimates)
    : allow_stop_(allow_stop), estimates_(estimates), thread_([this] { run(); }) {}

WebFeed::~WebFeed() {
  {
    // Set under the lock, so run() cannot test the flag, miss the change and then sleep through
    // the notification.
    std::lock_guard lock(in_mutex_);
    closing_ = true;
  }
  in_cv_.notify_all();
  thread_.join();
  close();
}

void WebFeed::observe(const EventView& v) noexcept {
  try {
    const ControllerState& s = v.state;
    const bool running = v.loop.enabled(Timer1);
    const bool tick = v.source == EventSource::timer && v.timer == Timer1;
    {
      std::lock_guard lock(in_mutex_);
      // Starts and stops are found by comparing Timer1's state with the one seen at the previous
      // event.
      const bool start = running && !running_seen_;
      const bool stop = !running && running_seen_;
      if (start) {
        run_from_ms_ = v.now_ms;
        started_ = true;
        // The points still waiting belong to the old run and are dropped here; the flag makes
        // run() drop those it has already published.
        in_reset_ = true;
        in_points_.clear();
        in_.notes.clear();
      }
      WebSnapshot& o = in_;
      o.running = running;
      o.now_ms = v.now_ms;
      o.run_from_ms = run_from_ms_;
      o.started = started_;
      // The state counts its roles from 1, the snapshot's arrays from 0.
      for (int k = 1; k <= 4; ++k) {
        o.T[static_cast<std::size_t>(k - 1)] = s.T[k];
        o.row_on[static_cast<std::size_t>(k - 1)] = s.row_on[k];
      }
      for (int i = 1; i <= 5; ++i) o.T2[static_cast<std::size_t>(i - 1)] = s.T2[i];
      o.hot1 = s.hot1;
      o.News = s.News;
      o.stop_reason = s.stop_reason;
      o.stop_from = s.stop_from;
      o.Klapan_status = s.Klapan_status;
      o.liquid = s.liquid;
      o.par = s.par;
      o.SHIM = s.SHIM;
      o.log_read = v.reading.read;
      o.log_time = v.reading.time;
      o.estimated = estimates_ != nullptr;
      if (estimates_) o.estimates = *estimates_;
      if (v.note) {
        if (o.notes.size() >= kMaxNotes) o.notes.pop_front();
        // Before the first start run_from_ms_ is 0 and the difference is no run time; the note is
        // then marked untimed and its time is sent as null.
        o.notes.push_back(
            {static_cast<double>(v.now_ms - run_from_ms_) / 1000.0, started_, *v.note});
      }
      // As the journal has its rows: at the start, after every tick, at the stop.
      if (start || stop || (running && tick)) {
        WebPoint p;
        p.t_s = static_cast<double>(v.now_ms - run_from_ms_) / 1000.0;
        for (int k = 1; k <= 4; ++k) {
          const std::size_t i = static_cast<std::size_t>(k - 1);
          // NaN becomes null in the JSON, so a missing reading is a gap and not a zero.
          p.T[i] = v.reading.read && s.row_on[k] ? degrees(s.T[k])
                                                 : std::numeric_limits<double>::quiet_NaN();
          // V holds tenths of a degree: 785 is 78.5.
          p.V[i] = s.V[k].value() / 10.0;
        }
        p.valve_open = s.Klapan_status == "1";
        if (in_points_.size() >= kMaxPending) in_points_.pop_front();
        in_points_.push_back(p);
      }
      running_seen_ = running;
      in_fresh_ = true;
      // When the feed's thread is busy or pausing it will find in_fresh_ by itself, so no wake-up
      // is spent on it.
      if (!in_waiting_) return;
      // Cleared here and not left to the woken thread, so further events before it runs do not
      // notify again.
      in_waiting_ = false;
    }
    // Notified after the unlock, so the woken thread does not run straight into a held lock.
    in_cv_.notify_one();
  } catch (...) {
    // Out of memory at worst: the page misses one look, the event goes on.
  }
}

void WebFeed::run() {
  WebSnapshot snapshot;
  std::deque<WebPoint> points;
  for (;;) {
    bool reset = false;
    {
      std::unique_lock lock(in_mutex_);
      in_waiting_ = true;
      in_cv_.wait(lock, [this] { return in_fresh_ || closing_; });
      in_waiting_ = false;
      if (closing_) return;
      snapshot = in_;
      points.clear();
      // The swap hands over the list without copying it, which keeps the lock short for observe().
      std::swap(points, in_points_);
      reset = in_reset_;
      in_reset_ = false;
      in_fresh_ = false;
    }
    std::string json = web_state_json(snapshot, allow_stop_);
    {
      std::lock_guard lock(out_mutex_);
      // The old chart goes before the new points are added: after a reset the batch holds points
      // of the new run alone.
      if (reset) {
        ++run_;
        history_.clear();
        history_base_ = 0;
      }
      history_.insert(history_.end(), points.begin(), points.end());
      if (history_.size() > kMaxPoints) {
        // A tenth goes at once (20000 of 200000), so trimming is rare. The base grows by as much,
        // which keeps the clients' cursors valid as counts from the run's start.
        const std::size_t drop = kMaxPoints / 10;
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
        history_base_ += drop;
      }
      out_state_ = std::move(json);
      ++seq_;
    }
    out_cv_.notify_all();
    // The pause between two states. in_waiting_ is false here, so events gather in the slot
    // without waking the thread; closing ends the pause early.
    std::unique_lock lock(in_mutex_);
    if (in_cv_.wait_for(lock, std::chrono::milliseconds(kMinGapMs), [this] { return closing_; }))
      return;
  }
}

std::string WebFeed::next(Cursor& cursor, int timeout_ms) {
  std::unique_lock lock(out_mutex_);
  out_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                   [&] { return out_closing_ || !cursor.any || seq_ != cursor.seq; });
  if (out_closing_ || (cursor.any && seq_ == cursor.seq)) return {};
  // The whole chart is sent to a new client, after a new run, or when points the client lacks have
  // been trimmed. With a base of 20000 and 180000 points kept, a cursor at 15000 gets everything,
  // while one at 199990 starts at index 179990 and gets the last 10.
  const bool all = !cursor.any || cursor.run != run_ || cursor.points < history_base_ ||
                   cursor.points > history_base_ + history_.size();
  const std::size_t from = all ? 0 : static_cast<std::size_t>(cursor.points - history_base_);
  std::string out = "data: {\"run\":" + std::to_string(run_) +
                    ",\"reset\":" + (all ? "true" : "false") + ",\"state\":" + out_state_ +
                    ",\"points\":";
  append_points_json(out, history_, from, history_.size());
  // The empty line ends a server-sent event; without it the browser would go on collecting.
  out += "}\n\n";
  // Moved under the same lock as the copy, so the next call begins exactly after the points sent
  // here.
  cursor = {seq_, run_, history_base_ + history_.size(), true};
  return out;
}

std::string WebFeed::state() const {
  std::lock_guard lock(out_mutex_);
  return out_state_;
}

void WebFeed::close() {
  {
    std::lock_guard lock(out_mutex_);
    // Nothing sets this back, so later calls of next() return empty at once.
    out_closing_ = true;
  }
  out_cv_.notify_all();
}

std::uint64_t WebFeed::published() const {
  std::lock_guard lock(out_mutex_);
  return seq_;
}

}  // namespace column
