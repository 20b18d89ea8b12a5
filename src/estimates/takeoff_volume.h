// The volume taken so far: the time the product flows, times the take-off's flow the operator
// measured. The product flows while the column's vapour reaches the head and the take-off is
// open: the valve open in liquid and pulse-width take-off, the dephlegmator's cooling valve
// closed in vapour take-off. Every event says how things stand from then on; the time until
// the next event counts by that.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace column {

class TakeOffVolume {
 public:
  explicit TakeOffVolume(double flow_ml_per_min) : flow_ml_per_min_(flow_ml_per_min) {}

  // An event at `now_ms`: `running` from a run's start to its stop (a new run starts from 0),
  // `flowing` whether the product flows from now on.
  void observe(std::int64_t now_ms, bool running, bool flowing);

  double litres() const { return flow_ml_per_min_ * static_cast<double>(flow_ms_) / 60e6; }
  // Litres an hour over the last few minutes (kRateWindowMs), 0 before any time has passed.
  double litres_per_hour() const;
  std::int64_t flowing_ms() const { return flow_ms_; }

  static constexpr std::int64_t kRateWindowMs = 5 * 60 * 1000;

 private:
  double flow_ml_per_min_;
  bool running_ = false, flowing_ = false;
  std::int64_t last_ms_ = 0, flow_ms_ = 0;
  // (time, flowing time) about once a second over the rate's window.
  std::deque<std::pair<std::int64_t, std::int64_t>> history_;
};

}  // namespace column
