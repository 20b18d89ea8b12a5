/*
 * Turns millisecond counts and multi-line messages into short text for reports.
 */
#include "run_text.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

namespace column {

// Decimals appear only when needed: 12000 gives "12", 12500 gives "12.500".
std::string seconds_text(std::int64_t ms) {
  std::ostringstream out;
  if (ms % 1000 == 0) {
    out << ms / 1000;
  } else {
    out << std::fixed << std::setprecision(3) << static_cast<double>(ms) / 1000.0;
  }
  return out.str();
}

// Hours do not wrap at a day: 90061000 gives "25:01:01". Milliseconds are cut off.
std::string run_time(std::int64_t ms) {
  const std::int64_t s = ms / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02d:%02d", static_cast<long long>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

std::string one_line(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Skips the LF of a CR LF pair, so it yields one separator.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace column
