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
  // with (the chart's time axis) and the operator's estimates as they stood at that event.
  LiveTrend(WindowLink& link, QMenuBar* bar);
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
  TrendData data_;
  QMenuBar* bar_;
  QAction* entry_;
  std::unique_ptr<TrendWindow> window_;
  std::function<void(const std::string&)> add_note_;
};

}  // namespace column
