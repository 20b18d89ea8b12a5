#include "model/log_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "model/numbers.h"

namespace column {

std::string_view log_field_view(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) return {};
  const std::string_view f = line.substr(first - 1, width);
  // The blanks at both ends dropped; a field of blanks is empty.
  std::size_t b = 0, e = f.size();
  while (b < e && f[b] == ' ') ++b;
  while (e > b && f[e - 1] == ' ') --e;
  return f.substr(b, e - b);
}

std::string log_field(std::string_view line, std::size_t first, std::size_t width) {
  return std::string(log_field_view(line, first, width));
}

std::string clock_text(std::int64_t seconds) {
  const std::int64_t day = 24 * 3600;
  const auto s = static_cast<int>(((seconds % day) + day) % day);
  // Written digit by digit: a simulated day formats 86400 of them.
  std::string text = "00:00:00";
  const int parts[] = {s / 3600, s / 60 % 60, s % 60};
  for (int i = 0; i < 3; ++i) {
    text[static_cast<std::size_t>(3 * i)] = static_cast<char>('0' + parts[i] / 10);
    text[static_cast<std::size_t>(3 * i + 1)] = static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}

namespace {

// `value` (finite, within the field) in hundredths, rounded as printf's "%.2f" rounds the exact
// binary value; false for a value whose product with 100 lies too near half a hundredth for the
// product's own rounding to be trusted.
bool hundredths(double value, long long& n) {
  const double scaled = value * 100;
  // The whole part towards minus infinity; the value is within the field, so within a long long.
  const auto whole = static_cast<long long>(scaled);
  const double below = static_cast<double>(whole) - (scaled < static_cast<double>(whole) ? 1 : 0);
  const double part = scaled - below;
  // The product is off the exact one by at most half its last bit, under 1e-8 below 1e8.
  if (std::abs(part - 0.5) < 1e-6) return false;
  n = static_cast<long long>(below) + (part > 0.5 ? 1 : 0);
  return true;
}

// Writes the field of a reading into `field` (nine characters).
void write_log_reading(char* field, std::optional<double> celsius) {
  const double c = celsius.value_or(0.0);
  // The widest readings that still fit nine characters once rounded to hundredths.
  const bool fits = std::isfinite(c) && c < 999999.995 && c > -99999.995;
  long long n = 0;
  std::memset(field, ' ', kLogFieldWidth);
  if (fits && !hundredths(c, n)) {
    // to_chars rounds exactly as printf's "%.2f" does.
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, c, std::chars_format::fixed, 2);
    const std::string_view digits(text,
                                  ec == std::errc() ? static_cast<std::size_t>(end - text) : 0);
    if (digits.find_first_not_of("-0.") == std::string_view::npos) {  // no "-0.00"
      std::memcpy(field, "     0.00", kLogFieldWidth);
    } else {
      const std::size_t size = std::min(digits.size(), kLogFieldWidth);
      std::memcpy(field + kLogFieldWidth - size, digits.data(), size);
    }
    return;
  }
  // Digits from the right: a simulated day writes 432 000 readings. What does not fit, and what
  // rounds to zero (never "-0.00"), is 0.00.
  write_fixed_point(field + kLogFieldWidth, n, 2);
}

}  // namespace

void append_log_reading(std::string& out, std::optional<double> celsius) {
  char field[kLogFieldWidth];
  write_log_reading(field, celsius);
  out.append(field, kLogFieldWidth);
}

std::string log_reading(std::optional<double> celsius) {
  std::string text;
  append_log_reading(text, celsius);
  return text;
}

namespace {

void append_time_field(std::string& line, std::string_view time_text) {
  line.append(kLogTimeWidth - std::min(time_text.size(), kLogTimeWidth), ' ');
  line += time_text.substr(0, kLogTimeWidth);
}

}  // namespace

void append_log_line(std::string& out, std::string_view time_text,
                     const std::array<std::optional<double>, kLogSensors>& readings) {
  append_time_field(out, time_text);
  // The readings' fields, each after a blank, appended at once.
  char fields[kLogSensors * (kLogFieldWidth + 1)];
  char* at = fields;
  for (const auto& r : readings) {
    *at++ = ' ';
    write_log_reading(at, r);
    at += kLogFieldWidth;
  }
  out.append(fields, sizeof fields);
}

std::string log_line(std::string_view time_text,
                     const std::array<std::optional<double>, kLogSensors>& readings) {
  std::string line;
  append_log_line(line, time_text, readings);
  return line;
}

std::string log_line_of_texts(std::string_view time_text, const std::vector<std::string>& fields) {
  std::string line;
  append_time_field(line, time_text);
  for (const std::string& field : fields) {
    line += ' ';
    if (field.size() < kLogFieldWidth) line.append(kLogFieldWidth - field.size(), ' ');
    line += field;
  }
  return line;
}

}  // namespace column
