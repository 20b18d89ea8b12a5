// The small configuration files beside the settings (outputs.conf, mqtt.conf, the logger's
// file) are lines of "key = value": blank lines and lines that begin with '#' say nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace column {

// The text without the blanks (spaces, tabs, CR, LF) at its ends.
std::string trimmed(std::string_view text);

struct KeyValueLine {
  int number = 0;    // counted from 1
  std::string text;  // the whole line, trimmed
  bool has_equals = false;
  std::string key, value;  // either side of the first '=', trimmed; empty without one
};

// Every line of `text` that is neither blank nor a comment, in order; the reader of each file
// decides what a line without '=' or an unknown key means.
std::vector<KeyValueLine> key_value_lines(std::string_view text);

// A file that a configuration names: a relative name counts from the configuration's folder.
std::string beside_config(const std::string& config_path, const std::string& file);

}  // namespace column
