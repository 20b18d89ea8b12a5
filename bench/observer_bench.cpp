// What watching the controller costs a cycle: one cycle period in virtual time (the tick and the
// timers due within it, each event telling the observers) with no observer, with the trend's
// live data holding eight hours of the run, and with the run's journal appending its row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_column.h"
#include "journal/journal.h"
#include "journal/trend_data.h"

namespace column::bench {
namespace {

enum class Watch { none, trend_8h, journal };

struct Column : BenchColumn {
  TrendData trend;
  std::unique_ptr<Journal> journal;

  explicit Column(Watch watch) {
    if (watch == Watch::trend_8h) {
      c.observers.add([this](const EventView& v) { trend.observe(v, v.now_ms); });
    } else if (watch == Watch::journal) {
      JournalConfig config;
      config.new_file = [this] { return folder.file("journal/run.csv"); };
      config.wall_time = local_wall_time;
      journal = std::make_unique<Journal>(std::move(config));
      c.observers.add(journal->observer());
    }
    click_Start_sys_button(c);
    notify_observers(c, EventSource::operator_action);
    click_Auto(c);
    if (watch == Watch::trend_8h) {
      // Eight hours of ticks before the measured ones.
      for (int i = 0; i < 8 * 1800; ++i) period();
    }
  }
};

void cycle(benchmark::State& state, Watch watch) {
  Column column(watch);
  for (auto _ : state) column.period();
  if (!column.c.loop.enabled(Timer1)) state.SkipWithError("the system stopped during the run");
  if (watch == Watch::trend_8h && column.trend.points().size() < 8 * 1800)
    state.SkipWithError("the trend did not hold eight hours");
}

BENCHMARK_CAPTURE(cycle, no_observer, Watch::none)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, trend_8h, Watch::trend_8h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, journal, Watch::journal)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    double plain = 0;
    for (const auto& [name, micros] : c.micros)
      if (name.find("no_observer") != std::string::npos) plain = micros;
    for (const auto& [name, micros] : c.micros) {
      std::printf("  %s: %.2f us\n", name.c_str(), micros);
      if (name.find("trend_8h") != std::string::npos && plain > 0) {
        // Within noise: at most a tenth more than the cycle without any observer.
        column::bench::print_goal("cycle with the 8-hour trend, against none", micros / plain, "x",
                                  1.10);
      }
    }
  });
}
