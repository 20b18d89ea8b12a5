// The temperature log's line, the one layout that the acquisition reads and every logger
// writes: the time in characters 1 to 8, then five readings, each in a field of 9 characters
// starting at characters 10, 20, 30, 40 and 50. A line is ended by CR LF when written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace column {

inline constexpr std::size_t kLogSensors = 5;
inline constexpr std::size_t kLogTimeFirst = 1;  // characters count from 1
inline constexpr std::size_t kLogTimeWidth = 8;
inline constexpr std::size_t kLogFieldWidth = 9;
// Where sensor s (1..5) begins.
constexpr std::size_t log_field_first(int sensor) {
  return 10 + 10 * static_cast<std::size_t>(sensor - 1);
}
// The bytes of a line that are read: up to the end of sensor 5's field.
inline constexpr std::size_t kLogLineRead = log_field_first(5) + kLogFieldWidth - 1;

// A field of a log line: characters `first` (from 1) on, `width` of them, as far as the line
// reaches, with spaces (only spaces) trimmed at both ends.
std::string log_field(std::string_view line, std::size_t first, std::size_t width);
std::string_view log_field_view(std::string_view line, std::size_t first, std::size_t width);

// "hh:mm:ss" of a time of day in seconds (wrapping at midnight).
std::string clock_text(std::int64_t seconds);

// A reading as its field holds it: right-aligned, two decimals, '.' as the decimal point. A
// reading that is missing, not a number, or too wide for the field is written 0.00, the value
// the controller takes as a read error; so is one that rounds to zero, which the field could
// not tell from a missing one anyway.
std::string log_reading(std::optional<double> celsius);
void append_log_reading(std::string& out, std::optional<double> celsius);

// One line without its line end: the time text (at most 8 characters, right-aligned as
// "hh:mm:ss" is), then each reading after one blank.
std::string log_line(std::string_view time_text,
                     const std::array<std::optional<double>, kLogSensors>& readings);
void append_log_line(std::string& out, std::string_view time_text,
                     const std::array<std::optional<double>, kLogSensors>& readings);

// The same layout for fields given as texts, each right-aligned in its field (a longer one as
// it is): what a test writes for readings no logger would write ("abc", "88,1").
std::string log_line_of_texts(std::string_view time_text, const std::vector<std::string>& fields);

}  // namespace column
