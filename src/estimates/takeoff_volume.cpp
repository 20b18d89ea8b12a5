/*
 * Adds up the flowing time between successive events and samples that total, so the hourly rate
 * comes from the newest total less the oldest sample.
 */
#include "estimates/takeoff_volume.h"

namespace column {

void TakeOffVolume::observe(std::int64_t now_ms, bool running, bool flowing) {
  if (running && !running_) {
    flow_ms_ = 0;
    history_.clear();
  } else if (running_ && flowing_ && now_ms > last_ms_) {
    // The elapsed interval counts by the previous event's state, so this precedes the overwriting
    // below.
    flow_ms_ += now_ms - last_ms_;
  }
  running_ = running;
  flowing_ = flowing;
  last_ms_ = now_ms;
  if (!running) return;
  if (history_.empty() || now_ms - history_.back().first >= 1000)
    history_.emplace_back(now_ms, flow_ms_);
  while (history_.size() > 1 && now_ms - history_[1].first >= kRateWindowMs) history_.pop_front();
}

double TakeOffVolume::litres_per_hour() const {
  if (history_.empty() || last_ms_ <= history_.front().first) return 0;
  const double span_ms = static_cast<double>(last_ms_ - history_.front().first);
  const double flowing = static_cast<double>(flow_ms_ - history_.front().second);
  // At 20 ml/min, flowing for half the span gives 20 * 60 / 1000 * 0.5 = 0.6.
  return flow_ml_per_min_ * 60.0 / 1000.0 * flowing / span_ms;
}

}  // namespace column
