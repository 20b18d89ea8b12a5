// What the reads with a deadline cost an ordinary tick: one control-cycle tick with the log and
// the settings file read on their workers (as the real program reads them) against the same tick
// reading them on its own thread, with real files in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_column.h"
#include "cycle/acquisition.h"
#include "cycle/control_cycle.h"

namespace column::bench {
namespace {

enum class Reads { on_tick_thread, on_workers };

struct Column : BenchColumn {
  explicit Column(Reads reads) {
    c.reads.set_inline(reads == Reads::on_tick_thread);
    click_Start_sys_button(c);
    click_Auto(c);
  }
};

void tick(benchmark::State& state, Reads reads) {
  Column column(reads);
  for (auto _ : state) column.tick();
  column.check(state);
}

BENCHMARK_CAPTURE(tick, reads_on_tick_thread, Reads::on_tick_thread)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, reads_on_workers, Reads::on_workers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    double inline_tick = 0, worker_tick = 0;
    for (const auto& [name, micros] : c.micros) {
      std::printf("  %s: %.2f us\n", name.c_str(), micros);
      if (name.find("reads_on_tick_thread") != std::string::npos) inline_tick = micros;
      if (name.find("reads_on_workers") != std::string::npos) worker_tick = micros;
    }
    if (inline_tick > 0 && worker_tick > 0) {
      // Handing a read over costs two thread wake-ups; against a cycle period of at least 1 s
      // it should stay below a thousandth of it.
      column::bench::print_goal("what the workers add to a tick", worker_tick - inline_tick, "us",
                                1000);
    }
  });
}
