// The three number conversions on any text: lenient_number never fails, strict_number fails
// only with a Failure and gives finite numbers, and format_number writes what strict_number
// reads back, in both decimal separators. The first 8 bytes are also taken as a double.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "model/numbers.h"
#include "platform/failure.h"

namespace column::fuzz {
namespace {

// What a written number must look like, and that it reads back to the number.
void check_format(double x, const NumberFormat& format) {
  const std::string text = format_number(x, format);
  if (!std::isfinite(x)) return;
  const char other = format.decimal == ',' ? '.' : ',';
  if (text.find(other) != std::string::npos) fail("the other separator in " + text);
  const double magnitude = std::fabs(x);
  // Ordinary: 15 digits reach neither 1e15 (999999999999999.9 is written 1E+15) nor below 1e-15.
  const bool ordinary = magnitude >= 1e-15 && magnitude < 999999999999999.0;
  if (ordinary && text.find_first_of("eE") != std::string::npos)
    fail("an exponent for an ordinary value: " + text);
  const std::size_t point = text.find(format.decimal);
  const std::size_t mantissa_end = text.find_first_of("eE");
  if (point != std::string::npos) {
    const char last = text[(mantissa_end == std::string::npos ? text.size() : mantissa_end) - 1];
    if (last == '0' || last == format.decimal) fail("a trailing zero or point: " + text);
  }
  std::size_t digits = 0;
  bool leading = true;
  for (std::size_t i = 0; i < text.size() && i < mantissa_end; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    if (leading && text[i] == '0') continue;
    leading = false;
    ++digits;
  }
  if (digits > 15) fail("more than 15 significant digits: " + text);

  // Numbers whose 15 digits stay normal doubles read back within the rounding.
  if (magnitude < 1e-300 || magnitude > 1e300) return;
  double back = 0;
  try {
    back = strict_number(text, format);
  } catch (const Failure& f) {
    fail("strict_number refuses format_number's " + text + ": " + f.what());
  }
  if (std::fabs(back - x) > magnitude * 1e-14) fail("no round trip through " + text);
  if (format.decimal == '.' && lenient_number(text) != back)
    fail("lenient_number reads " + text + " otherwise");
}

void check_strict(std::string_view text, const NumberFormat& format) {
  double value = 0;
  try {
    value = strict_number(text, format);
  } catch (const Failure&) {
    return;
  }
  if (!std::isfinite(value)) fail("strict_number gave a number that is not finite");
  check_format(value, format);
  try {
    const std::int16_t whole = strict_int16(text, format);
    if (whole != round_half_even(value)) fail("strict_int16 is not the rounded number");
  } catch (const Failure&) {
    const double r = round_half_even(value);
    if (r >= std::numeric_limits<std::int16_t>::min() &&
        r <= std::numeric_limits<std::int16_t>::max())
      fail("strict_int16 refused a number within 16 bits");
  }
  try {
    const std::int32_t whole = strict_int32(text, format);
    if (whole != round_half_even(value)) fail("strict_int32 is not the rounded number");
  } catch (const Failure&) {
    const double r = round_half_even(value);
    if (r >= std::numeric_limits<std::int32_t>::min() &&
        r <= std::numeric_limits<std::int32_t>::max())
      fail("strict_int32 refused a number within 32 bits");
  }
}

}  // namespace
}  // namespace column::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  using namespace column::fuzz;
  const std::string_view text = as_text(data, size);
  const NumberFormat comma{','}, point{'.'};

  const double lenient = lenient_number(text);
  if (std::isnan(lenient)) fail("lenient_number gave NaN");
  check_format(lenient, comma);
  check_format(lenient, point);
  check_strict(text, comma);
  check_strict(text, point);

  if (size >= 8) {
    double raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    check_format(raw, comma);
    check_format(raw, point);
  }
  return 0;
}
