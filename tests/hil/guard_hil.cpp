// Runs inside the emulated PC (tests/hil/init): the relays' guard (column-guard, as the
// controller starts it) for the parallel port, the GPIO lines of a CP2112 bridge and a USB relay
// board. A child process plays the controller: the real port, the real guard link and its
// observer, the system started with the valve open and the coil cooled, and a control tick every
// second that raises the work signal and beats. This side kills it (SIGKILL) or stops it
// (SIGSTOP) and watches the device until it holds the stop byte, printing for scripts/test-hil
// whether it came in time. Every controller works in the same folder, so that each takes the
// relays over from the guard the one before left holding them.
//   guard_hil parport|gpio|hidrelay
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "model/controller.h"
#include "outputs/actuators.h"
#include "outputs/port_writer.h"
#include "outputs/relays_guard.h"
#include "platform/relays/output_config.h"
#include "platform/relays/port_outputs.h"
#include "platform/relays/usb_boards.h"
#include "virtual_boards.h"

namespace column {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kFolder = "/tmp/guarded";
constexpr int kPeriodMs = 1000;

std::int64_t ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The controller: pins 2 to 6 are the valve's open and close lines, the stop line, the coil
// cooling and the work signal (steady). Says "t" on `ticks` after every control tick.
[[noreturn]] void controller(int ticks, bool run) {
  if (::chdir(kFolder) != 0) ::_exit(3);
  ConsolePlatform platform(
      make_port_output(read_output_config(std::string(kFolder) + "/outputs.conf")));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  ControllerState& s = c.state;
  s.ps[1] = s.pf[2] = s.ss[3] = s.zm[4] = s.puls[5] = true;
  s.Ch_pulse = 0;
  const auto guard = start_relays_guard(c, &platform.port(), "/column-guard",
                                        std::string(kFolder) + "/outputs.conf");
  const Clock::time_point start = Clock::now();
  c.loop.set_handler(Timer1, [&] {
    set_role_pins(s, s.puls, "1");
    LPT_set(c);
    if (::write(ticks, "t", 1) != 1) ::_exit(4);
  });
  if (run) {
    c.loop.set_interval(Timer1, kPeriodMs);
    c.loop.set_enabled(Timer1, true);
  }
  vkl(c);
  vkl2(c);
  notify_observers(c, EventSource::operator_action);
  if (!run && ::write(ticks, "t", 1) != 1) ::_exit(4);
  for (;;) {
    const auto due = c.loop.next_due();
    const std::int64_t wait = due ? *due - ms_since(start) : 1000;
    if (wait > 0) std::this_thread::sleep_for(milliseconds(wait));
    c.loop.run_until(ms_since(start));
  }
}

// One controller's life: it runs two ticks (or, not running, makes its writes), then it is
// killed or stopped; the device is read until it holds `stop` or six seconds have passed.
void watch(const std::string& what, int signal, bool run, std::uint8_t written, std::uint8_t stop,
           const std::function<unsigned()>& device) {
  int ticks[2];
  if (::pipe(ticks) != 0) return;
  // A fresh program, not a fork of this one, whose boards' threads it must not inherit.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ticks[0]);
    const std::string fd = std::to_string(ticks[1]);
    ::execl("/proc/self/exe", "guard_hil", "controller", run ? "run" : "idle", fd.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(5);
  }
  ::close(ticks[1]);
  char ch;
  for (int n = 0; n < (run ? 2 : 1); ++n)
    if (::read(ticks[0], &ch, 1) != 1) break;
  const Clock::time_point beat = Clock::now();  // the last beat, give or take a moment
  std::this_thread::sleep_for(milliseconds(100));
  const unsigned before = device();
  ::kill(child, signal);
  const Clock::time_point ended = Clock::now();
  // SIGKILL: within a second of the end. SIGSTOP: not before the third missed beat, and within
  // a second of it. Not running: never.
  const std::int64_t early = signal == SIGSTOP ? 3 * kPeriodMs - 200 : 0;
  const std::int64_t late = !run ? 1500 : signal == SIGSTOP ? 3 * kPeriodMs + 1000 : 1000;
  unsigned at_early = before;
  std::int64_t at = -1;
  for (;;) {
    const std::int64_t since = ms_since(signal == SIGSTOP ? beat : ended);
    const unsigned now = device();
    if (since <= early) at_early = now;
    if (now == stop && at < 0 && since > early) at = since;
    if (since > 6000 || ((at >= 0 || !run) && since > late)) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  if (signal == SIGSTOP) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::close(ticks[0]);
  std::printf("timing: %s: stop byte after %lld ms\n", what.c_str(), static_cast<long long>(at));
  std::string line = what + ": before " + std::to_string(before) +
                     (before == written ? " (the run's byte)" : " (NOT the run's byte)");
  if (signal == SIGSTOP)
    line += at_early == written ? ", unchanged until the third missed beat"
                                : ", changed to " + std::to_string(at_early) + " too early";
  if (!run) {
    line += device() == written ? ", left alone" : ", changed to " + std::to_string(device());
  } else if (at >= 0 && at <= late) {
    line += ", stop byte " + std::to_string(stop) + " within 1 s";
  } else {
    line += ", now " + std::to_string(device()) + ", no stop byte in time";
  }
  say(line);
}

int guard_phase(const std::string& kind) {
  ::mkdir(kFolder, 0755);
  // Written: valve open, coil cooled, work signal up (pins 2, 5, 6); stop: valve closed, stop
  // line up (pins 3, 4).
  const unsigned written = 0x19;
  const unsigned stop = 0x06;
  say("guard " + kind + " phase start");
  if (kind == "parport") {
#if defined(__x86_64__) || defined(__i386__)
    if (::ioperm(kPortAddress, 1, 1) != 0) say("no port I/O to read the port back");
    // The marker that tells this phase's writes apart in qemu's trace of the port.
    for (unsigned m : {0xDEu, 0xADu, 0xBEu, 0xEFu}) ::outb(static_cast<unsigned char>(m), kPortAddress);
    // Pin 9 active low: the port carries bit 7 inverted, and so must the guard's stop byte.
    std::ofstream("/tmp/guarded/outputs.conf") << "kind = parport\nactive_low = 9\n";
    const auto port = [] { return static_cast<unsigned>(::inb(kPortAddress)); };
    watch("guard parport kill", SIGKILL, true, written ^ 0x80, stop ^ 0x80, port);
    watch("guard parport stop", SIGSTOP, true, written ^ 0x80, stop ^ 0x80, port);
    watch("guard parport stopped system killed", SIGKILL, false, 0x09 ^ 0x80, stop ^ 0x80, port);
#endif
  } else if (kind == "gpio") {
    Cp2112 bridge;
    auto plugged = bridge.plug();
    say(std::string("gpio chip ") + (wait_for_chip("cp2112_gpio") ? "present" : "missing"));
    std::ofstream("/tmp/guarded/outputs.conf")
        << "kind = gpio\nchip = cp2112_gpio\nlines = 0 1 2 3 4 5 6 7\ntimeout = 500\n";
    const auto lines = [&] { return bridge.outputs(); };
    watch("guard gpio kill", SIGKILL, true, written, stop, lines);
    watch("guard gpio stop", SIGSTOP, true, written, stop, lines);
  } else {
    RelayBoard board("HIL02");
    auto plugged = board.plug();
    say(std::string("relay board ") + (wait_for_boards(1) ? "present" : "missing"));
    std::ofstream("/tmp/guarded/outputs.conf") << "kind = hidrelay\ntimeout = 500\n";
    const auto relays = [&] {
      std::lock_guard lock(board.mutex);
      return static_cast<unsigned>(board.relays);
    };
    watch("guard hidrelay kill", SIGKILL, true, written, stop, relays);
    watch("guard hidrelay stop", SIGSTOP, true, written, stop, relays);
  }
  say("guard " + kind + " phase done");
  return 0;
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  // The boards are linked here: the emulated PC has no modules.
  column::link_usb_boards(column::make_usb_board);
  if (argc == 4 && std::string(argv[1]) == "controller")
    column::controller(std::atoi(argv[3]), std::string(argv[2]) == "run");
  if (argc != 2) return 2;
  return column::guard_phase(argv[1]);
}
