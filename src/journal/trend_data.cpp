/*
 * Builds the points, marks and valve intervals of a temperature chart, by two routes. add_record
 * parses text rows by the columns found in the first record; trend_sample copies an event into a
 * self-contained value, which apply then compares with the state left by the event before. Both
 * routes end in valve_at and add_point, which keep the open interval and raise the version that a
 * viewer compares. Lookups by time are binary searches, so points and intervals have to arrive in
 * time order.
 */
#include "journal/trend_data.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "journal/journal_row.h"
#include "model/controller_state.h"
#include "model/numbers.h"

namespace column {

namespace {

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: April gives (153 * 1 + 2) / 5 = 31, the length of March, before the day is
  // added.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 itself: era 4, doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A temperature as the operator reads it: a decimal comma is a decimal point here.
double degrees(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return lenient_number(text);
}

// A reading, or NaN where there is none: an empty field, a text without a number, and the 0 that
// the controller takes for a read error.
double reading_or_gap(const std::string& text) {
  // Tested before the conversion, so a field without a digit becomes a gap and not whatever number
  // the lenient parser would return for it.
  if (text.find_first_of("0123456789") == std::string::npos) return kNoReading;
  const double t = degrees(text);
  return t == 0 ? kNoReading : t;
}

// False for NaN and the infinities too, so a caller that allows gaps must let NaN past before
// asking.
bool within(double value, double bound) {
  return std::isfinite(value) && std::fabs(value) <= bound;
}

}  // namespace

std::int64_t wall_ms_of(std::string_view t) {
  // YYYY-MM-DD HH:MM:SS, then optionally .mmm
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return -1;
  // Reads exactly n digits, with no sign or space allowed. It does not check the length itself:
  // the size tests before each use keep it inside the text.
  auto num = [&t](std::size_t at, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s, ms = 0;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, s))
    return -1;
  // The fraction counts only with all three digits present; a shorter one is ignored and ms stays
  // 0.
  if (t.size() >= 23 && t[19] == '.' && !num(20, 3, ms)) return -1;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return -1;
  const std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // The 64-bit day count widens the whole sum. 1970-01-02 00:00:01.250 gives 1440 minutes * 60000
  // + 1000 + 250 = 86401250.
  return ((days * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
}

// Puts the local calendar fields through the same arithmetic as wall_ms_of, so that live times and
// times read from a file can be compared directly.
std::int64_t local_wall_ms() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::int64_t days = days_from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                            static_cast<unsigned>(tm.tm_mday));
  return ((days * 24 + tm.tm_hour) * 60 + tm.tm_min) * 60000 + tm.tm_sec * 1000 + ms;
}

void TrendData::clear() {
  // The version outlives the reset and moves on by one; starting again from 0 could bring back a
  // number a viewer has already drawn.
  const std::uint64_t version = version_ + 1;
  *this = TrendData();
  version_ = version;
}

void TrendData::add_point(const TrendPoint& p) {
  // A tenth goes at once (50000 points), so the cost of shifting the rest is paid rarely and not
  // at every append. Indexes into points() taken earlier are no longer right after this.
  if (points_.size() >= kMaxPoints)
    points_.erase(points_.begin(), points_.begin() + kMaxPoints / 10);
  points_.push_back(p);
  // Stays set once true, even when the points that carried the estimates have been dropped.
  has_estimates_ = has_estimates_ || std::isfinite(p.strength_head) ||
                   std::isfinite(p.strength_tank) || std::isfinite(p.volume_l);
  ++version_;
}

float TrendData::rate_to(const TrendPoint& p) const {
  if (!std::isfinite(p.volume_l)) return NAN;
  // The later of the window's start and the run's start, so that the rate never reaches back into
  // a run whose volume was counted separately.
  const std::size_t from =
      std::max(lower_bound(p.wall_ms - TakeOffVolume::kRateWindowMs), lower_bound(run_start_ms_));
  // No earlier point qualifies, as at the first row of a run: nothing has been measured yet, so
  // the rate is 0 and not a gap.
  if (from >= points_.size()) return 0;
  const TrendPoint& q = points_[from];
  if (!std::isfinite(q.volume_l)) return NAN;
  // Elapsed time comes from time_s, not from the wall clock. A growth of 0.5 over 600 s gives 0.5
  // / (600 / 3600) = 3 an hour; equal or backward times give 0 instead of a division by zero.
  const double hours = (p.time_s - q.time_s) / 3600;
  return hours > 0 ? static_cast<float>((p.volume_l - q.volume_l) / hours) : 0.0f;
}

void TrendData::valve_at(std::int64_t wall_ms, bool open) {
  // Only a change of state matters, so callers may report the valve at every row or event without
  // splitting an interval.
  if (open == open_) return;
  if (open) {
    open_since_ = wall_ms;
  } else {
    closed_bands_.push_back({open_since_, wall_ms});
  }
  open_ = open;
  ++version_;
}

TrendBand TrendData::open_band() const {
  if (!open_) return {-1, -1};
  return {open_since_, points_.empty() ? open_since_ : points_.back().wall_ms};
}

std::vector<TrendBand> TrendData::bands() const {
  std::vector<TrendBand> out = closed_bands_;
  if (open_) out.push_back(open_band());
  return out;
}

// Relies on points_ being sorted by wall_ms; returns points_.size() when every point is earlier.
std::size_t TrendData::lower_bound(std::int64_t wall_ms) const {
  return static_cast<std::size_t>(
      std::lower_bound(points_.begin(), points_.end(), wall_ms,
                       [](const TrendPoint& p, std::int64_t t) { return p.wall_ms < t; }) -
      points_.begin());
}

void TrendData::add_record(const CsvRecord& record) {
  // The first record after construction or clear() is taken as the heads and gives no point. The
  // column numbers found here serve all later rows.
  if (heads_.empty()) {
    heads_ = record;
    for (int k = 1; k <= 4; ++k)
      T_col_[static_cast<std::size_t>(k - 1)] =
          column_index(heads_, "T(" + std::to_string(k) + ")");
    for (int k = 1; k <= 5; ++k)
      V_col_[static_cast<std::size_t>(k - 1)] =
          column_index(heads_, "V(" + std::to_string(k) + ")");
    hot_col_ = column_index(heads_, "hot");
    wall_col_ = column_index(heads_, "wall_time");
    time_col_ = column_index(heads_, "time_s");
    event_col_ = column_index(heads_, "event");
    valve_col_ = column_index(heads_, "valve");
    reason_col_ = column_index(heads_, "stop_reason");
    log_col_ = column_index(heads_, "log_time");
    note_col_ = column_index(heads_, "note");
    for (std::size_t i = 0; i < estimate_col_.size(); ++i)
      estimate_col_[i] = column_index(heads_, kEstimateHeads[i]);
    return;
  }
  // A row with a different number of fields, such as one cut short, cannot be matched to the
  // heads.
  if (record.size() != heads_.size()) return;
  // A negative column reads as empty text. The empty string is static because the lambda returns a
  // reference that must outlive the call.
  auto field = [&record](int col) -> const std::string& {
    static const std::string none;
    return col < 0 ? none : record[static_cast<std::size_t>(col)];
  };
  TrendPoint p;
  p.time_s = lenient_number(field(time_col_));
  // A time or a temperature no run can have is refused with its row, like a malformed one: it
  // could not be converted to the chart's milliseconds nor drawn.
  if (!within(p.time_s, TrendData::kMaxTrendSeconds)) return;
  p.wall_ms = wall_ms_of(field(wall_col_));
  // A file without a wall clock still has its own time.
  if (p.wall_ms < 0) p.wall_ms = static_cast<std::int64_t>(p.time_s * 1000);
  // With a log_time column, an empty field there turns all four temperatures into gaps, whatever
  // the row holds for them; without that column every row counts as read.
  const bool read = log_col_ < 0 || !field(log_col_).empty();
  for (std::size_t k = 0; k < 4; ++k) p.T[k] = read ? reading_or_gap(field(T_col_[k])) : kNoReading;
  for (std::size_t k = 0; k < 5; ++k) p.V[k] = degrees(field(V_col_[k]));
  p.hot = degrees(field(hot_col_));
  // A NaN temperature is a legitimate gap and passes; the thresholds and the limit below have no
  // such exemption, so a NaN there drops the row.
  for (std::size_t k = 0; k < 4; ++k)
    if (!std::isnan(p.T[k]) && !within(p.T[k], TrendData::kMaxTrendDegrees)) return;
  for (double v : p.V)
    if (!within(v, TrendData::kMaxTrendDegrees)) return;
  if (!within(p.hot, TrendData::kMaxTrendDegrees)) return;
  p.valve_open = field(valve_col_) == "open";
  // The order must match kEstimateHeads, since one index serves both. An empty field leaves the
  // NaN that TrendPoint starts with.
  float* const estimates[] = {&p.strength_head, &p.strength_tank, &p.volume_l};
  for (std::size_t i = 0; i < estimate_col_.size(); ++i) {
    const std::string& text = field(estimate_col_[i]);
    if (!text.empty()) *estimates[i] = static_cast<float>(degrees(text));
  }
  const std::string& event = field(event_col_);
  if (event == "note") {
    // A mark only: the readings of the row are those of the tick before.
    marks_.push_back({TrendMark::Kind::note, p.wall_ms, field(note_col_)});
    ++version_;
    return;
  }
  if (event == "start") {
    marks_.push_back({TrendMark::Kind::start, p.wall_ms, {}});
    p.run_start = true;
    // Set before rate_to is called below, which uses it as the earliest time it may look back to.
    run_start_ms_ = p.wall_ms;
  } else if (event == "stop") {
    marks_.push_back({TrendMark::Kind::stop, p.wall_ms, field(reason_col_)});
  }
  // Worked out before add_point, so the search sees only the points before this one.
  p.rate_l_per_h = rate_to(p);
  valve_at(p.wall_ms, p.valve_open);
  add_point(p);
}

// Note and stop reason are copied as strings, so the result holds no pointer or reference into the
// view.
TrendSample trend_sample(const EventView& v, std::int64_t wall_ms,
                         const EstimateValues* estimates) {
  const ControllerState& s = v.state;
  TrendSample out;
  if (v.note) out.note = *v.note;
  if (estimates) {
    auto value = [](const std::optional<double>& x) {
      return x ? static_cast<float>(*x) : static_cast<float>(NAN);
    };
    out.strength_head = value(estimates->strength_head);
    out.strength_tank = value(estimates->strength_tank);
    out.volume_l = value(estimates->volume_l);
    out.rate_l_per_h = value(estimates->rate_l_per_h);
  }
  out.wall_ms = wall_ms;
  out.now_ms = v.now_ms;
  out.running = v.loop.enabled(Timer1);
  out.tick = v.source == EventSource::timer && v.timer == Timer1;
  out.valve_open = s.Klapan_status == "1";
  // Roles count from 1 and the array from 0. Without a reading, or with none for this role, the
  // value is a gap.
  for (int k = 1; k <= 4; ++k) {
    const std::string* reading = v.reading.read ? role_reading(s, v.reading, k) : nullptr;
    out.T[static_cast<std::size_t>(k - 1)] = reading ? reading_or_gap(*reading) : kNoReading;
  }
  // Tenths of a degree in degrees: the very numbers the journal's text of them reads back as
  // (both are the tenths over ten, rounded once).
  for (int k = 1; k <= 5; ++k) out.V[static_cast<std::size_t>(k - 1)] = s.V[k].value() / 10.0;
  out.hot = s.hot.value() / 10.0;
  if (!out.running) out.stop_reason = s.stop_reason;
  return out;
}

// running_ still holds the state before this event, and comparing it with v.running finds starts
// and stops. The rate is taken from the sample; rate_to serves only file rows.
void TrendData::apply(const TrendSample& v) {
  const bool running = v.running;
  const bool open = v.valve_open;
  if (running && !running_) marks_.push_back({TrendMark::Kind::start, v.wall_ms, {}});
  if (v.note) {
    marks_.push_back({TrendMark::Kind::note, v.wall_ms, *v.note});
    ++version_;
  }
  auto point = [&] {
    TrendPoint p;
    p.wall_ms = v.wall_ms;
    p.time_s = static_cast<double>(v.now_ms) / 1000.0;
    p.T = v.T;
    p.V = v.V;
    p.hot = v.hot;
    p.valve_open = open;
    p.strength_head = v.strength_head;
    p.strength_tank = v.strength_tank;
    p.volume_l = v.volume_l;
    p.rate_l_per_h = v.rate_l_per_h;
    p.run_start = running && !running_;
    add_point(p);
  };
  // As the journal has its rows: at the start, after every tick, at the stop.
  if (running && !running_) point();
  // Tests the old state, so a tick that starts the run adds just the start point. A tick that ends
  // it adds two points of the same time.
  if (running_ && v.tick) point();
  if (running_ && !running) point();
  if (running_ && !running) marks_.push_back({TrendMark::Kind::stop, v.wall_ms, v.stop_reason});
  valve_at(v.wall_ms, open);
  if (running != running_) ++version_;
  // Updated last, because all the tests above and the run_start flag need the previous state.
  running_ = running;
}

// Searches by the end of each interval, which rises in step with time because the next one opens
// only after the last has closed. The interval still open is not covered; see open_band().
std::size_t TrendData::first_band_to(std::int64_t wall_ms) const {
  return static_cast<std::size_t>(
      std::lower_bound(closed_bands_.begin(), closed_bands_.end(), wall_ms,
                       [](const TrendBand& b, std::int64_t t) { return b.to < t; }) -
      closed_bands_.begin());
}

TrendSummary TrendData::summary() const {
  TrendSummary out;
  if (!points_.empty()) out.first_ms = points_.front().wall_ms, out.last_ms = points_.back().wall_ms;
  for (const TrendMark& m : marks_) {
    if (m.kind == TrendMark::Kind::start) {
      // Only the first start is kept, while each stop overwrites the one before it.
      if (out.start_ms < 0) out.start_ms = m.wall_ms;
      ++out.starts;
    } else if (m.kind == TrendMark::Kind::stop) {
      out.stop_ms = m.wall_ms;
      out.stop_reason = m.reason;
      ++out.stops;
    }
  }
  // bands() includes the interval still open, counted up to the last point.
  for (const TrendBand& b : bands()) out.valve_open_ms += b.to - b.from;
  return out;
}

std::string duration_text(std::int64_t ms) {
  if (ms < 0) ms = 0;
  // Whole seconds, cut and not rounded: 59999 ms shows as 0:00:59.
  const std::int64_t s = ms / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return text;
}

}  // namespace column
