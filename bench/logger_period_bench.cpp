// column-logger's period: from its start to the line written, with five sensors. Against
// sensor trees in a temporary folder laid out as the kernel's: five DS18B20 w1_slave files
// (the reads' own cost: threads, files, the CRC line, formatting, the append), five hwmon
// channels, and five thermometers whose every read takes a conversion time (10 ms here,
// 750 ms on a 12-bit DS18B20), read at once, so that a line takes one conversion, not five.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
      const std::string id = "28-00000000000" + std::to_string(i);
      put(root + "/sys/bus/w1/devices/" + id + "/w1_slave",
          "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n");
      sensors[static_cast<std::size_t>(i)] = {SensorRef::Kind::w1, id, {}};
    }
  }
  return sensors;
}

struct Quiet : Reporter {
  void error(const std::string&) override {}
  void notice(const std::string&) override {}
};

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

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    for (const auto& [name, micros] : c.micros) {
      if (name.find("conversions_10ms") != std::string::npos) {
        // Read at once, five conversions take the time of one (one after another: 50 ms).
        column::bench::print_goal(name, micros / 1000, "ms", 15);
      } else {
        // A small share of a 1 s period for the reads themselves.
        column::bench::print_goal(name, micros, "us", 5000);
      }
    }
  });
}
