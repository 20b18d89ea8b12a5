/*
 * Turns "key = value" text into numbered records and fetches the files that hold such text.
 * key_value_lines does the splitting; assignment_lines runs it and then throws on the first line
 * that breaks its stricter rules, through KeyValueLine::refused. read_key_value_file returns the
 * raw text and parses nothing.
 */
#include "platform/key_value_lines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/text_file.h"

namespace column {

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // A non-blank exists here, so the second search cannot fail: for " a b " first is 1, the last is
  // 3 and the length 3.
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::vector<KeyValueLine> key_value_lines(std::string_view text) {
  std::vector<KeyValueLine> lines;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // Without a final newline the rest becomes empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blanks and comments are skipped, so numbers match the file.
    ++number;
    KeyValueLine line;
    line.number = number;
    line.text = trimmed(raw);
    if (line.text.empty() || line.text[0] == '#') continue;
    const auto equals = line.text.find('=');
    if (equals != std::string::npos) {
      line.has_equals = true;
      // Only the first '=' splits: "a = b = c" gives key "a" and value "b = c".
      line.key = trimmed(std::string_view(line.text).substr(0, equals));
      line.value = trimmed(std::string_view(line.text).substr(equals + 1));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

Failure KeyValueLine::refused(const std::string& path, const std::string& what) const {
  return Failure(path + ": line " + std::to_string(number) + ": " + what);
}

std::vector<KeyValueLine> assignment_lines(const std::string& path, std::string_view text) {
  std::vector<KeyValueLine> lines = key_value_lines(text);
  for (const KeyValueLine& line : lines) {
    if (!line.has_equals) throw line.refused(path, "no '=' in \"" + line.text + "\"");
    if (line.value.find('\0') != std::string::npos)
      throw line.refused(path, "a NUL byte in the value");
  }
  return lines;
}

std::string beside_config(const std::string& config_path, const std::string& file) {
  const std::filesystem::path p(file);
  if (p.is_absolute()) return file;
  return (std::filesystem::path(config_path).parent_path() / p).string();
}

std::optional<std::string> read_key_value_file(const std::string& path, const std::string& what) {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling one passes here and fails below with
  // ENOENT.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
    return std::nullopt;
  auto whole = read_small_file(path, 65536, what);
  if (!whole) throw Failure(path + ": " + std::strerror(ENOENT));
  return whole;
}

}  // namespace column
