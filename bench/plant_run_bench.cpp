// A 24-hour closed-loop run in virtual time: the controller and the simulated column, wired
// through the port byte, with the logger writing a line a second and the controller reading it
// every cycle, real files in a temporary folder. A large charge keeps the column running for
// the whole day.
//
// Against its floor: strace records the file calls of the same day made by column-sim, and
// syscall_floor (a C program that does nothing else) makes them again; the day's time over the
// floor's is what the controller and the simulation cost beyond their system calls. The two run
// by turns, seven rounds, and the figure is the median of the rounds' ratios.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "plant_runner.h"

#if !defined(COLUMN_SOURCE_DIR) || !defined(COLUMN_BINARY_DIR)
#error "COLUMN_SOURCE_DIR and COLUMN_BINARY_DIR name the source and build trees"
#endif

namespace column::bench {
namespace {

// Rounds of the day against its floor.
constexpr std::size_t kRounds = 7;

const std::vector<std::string> kDay{"--for=24h", "--tank-l=80", "--locale=comma"};

void lay_out(const TempFolder& folder) {
  std::filesystem::copy_file(std::string(COLUMN_SOURCE_DIR) + "/sim/demo/mytunes.log",
                             folder.file("mytunes.log"));
}

// Runs `argv` in `folder` with its output going to `out` (a file); its exit status.
int run_in(const std::string& folder, const std::vector<std::string>& argv,
           const std::string& out) {
  // What this process printed so far goes out now, not again from the child's copy of it.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen("/dev/null", "w", stderr))
      ::_exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Records with strace the file calls of the day made by column-sim into `trace`; false (with
// `why`) when it could not.
bool record_day(const std::string& trace, const std::string& out, std::string& why) {
  TempFolder day;
  lay_out(day);
  std::vector<std::string> argv{"strace", "-f", "-qq", "-o", trace,
                                "-e", "trace=openat,read,pread64,write,close,newfstatat,fstat,"
                                      "lseek,ftruncate",
                                std::string(COLUMN_BINARY_DIR) + "/column-sim", "plant"};
  argv.insert(argv.end(), kDay.begin(), kDay.end());
  if (run_in(day.path(), argv, out) != 0) {
    why = "strace could not record the day (is strace installed?)";
    return false;
  }
  return true;
}

// The recorded calls made again by syscall_floor in a fresh folder: their time in
// microseconds, or a negative number with `why`.
double floor_once(const std::string& trace, const std::string& out, std::string& why) {
  TempFolder replay;
  lay_out(replay);
  if (run_in(replay.path(),
             {std::string(COLUMN_BINARY_DIR) + "/bench/syscall_floor", trace, replay.path()},
             out) != 0) {
    why = "syscall_floor failed";
    return -1;
  }
  double micros = 0;
  unsigned long calls = 0;
  std::FILE* f = std::fopen(out.c_str(), "r");
  const bool read = f && std::fscanf(f, "%lf us %lu calls", &micros, &calls) == 2;
  if (f) std::fclose(f);
  if (!read || calls < 24 * 1800) {
    why = "the floor made too few calls";
    return -1;
  }
  return micros;
}

// One day of the closed loop in this process, in a fresh folder: its time in microseconds, or
// a negative number with `why`.
double day_once(std::string& why) {
  TempFolder folder;
  lay_out(folder);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  std::ostringstream out, err;
  const auto start = std::chrono::steady_clock::now();
  const int rc = run_plant(kDay, out, err);
  const auto took = std::chrono::steady_clock::now() - start;
  std::filesystem::current_path(before);
  if (rc != 0 || out.str().find("still running") == std::string::npos) {
    why = "the run did not last the day: " + out.str() + err.str();
    return -1;
  }
  return std::chrono::duration<double, std::micro>(took).count();
}

void day_run(benchmark::State& state) {
  for (auto _ : state) {
    std::string why;
    if (day_once(why) < 0) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
}
BENCHMARK(day_run)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    for (const auto& [name, micros] : c.micros)
      column::bench::print_goal(name, micros / 1000, "ms", 1000);
    // The day and its floor by turns, so that both figures of a round come from the same
    // moment of this shared machine; the ratio is the median of the rounds'.
    column::bench::TempFolder folder;
    const std::string trace = folder.file("day.trace"), out = folder.file("out");
    std::string why;
    std::vector<double> ratios;
    if (column::bench::record_day(trace, out, why)) {
      for (std::size_t round = 0; round < column::bench::kRounds; ++round) {
        const double day = column::bench::day_once(why);
        const double floor = day > 0 ? column::bench::floor_once(trace, out, why) : -1;
        if (day <= 0 || floor <= 0) break;
        std::printf("round %zu: the day %.1f ms, its system calls alone %.1f ms: %.2f x\n", round + 1,
                    day / 1000, floor / 1000, day / floor);
        ratios.push_back(day / floor);
      }
    }
    if (ratios.size() < column::bench::kRounds) {
      std::printf("  the day against its system calls alone: not measured: %s\n", why.c_str());
      return;
    }
    std::sort(ratios.begin(), ratios.end());
    column::bench::print_goal("the day against its system calls alone", ratios[column::bench::kRounds / 2], "x", 1.3);
  });
}
