// What the trend window's whole view costs: "Весь прогон" of a run of 8 hours, 12 hours and a
// week (a tick every 2 s, the valve opening every 15 s in the regulation's rhythm: 40 320 bands
// in a week), drawn offscreen into the viewport of a 1200x700 window, the lines thinned and
// the bands filled as on screen. Goal: every run within 200 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdio>

#include "bench_support.h"
#include "journal/trend_data.h"
#include "qt/trend_window.h"

namespace column::bench {
namespace {

// A run of `hours`: heating for half an hour, then the head held around its thresholds while
// the valve opens 5 s of every 15.
TrendData run_of(int hours) {
  TrendData data;
  data.add_record({"wall_time", "time_s", "event", "T(1)", "T(2)", "T(3)", "T(4)", "V(1)", "V(2)",
                   "V(3)", "V(4)", "V(5)", "hot", "valve", "stop_reason"});
  const std::int64_t t0 = wall_ms_of("2026-12-20 08:00:00");
  char wall[32], t[4][16];
  for (int s = 0; s <= hours * 3600; s += 2) {
    const std::int64_t ms = t0 + s * 1000LL;
    const std::int64_t day = ms / 86400000, in_day = ms % 86400000;
    std::snprintf(wall, sizeof wall, "2026-12-%02d %02d:%02d:%02d.000",
                  static_cast<int>(day - wall_ms_of("2026-12-01 00:00:00") / 86400000 + 1),
                  static_cast<int>(in_day / 3600000), static_cast<int>(in_day / 60000 % 60),
                  static_cast<int>(in_day / 1000 % 60));
    const double heat = std::min(1.0, s / 1800.0);
    const double wobble = 0.05 * std::sin(s / 7.0);
    std::snprintf(t[0], sizeof t[0], "%.2f", 20 + 58.2 * heat + wobble);
    std::snprintf(t[1], sizeof t[1], "%.2f", 20 + 58.6 * heat - wobble);
    std::snprintf(t[2], sizeof t[2], "%.2f", 20 + 64 * heat + 12.0 * s / (hours * 3600));
    std::snprintf(t[3], sizeof t[3], "%.2f", 20 + 8 * heat);
    const bool open = s > 1800 && s % 15 < 5;
    data.add_record({wall, std::to_string(s), s == 0 ? "start" : "tick", t[0], t[1], t[2], t[3],
                     "78.4", "79", "96", "45", "30", "99", open ? "open" : "closed", ""});
  }
  return data;
}

void whole_run(benchmark::State& state) {
  const TrendData data = run_of(static_cast<int>(state.range(0)));
  TrendWindow window(data);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(1200, 700);
  window.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    window.follow_newest();
    window.show_whole_run();
    // The drawing itself: the chart's scene with the bands over it.
    const QImage image = window.view()->viewport()->grab().toImage();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["points"] = static_cast<double>(data.points().size());
  state.counters["bands"] = static_cast<double>(data.closed_bands().size());
}
BENCHMARK(whole_run)->Arg(8)->Arg(12)->Arg(7 * 24)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return column::bench::run_against_goal_ms(argc, argv, 200);
}
