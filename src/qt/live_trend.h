// The trend of the running controller: an observer that keeps the run's trend data from the
// first event on, and the one menu entry, at the end of the window's menu bar, that opens the
// trend window over it. The window comes from the trend module, loaded when it is first opened:
// without the module the entry says why and the rest of the program works on.
//
// The observer runs on the controller's thread: it only copies what the chart needs of the event
// into a bounded list under a mutex. The window's thread moves that list into the data before
// each look at it, so the chart never reads what the controller writes.
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <deque>

#include "journal/trend_data.h"
#include "model/observers.h"
#include "qt/trend_panel.h"

namespace column {

struct Controller;

class LiveTrend {
 public:
  // Samples kept waiting at most (a window thread that stood still that long loses the oldest).
  static constexpr std::size_t kMaxWaiting = 100000;

  // `wall_ms` is the wall clock of the chart's time axis (trend_data.h's measure): the local
  // clock by default; a sped-up demo gives its own. It is called on the controller's thread,
  // and so are the `estimates` read (registered before, outliving the trend), so that each
  // point carries those of its own event.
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
  TrendPanel* window() const { return window_.get(); }
  // The data with every sample taken so far; on the window's thread.
  const TrendData& data();

 private:
  void take_waiting();

  Controller& c_;
  TrendData data_;
  std::function<std::int64_t()> wall_ms_;
  std::mutex mutex_;
  std::deque<TrendSample> waiting_;
  Observers::Id observer_;
  QMenuBar* bar_;
  QAction* entry_;
  QTimer take_;
  std::unique_ptr<TrendPanel> window_;
  std::function<void(const std::string&)> add_note_;
};

}  // namespace column
