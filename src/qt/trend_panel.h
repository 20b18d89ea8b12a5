// The chart's window as the live trend drives it, without Qt Charts: the window itself comes
// from the trend module (trend.so, src/modules), loaded when the operator first opens it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace column {

class TrendData;

class TrendPanel {
 public:
  virtual ~TrendPanel() = default;
  virtual QWidget& widget() = 0;
  // Called before each look at the data (the live trend moves what came in meanwhile into it).
  virtual void set_before_refresh(std::function<void()> before) = 0;
  // The window takes the operator's notes and hands each to `add`.
  virtual void allow_notes(std::function<void(const std::string&)> add) = 0;
  // Redraws when the data changed since the last drawing (or at once with `force`).
  virtual void refresh(bool force) = 0;
};

// The chart's window over `data`, in a program that links the chart (the trend module, tests).
std::unique_ptr<TrendPanel> make_trend_panel(const TrendData& data);

// The trend module's entry: a new chart's window over `data`, the caller's to delete.
inline constexpr const char* kTrendModule = "trend.so";
inline constexpr const char* kTrendEntry = "column_make_trend_panel";
using MakeTrendPanel = TrendPanel* (*)(const TrendData& data);

}  // namespace column
