// What the trend window's whole view costs: "Весь прогон" of a run of 8 hours, 12 hours and a
// week (a tick every 2 s, the valve opening every 15 s in the regulation's rhythm: 40 320 bands
// in a week), drawn offscreen into a 1200x700 window, the lines thinned and the bands filled as
// on screen: the temperatures' pane, the head's detail and the estimates' pane (the strengths
// missing while the column heats, the volume growing). Goal: every run within 200 ms.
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
// the valve opens 5 s of every 15, the strengths estimated from then on.
TrendData run_of(int hours) {
  TrendData data;
  data.add_record({"wall_time", "time_s", "event", "T(1)", "T(2)", "T(3)", "T(4)", "V(1)", "V(2)",
                   "V(3)", "V(4)", "V(5)", "hot", "valve", "stop_reason", "strength_head",
                   "strength_tank", "volume_l"});
  const std::int64_t t0 = wall_ms_of("2026-12-20 08:00:00");
  char wall[32], t[4][16], estimates[3][16];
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
    const bool boiling = s > 1800;
    std::snprintf(estimates[0], sizeof estimates[0], "%.1f", 96.0 - 0.2 * std::sin(s / 7.0));
    std::snprintf(estimates[1], sizeof estimates[1], "%.1f", 40.0 - 35.0 * s / (hours * 3600));
    std::snprintf(estimates[2], sizeof estimates[2], "%.3f", boiling ? (s - 1800) / 3600.0 : 0.0);
    data.add_record({wall, std::to_string(s), s == 0 ? "start" : "tick", t[0], t[1], t[2], t[3],
                     "78.4", "79", "96", "45", "30", "99", open ? "open" : "closed", "",
                     boiling ? estimates[0] : "", boiling ? estimates[1] : "", estimates[2]});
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
    // The drawing itself: each pane's scene with the bands and the estimates' curves over it.
    for (QWidget* pane : {window.view()->viewport(), window.detail_view()->viewport(),
                          window.estimates_view()->viewport()}) {
      const QImage image = pane->grab().toImage();
      benchmark::DoNotOptimize(image.constBits());
    }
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
