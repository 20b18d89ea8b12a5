#include "model/log_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
  const std::int64_t s = ((seconds % day) + day) % day;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

std::string log_reading(std::optional<double> celsius) {
  char field[64];
  const double c = celsius.value_or(0.0);
  // The widest readings that still fit nine characters once rounded to hundredths.
  const bool fits = std::isfinite(c) && c < 999999.995 && c > -99999.995;
  int n = std::snprintf(field, sizeof field, "%9.2f", fits ? c : 0.0);
  std::string text(field, static_cast<std::size_t>(n));
  if (text.find_first_not_of(" -0.") == std::string::npos) return "     0.00";  // no "-0.00"
  return text;
}

std::string log_line(std::string_view time_text,
                     const std::array<std::optional<double>, kLogSensors>& readings) {
  std::string line(kLogTimeWidth - std::min(time_text.size(), kLogTimeWidth), ' ');
  line += time_text.substr(0, kLogTimeWidth);
  for (const auto& r : readings) {
    line += ' ';
    line += log_reading(r);
  }
  return line;
}

}  // namespace column
