// A 24-hour closed-loop run in virtual time: the controller and the simulated column, wired
// through the port byte, with the logger writing a line a second and the controller reading it
// every cycle, real files in a temporary folder. A large charge keeps the column running for
// the whole day.
//
// Against its floor: strace records the file calls of the same day made by column-sim, and
// syscall_floor (a C program that does nothing else) makes them again; the day's time over the
// floor's is what the controller and the simulation cost beyond their system calls.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

const std::vector<std::string> kDay{"--for=24h", "--tank-l=80", "--locale=comma"};

void lay_out(const TempFolder& folder) {
  std::filesystem::copy_file(std::string(COLUMN_SOURCE_DIR) + "/sim/demo/mytunes.log",
                             folder.file("mytunes.log"));
}

// Runs `argv` in `folder` with its output going to `out` (a file); its exit status.
int run_in(const std::string& folder, const std::vector<std::string>& argv,
           const std::string& out) {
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

// The floor of the day in microseconds (the median of three), or a negative number with `why`.
double floor_micros(std::string& why) {
  TempFolder folder;
  const std::string trace = folder.file("day.trace");
  {
    TempFolder day;
    lay_out(day);
    std::vector<std::string> argv{"strace", "-f", "-qq", "-o", trace,
                                  "-e", "trace=openat,read,pread64,write,close,newfstatat,fstat,"
                                        "lseek,ftruncate",
                                  std::string(COLUMN_BINARY_DIR) + "/column-sim", "plant"};
    argv.insert(argv.end(), kDay.begin(), kDay.end());
    if (run_in(day.path(), argv, folder.file("day.out")) != 0) {
      why = "strace could not record the day (is strace installed?)";
      return -1;
    }
  }
  std::vector<double> rounds;
  for (int round = 0; round < 3; ++round) {
    TempFolder replay;
    lay_out(replay);
    const std::string out = folder.file("floor.out");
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
    std::printf("floor of the day: %.1f ms, %lu calls\n", micros / 1000, calls);
    rounds.push_back(micros);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[1];
}

void day_run(benchmark::State& state) {
  TempFolder folder;
  lay_out(folder);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::vector<std::string>& args = kDay;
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

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    double day = 0;
    for (const auto& [name, micros] : c.micros) {
      column::bench::print_goal(name, micros / 1000, "ms", 1000);
      day = micros;
    }
    std::string why;
    const double floor = column::bench::floor_micros(why);
    if (floor <= 0 || day <= 0) {
      std::printf("  the day against its system calls alone: not measured: %s\n", why.c_str());
      return;
    }
    column::bench::print_goal("the day against its system calls alone", day / floor, "x", 1.3);
  });
}
