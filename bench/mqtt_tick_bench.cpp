// What reporting to a broker adds to a control-cycle tick on the controller's thread: the look
// at the record, the state document and the hand-over to the network thread. Against a real
// broker started here on 127.0.0.1, and with none listening. Each tick reads a reading that
// differs from the last, so that every tick has a new state to hand over.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "../tests/mqtt/broker.h"
#include "bench_support.h"
#include "cycle/control_cycle.h"
#include "model/controller.h"
#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_watch.h"
#include "platform/fake_platform.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"
#include "system/wiring.h"

namespace column::bench {
namespace {

enum class Publishing { off, broker, nobody };

struct Column {
  TempFolder folder;
  FakePlatform platform;
  Controller c{platform, NumberFormat{','}, CodePage::utf8};
  ControllerState& s = c.state;
  std::string logs[2] = {folder.file("a.log"), folder.file("b.log")};

  Column() {
    wire_controller(c);
    c.reads.set_inline(true);  // the tick's own work, as in the other cycle benchmarks
    c.settings_path = folder.file("mytunes.log");
    s.LogPath[1] = logs[0];
    s.kub[3] = s.kul[4] = true;
    s.ps[1] = s.pf[2] = s.zm[5] = s.ss[6] = true;
    create_window(c);
    save_settings(c);
    for (std::uint64_t n = 0; n < 2; ++n) {
      std::ofstream log(logs[n], std::ios::binary);
      for (std::uint64_t k = 0; k < 600; ++k) log << log_line(k * 2 + n) << "\r\n";
    }
    click_Start_sys_button(c);
  }
  // The next tick reads the other log: another reading, another state.
  void tick(std::uint64_t n) {
    s.LogPath[1] = logs[n % 2];
    s.time_log1.clear();
    tick_Timer1(c);
    platform.effects.clear();
  }
};

void tick(benchmark::State& state, Publishing publishing) {
  Column column;
  std::unique_ptr<testing::Broker> broker;
  MqttConfig config;
  config.host = "127.0.0.1";
  if (publishing == Publishing::broker) {
    try {
      broker = std::make_unique<testing::Broker>(column.folder.path());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    config.port = broker->port();
  } else {
    config.port = testing::free_port();
  }
  std::unique_ptr<MqttPublisher> publisher;
  std::unique_ptr<MqttWatch> watch;
  if (publishing != Publishing::off) {
    publisher = std::make_unique<MqttPublisher>(config);
    watch = std::make_unique<MqttWatch>(*publisher, config);
    if (publishing == Publishing::broker && !testing::eventually([&] {
          return publisher->status().link == MqttPublisher::Link::connected;
        })) {
      state.SkipWithError("no connection to the broker");
      return;
    }
  }
  std::uint64_t n = 0;
  for (auto _ : state) {
    column.tick(++n);
    if (watch) watch->observe(column.s, column.c.loop, column.c.last_reading);
  }
  if (!column.c.loop.enabled(Timer1)) state.SkipWithError("the system stopped during the run");
  if (publisher)
    state.counters["states_replaced"] = static_cast<double>(publisher->states_replaced());
}

BENCHMARK_CAPTURE(tick, off, Publishing::off)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, broker, Publishing::broker)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, nobody, Publishing::nobody)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    const auto off = c.micros.find("tick/off");
    if (off == c.micros.end()) return;
    for (const char* name : {"tick/broker", "tick/nobody"}) {
      const auto on = c.micros.find(name);
      if (on == c.micros.end()) continue;
      column::bench::print_goal(std::string(name) + " extra", on->second - off->second, "us", 20);
    }
  });
}
