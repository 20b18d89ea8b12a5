/*
 * Replaces the global new and delete so that heap use can be read while a benchmark runs, and
 * supplies the log files and the reporting around it. Allocations and frees meet in two shared
 * atomic counters, while the count of allocations is kept per thread. Log files are built from
 * numbered lines, so the same number gives the same text in each run. On the reporting side,
 * results pass through the collector, which reduces them to one figure per benchmark name before
 * the summary callback compares them with goals.
 */
#include "bench_support.h"

#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>

namespace column::bench {

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};
thread_local std::uint64_t allocations_here = 0;

void* counted_alloc(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  ++allocations_here;
  // Counts the block's usable size, not the requested one, because counted_free can ask for the
  // same number again from the pointer alone.
  const std::size_t now = in_use += malloc_usable_size(p);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen. With now at 500 and seen at 400, another thread storing 600
  // ends the loop and its higher peak stays.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (!p) return;
  // The size has to be read before free, while the block still exists.
  in_use -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "column-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string log_line(std::uint64_t n) {
  // For n = 3599, t is 46799 and the line starts 12:59:59; the hour wraps to 00 at n = 43200.
  const std::uint64_t t = 12 * 3600 + n;  // one reading a second from noon on
  char line[96];
  std::snprintf(line, sizeof line, "%02u:%02u:%02u %9.2f %9.1f %9.1f %9.1f %9.1f",
                static_cast<unsigned>(t / 3600 % 24), static_cast<unsigned>(t / 60 % 60),
                static_cast<unsigned>(t % 60), 78.0 + static_cast<double>(n % 17) / 10.0,
                76.0 + static_cast<double>(n % 9) / 10.0, 85.0 + static_cast<double>(n % 7) / 10.0,
                24.0 + static_cast<double>(n % 5) / 10.0, 20.5);
  return line;
}

bool write_log(const std::string& path, std::uint64_t bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::string chunk;
  std::uint64_t written = 0;
  bool ok = true;
  for (std::uint64_t n = 0; ok && written < bytes; ++n) {
    chunk += log_line(n);
    chunk += "\r\n";
    // Writes go out in chunks of about 1 MiB, and the last chunk as soon as the total reaches
    // bytes. A line takes 60 bytes with its line end, so 1024 bytes become 18 lines, 1080 bytes.
    if (chunk.size() >= (1u << 20) || written + chunk.size() >= bytes) {
      ok = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
      written += chunk.size();
      chunk.clear();
    }
  }
  // fclose stands first so that it runs even after a failed write; it also flushes, so a full disk
  // may show only here.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

std::uint64_t free_bytes(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void Collector::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
    // The adjusted time is in the run's own unit: 2.5 ms becomes 2.5 * 1e6 / 1e3 = 2500.
    micros[run.run_name.str()] = run.GetAdjustedRealTime() *
                                 benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
}

int run_and_summarise(int argc, char** argv,
                      const std::function<void(const Collector&)>& summarise) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::printf("\nsummary\n");
  summarise(collector);
  return 0;
}

int run_against_goal_ms(int argc, char** argv, double goal_ms) {
  return run_and_summarise(argc, argv, [goal_ms](const Collector& c) {
    for (const auto& [name, micros] : c.micros) print_goal(name, micros / 1000, "ms", goal_ms);
  });
}

void print_goal(const std::string& what, double figure, const char* unit, double goal) {
  // A ratio near its goal needs a third decimal to show which side it is on.
  const int decimals = std::string_view(unit) == "times" ? 3 : 2;
  // The unrounded figure is compared, so 20.004 against 20 prints as 20.00 and MISSED.
  std::printf("  %s: %.*f %s (goal at most %g %s): %s\n", what.c_str(), decimals, figure, unit,
              goal, unit, figure <= goal ? "met" : "MISSED");
}

std::size_t heap_in_use() { return in_use.load(); }
std::size_t heap_peak() { return peak.load(); }
// Starts from the current use, not zero, so that peak minus the use before gives the growth.
void reset_heap_peak() { peak = in_use.load(); }
std::uint64_t allocations_on_this_thread() { return allocations_here; }

}  // namespace column::bench

// Every allocation of the program is counted.
void* operator new(std::size_t size) { return column::bench::counted_alloc(size); }
void* operator new[](std::size_t size) { return column::bench::counted_alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return column::bench::counted_alloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { column::bench::counted_free(p); }
void operator delete[](void* p) noexcept { column::bench::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { column::bench::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { column::bench::counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { column::bench::counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { column::bench::counted_free(p); }
