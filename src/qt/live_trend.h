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
#include "qt/window_link.h"

namespace column {

class LiveTrend {
 public:
  // Takes every record the window's link delivers, with the wall time the link stamped it
  // with (the chart's time axis).
  LiveTrend(WindowLink& link, QMenuBar* bar);
  LiveTrend(const LiveTrend&) = delete;
  LiveTrend& operator=(const LiveTrend&) = delete;

  void open();
  QAction* entry() const { return entry_; }
  TrendWindow* window() const { return window_.get(); }
  const TrendData& data() const { return data_; }

 private:
  TrendData data_;
  QMenuBar* bar_;
  QAction* entry_;
  std::unique_ptr<TrendWindow> window_;
};

}  // namespace column
