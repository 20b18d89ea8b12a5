// The words of one command line of the scripted operator, taken from the front, and the rest of
// the line as a text. A word the command needs and does not get is a ScriptError.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "script/script_error.h"

namespace column {

class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}

  std::optional<std::string_view> next() {
    skip_blanks();
    if (pos_ == line_.size()) return std::nullopt;
    std::size_t end = line_.find(' ', pos_);
    if (end == std::string_view::npos) end = line_.size();
    std::string_view word = line_.substr(pos_, end - pos_);
    pos_ = end;
    return word;
  }

  std::string_view word(const char* what) {
    auto w = next();
    if (!w) throw ScriptError(std::string(what) + " missing");
    return *w;
  }

  // A whole number, written in `base`.
  long long number(const char* what, int base = 10) {
    std::string_view w = word(what);
    long long value = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value, base);
    if (ec != std::errc() || end != w.data() + w.size()) {
      throw ScriptError(std::string(what) + " is not a whole number: '" + std::string(w) + "'");
    }
    return value;
  }

  // A whole number of 0 or more: a count, a size, a mode.
  long long count(const char* what, int base = 10) {
    Words copy = *this;
    const long long value = number(what, base);
    if (value < 0) {
      throw ScriptError(std::string(what) + " is not a number: '" + std::string(*copy.next()) +
                        "'");
    }
    return value;
  }

  // The rest of the line after one blank; blanks beyond it belong to the text.
  std::string_view text() {
    std::string_view rest = line_.substr(pos_);
    pos_ = line_.size();
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return rest;
  }

  void end() {
    if (auto w = next()) throw ScriptError("unexpected '" + std::string(*w) + "'");
  }

  bool at_end() {
    skip_blanks();
    return pos_ == line_.size();
  }

 private:
  void skip_blanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  std::string_view line_;
  std::size_t pos_ = 0;
};

}  // namespace column
