/*
 * Rewrites the text in two passes: the first finds which edits already have a line there, the
 * second copies the text and puts the edits in. The second pass needs the first's result, because
 * an edit may go in behind its `after` key only when none of its own keys stand further down.
 */
#include "setup/config_edit.h"

#include <algorithm>
#include <map>

#include "platform/key_value_lines.h"

namespace column {

std::string edit_lines(std::string_view text, const std::vector<LineEdit>& edits) {
  // The raw lines as they are; key_value_lines numbers the same lines from 1.
  std::vector<std::string_view> raw;
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    raw.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  std::map<int, std::string> key_of;  // line number -> key
  for (const KeyValueLine& line : key_value_lines(text))
    if (line.has_equals) key_of[line.number] = line.key;

  // When two edits share a key, the earlier one in the list gets its lines.
  auto edit_of = [&](const std::string& key) -> int {
    for (std::size_t e = 0; e < edits.size(); ++e) {
      const auto& keys = edits[e].keys;
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) return static_cast<int>(e);
    }
    return -1;
  };
  std::vector<bool> found(edits.size(), false);
  for (const auto& [number, key] : key_of)
    if (const int e = edit_of(key); e >= 0) found[static_cast<std::size_t>(e)] = true;

  std::string out;
  std::vector<bool> placed(edits.size(), false);
  // An edit with an empty line is marked too, so a removal counts as done.
  auto place = [&](std::size_t e) {
    placed[e] = true;
    if (!edits[e].line.empty()) out += edits[e].line + "\n";
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto key = key_of.find(static_cast<int>(i) + 1);
    const int e = key == key_of.end() ? -1 : edit_of(key->second);
    if (e < 0) {
      out += std::string(raw[i]) + "\n";
    } else if (!placed[static_cast<std::size_t>(e)]) {
      place(static_cast<std::size_t>(e));
    }
    if (key == key_of.end()) continue;
    // The key is the one read from the input, so an `after` line that was just replaced or removed
    // still marks the spot.
    for (std::size_t n = 0; n < edits.size(); ++n)
      if (!found[n] && !placed[n] && !edits[n].after.empty() && edits[n].after == key->second)
        place(n);
  }
  for (std::size_t n = 0; n < edits.size(); ++n)
    if (!placed[n]) place(n);
  return out;
}

}  // namespace column
