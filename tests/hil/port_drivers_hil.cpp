// Runs inside the emulated PC (tests/hil/init): the controller's own Linux port drivers behind
// LPT_set, on a real kernel with a real parallel port. It writes a marker first, so that the
// kernel's probing writes before it can be told apart, then the bytes given on its command
// line, and prints every driver message and driver state for scripts/test-hil to check.
//   port_drivers_hil first BYTE...   ppdev is loaded: every byte through the first driver
//   port_drivers_hil second BYTE...  ppdev is not loaded: each byte from a fresh start, so the
//                                    second driver writes it; then one start writing three
//                                    bytes, which walks driver_state through 2 and 3
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/port_writer.h"
#include "platform/linux_platform.h"
#include "state/controller.h"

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

void write(Controller& c, unsigned byte) {
  set_pins(c.state, byte);
  LPT_set(c);
  std::printf("hil: LPT_set %u driver_state %d\n", byte, c.state.driver_state);
  std::fflush(stdout);
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  using namespace column;
  if (argc < 3) {
    std::fprintf(stderr, "usage: port_drivers_hil first|second BYTE...\n");
    return 2;
  }
  const std::string_view phase = argv[1];
  std::vector<unsigned> bytes;
  for (int i = 2; i < argc; ++i)
    bytes.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 0) & 0xFF));

  bool marked = true;
  for (std::uint8_t m : kMarker)
    marked =
        (phase == "first" ? ppdev_write("/dev/parport0", m) : direct_port_write(kPortAddress, m)) &&
        marked;
  std::printf("hil: phase %s marker %s\n", argv[1], marked ? "written" : "FAILED");
  std::fflush(stdout);

  ConsolePlatform platform;
  if (phase == "first") {
    Controller c(platform, NumberFormat{','}, CodePage::utf8);
    for (unsigned b : bytes) write(c, b);
  } else {
    for (unsigned b : bytes) {
      Controller c(platform, NumberFormat{','}, CodePage::utf8);
      write(c, b);
    }
    Controller c(platform, NumberFormat{','}, CodePage::utf8);
    for (unsigned b : {7u, 8u, 9u}) write(c, b);
  }
  std::printf("hil: phase %s done\n", argv[1]);
  return 0;
}
