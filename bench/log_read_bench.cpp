// The cost of reading the logger's newest line and cutting its fields, for logs from 1 KiB to
// 1 GiB, beside a plain getline loop over the whole file, which grows with the log. The logs
// are real lines, written once per run into a temporary folder and removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cycle/acquisition.h"
#include "platform/failure.h"
#include "platform/text_file.h"

namespace column::bench {
namespace {

struct LogSize {
  const char* name;
  std::uint64_t bytes;
};
constexpr LogSize kSizes[] = {
    {"1KiB", 1ull << 10}, {"1MiB", 1ull << 20}, {"100MiB", 100ull << 20}, {"1GiB", 1ull << 30}};
// Last lines without a line end, sparse files: the search looks back one window and refuses.
constexpr LogSize kLongLines[] = {{"1GiB", 1ull << 30}, {"8GiB", 8ull << 30}};

// What acquire takes from the line: the time and the five readings.
void cut_fields(const std::string& line) {
  benchmark::DoNotOptimize(log_field(line, 1, 8));
  for (std::size_t first = 10; first <= 50; first += 10)
    benchmark::DoNotOptimize(log_field(line, first, 9));
}

void last_line(benchmark::State& state, const std::string& path) {
  std::size_t peak = 0;
  for (auto _ : state) {
    reset_heap_peak();
    const std::size_t before = heap_in_use();
    LastLine line;
    try {
      line = read_last_line(path, CodePage::utf8, kLogLineRead);
    } catch (const Failure&) {
      // a line longer than the window: the refusal is what is measured
    }
    cut_fields(line.text);
    peak = std::max(peak, heap_peak() - before);
    benchmark::DoNotOptimize(line);
  }
  state.counters["heap_peak_bytes"] = static_cast<double>(peak);
}

// The obvious reader: every line from the start, keeping the last one.
void getline_loop(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line, '\r')) {
      if (!line.empty() && line.front() == '\n') line.erase(0, 1);
      if (!line.empty()) last.swap(line);
    }
    cut_fields(last);
    benchmark::DoNotOptimize(last);
  }
}

long max_rss_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  using namespace column::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  TempFolder folder;
  std::vector<std::string> measured;
  for (const LogSize& size : kSizes) {
    // Keep a margin for the rest of the machine.
    if (free_bytes(folder.path()) < size.bytes + (256ull << 20)) {
      std::printf("skipped %s log: not enough free disk in %s\n", size.name, folder.path().c_str());
      continue;
    }
    const std::string path = folder.file(std::string("keeper-") + size.name + ".log");
    if (!write_log(path, size.bytes)) {
      std::printf("skipped %s log: it could not be written\n", size.name);
      continue;
    }
    measured.push_back(size.name);
    benchmark::RegisterBenchmark((std::string("last_line/") + size.name).c_str(),
                                 [path](benchmark::State& s) { last_line(s, path); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("getline_whole_file/") + size.name).c_str(),
                                 [path](benchmark::State& s) { getline_loop(s, path); })
        ->Unit(benchmark::kMicrosecond);
  }

  // Last lines of 1 and 8 GiB without a line end: sparse files, so they cost no disk. The read
  // looks back one window and refuses the line, whatever its length.
  for (const LogSize& size : kLongLines) {
    const std::string long_path = folder.file(std::string("one-line-of-") + size.name + ".log");
    const std::string head = log_line(0) + "\r\n" + log_line(1);
    const int fd = ::open(long_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    const bool ok = fd >= 0 &&
                    ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::ftruncate(fd, static_cast<off_t>(size.bytes)) == 0;
    if (fd >= 0) ::close(fd);
    if (ok) {
      benchmark::RegisterBenchmark((std::string("last_line/no_line_end_") + size.name).c_str(),
                                   [long_path](benchmark::State& s) { last_line(s, long_path); })
          ->Unit(benchmark::kMicrosecond);
    } else {
      std::printf("skipped the %s line: the sparse file could not be made\n", size.name);
    }
  }

  const long rss_before = max_rss_kib();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // The goals: flat in the log's size and at most 20 us a read.
  auto& t = collector.micros;
  std::printf("\nsummary (warm page cache)\n");
  if (t.count("last_line/1KiB") && t.count("last_line/1GiB")) {
    const double ratio = t["last_line/1GiB"] / t["last_line/1KiB"];
    print_goal("last line, 1 GiB log against 1 KiB log", ratio, "times", 1.2);
  }
  double worst = 0;
  for (const std::string& name : measured) {
    const std::string key = "last_line/" + name;
    if (!t.count(key)) continue;
    worst = std::max(worst, t[key]);
    const std::string whole = "getline_whole_file/" + name;
    if (t.count(whole))
      std::printf("  %-7s last line %8.2f us, getline over the whole file %12.1f us (%.1f times)\n",
                  name.c_str(), t[key], t[whole], t[whole] / t[key]);
  }
  if (worst > 0) print_goal("slowest last-line read", worst, "us", 20);
  if (t.count("last_line/no_line_end_1GiB") && t.count("last_line/no_line_end_8GiB")) {
    print_goal("a line without end, 8 GiB against 1 GiB",
               t["last_line/no_line_end_8GiB"] / t["last_line/no_line_end_1GiB"], "times", 1.2);
    print_goal("a line without end of 8 GiB refused", t["last_line/no_line_end_8GiB"], "us", 20);
  }
  std::printf("  peak resident memory: %ld KiB before the runs, %ld KiB after\n", rss_before,
              max_rss_kib());
  return 0;
}
