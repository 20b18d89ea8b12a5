// A 24-hour closed-loop run in virtual time: the controller and the simulated column, wired
// through the port byte, with the logger writing a line a second and the controller reading it
// every cycle, real files in a temporary folder. A large charge keeps the column running for
// the whole day.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "plant_runner.h"

#ifndef COLUMN_SOURCE_DIR
#error "COLUMN_SOURCE_DIR names the source tree"
#endif

namespace column::bench {
namespace {

void day_run(benchmark::State& state) {
  TempFolder folder;
  std::filesystem::copy_file(std::string(COLUMN_SOURCE_DIR) + "/sim/demo/mytunes.log",
                             folder.file("mytunes.log"));
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::vector<std::string> args{"--for=24h", "--tank-l=80", "--locale=comma"};
  for (auto _ : state) {
    std::filesystem::remove(folder.file("keeper.log"));
    std::ostringstream out, err;
    int rc = run_plant(args, out, err);
    if (rc != 0 || out.str().find("still running") == std::string::npos) {
      state.SkipWithError(("the run did not last the day: " + out.str() + err.str()).c_str());
      break;
    }
  }
  std::filesystem::current_path(before);
}
BENCHMARK(day_run)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) { return column::bench::run_against_goal_ms(argc, argv, 1000); }
