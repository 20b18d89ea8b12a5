// Changes to a configuration file of "key = value" lines that keep everything else of it as
// the user wrote it: comments, blank lines, other keys and their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace column {

// One change: the lines of any of `keys` give way to `line`, which takes the place of the first
// of them (the others go); an empty `line` removes them all. When none of them is there, `line`
// goes after the line of the key `after` (in the order of the edits), or at the end.
struct LineEdit {
  std::vector<std::string> keys;
  std::string line;   // "key = value"; empty: the keys' lines removed
  std::string after;  // a key; empty: the end
};

// The text with the edits made; it ends with a line feed.
std::string edit_lines(std::string_view text, const std::vector<LineEdit>& edits);

}  // namespace column
