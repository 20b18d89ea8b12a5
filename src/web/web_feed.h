// What the web page shows, carried from the controller's thread to the page's. After every
// event the observer copies the few fields the page shows into a slot of its own (the newest
// replaces one not yet taken) and, after a tick, one point of the chart into a bounded list;
// that is all it does on the controller's thread. A thread of the feed turns them into the
// page's JSON and keeps the run's chart; each client's thread takes the newest state and the
// points it has not had yet, so that a client that reads slowly only misses states, never
// holds anything up.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "estimates/estimates.h"
#include "model/observers.h"

namespace column {

// One point of the run's chart: seconds since the start, the four roles' temperatures (NaN
// where none was read), their thresholds, and the valve.
struct WebPoint {
  double t_s = 0;
  std::array<double, 4> T{};
  std::array<double, 4> V{};
  bool valve_open = false;
};

// One of the operator's notes on the run: its time since the start (none before a start) and
// its text.
struct WebNote {
  double t_s = 0;
  bool timed = false;
  std::string text;
};

// The fields of the record the page shows, as the window shows them, and the operator's
// estimates and newest notes.
struct WebSnapshot {
  bool running = false;
  std::int64_t now_ms = 0;
  std::int64_t run_from_ms = 0;  // the loop's time of the last start
  bool started = false;          // a start was seen
  std::array<std::string, 4> T;
  std::array<bool, 4> row_on{};
  std::array<std::string, 5> T2;
  std::string hot1;
  std::string News, stop_reason, stop_from, Klapan_status;
  bool liquid = false, par = false, SHIM = false;
  bool log_read = false;
  std::string log_time;
  bool estimated = false;  // the program has estimates
  EstimateValues estimates;
  std::deque<WebNote> notes;  // the run's newest, the oldest first
};

// The page's JSON of a state: the readings and thresholds by the window's rows, the valve, the
// take-off type, the status box, the run time, the stop, the estimates as the page shows them
// (null where there is none) and the notes.
std::string web_state_json(const WebSnapshot& s, bool allow_stop);
// Points as a JSON array of arrays [t, T1..T4, V1..V4, valve].
void append_points_json(std::string& out, const std::deque<WebPoint>& points, std::size_t from,
                        std::size_t to);

class WebFeed {
 public:
  // Beyond this many points the oldest tenth of the chart goes.
  static constexpr std::size_t kMaxPoints = 200000;
  // Points waiting for the feed's thread; beyond, the oldest waiting one is dropped.
  static constexpr std::size_t kMaxPending = 4096;
  // The feed's thread makes at most one state in this time: events faster than that (a demo
  // sped up, a burst) are taken together, and the controller's thread wakes it at most once in
  // that time, so that a tick does not pay for waking a thread each time.
  static constexpr int kMinGapMs = 50;
  // The run's notes the page shows; a note is at most kRunNoteMax bytes.
  static constexpr std::size_t kMaxNotes = 5;

  // `estimates`, when given, are registered with the observers before the feed and outlive it.
  explicit WebFeed(bool allow_stop, const EstimateValues* estimates = nullptr);
  ~WebFeed();
  WebFeed(const WebFeed&) = delete;
  WebFeed& operator=(const WebFeed&) = delete;

  // On the controller's thread, after every event: copies and returns; never waits beyond the
  // few copies another thread does under the same lock.
  void observe(const EventView& v) noexcept;

  // Where a client stands: the state it had last, the chart's run and how many points it has.
  struct Cursor {
    std::uint64_t seq = 0;
    std::uint64_t run = 0;
    std::uint64_t points = 0;  // counted from the run's first point
    bool any = false;
  };
  // The next message for a client, as a server-sent event's data line(s): the newest state and
  // the points the cursor has not had (all of the run's when it is new to it). Waits until
  // there is something newer than the cursor, `closing` or `timeout_ms`; empty when nothing
  // came.
  std::string next(Cursor& cursor, int timeout_ms);
  // The newest state's JSON, for a single look.
  std::string state() const;
  // Wakes every waiting client for good.
  void close();
  // For tests and the benchmark: how many states the feed's thread turned into JSON.
  std::uint64_t published() const;

 private:
  void run();

  const bool allow_stop_;
  const EstimateValues* const estimates_;

  // The controller's side.
  mutable std::mutex in_mutex_;
  std::condition_variable in_cv_;
  WebSnapshot in_;
  std::deque<WebPoint> in_points_;
  bool in_fresh_ = false;
  bool in_waiting_ = false;  // the feed's thread waits for the next event
  bool in_reset_ = false;    // a start: the chart begins anew
  bool closing_ = false;
  bool running_seen_ = false;
  std::int64_t run_from_ms_ = 0;
  bool started_ = false;

  // The clients' side.
  mutable std::mutex out_mutex_;
  std::condition_variable out_cv_;
  std::string out_state_ = "{}";
  std::deque<WebPoint> history_;
  std::uint64_t history_base_ = 0;  // the run's index of history_.front()
  std::uint64_t run_ = 1;
  std::uint64_t seq_ = 0;
  bool out_closing_ = false;

  std::thread thread_;
};

}  // namespace column
