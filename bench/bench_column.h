// The column of the cycle benchmarks: a controller on the fake platform in a temporary folder,
// all four roles placed, the valve, lift, cooling, stop and work-signal pins assigned, an hour
// of readings in its log (the newest below every threshold), started.
#pragma once

#include <cstdint>
#include <fstream>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "cycle/acquisition.h"
#include "cycle/control_cycle.h"
#include "model/controller.h"
#include "platform/fake_platform.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "system/wiring.h"
#include "ui/commands.h"

namespace column::bench {

struct BenchColumn {
  static constexpr std::uint64_t kLogLines = 3600;

  TempFolder folder;
  FakePlatform platform;
  Controller c{platform, NumberFormat{','}, CodePage::utf8};
  ControllerState& s = c.state;
  VirtualClock clock{c.loop};

  BenchColumn() {
    wire_controller(c);
    // The tick's own work, with the files read on its thread; deadline_read_bench measures what
    // handing the reads to their workers adds.
    c.reads.set_inline(true);
    c.settings_path = folder.file("mytunes.log");
    s.LogPath[1] = folder.file("keeper.log");
    s.kub[3] = s.kul[4] = true;
    s.ps[1] = s.pf[2] = s.lu[3] = s.ld[4] = s.zm[5] = s.ss[6] = s.puls[7] = true;
    create_window(c);
    save_settings(c);
    std::ofstream log(s.LogPath[1], std::ios::binary);
    for (std::uint64_t n = 0; n < kLogLines; ++n) log << log_line(n) << "\r\n";
  }

  // One control-cycle tick on a fresh reading, as when the logger runs, without touching the
  // file.
  void tick() {
    s.time_log1.clear();
    tick_Timer1(c);
    platform.effects.clear();
  }

  // A run that took another path than the one meant (the system stopped, the readings were not
  // the log's) gives no figure for it.
  void check(benchmark::State& state) {
    if (!c.loop.enabled(Timer1)) state.SkipWithError("the system stopped during the run");
    if (read_error(c) || s.time_log2 != log_line(kLogLines - 1).substr(0, 8))
      state.SkipWithError("the readings were not taken from the log");
  }

  // One cycle period in virtual time, with a fresh reading, as when the logger runs.
  void period() {
    s.time_log1.clear();
    clock.advance(c.loop.interval(Timer1));
    platform.effects.clear();
  }
};

}  // namespace column::bench
