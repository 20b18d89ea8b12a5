// What the trend window draws, without the toolkit: the four roles' temperatures and their
// thresholds over time, the times the valve was open, and the starts and stops with their
// reasons. Filled from the rows of a journal or a trace (any file in the journal's columns), or
// live as an observer of the controller, which costs a tick a few conversions and one append.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "estimates/estimates.h"
#include "journal/csv.h"
#include "model/observers.h"

namespace column {

struct TrendPoint {
  std::int64_t wall_ms = 0;  // the wall clock, as milliseconds since 1970 of its own fields
  double time_s = 0;
  // Of roles 1..4; NaN where the log gave no temperature (before the role's first reading, a
  // role out of use, a log that could not be read, a read error's 0): the line has a gap there.
  std::array<double, 4> T{};
  // The thresholds V(1..5) and the emergency limit, degrees.
  std::array<double, 5> V{};
  double hot = 0;
  bool valve_open = false;
  // The operator's estimates (% by volume, litres, litres an hour); NaN where there is none.
  float strength_head = NAN, strength_tank = NAN, volume_l = NAN, rate_l_per_h = NAN;
  // The first point of a run: the estimates' curves break before it (the volume starts anew).
  bool run_start = false;
};

struct TrendMark {
  enum class Kind { start, stop, note };
  Kind kind = Kind::start;
  std::int64_t wall_ms = 0;
  std::string reason;  // of a stop; the text of a note
};

// An interval of the valve open, wall clock milliseconds; `to` of the last one is where the
// data ends while the valve stays open.
struct TrendBand {
  std::int64_t from = 0, to = 0;
};

// What the live observer takes of one event, copied on the controller's thread, so that the
// data can be filled on another (the window's).
struct TrendSample {
  std::int64_t wall_ms = 0;
  std::int64_t now_ms = 0;
  bool running = false;  // Timer1 on after the event
  bool tick = false;     // the event was a tick of the cycle
  bool valve_open = false;
  std::array<double, 4> T{};
  std::array<double, 5> V{};
  double hot = 0;
  std::string stop_reason;
  std::optional<std::string> note;  // the operator's note made by the event
  float strength_head = NAN, strength_tank = NAN, volume_l = NAN, rate_l_per_h = NAN;
};

// The sample of an event, on the controller's thread, with the operator's estimates as they
// stand after it (none without).
TrendSample trend_sample(const EventView& v, std::int64_t wall_ms,
                         const EstimateValues* estimates = nullptr);

// A run in figures, for the picture's caption: the first start, the last stop and its reason,
// the time from the first point to the last, and how long the valve was open in it.
struct TrendSummary {
  std::int64_t first_ms = 0, last_ms = 0;  // wall clock of the first and the last point
  std::int64_t start_ms = -1;              // the first start, -1 when none
  std::int64_t stop_ms = -1;               // the last stop, -1 when none
  std::string stop_reason;
  std::int64_t valve_open_ms = 0;
  int starts = 0, stops = 0;
};

class TrendData {
 public:
  // At most this many points; beyond it the oldest go.
  static constexpr std::size_t kMaxPoints = 500000;

  // A time (s) or a temperature (degrees) beyond these is no run's: its row is skipped.
  static constexpr double kMaxTrendSeconds = 1e12;
  static constexpr double kMaxTrendDegrees = 1e6;

  // A record of a file in the journal's columns: the first is the heads. A record that does not
  // fit the heads, or holds a value beyond the bounds above, is skipped. A file has the volume
  // taken but not its rate: the rate is the volume's growth over the take-off's rate window
  // (TakeOffVolume::kRateWindowMs) of the run, as the controller reckons it live.
  void add_record(const CsvRecord& record);

  // The live observer: a point after every tick of the cycle, the valve at every event, a mark
  // at the start, at the stop and at each of the operator's notes. `wall_ms` is the wall clock
  // of the event.
  void observe(const EventView& v, std::int64_t wall_ms,
               const EstimateValues* estimates = nullptr) {
    apply(trend_sample(v, wall_ms, estimates));
  }
  void apply(const TrendSample& sample);
  // Forgets everything, heads included (a file that was begun anew).
  void clear();

  const std::vector<TrendPoint>& points() const { return points_; }
  const std::vector<TrendMark>& marks() const { return marks_; }
  // The valve's open intervals, the last one closed at the last point while open.
  std::vector<TrendBand> bands() const;
  // The same without a copy: the closed ones, in time order, and the one open now (from == to
  // == -1 when the valve is closed).
  const std::vector<TrendBand>& closed_bands() const { return closed_bands_; }
  TrendBand open_band() const;
  // Grows with every change, so a window redraws only when there is something new.
  std::uint64_t version() const { return version_; }
  bool has_heads() const { return !heads_.empty(); }
  // Whether any point so far carries an estimate (the chart's pane of them shows from then on).
  bool has_estimates() const { return has_estimates_; }

  // The index of the first point at or after `wall_ms`.
  std::size_t lower_bound(std::int64_t wall_ms) const;
  // The first band that ends at or after `wall_ms`.
  std::size_t first_band_to(std::int64_t wall_ms) const;
  TrendSummary summary() const;

 private:
  void add_point(const TrendPoint& p);
  // The take-off's rate at a point of a file about to be added.
  float rate_to(const TrendPoint& p) const;
  void valve_at(std::int64_t wall_ms, bool open);

  std::vector<std::string> heads_;
  std::array<int, 4> T_col_{};
  std::array<int, 5> V_col_{};
  int hot_col_ = -1, wall_col_ = -1, time_col_ = -1, event_col_ = -1, valve_col_ = -1, reason_col_ = -1;
  int log_col_ = -1, note_col_ = -1;
  std::array<int, 3> estimate_col_{-1, -1, -1};
  std::vector<TrendPoint> points_;
  std::vector<TrendMark> marks_;
  std::vector<TrendBand> closed_bands_;
  bool open_ = false;
  std::int64_t open_since_ = 0;
  bool running_ = false;
  bool has_estimates_ = false;
  std::int64_t run_start_ms_ = 0;  // of a file's current run, for the take-off's rate
  std::uint64_t version_ = 0;
};

// "hh:mm:ss" of a duration in milliseconds, hours going on past 24: 7540000 -> "2:05:40".
std::string duration_text(std::int64_t ms);

// "2026-12-22 14:05:31.250" as milliseconds since 1970 of those very fields (no time zone);
// -1 when the text is not such a time.
std::int64_t wall_ms_of(std::string_view text);
// The local wall clock now in the same measure.
std::int64_t local_wall_ms();

}  // namespace column
