#include "model/log_line.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <system_error>

namespace column {

std::string log_field(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) return {};
  std::string_view f = line.substr(first - 1, width);
  std::size_t b = f.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = f.find_last_not_of(' ');
  return std::string(f.substr(b, e - b + 1));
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

std::string log_reading(std::optional<double> celsius) {
  char field[64];
  const double c = celsius.value_or(0.0);
  // The widest readings that still fit nine characters once rounded to hundredths.
  const bool fits = std::isfinite(c) && c < 999999.995 && c > -99999.995;
  // to_chars rounds exactly as printf's "%.2f" does, without the cost of a format string.
  const auto [end, ec] =
      std::to_chars(field, field + sizeof field, fits ? c : 0.0, std::chars_format::fixed, 2);
  const auto n = ec == std::errc() ? static_cast<std::size_t>(end - field) : 0;
  std::string text(n < kLogFieldWidth ? kLogFieldWidth - n : 0, ' ');
  text.append(field, n);
  if (text.find_first_not_of(" -0.") == std::string::npos) return "     0.00";  // no "-0.00"
  return text;
}

namespace {

std::string time_field(std::string_view time_text) {
  std::string line(kLogTimeWidth - std::min(time_text.size(), kLogTimeWidth), ' ');
  line += time_text.substr(0, kLogTimeWidth);
  return line;
}

}  // namespace

std::string log_line(std::string_view time_text,
                     const std::array<std::optional<double>, kLogSensors>& readings) {
  std::string line = time_field(time_text);
  for (const auto& r : readings) {
    line += ' ';
    line += log_reading(r);
  }
  return line;
}

std::string log_line_of_texts(std::string_view time_text, const std::vector<std::string>& fields) {
  std::string line = time_field(time_text);
  for (const std::string& field : fields) {
    line += ' ';
    if (field.size() < kLogFieldWidth) line.append(kLogFieldWidth - field.size(), ' ');
    line += field;
  }
  return line;
}

}  // namespace column
