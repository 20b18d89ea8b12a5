// Runs inside the emulated PC (tests/hil/init): the controller's own Linux port drivers behind
// LPT_set, on a real kernel with a real parallel port. It writes a marker first, so that the
// kernel's probing writes before it can be told apart, then the bytes given on its command
// line, and prints every driver message and driver state for scripts/test-hil to check.
//   port_drivers_hil first BYTE...   ppdev is loaded: every byte through the first driver
//   port_drivers_hil busy            ppdev is loaded and other processes want the port: one
//                                    holds it for seconds while the controller writes, one
//                                    tries to take it from the controller, and a second
//                                    controller writes beside the first; nobody waits
//   port_drivers_hil second BYTE...  ppdev is not loaded: each byte from a fresh start, so the
//                                    second driver writes it; then one start writing three
//                                    bytes, all three through the second driver, which keeps
//                                    serving while the first fails
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/linux_platform.h"
#include "system/wiring.h"

namespace column {
namespace {

constexpr std::uint8_t kMarker[] = {0xDE, 0xAD, 0xBE, 0xEF};

// The Linux drivers as the controller has them; message boxes go to the console.
class ConsolePlatform : public LinuxPlatform {
 public:
  void message_box(const std::string& text) override {
    std::string shown;
    for (char ch : text)
      shown += ch == '\r' ? std::string("\\r") : ch == '\n' ? "\\n" : std::string(1, ch);
    std::printf("hil: message %s\n", shown.c_str());
    std::fflush(stdout);
  }
};

void set_pins(ControllerState& s, unsigned byte) {
  for (int i = 0; i <= 7; ++i) s.pin[i] = (byte >> i) & 1u ? "1" : "0";
}

void say(const char* line) {
  std::printf("hil: %s\n", line);
  std::fflush(stdout);
}

void write(Controller& c, unsigned byte) {
  set_pins(c.state, byte);
  LPT_set(c);
  std::printf("hil: LPT_set %u driver_state %d\n", byte, c.state.driver_state);
  std::fflush(stdout);
}

// Another program on the port, as such programs are written: a plain PPCLAIM, which sleeps
// while someone else holds the port. Holds it for `hold_s` seconds, then lets go.
void other_program(unsigned hold_s, int ready_fd) {
  const int fd = ::open("/dev/parport0", O_RDWR);
  if (fd < 0 || ::ioctl(fd, PPCLAIM) != 0) {
    std::printf("hil: other program refused: %s\n", std::strerror(errno));
    std::fflush(stdout);
  } else {
    say("other program claimed the port");
  }
  if (ready_fd >= 0 && ::write(ready_fd, "r", 1) != 1) ::_exit(1);
  if (fd >= 0) {
    ::sleep(hold_s);
    if (::ioctl(fd, PPRELEASE) == 0) say("other program released the port");
    ::close(fd);
  }
}

// Runs `body` in a child process; returns once the child has said it is ready (or ended).
template <typename F>
pid_t start_child(F&& body) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    body(ready[1]);
    ::_exit(0);
  }
  ::close(ready[1]);
  char ch;
  while (::read(ready[0], &ch, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  return child;
}

void wait_for(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void busy_phase(Platform& platform) {
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  // Held by another program for 3 s: the write fails over at once, long before it lets go.
  const pid_t holder = start_child([](int ready) { other_program(3, ready); });
  write(c, 21);
  wait_for(holder);
  // Free again: the controller claims it and keeps it.
  write(c, 42);
  wait_for(start_child([](int ready) { other_program(3, ready); }));
  write(c, 84);
  // A second controller beside the first: refused at once, it fails over as well.
  wait_for(start_child([](int ready) {
    ConsolePlatform second_platform;
    Controller second(second_platform, NumberFormat{','}, CodePage::utf8);
    write(second, 99);
    if (::write(ready, "r", 1) != 1) ::_exit(1);
  }));
  write(c, 63);
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  using namespace column;
  if (argc < 2) {
    std::fprintf(stderr, "usage: port_drivers_hil first|busy|second BYTE...\n");
    return 2;
  }
  const std::string_view phase = argv[1];
  std::vector<unsigned> bytes;
  for (int i = 2; i < argc; ++i)
    bytes.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 0) & 0xFF));

  // The first phase's marker goes through the same ppdev claim as its bytes.
  ConsolePlatform platform;
  bool marked = true;
  for (std::uint8_t m : kMarker)
    marked = (phase == "first" ? platform.port().write_first(kPortAddress, m)
                               : direct_port_write(kPortAddress, m)) &&
             marked;
  std::printf("hil: phase %s marker %s\n", argv[1], marked ? "written" : "FAILED");
  std::fflush(stdout);

  if (phase == "busy") {
    busy_phase(platform);
  } else if (phase == "first") {
    Controller c(platform, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    for (unsigned b : bytes) write(c, b);
  } else {
    for (unsigned b : bytes) {
      Controller c(platform, NumberFormat{','}, CodePage::utf8);
      wire_controller(c);
      write(c, b);
    }
    Controller c(platform, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    for (unsigned b : {7u, 8u, 9u}) write(c, b);
  }
  std::printf("hil: phase %s done\n", argv[1]);
  return 0;
}
