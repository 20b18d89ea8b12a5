// The trend module (trend.so): the chart's window with Qt Charts, loaded when the operator
// first opens the chart.
#include <type_traits>

#include "qt/trend_panel.h"

extern "C" column::TrendPanel* column_make_trend_panel(const column::TrendData& data) {
  return column::make_trend_panel(data).release();
}
static_assert(std::is_same_v<decltype(&column_make_trend_panel), column::MakeTrendPanel>);
