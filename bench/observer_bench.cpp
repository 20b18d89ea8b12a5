// What watching the controller costs a cycle: one cycle period in virtual time (the tick and the
// timers due within it, each event telling the observers) with no observer, with the trend's
// live data holding eight hours of the run, and with the run's journal appending its row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "journal/journal.h"
#include "journal/trend_data.h"
#include "model/controller.h"
#include "platform/fake_platform.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column::bench {
namespace {

enum class Watch { none, trend_8h, journal };

struct Column {
  TempFolder folder;
  FakePlatform platform;
  Controller c{platform, NumberFormat{','}, CodePage::utf8};
  ControllerState& s = c.state;
  VirtualClock clock{c.loop};
  TrendData trend;
  std::unique_ptr<Journal> journal;

  explicit Column(Watch watch) {
    c.settings_path = folder.file("mytunes.log");
    s.LogPath[1] = folder.file("keeper.log");
    s.kub[3] = s.kul[4] = true;
    s.ps[1] = s.pf[2] = s.lu[3] = s.ld[4] = s.zm[5] = s.ss[6] = s.puls[7] = true;
    create_window(c);
    save_settings(c);
    {
      std::ofstream log(s.LogPath[1], std::ios::binary);
      for (std::uint64_t n = 0; n < 3600; ++n) log << log_line(n) << "\r\n";
    }
    if (watch == Watch::trend_8h) {
      c.observers.add([this](const EventView& v) { trend.observe(v, v.now_ms); });
    } else if (watch == Watch::journal) {
      JournalConfig config;
      config.new_file = [this] { return folder.file("journal/run.csv"); };
      config.wall_time = local_wall_time;
      journal = std::make_unique<Journal>(std::move(config));
      c.observers.add(journal->observer());
    }
    click_Start_sys_button(c);
    notify_observers(c, EventSource::operator_action);
    click_Auto(c);
    if (watch == Watch::trend_8h) {
      // Eight hours of ticks before the measured ones.
      for (int i = 0; i < 8 * 1800; ++i) period();
    }
  }

  void period() {
    s.time_log1.clear();  // a fresh reading every tick, as when the logger runs
    clock.advance(c.loop.interval(Timer1));
    platform.effects.clear();
  }
};

void cycle(benchmark::State& state, Watch watch) {
  Column column(watch);
  for (auto _ : state) column.period();
  if (!column.c.loop.enabled(Timer1)) state.SkipWithError("the system stopped during the run");
  if (watch == Watch::trend_8h && column.trend.points().size() < 8 * 1800)
    state.SkipWithError("the trend did not hold eight hours");
}

BENCHMARK_CAPTURE(cycle, no_observer, Watch::none)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, trend_8h, Watch::trend_8h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, journal, Watch::journal)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    double plain = 0;
    for (const auto& [name, micros] : c.micros)
      if (name.find("no_observer") != std::string::npos) plain = micros;
    for (const auto& [name, micros] : c.micros) {
      std::printf("  %s: %.2f us\n", name.c_str(), micros);
      if (name.find("trend_8h") != std::string::npos && plain > 0) {
        // Within noise: at most a tenth more than the cycle without any observer.
        column::bench::print_goal("cycle with the 8-hour trend, against none", micros / plain, "x",
                                  1.10);
      }
    }
  });
}
