// The trend of the running controller: an observer that keeps the run's trend data from the
// first event on, and the one menu entry, at the end of the window's menu bar, that opens the
// trend window over it.
#pragma once

#include <QAction>
#include <QMenuBar>
#include <cstdint>
#include <functional>
#include <memory>

#include "journal/trend_data.h"
#include "model/observers.h"
#include "qt/trend_window.h"

namespace column {

struct Controller;

class LiveTrend {
 public:
  // `wall_ms` is the wall clock of the chart's time axis (trend_data.h's measure): the local
  // clock by default; a sped-up demo gives its own. The points carry `estimates` when given
  // (registered before, outliving the trend).
  LiveTrend(Controller& c, QMenuBar* bar, std::function<std::int64_t()> wall_ms = local_wall_ms,
            const Estimates* estimates = nullptr);
  ~LiveTrend();
  LiveTrend(const LiveTrend&) = delete;
  LiveTrend& operator=(const LiveTrend&) = delete;

  void open();
  // The trend window takes the operator's notes and hands each to `add` (which posts it to the
  // controller as an event).
  void allow_notes(std::function<void(const std::string&)> add);
  QAction* entry() const { return entry_; }
  TrendWindow* window() const { return window_.get(); }
  const TrendData& data() const { return data_; }

 private:
  Controller& c_;
  TrendData data_;
  std::function<std::int64_t()> wall_ms_;
  Observers::Id observer_;
  QMenuBar* bar_;
  QAction* entry_;
  std::unique_ptr<TrendWindow> window_;
  std::function<void(const std::string&)> add_note_;
};

}  // namespace column
