// Runs inside the emulated PC (tests/hil/init): column-logger on a real kernel's
// hardware-monitoring driver. This side plays a Corsair Commander Pro made through /dev/uhid:
// the kernel's corsair-cpro driver asks it for its four temperatures over HID reports and
// gives them real temp*_input files. The test sets the temperatures while column-logger runs
// (started as the controller starts it: in its folder, without arguments) and prints the log
// lines it finds, then unplugs the device, then ends the logger, for scripts/test-hil to check.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "uhid_device.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

using hil::say;

// The device's commands and answers: a 63-byte output report carries the command in byte 0
// and the channel in byte 1; the device answers with a 16-byte input report, status in byte 0.
constexpr std::uint8_t kGetTempConnected = 0x10, kGetTemp = 0x11, kGetFanConnected = 0x20;
constexpr std::uint8_t kInvalidCommand = 0x01;

// A vendor page collection: one 16-byte input report, one 63-byte output report, no IDs.
const std::vector<std::uint8_t> kDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x10, 0x09, 0x01, 0x81, 0x02, 0x95, 0x3F, 0x09, 0x01, 0x91, 0x02, 0xC0};

class CommanderPro {
 public:
  CommanderPro()
      : device_({"Commander Pro HIL", "", 0x1b1c, 0x0c10}, kDescriptor,
                [this](const uhid_event& ev) { return answer(ev); }) {}

  // Hundredths of a degree of channel 0..3. (This kernel's driver reads the answer as unsigned:
  // a temperature below zero would show as 655 degrees, so the test stays above it.)
  void set(int channel, int centi) { centi_[static_cast<std::size_t>(channel)] = centi; }

  void unplug() { device_.unplug(); }

 private:
  std::optional<uhid_event> answer(const uhid_event& ev) {
    if (ev.type != UHID_OUTPUT || ev.u.output.size < 2) return std::nullopt;
    std::array<std::uint8_t, 16> report{};
    const std::uint8_t command = ev.u.output.data[0];
    const std::uint8_t channel = ev.u.output.data[1];
    if (command == kGetTempConnected) {
      for (int i = 1; i <= 4; ++i) report[static_cast<std::size_t>(i)] = 1;
    } else if (command == kGetFanConnected) {
      // no fans
    } else if (command == kGetTemp && channel < 4) {
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(centi_[channel]));
      report[1] = static_cast<std::uint8_t>(v >> 8);
      report[2] = static_cast<std::uint8_t>(v & 0xFF);
    } else {
      report[0] = kInvalidCommand;
    }
    uhid_event reply{};
    reply.type = UHID_INPUT2;
    reply.u.input2.size = report.size();
    std::memcpy(reply.u.input2.data, report.data(), report.size());
    return reply;
  }

  std::array<std::atomic<int>, 4> centi_{};
  hil::UhidDevice device_;  // last: its thread calls answer() until it is gone
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool hwmon_named(const std::string& name) {
  DIR* dir = ::opendir("/sys/class/hwmon");
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (read_file(std::string("/sys/class/hwmon/") + e->d_name + "/name") == name + "\n")
      found = true;
  }
  ::closedir(dir);
  return found;
}

// The log's last line after its time, without CR LF.
std::string last_fields(const std::string& log) {
  const std::string text = read_file(log);
  if (text.size() < 60) return "(no line)";
  return text.substr(text.size() - 60 + 8, 50);
}

// Waits (at most 20 s) until the last line holds `expected`; says what it holds then.
void expect_line(const std::string& log, const std::string& what, const std::string& expected) {
  std::string got;
  for (int i = 0; i < 200; ++i) {
    got = last_fields(log);
    if (got == expected) break;
    std::this_thread::sleep_for(100ms);
  }
  say("logger " + what + " line" + got);
}

pid_t spawn(const std::vector<std::string>& args, const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr)
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int main() {
  say("logger phase start");
  CommanderPro device;
  device.set(0, 2150);
  device.set(1, 7830);
  device.set(2, 525);
  device.set(3, 10100);
  for (int i = 0; i < 100 && !hwmon_named("corsaircpro"); ++i) std::this_thread::sleep_for(50ms);
  say(std::string("logger hwmon corsaircpro ") +
      (hwmon_named("corsaircpro") ? "present" : "missing"));

  // The controller's folder: the configuration that --list offers, with the sensors in place.
  ::mkdir("/column", 0755);
  if (::chdir("/column") != 0) say("cannot enter /column");
  int status = 0;
  const pid_t list = spawn({"/column-logger", "--list"}, "/column/list.txt");
  ::waitpid(list, &status, 0);
  std::istringstream listed(read_file("/column/list.txt"));
  for (std::string line; std::getline(listed, line);) {
    if (line.rfind("#   ", 0) == 0) say("logger listed" + line.substr(1));
  }
  std::ofstream("/column/column-logger.conf")
      << "log = keeper.log\nperiod = 0.5\nsensor1 = hwmon corsaircpro temp1\n"
         "sensor2 = hwmon corsaircpro temp2\nsensor3 = hwmon corsaircpro temp3\n"
         "sensor4 = hwmon corsaircpro temp4\nsensor5 = none\n";

  const pid_t logger = spawn({"/column-logger"}, nullptr);
  expect_line("/column/keeper.log", "first", "     21.50     78.30      5.25    101.00      0.00");
  device.set(0, 2275);
  device.set(3, 1);
  expect_line("/column/keeper.log", "changed",
              "     22.75     78.30      5.25      0.01      0.00");
  device.unplug();
  expect_line("/column/keeper.log", "unplugged",
              "      0.00      0.00      0.00      0.00      0.00");
  ::kill(logger, SIGTERM);
  ::waitpid(logger, &status, 0);
  say("logger ended " + std::string(WIFEXITED(status)
                                        ? "with status " + std::to_string(WEXITSTATUS(status))
                                        : "by a signal"));
  say("logger phase done");
  return 0;
}
