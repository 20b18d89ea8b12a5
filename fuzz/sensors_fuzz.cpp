// The logger's readings of the kernel's sensor files on any text: a w1_slave text and a hwmon
// channel's input with its tempN_min and tempN_max give a reading inside the sensor's range,
// or none with a cause, never both and never a value that is no number.
#include <cmath>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "logger/sensors.h"

namespace {

using namespace column;

void check(const Reading& r, const SensorRange& range, const char* what) {
  if (r.celsius.has_value() == !r.error.empty())
    fuzz::fail(std::string(what) + ": a reading and a cause, or neither");
  if (r.celsius &&
      (!std::isfinite(*r.celsius) || *r.celsius < range.low || *r.celsius > range.high))
    fuzz::fail(std::string(what) + ": a reading outside the range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::as_text(data, size));
  // The root of a tree with one thermometer and one hwmon channel, made once.
  static const std::string root = [] {
    const std::string r = fuzz::temp_file("root");
    const std::string w1 = r + "/sys/bus/w1/devices/28-000000000001";
    const std::string hwmon = r + "/sys/class/hwmon/hwmon0";
    std::filesystem::create_directories(w1);
    std::filesystem::create_directories(hwmon);
    fuzz::write_file(w1 + "/w1_slave", "");
    fuzz::write_file(hwmon + "/name", "fz\n");
    fuzz::write_file(hwmon + "/temp1_input", "");
    return r;
  }();
  // The input in three parts at its own newlines: the reading, the minimum, the maximum.
  const std::size_t a = text.find('\n');
  const std::size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
  const std::string input = text.substr(0, a);
  const std::string low = a == std::string::npos ? "" : text.substr(a + 1, b - a - 1);
  const std::string high = b == std::string::npos ? "" : text.substr(b + 1);
  const std::string hwmon = root + "/sys/class/hwmon/hwmon0";
  fuzz::write_file(hwmon + "/temp1_min", low);
  fuzz::write_file(hwmon + "/temp1_max", high);

  // Both sensors' values come from the input, not from the files.
  const SensorTree tree(root, [&](const std::string&) { return FileText{text, {}}; });
  check(tree.read({SensorRef::Kind::w1, "28-000000000001", {}}), w1_range("28-000000000001"),
        "w1_slave");
  const SensorTree channel(root, [&](const std::string&) { return FileText{input, {}}; });
  const Reading r = channel.read({SensorRef::Kind::hwmon, "fz", "temp1"});
  check(r, {-1e300, 1e300}, "hwmon");
  const Reading plain = parse_w1_slave(text);
  if (plain.celsius && !std::isfinite(*plain.celsius)) fuzz::fail("w1_slave: no number");
  return 0;
}
