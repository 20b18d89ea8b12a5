// Runs inside the emulated PC (tests/hil/init): the controller's GPIO and USB relay ports
// behind LPT_set, on a real kernel, against boards made through /dev/uhid. This side plays the
// boards: it answers the kernel's reports and records what they would do to the relays, and
// prints every write, driver state and box for scripts/test-hil to check.
//   relays_hil gpio BYTE...      a CP2112 bridge (hid-cp2112 gives it a real GPIO chip), pins
//                                2 to 9 on lines 7 to 0: another program holding a line, the
//                                bytes, the bridge unplugged and plugged back in
//   relays_hil hidrelay BYTE...  two eight-channel relay boards, the controller naming one by
//                                its serial: the bytes, a board that answers late, the board
//                                unplugged and plugged back in
//   relays_hil setup             a CP2112 bridge and a relay board as the setup assistant finds
//                                them, and its relay check on the bridge
//   relays_hil started           a new column: a CP2112 bridge and three DS18B20s (a w1 tree
//                                laid out under /tmp/w1), the files the setup assistant
//                                writes, column-logger writing the log from them, and the
//                                controller started on them, driving the bridge
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/gpio.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logger/sensors.h"
#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "platform/relays/device_output.h"
#include "platform/relays/gpio_lines.h"
#include "platform/relays/hid_relay_board.h"
#include "platform/relays/output_config.h"
#include "platform/relays/port_outputs.h"
#include "platform/relays/usb_boards.h"
#include "sensor_tree.h"
#include "setup/hardware.h"
#include "setup/relay_check.h"
#include "setup/setup_choice.h"
#include "system/create_window.h"
#include "system/wiring.h"
#include "ui/commands.h"
#include "virtual_boards.h"

namespace column {
namespace {

constexpr milliseconds kTimeout(500);

// Another program holding one line of the chip.
int hold_line(const std::string& label, unsigned offset) {
  const int chip = ::open(find_gpio_chip(label).c_str(), O_RDWR | O_CLOEXEC);
  gpio_v2_line_request req{};
  req.offsets[0] = offset;
  req.num_lines = 1;
  std::strncpy(req.consumer, "other", sizeof req.consumer - 1);
  req.config.flags = GPIO_V2_LINE_FLAG_INPUT;
  const int result = chip < 0 ? -1 : ::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &req);
  if (chip >= 0) ::close(chip);
  return result == 0 ? req.fd : -1;
}

int gpio_phase(const std::vector<unsigned>& bytes) {
  Cp2112 bridge;
  auto plugged = bridge.plug();
  const std::string label = "cp2112_gpio";
  say(std::string("gpio chip ") + (wait_for_chip(label) ? "present" : "missing"));

  ConsolePlatform platform(std::make_unique<DeviceOutput>(
      std::make_unique<GpioLines>(label, std::array<unsigned, 8>{7, 6, 5, 4, 3, 2, 1, 0}),
      kTimeout));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  const auto write = [&](unsigned byte) {
    set_pins(c.state, byte);
    LPT_set(c);
    say("gpio LPT_set " + std::to_string(byte) + " driver_state " +
        std::to_string(c.state.driver_state) + " lines " + std::to_string(bridge.outputs()));
  };

  say("gpio phase start");
  // The line of pin 2, the first of the request: the kernel refuses it before touching any.
  const int other = hold_line(label, 7);
  say(std::string("other program ") + (other >= 0 ? "holds line 7" : "could not take line 7"));
  write(90);
  ::close(other);
  say("other program let go");
  for (unsigned b : bytes) write(b);
  plugged.reset();
  say("bridge unplugged");
  write(15);
  write(16);
  plugged = bridge.plug();
  say(std::string("bridge plugged in, chip ") + (wait_for_chip(label) ? "present" : "missing"));
  write(51);

  // The bridge answers the next transfer three seconds late: the write gives up in time, and
  // the stop byte written while the bridge is still late fails at once, waits, and reaches
  // the lines once the bridge answers, with no write after it.
  plugged->delay_next_answer(milliseconds(3000));
  const auto start = std::chrono::steady_clock::now();
  for (unsigned byte : {129u, 162u}) {
    set_pins(c.state, byte);
    LPT_set(c);
    say("gpio late LPT_set " + std::to_string(byte) + " driver_state " +
        std::to_string(c.state.driver_state));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  say(std::string("late bridge: the writes ") +
      (took < milliseconds(1500) ? "returned in time" : "waited for the bridge"));
  std::this_thread::sleep_for(milliseconds(3500));
  say("late bridge answered: lines " + std::to_string(bridge.outputs()));
  say("gpio phase done");
  return 0;
}

// Pins 2, 4 and 9 active low, through the outputs file as the controller reads it: their lines
// carry the inverse of the pin image, the other lines and the image itself do not change.
int gpio_low_phase(const std::vector<unsigned>& bytes) {
  Cp2112 bridge;
  auto plugged = bridge.plug();
  const std::string label = "cp2112_gpio";
  say(std::string("gpio chip ") + (wait_for_chip(label) ? "present" : "missing"));
  ConsolePlatform platform(make_port_output(parse_output_config(
      "kind = gpio\nchip = cp2112_gpio\nlines = 7 6 5 4 3 2 1 0\nactive_low = 2 4 9\n"
      "timeout = 500\n",
      "outputs.conf")));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  say("gpio-low phase start");
  for (unsigned byte : bytes) {
    set_pins(c.state, byte);
    LPT_set(c);
    say("gpio-low LPT_set " + std::to_string(byte) + " image " +
        std::to_string(port_byte(c.state)) + " driver_state " +
        std::to_string(c.state.driver_state) + " lines " + std::to_string(bridge.outputs()));
  }
  say("gpio-low phase done");
  return 0;
}

int hidrelay_phase(const std::vector<unsigned>& bytes) {
  RelayBoard mine("HIL02");
  RelayBoard other("HIL01");
  auto other_plugged = other.plug();
  auto plugged = mine.plug(0x05);  // relays 1 and 3 left on by an earlier run
  say(std::string("relay boards ") + (wait_for_boards(2) ? "present" : "missing"));

  ConsolePlatform platform(
      std::make_unique<DeviceOutput>(std::make_unique<HidRelayBoard>("HIL02"), kTimeout));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  const auto write = [&](unsigned byte) {
    set_pins(c.state, byte);
    LPT_set(c);
    say("relay LPT_set " + std::to_string(byte) + " driver_state " +
        std::to_string(c.state.driver_state) + " switched" + mine.take() + " other" + other.take());
  };

  say("relay phase start");
  for (unsigned b : bytes) write(b);

  // The board answers the next switch three seconds late: the write gives up long before, and
  // the stop byte written while the board is still late fails at once, waits, and reaches the
  // board once it answers, with no write after it.
  plugged->delay_next_answer(milliseconds(3000));
  const auto start = std::chrono::steady_clock::now();
  write(129);
  write(162);
  const auto took = std::chrono::steady_clock::now() - start;
  say(std::string("late board: the writes ") +
      (took < milliseconds(1500) ? "returned in time" : "waited for the board"));
  std::this_thread::sleep_for(milliseconds(3500));
  say("late board answered: switched" + mine.take());
  write(1);

  plugged.reset();
  say("board unplugged");
  write(2);
  write(4);
  plugged = mine.plug();
  say(std::string("board plugged in: ") + (wait_for_boards(2) ? "present" : "missing"));
  write(6);
  say("relay phase done");
  return 0;
}

// --- setup: what the setup assistant finds on a real kernel, and its relay check ---------

int setup_phase() {
  Cp2112 bridge;
  auto plugged = bridge.plug();
  RelayBoard board("HIL03");
  auto board_plugged = board.plug();
  say(std::string("setup devices ") +
      (wait_for_chip("cp2112_gpio") && wait_for_boards(1) ? "present" : "missing"));
  say("setup phase start");
  for (const OutputCandidate& c : find_outputs("/"))
    say("setup found " + c.text() + (c.usable ? "" : ": " + c.access_step));
  // The bridge as the assistant writes it: pin 2 on line 0 ... pin 9 on line 7.
  DeviceOutput port(
      std::make_unique<GpioLines>("cp2112_gpio", std::array<unsigned, 8>{0, 1, 2, 3, 4, 5, 6, 7}),
      kTimeout);
  relay_check(
      port, milliseconds(20),
      [&](int pin, const std::string& failure) {
        say("setup check pin " + std::to_string(pin) + failure + " lines " +
            std::to_string(bridge.outputs()));
      },
      [] { return false; });
  say("setup check done lines " + std::to_string(bridge.outputs()));
  say("setup phase done");
  return 0;
}

// --- started: from the setup assistant's files to a running controller ------------------

// Runs the program and waits for it; its exit status, or -1.
int run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int started_phase() {
  Cp2112 bridge;
  auto plugged = bridge.plug();
  say(std::string("started chip ") + (wait_for_chip("cp2112_gpio") ? "present" : "missing"));
  testing::FakeSensorTree w1("/tmp/w1");
  w1.add_w1("28-000000000001", 78250);
  w1.add_w1("28-000000000002", 78500);
  w1.add_w1("28-000000000003", 30000);
  std::filesystem::create_directories("/tmp/column");
  if (::chdir("/tmp/column") != 0) return 1;
  say("started phase start");

  // What the assistant's pages hand to its writer: the bridge as found, the relays as the
  // demonstration wires them, the three thermometers for the dephlegmator, packing and tank.
  SetupChoice choice;
  for (const OutputCandidate& c : find_outputs("/"))
    if (c.kind == "gpio" && c.label == "cp2112_gpio") choice.port = c;
  choice.pins = {2, 3, 4, 5, 6, 7, 9};
  const auto found = SensorTree("/tmp/w1").find_all();
  for (std::size_t i = 0; i < 3 && i < found.size(); ++i) choice.sensors[i] = found[i].sensor;
  choice.logger_program = "/column-logger";
  try {
    for (const std::string& line : write_setup(choice, NumberFormat{','}))
      say("started wrote " + line.substr(0, line.find(':')));
  } catch (const Failure& failure) {
    say(std::string("started not written: ") + failure.what());
    return 1;
  }

  // The logger as the controller starts it, in the folder: it reads column-logger.conf there.
  say("started logger status " +
      std::to_string(run_program({"/column-logger", "--root", "/tmp/w1", "--lines", "1"})));

  // The controller as column-controller puts it together: the port the outputs file names.
  std::string problem;
  ConsolePlatform platform(port_output_from_file(kOutputsFile, problem));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  create_window(c);
  click_Start_sys_button(c);
  VirtualClock(c.loop).advance(3000);
  say("started outputs " + (problem.empty() ? std::string("right") : problem) + ", driver_state " +
      std::to_string(c.state.driver_state) + ", T " + c.state.T[1] + " " + c.state.T[2] + " " +
      c.state.T[3]);
  // Pin 2 on line 0 ... pin 9 on line 7: the bridge's lines are the port byte itself.
  say(std::string("started bridge lines ") +
      (bridge.outputs() == port_byte(c.state) ? "carry the pin image" : "differ") + " (" +
      std::to_string(bridge.outputs()) + ")");
  say("started phase done");
  return 0;
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  // The boards are linked here: the emulated PC has no modules.
  column::link_usb_boards(column::make_usb_board);
  if (argc < 2) return 2;
  const std::vector<unsigned> bytes = hil::bytes_from(argc, argv, 2);
  const std::string phase = argv[1];
  if (phase == "gpio") return column::gpio_phase(bytes);
  if (phase == "gpio-low") return column::gpio_low_phase(bytes);
  if (phase == "hidrelay") return column::hidrelay_phase(bytes);
  if (phase == "setup") return column::setup_phase();
  if (phase == "started") return column::started_phase();
  return 2;
}
