// The outputs file's parser on any text: it accepts a file or refuses it with a Failure that
// names the file, and what it accepts is a port it can be asked to make: a kind, eight
// distinct lines for gpio, a timeout in its range.
#include <set>
#include <string>

#include "fuzz_support.h"
#include "platform/failure.h"
#include "platform/relays/output_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  const std::string text(fuzz::as_text(data, size));
  OutputConfig config;
  try {
    config = parse_output_config(text, "outputs.conf");
  } catch (const Failure& failure) {
    if (std::string(failure.what()).rfind("outputs.conf: ", 0) != 0)
      fuzz::fail(std::string("a refusal without the file's name: ") + failure.what());
    return 0;
  }
  if (config.timeout_ms < 10 || config.timeout_ms > 1000) fuzz::fail("timeout out of range");
  if (config.kind == OutputKind::gpio) {
    if (config.gpio_chip.empty()) fuzz::fail("gpio without a chip");
    const std::set<unsigned> lines(config.gpio_lines.begin(), config.gpio_lines.end());
    if (lines.size() != 8) fuzz::fail("gpio lines not eight distinct offsets");
  }
  return 0;
}
