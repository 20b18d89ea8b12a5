// What watching the controller costs a cycle: one cycle period in virtual time (the tick and the
// timers due within it, each event telling the observers) with no observer, with the trend's
// live data holding eight hours of the run, with the run's journal appending its row, with the
// state handed to a publisher connected to a real broker, and with all three at once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../tests/mqtt/broker.h"
#include "bench_column.h"
#include "journal/journal.h"
#include "journal/trend_data.h"
#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_watch.h"

namespace column::bench {
namespace {

enum class Watch { none, trend_8h, journal, mqtt, all };

struct Column : BenchColumn {
  TrendData trend;
  std::unique_ptr<Journal> journal;
  std::unique_ptr<testing::Broker> broker;
  std::unique_ptr<MqttPublisher> publisher;
  std::unique_ptr<MqttWatch> watch;

  explicit Column(Watch w) {
    const bool all = w == Watch::all;
    if (w == Watch::trend_8h || all) {
      c.observers.add([this](const EventView& v) { trend.observe(v, v.now_ms); });
    }
    if (w == Watch::mqtt || all) {
      broker = std::make_unique<testing::Broker>(folder.path());
      MqttConfig config;
      config.host = "127.0.0.1";
      config.port = broker->port();
      publisher = std::make_unique<MqttPublisher>(config);
      watch = std::make_unique<MqttWatch>(*publisher, config);
      testing::eventually(
          [this] { return publisher->status().link == MqttPublisher::Link::connected; });
      c.observers.add([this](const EventView& v) { watch->observe(v); });
    }
    if (w == Watch::journal || all) {
      JournalConfig config;
      config.new_file = [this] { return folder.file("journal/run.csv"); };
      config.wall_time = local_wall_time;
      journal = std::make_unique<Journal>(std::move(config));
      c.observers.add(journal->observer());
    }
    click_Start_sys_button(c);
    notify_observers(c, EventSource::operator_action);
    click_Auto(c);
    if (w == Watch::trend_8h || all) {
      // Eight hours of ticks before the measured ones.
      for (int i = 0; i < 8 * 1800; ++i) period();
    }
  }
};

void cycle(benchmark::State& state, Watch watch) {
  Column column(watch);
  const std::uint64_t allocations = allocations_on_this_thread();
  for (auto _ : state) column.period();
  // The loop's own allocations a period: what each observer adds to the bare cycle's.
  state.counters["allocs"] = static_cast<double>(allocations_on_this_thread() - allocations) /
                             static_cast<double>(state.iterations());
  if (!column.c.loop.enabled(Timer1)) state.SkipWithError("the system stopped during the run");
  if ((watch == Watch::trend_8h || watch == Watch::all) && column.trend.points().size() < 8 * 1800)
    state.SkipWithError("the trend did not hold eight hours");
  if (column.publisher && column.publisher->status().link != MqttPublisher::Link::connected)
    state.SkipWithError("no connection to the broker");
  // A journal that kept up by losing rows would measure nothing.
  if (column.journal && (!column.journal->flush(std::chrono::seconds(10)) ||
                         column.journal->rows_lost() != 0))
    state.SkipWithError("the journal lost rows");
}

BENCHMARK_CAPTURE(cycle, no_observer, Watch::none)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_CAPTURE(cycle, trend_8h, Watch::trend_8h)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_CAPTURE(cycle, journal, Watch::journal)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_CAPTURE(cycle, mqtt, Watch::mqtt)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_CAPTURE(cycle, all_three, Watch::all)->Unit(benchmark::kMicrosecond)->Repetitions(7);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  // The variants' repetitions in a random order, so that each one's median comes from the same
  // stretch of this shared machine as the others' (a flag given on the command line wins).
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  return column::bench::run_and_summarise(count, args.data(), [](const column::bench::Collector& c) {
    double plain = 0;
    for (const auto& [name, micros] : c.micros)
      if (name.find("no_observer") != std::string::npos) plain = micros;
    for (const auto& [name, micros] : c.micros) {
      std::printf("  %s: %.2f us\n", name.c_str(), micros);
      if (plain <= 0) continue;
      if (name.find("trend_8h") != std::string::npos) {
        // Within noise: at most a tenth more than the cycle without any observer.
        column::bench::print_goal("cycle with the 8-hour trend, against none", micros / plain, "x",
                                  1.10);
      }
      // Each of the journal and the broker at most a third more; all three at most 1.6 times.
      if (name.find("journal") != std::string::npos)
        column::bench::print_goal("cycle with the journal, against none", micros / plain, "x",
                                  4.0 / 3);
      if (name.find("mqtt") != std::string::npos)
        column::bench::print_goal("cycle with the broker, against none", micros / plain, "x",
                                  4.0 / 3);
      if (name.find("all_three") != std::string::npos)
        column::bench::print_goal("cycle with all three, against none", micros / plain, "x", 1.6);
    }
  });
}
