// One whole control-cycle tick on the fake platform, in each take-off type: the settings check,
// the log read, the mode block and the supervision tail, with real files in a temporary folder.
// Beside it, one cycle period of virtual time: the tick and the pulse timers due within it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_column.h"
#include "cycle/acquisition.h"
#include "cycle/control_cycle.h"

namespace column::bench {
namespace {

enum class TakeOff { liquid, par, SHIM };

// The column in automatic work, the take-off type set directly.
struct Column : BenchColumn {
  explicit Column(TakeOff type) {
    click_Start_sys_button(c);
    s.liquid = type == TakeOff::liquid;
    s.par = type == TakeOff::par;
    s.SHIM = type == TakeOff::SHIM;
    click_Auto(c);
  }

};

void tick(benchmark::State& state, TakeOff type) {
  Column column(type);
  for (auto _ : state) column.tick();
  column.check(state);
}

void cycle(benchmark::State& state, TakeOff type) {
  Column column(type);
  for (auto _ : state) column.period();
  column.check(state);
}

BENCHMARK_CAPTURE(tick, liquid, TakeOff::liquid)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, par, TakeOff::par)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, SHIM, TakeOff::SHIM)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, liquid, TakeOff::liquid)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, par, TakeOff::par)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, SHIM, TakeOff::SHIM)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    for (const auto& [name, micros] : c.micros) {
      if (name.rfind("tick/", 0) == 0) {
        column::bench::print_goal(name, micros, "us", 50);
      } else {
        std::printf("  %s: %.2f us (the tick and the timers due in one period)\n", name.c_str(),
                    micros);
      }
    }
  });
}
