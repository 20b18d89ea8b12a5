// column-logger's period: from its start to the line written, with five sensors. Against
// sensor trees in a temporary folder laid out as the kernel's: five DS18B20 w1_slave files
// (the reads' own cost: threads, files, the CRC line, formatting, the append), five hwmon
// channels, and five thermometers whose every read takes a conversion time (10 ms here,
// 750 ms on a 12-bit DS18B20), read at once, so that a line takes one conversion, not five.
//
// Beside the line of the five w1_slave files, its floor: the least a line needs, each file
// opened, read and closed, and the line appended with one write to a log held open. Both are
// timed here, and both are run as programs under strace (column-logger itself, writing a line
// every 0.1 s, and this program doing only the floor's lines) for their system calls a line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bench_support.h"
#include "logger/log_writer.h"
#include "logger/sensor_logger.h"

namespace column::bench {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

// The five thermometers on one bus.
std::array<SensorRef, kLogSensors> lay_out_names() {
  std::array<SensorRef, kLogSensors> sensors;
  for (std::size_t i = 0; i < kLogSensors; ++i)
    sensors[i] = {SensorRef::Kind::w1, "28-00000000000" + std::to_string(i), {}};
  return sensors;
}

// Five thermometers on one bus, or five channels of one hwmon driver.
std::array<SensorRef, kLogSensors> lay_out(const std::string& root, bool hwmon) {
  std::array<SensorRef, kLogSensors> sensors;
  for (int i = 0; i < 5; ++i) {
    if (hwmon) {
      const std::string dev = root + "/sys/class/hwmon/hwmon0";
      put(dev + "/name", "d5next\n");
      put(dev + "/temp" + std::to_string(i + 1) + "_input", std::to_string(20000 + i) + "\n");
      sensors[static_cast<std::size_t>(i)] = {SensorRef::Kind::hwmon, "d5next",
                                              "temp" + std::to_string(i + 1)};
    } else {
      const SensorRef sensor = lay_out_names()[static_cast<std::size_t>(i)];
      put(root + "/sys/bus/w1/devices/" + sensor.device + "/w1_slave",
          "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n");
      sensors[static_cast<std::size_t>(i)] = sensor;
    }
  }
  return sensors;
}

struct Quiet : Reporter {
  void error(const std::string&) override {}
  void notice(const std::string&) override {}
};

// The floor's line: the five files read with one open, read and close each, and the line
// appended with one write to the log held open.
class FloorLine {
 public:
  FloorLine(const std::string& root, const std::array<SensorRef, kLogSensors>& sensors,
            const std::string& log) {
    for (std::size_t i = 0; i < kLogSensors; ++i)
      files_[i] = root + "/sys/bus/w1/devices/" + sensors[i].device + "/w1_slave";
    log_ = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  ~FloorLine() { ::close(log_); }
  FloorLine(const FloorLine&) = delete;
  FloorLine& operator=(const FloorLine&) = delete;

  // False when a file gave no temperature.
  bool line(long n) {
    double t[kLogSensors];
    for (std::size_t i = 0; i < kLogSensors; ++i) {
      char buf[4096];
      const int fd = ::open(files_[i].c_str(), O_RDONLY | O_CLOEXEC);
      const ssize_t got = fd < 0 ? -1 : ::read(fd, buf, sizeof buf - 1);
      if (fd >= 0) ::close(fd);
      if (got <= 0) return false;
      buf[got] = 0;
      const char* at = std::strstr(buf, "t=");
      if (at == nullptr) return false;
      t[i] = static_cast<double>(std::strtol(at + 2, nullptr, 10)) / 1000.0;
    }
    char text[80];
    const int len =
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld%10.2f%10.2f%10.2f%10.2f%10.2f\r\n",
                      n / 3600 % 24, n / 60 % 60, n % 60, t[0], t[1], t[2], t[3], t[4]);
    return ::write(log_, text, static_cast<std::size_t>(len)) == len;
  }

 private:
  std::array<std::string, kLogSensors> files_;
  int log_ = -1;
};

void floor_line(benchmark::State& state) {
  TempFolder dir;
  FloorLine floor(dir.path(), lay_out(dir.path(), false), dir.file("keeper.log"));
  long n = 0;
  for (auto _ : state) {
    if (!floor.line(n++)) state.SkipWithError("a sensor gave no reading");
  }
}

void one_line_a_period(benchmark::State& state, bool hwmon, int conversion_ms) {
  TempFolder dir;
  const auto sensors = lay_out(dir.path(), hwmon);
  AttributeReader reader = read_attribute;
  if (conversion_ms > 0) {
    reader = [conversion_ms](const std::string& path) {
      std::this_thread::sleep_for(std::chrono::milliseconds(conversion_ms));
      return read_attribute(path);
    };
  }
  Quiet quiet;
  SensorLogger logger(SensorTree(dir.path(), reader), sensors, quiet);
  LogWriter writer(dir.file("keeper.log"));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Readings r = logger.read_all(start + std::chrono::seconds(1));
    writer.append(column::log_line(line_time(std::chrono::system_clock::now()), r));
    if (!r[4]) state.SkipWithError("a sensor gave no reading");
  }
  fs::remove(dir.file("keeper.log"));
}

BENCHMARK_CAPTURE(one_line_a_period, w1_files, false, 0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(one_line_a_period, hwmon_files, true, 0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(one_line_a_period, conversions_10ms, false, 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floor_line)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The system calls of a program by name, as `strace -f -c` counts them (its threads too);
// nothing when strace cannot be run.
std::optional<std::map<std::string, double>> system_calls(const std::vector<std::string>& program,
                                                          const std::string& counts) {
  std::vector<std::string> args = {"strace", "-f", "-c", "-o", counts, "--"};
  args.insert(args.end(), program.begin(), program.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp("strace", argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // "% time  seconds  usecs/call  calls  [errors]  syscall", the name last.
  std::map<std::string, double> calls;
  std::ifstream in(counts);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 5 || w.back() == "total" ||
        w[0].find_first_not_of("0123456789.") != std::string::npos)
      continue;
    calls[w.back()] = std::atof(w[3].c_str());
  }
  return calls;
}

// System calls a line: the difference between a run of `few` lines and one of `many`, so that
// the start of the program counts for neither.
std::optional<std::map<std::string, double>> calls_a_line(
    const std::function<std::vector<std::string>(long lines)>& program, long few, long many,
    const std::string& counts, const std::function<void()>& before_run) {
  before_run();
  const auto a = system_calls(program(few), counts);
  before_run();
  const auto b = system_calls(program(many), counts);
  if (!a || !b) return std::nullopt;
  std::map<std::string, double> line;
  for (const auto& [name, n] : *b) {
    const auto in_a = a->find(name);
    const double d = (n - (in_a == a->end() ? 0 : in_a->second)) / static_cast<double>(many - few);
    if (d >= 0.05) line[name] = d;
  }
  return line;
}

double total(const std::map<std::string, double>& calls) {
  double sum = 0;
  for (const auto& [name, n] : calls) sum += n;
  return sum;
}

std::string listed(const std::map<std::string, double>& calls) {
  std::string text;
  char one[64];
  for (const auto& [name, n] : calls) {
    std::snprintf(one, sizeof one, "%s%s %.1f", text.empty() ? "" : ", ", name.c_str(), n);
    text += one;
  }
  return text;
}

// The system calls a line of column-logger, a line every 0.1 s, against the floor's, with the
// same five w1_slave files.
void compare_system_calls(const char* self) {
  TempFolder dir;
  const auto sensors = lay_out(dir.path(), false);
  std::string config = "log = keeper.log\nperiod = 0.1\n";
  for (std::size_t i = 0; i < kLogSensors; ++i)
    config += "sensor" + std::to_string(i + 1) + " = " + sensors[i].text() + "\n";
  put(dir.file("column-logger.conf"), config);
  const std::string log = dir.file("keeper.log");
  // A log of the same second as the run before would take the first line away.
  auto fresh_log = [&] {
    fs::remove(log);
    fs::remove(log + ".lock");
  };
  const auto logger = calls_a_line(
      [&](long lines) {
        return std::vector<std::string>{
            COLUMN_LOGGER, "--config", dir.file("column-logger.conf"), "--root",
            dir.path(),    "--lines",  std::to_string(lines)};
      },
      10, 60, dir.file("logger.strace"), fresh_log);
  const auto floor = calls_a_line(
      [&](long lines) {
        return std::vector<std::string>{self, "--floor-lines", std::to_string(lines), dir.path(),
                                        log};
      },
      10, 60, dir.file("floor.strace"), fresh_log);
  if (!logger || !floor) {
    std::printf("  system calls a line: not counted (strace could not be run)\n");
    return;
  }
  std::printf("  system calls a line, column-logger: %.1f (%s)\n", total(*logger),
              listed(*logger).c_str());
  std::printf("  system calls a line, floor: %.1f (%s)\n", total(*floor), listed(*floor).c_str());
  print_goal("column-logger's line against the floor, in system calls",
             total(*logger) / total(*floor), "times", 3);
}

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  // The floor's lines alone, for counting their system calls: --floor-lines N ROOT LOG.
  if (argc == 5 && std::strcmp(argv[1], "--floor-lines") == 0) {
    const long lines = std::atol(argv[2]);
    column::bench::FloorLine floor(argv[3], column::bench::lay_out_names(), argv[4]);
    for (long n = 0; n < lines; ++n) {
      if (!floor.line(n)) return 1;
    }
    return 0;
  }
  return column::bench::run_and_summarise(argc, argv, [&](const column::bench::Collector& c) {
    double logger_us = 0, floor_us = 0;
    for (const auto& [name, micros] : c.micros) {
      if (name.find("w1_files") != std::string::npos) logger_us = micros;
      if (name.find("floor_line") != std::string::npos) {
        floor_us = micros;
        continue;
      }
      if (name.find("conversions_10ms") != std::string::npos) {
        // Read at once, five conversions take the time of one (one after another: 50 ms).
        column::bench::print_goal(name, micros / 1000, "ms", 15);
      } else {
        // A small share of a 1 s period for the reads themselves.
        column::bench::print_goal(name, micros, "us", 5000);
      }
    }
    if (logger_us > 0 && floor_us > 0) {
      // The time is told beside the goal, which is on the system calls: a line's time is
      // mostly the hand-over to the sensors' threads, which keep a hung sensor from holding up
      // the others.
      std::printf("  time of a line, one_line_a_period/w1_files against floor_line: %.1f times\n",
                  logger_us / floor_us);
    }
    column::bench::compare_system_calls(argv[0]);
  });
}
