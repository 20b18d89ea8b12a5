#include "model/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <string>

#include "platform/failure.h"

namespace column {

NumberFormat NumberFormat::from_system_locale() {
  NumberFormat f;
  f.decimal = '.';
  try {
    std::locale system("");
    f.decimal = std::use_facet<std::numpunct<char>>(system).decimal_point();
  } catch (const std::exception&) {
    // An environment naming a locale that is not installed: the C locale's point.
  }
  return f;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "[-]digits[.digits]" of at most 15 digits ('.' being `decimal`), as a whole number over a
// power of ten: both are exact doubles, so the one division rounds correctly, to the very value
// from_chars gives. Readings and thresholds are all of this form, and are converted several
// times a cycle.
bool parse_short_decimal(std::string_view s, double& value, char decimal = '.') {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = s.data();
  const char* const end = at + s.size();
  const bool negative = at != end && *at == '-';
  at += negative ? 1 : 0;
  const char* const first = at;
  // At most 15 digits and a point.
  if (end - first > 16) return false;
  std::uint64_t whole = 0;
  const char* point = nullptr;
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit < 10) {
      whole = whole * 10 + digit;
    } else if (*at == decimal && point == nullptr) {
      point = at;
    } else {
      return false;
    }
  }
  const auto digits = (end - first) - (point != nullptr ? 1 : 0);
  if (digits == 0 || digits > 15) return false;
  const auto decimals = point != nullptr ? end - point - 1 : 0;
  value = static_cast<double>(whole) / kTens[decimals];
  if (negative) value = -value;
  return true;
}

// Parses a plain "[-]digits[.digits][e[-]digits]" text that the scanners below assembled.
double parse_plain(const std::string& s) {
  double value = 0;
  if (parse_short_decimal(s, value)) return value;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small underflows to 0; too large becomes infinite.
    bool negative = !s.empty() && s[0] == '-';
    bool tiny =
        s.find_first_of("123456789") == std::string::npos || s.find("e-") != std::string::npos;
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  (void)end;
  return value;
}

// The text without the blanks at its ends, and without a '+' that a digit or the decimal
// point follows: where it is then a short decimal, that is its value for both conversions.
bool short_decimal_text(std::string_view text, double& value, char decimal) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  if (begin < end && text[begin] == '+') {
    ++begin;
    if (begin < end && text[begin] == '-') return false;
  }
  return parse_short_decimal(text.substr(begin, end - begin), value, decimal);
}

// The leading number of a text, converted.
double lenient_number_of(std::string_view text) {
  double value = 0;
  if (short_decimal_text(text, value, '.')) return value;
  std::string digits;  // the number with blanks removed, in from_chars form
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && is_blank(text[i])) ++i;
  };
  skip_blanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') digits += '-';
    ++i;
  }
  bool any_digit = false;
  bool point = false;
  for (;; ++i) {
    skip_blanks();
    if (i >= text.size()) break;
    char c = text[i];
    if (is_digit(c)) {
      digits += c;
      any_digit = true;
    } else if (c == '.' && !point) {
      digits += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return 0;
  // An exponent counts only when digits follow its letter.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    while (j < text.size() && is_blank(text[j])) ++j;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      if (text[j] == '-') exponent += '-';
      ++j;
    }
    bool exponent_digit = false;
    for (;; ++j) {
      while (j < text.size() && is_blank(text[j])) ++j;
      if (j >= text.size() || !is_digit(text[j])) break;
      exponent += text[j];
      exponent_digit = true;
    }
    if (exponent_digit) digits += exponent;
  }
  if (digits.back() == '.') digits.pop_back();
  if (digits == "-") return 0;
  return parse_plain(digits);
}

// The cycle converts the same few short texts (the readings as the log's fields hold them, the
// counters, the settings) many times a tick: the ones converted last on this thread are kept by
// their bytes, a text of at most sixteen, with the way they were converted.
struct RememberedNumber {
  std::uint64_t low, high;  // the text's bytes, together with its size
  std::uint32_t size;       // 0: nothing kept here
  char how;                 // 0 leniently, otherwise strictly with this decimal separator
  double value;
};
thread_local std::array<RememberedNumber, 32> remembered_numbers{};

// A text of 1 to 16 bytes as two words that, with its size, tell it from every other: loads from
// its two ends that overlap where it is shorter than they are.
void text_words(std::string_view text, std::uint64_t& low, std::uint64_t& high) {
  const char* const at = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    std::memcpy(&low, at, 8);
    std::memcpy(&high, at + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t first = 0, last = 0;
    std::memcpy(&first, at, 4);
    std::memcpy(&last, at + n - 4, 4);
    low = first | std::uint64_t{last} << 32;
    high = 0;
  } else {
    auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
    low = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    high = 0;
  }
}

// `convert(text)`, or the value it gave for the same text the last time; a conversion that
// throws keeps nothing.
template <class Convert>
double remembered(std::string_view text, char how, Convert convert) {
  if (text.empty() || text.size() > 2 * sizeof(std::uint64_t)) return convert(text);
  std::uint64_t low = 0, high = 0;
  text_words(text, low, high);
  const auto size = static_cast<std::uint32_t>(text.size());
  const std::uint64_t key = (low ^ (high * 0xC2B2AE3D27D4EB4Full)) + size +
                            (std::uint64_t{static_cast<unsigned char>(how)} << 8);
  RememberedNumber& kept = remembered_numbers[(key * 0x9E3779B97F4A7C15ull) >> 59];
  if (kept.size == size && kept.how == how && kept.low == low && kept.high == high)
    return kept.value;
  const double value = convert(text);
  kept = RememberedNumber{low, high, size, how, value};
  return value;
}

double strict_number_of(std::string_view text, const NumberFormat& format) {
  if (double value = 0; short_decimal_text(text, value, format.decimal)) return value;
  auto fail = [&]() -> double {
    throw Failure("Несоответствие типа: \"" + std::string(text) + "\" не является числом");
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  std::string_view t = text.substr(begin, end - begin);
  std::string plain;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') plain += '-';
    ++i;
  }
  bool any_digit = false;
  while (i < t.size() && is_digit(t[i])) {
    plain += t[i++];
    any_digit = true;
  }
  if (i < t.size() && t[i] == format.decimal) {
    plain += '.';
    ++i;
    while (i < t.size() && is_digit(t[i])) {
      plain += t[i++];
      any_digit = true;
    }
  }
  if (!any_digit) return fail();
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      if (t[i] == '-') plain += '-';
      ++i;
    }
    bool exponent_digit = false;
    while (i < t.size() && is_digit(t[i])) {
      plain += t[i++];
      exponent_digit = true;
    }
    if (!exponent_digit) return fail();
  }
  if (i != t.size()) return fail();
  if (plain.back() == '.') plain.pop_back();
  double value = parse_plain(plain);
  if (!std::isfinite(value)) throw Failure("Переполнение: \"" + std::string(text) + "\"");
  return value;
}

}  // namespace

double lenient_number(std::string_view text) { return remembered(text, 0, lenient_number_of); }

double strict_number(std::string_view text, const NumberFormat& format) {
  // A decimal separator of NUL is no separator: such texts are converted every time.
  if (format.decimal == 0) return strict_number_of(text, format);
  return remembered(text, format.decimal,
                    [&](std::string_view t) { return strict_number_of(t, format); });
}

double round_half_even(double x) { return std::nearbyint(x); }

namespace {
template <typename Int>
Int strict_whole(std::string_view text, const NumberFormat& format) {
  double rounded = round_half_even(strict_number(text, format));
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
    throw Failure("Переполнение: \"" + std::string(text) + "\"");
  }
  return static_cast<Int>(rounded);
}
}  // namespace

std::int16_t strict_int16(std::string_view text, const NumberFormat& format) {
  return strict_whole<std::int16_t>(text, format);
}

std::int32_t strict_int32(std::string_view text, const NumberFormat& format) {
  return strict_whole<std::int32_t>(text, format);
}

char* write_fixed_point(char* end, long long units, int decimals) {
  // Two digits at a time.
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  const bool negative = units < 0;
  unsigned long long left = negative ? 0ull - static_cast<unsigned long long>(units)
                                     : static_cast<unsigned long long>(units);
  char* at = end;
  auto pair = [&] {
    at -= 2;
    std::memcpy(at, &kPairs[2 * (left % 100)], 2);
    left /= 100;
  };
  int decimal = decimals;
  for (; decimal >= 2; decimal -= 2) pair();
  if (decimal == 1) {
    *--at = static_cast<char>('0' + left % 10);
    left /= 10;
  }
  if (decimals > 0) *--at = '.';
  const char* const whole_end = at;
  while (left >= 10) pair();
  if (left > 0 || at == whole_end) *--at = static_cast<char>('0' + left);
  if (negative) *--at = '-';
  return at;
}

void append_fixed_point(std::string& out, long long units, int decimals) {
  char text[24];
  char* const end = text + sizeof text;
  out.append(write_fixed_point(end, units, decimals), end);
}

std::string format_number(double x, const NumberFormat& format) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
  if (x == 0) return "0";
  if (std::abs(x) < 1e15 && x == std::trunc(x)) {
    // A whole number has at most 15 digits here: they are its digits, as below, only sooner.
    // Counters and milliseconds are formatted several times a cycle.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(x));
    (void)ec;
    return std::string(digits, end);
  }
  // 15 significant digits in scientific form give the digits and the decimal exponent.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  (void)ec;
  std::string sci(buf, end);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  std::size_t e = sci.find('e');
  int exponent = std::stoi(sci.substr(e + 1));
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (exponent >= 15 || exponent < -15) {
    // Extraordinary magnitudes keep an exponent: d,ddE+nn.
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += format.decimal + digits.substr(1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "E%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    out += exp_text;
  } else if (exponent >= 0) {
    std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out = digits + std::string(whole - digits.size(), '0');
    } else {
      out = digits.substr(0, whole) + format.decimal + digits.substr(whole);
    }
  } else {
    out = std::string("0") + format.decimal +
          std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return negative ? "-" + out : out;
}

}  // namespace column
