// A recorded 10-hour log (a line a second, 36 000 lines) replayed against the controller in
// virtual time: every line written to the controller's log at its time, every tick reading it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "replay_runner.h"

#ifndef COLUMN_SOURCE_DIR
#error "COLUMN_SOURCE_DIR names the source tree"
#endif

namespace column::bench {
namespace {

void ten_hour_replay(benchmark::State& state) {
  TempFolder folder;
  std::filesystem::copy_file(std::string(COLUMN_SOURCE_DIR) + "/sim/demo/mytunes.log",
                             folder.file("mytunes.log"));
  {
    std::ofstream log(folder.file("recorded.log"), std::ios::binary);
    for (std::uint64_t n = 1; n <= 36000; ++n) log << log_line(n) << "\r\n";
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::vector<std::string> args{"recorded.log", "--locale=comma"};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (run_replay(args, out, err) != 0 || out.str().find("36000 lines") == std::string::npos) {
      state.SkipWithError(("the replay failed: " + out.str() + err.str()).c_str());
      break;
    }
  }
  std::filesystem::current_path(before);
}
BENCHMARK(ten_hour_replay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) { return column::bench::run_against_goal_ms(argc, argv, 1000); }
