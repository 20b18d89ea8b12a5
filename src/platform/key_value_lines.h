// The small configuration files beside the settings (outputs.conf, mqtt.conf, the logger's
// file) are lines of "key = value": blank lines and lines that begin with '#' say nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace column {

// The text without the blanks (spaces, tabs, CR, LF) at its ends.
std::string trimmed(std::string_view text);

class Failure;

struct KeyValueLine {
  int number = 0;    // counted from 1
  std::string text;  // the whole line, trimmed
  bool has_equals = false;
  std::string key, value;  // either side of the first '=', trimmed; empty without one

  // The refusal of this line of the file at `path`: "PATH: line N: WHAT".
  Failure refused(const std::string& path, const std::string& what) const;
};

// Every line of `text` that is neither blank nor a comment, in order; the reader of each file
// decides what a line without '=' or an unknown key means.
std::vector<KeyValueLine> key_value_lines(std::string_view text);

// The lines of a configuration file read whole (`text`, from `path`) that are all assignments:
// a line without '=', or whose value holds a NUL byte (which would end a path or a name early),
// is refused with its number.
std::vector<KeyValueLine> assignment_lines(const std::string& path, std::string_view text);

// A file that a configuration names: a relative name counts from the configuration's folder.
std::string beside_config(const std::string& config_path, const std::string& file);

// Such a file read whole (at most 64 KiB; `what` names it in the failure): nothing when there
// is no file at `path`; a Failure "PATH: reason" when it cannot be read. A link that leads
// nowhere is a file named but not there (ENOENT).
std::optional<std::string> read_key_value_file(const std::string& path, const std::string& what);

}  // namespace column
