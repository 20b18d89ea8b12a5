// A controller on the fake platform with its settings file in a temporary folder, for tests
// that run the core in virtual time.
#pragma once

#include <string>
#include <vector>

#include "model/controller.h"
#include "platform/fake_platform.h"
#include "system/wiring.h"
#include "temp_dir.h"

namespace column::testing {

struct ControllerFixture {
  TempDir dir;
  FakePlatform platform;
  Controller c{platform, NumberFormat{','}, CodePage::utf8};
  VirtualClock clock{c.loop};

  // Files read on the tick's thread, as in column-sim; the tests of hung reads switch it off.
  ControllerFixture() {
    wire_controller(c);
    c.settings_path = dir.file("mytunes.log");
    c.reads.set_inline(true);
  }

  // The settings file's lines as they stand on disk, its raw bytes, and line n (from 1).
  std::vector<std::string> settings_file() const;
  std::string file_bytes() const { return TempDir::read(c.settings_path); }
  std::string line(int n) const { return settings_file().at(static_cast<std::size_t>(n - 1)); }
  // Appends one log line (CR LF added) to the log named by LogPath(1).
  void log(const std::string& line) const;
  // A log line in the logger's columns: the time in 1-8, readings 9 wide from 10, 20, 30, 40, 50.
  static std::string log_line(const std::string& time, const std::vector<std::string>& readings);
  // The port bytes written since the last call.
  std::vector<int> take_port_writes();

 private:
  std::size_t seen_effects_ = 0;
};

}  // namespace column::testing
