// column-logger's configuration parser and its reading of w1_slave texts, on any text: a
// configuration is accepted or refused with an error that names the file, and one accepted
// names a log, a period in its range and sensors that read back as written; a w1_slave text
// gives a reading or a cause.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "logger/logger_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  const std::string text(fuzz::as_text(data, size));
  const Reading r = parse_w1_slave(text);
  if (r.celsius.has_value() == !r.error.empty()) fuzz::fail("a reading and a cause, or neither");
  if (r.celsius && !std::isfinite(*r.celsius)) fuzz::fail("a reading that is no number");
  try {
    const LoggerConfig c = parse_config(text, "c.conf");
    if (c.log.empty()) fuzz::fail("no log");
    if (c.period_ms < 100 || c.period_ms > 3600000) fuzz::fail("period out of range");
    for (const SensorRef& s : c.sensors) {
      const auto again = parse_sensor(s.text());
      if (!again || again->text() != s.text()) fuzz::fail("a sensor that does not read back");
    }
  } catch (const ConfigError& e) {
    if (std::string(e.what()).rfind("c.conf", 0) != 0)
      fuzz::fail(std::string("an error without the file's name: ") + e.what());
  }
  return 0;
}
