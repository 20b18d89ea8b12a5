// The column of the cycle benchmarks: a controller on the fake platform in a temporary folder,
// all four roles placed, the valve, lift, cooling, stop and work-signal pins assigned, an hour
// of readings in its log (the newest below every threshold), started. Each cycle period the
// newest line's readings change in place, as the logger's would, so that what the observers
// see changes from tick to tick.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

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
    {
      std::ofstream log(s.LogPath[1], std::ios::binary);
      for (std::uint64_t n = 0; n < kLogLines; ++n) log << log_line(n) << "\r\n";
    }
    log_fd = ::open(s.LogPath[1].c_str(), O_WRONLY | O_CLOEXEC);
    for (int k = 0; k < 2; ++k) {
      // The newest line's time with the readings of another line: the same width.
      newest[k] = log_line(kLogLines - 1).substr(0, 8) + log_line(kLogLines + k).substr(8);
    }
    newest_at = static_cast<off_t>(kLogLines - 1) * static_cast<off_t>(newest[0].size() + 2);
  }
  ~BenchColumn() {
    if (log_fd >= 0) ::close(log_fd);
  }
  BenchColumn(const BenchColumn&) = delete;
  BenchColumn& operator=(const BenchColumn&) = delete;

  int log_fd = -1;
  std::string newest[2];
  off_t newest_at = 0;
  unsigned periods = 0;

  // New readings in the newest line, the time left as it is.
  void new_readings() {
    const std::string& line = newest[periods++ % 2];
    if (::pwrite(log_fd, line.data(), line.size(), newest_at) != static_cast<ssize_t>(line.size()))
      log_fd = -1;  // check() tells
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
    if (log_fd < 0) state.SkipWithError("the newest line could not be changed");
  }

  // One cycle period in virtual time, with a fresh reading, as when the logger runs.
  void period() {
    new_readings();
    s.time_log1.clear();
    clock.advance(c.loop.interval(Timer1));
    platform.effects.clear();
  }
};

}  // namespace column::bench
