// Shared by the benchmark programs: a temporary folder, realistic logger lines, and a count of
// the heap bytes in use, so a benchmark can report the peak memory of what it measures.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace column::bench {

// A fresh folder under the system's temporary folder, removed with its contents afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A logger line as it writes them: the time in 1-8, five readings 9 wide from 10, without the
// line end. Readings wander a little with n so that lines differ, and stay below the initial
// thresholds (dephlegmator 88, packing 77, tank 88, outlet 88), so a column keeps working.
std::string log_line(std::uint64_t n);

// Writes lines with CR LF until the file holds at least `bytes` bytes. Returns false when it
// cannot be written (a full disk among others); the partial file is removed then.
bool write_log(const std::string& path, std::uint64_t bytes);

// Bytes free for an unprivileged writer on the file system of `path`.
std::uint64_t free_bytes(const std::string& path);

// The console report, without colours, keeping each benchmark's real time in microseconds by
// name for a summary against the goals; with repetitions the median stands for the benchmark.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  std::map<std::string, double> micros;
};

// Runs the registered benchmarks with the console report, then prints "summary" and hands the
// collected figures to `summarise`. Returns the program's exit code.
int run_and_summarise(int argc, char** argv,
                      const std::function<void(const Collector&)>& summarise);

// The same for benchmarks of whole runs: each one's time in milliseconds against `goal_ms`.
int run_against_goal_ms(int argc, char** argv, double goal_ms);

// Prints one line of the summary: the figure, the goal and whether it is met.
void print_goal(const std::string& what, double figure, const char* unit, double goal);

// Heap bytes in use now and the highest count since the last reset_heap_peak().
std::size_t heap_in_use();
std::size_t heap_peak();
void reset_heap_peak();
// How many allocations the calling thread has made so far.
std::uint64_t allocations_on_this_thread();

}  // namespace column::bench
