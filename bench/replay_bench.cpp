// A recorded 10-hour log (a line a second, 36 000 lines) replayed against the controller in
// virtual time: every line written to the controller's log at its time, every tick reading it;
// and the replay's peak memory for logs of 1, 16 and 64 hours and a week.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// The replay's memory against the log's length: a line a second for 1, 16 and 64 hours and a
// week. The peak of the heap while replaying stays flat: the log is read as it is fed.
std::map<std::int64_t, double> peak_mib;  // by hours of log

// Standard output as a terminal or a pipe takes it: nothing kept but the last few kilobytes,
// where the summary is.
class Tail : public std::streambuf {
 public:
  std::string text() const { return kept_; }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) put(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
  }

 private:
  void put(char c) {
    kept_ += c;
    if (kept_.size() > 8192) kept_.erase(0, 4096);
  }
  std::string kept_;
};

void replay_memory(benchmark::State& state) {
  const std::uint64_t lines = static_cast<std::uint64_t>(state.range(0)) * 3600;
  TempFolder folder;
  std::filesystem::copy_file(std::string(COLUMN_SOURCE_DIR) + "/sim/demo/mytunes.log",
                             folder.file("mytunes.log"));
  {
    std::ofstream log(folder.file("recorded.log"), std::ios::binary);
    for (std::uint64_t n = 1; n <= lines; ++n) log << log_line(n) << "\r\n";
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::vector<std::string> args{"recorded.log", "--locale=comma"};
  const std::size_t base = heap_in_use();
  reset_heap_peak();
  for (auto _ : state) {
    Tail tail;
    std::ostream out(&tail);
    std::ostringstream err;
    if (run_replay(args, out, err) != 0 ||
        tail.text().find(std::to_string(lines) + " lines") == std::string::npos) {
      state.SkipWithError(("the replay failed: " + tail.text() + err.str()).c_str());
      break;
    }
  }
  std::filesystem::current_path(before);
  state.counters["log_MiB"] =
      static_cast<double>(std::filesystem::file_size(folder.file("recorded.log"))) / 1048576.0;
  state.counters["peak_heap_MiB"] = peak_mib[state.range(0)] =
      static_cast<double>(heap_peak() - base) / 1048576.0;
}
BENCHMARK(replay_memory)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(7 * 24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  using namespace column::bench;
  return run_and_summarise(argc, argv, [](const Collector& c) {
    for (const auto& [name, micros] : c.micros)
      if (name.rfind("ten_hour_replay", 0) == 0) print_goal(name, micros / 1000, "ms", 1000);
    if (peak_mib.count(1) && peak_mib.count(7 * 24) && peak_mib[1] > 0)
      print_goal("the replay's peak heap, a week's log against an hour's", peak_mib[7 * 24] / peak_mib[1],
                 "times", 1.2);
  });
}
