// The settings file "mytunes.log": 111 lines, one value per line. Line 1 is a change flag
// that an outside editor sets to make every control cycle apply the file again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace column {

struct Controller;

inline constexpr int kSettingsLines = 111;
// Longer than any setting or path: a longer line is refused like a value that does not convert.
inline constexpr std::size_t kSettingsLineBytes = 4096;
// The most a read of the file takes in: 111 lines of the longest kind.
inline constexpr std::size_t kSettingsFileBytes = kSettingsLines * (kSettingsLineBytes + 2);

// How the start-up read went: whole when all 111 lines were there and each was accepted.
struct SettingsLoad {
  bool whole = false;
  std::string failure;  // why the file could not be read at all; empty when it was read
};

// The 111 lines as the writer writes them (without line ends).
std::vector<std::string> settings_lines(Controller& c);

// Returns the window to the main panel and replaces the file with the current settings.
// A save that fails leaves the previous file whole and says so in News, and in the window
// model's settings_unsaved until a save succeeds.
void save_settings(Controller& c);

// The start-up read: load_done false, then lines 2 to 111 into the record, each failing line
// skipped.
SettingsLoad load_settings(Controller& c);

// The status lines for a file that did not load whole: what happened, and where the save will
// keep the previous file.
std::string not_whole_text(const Controller& c, const SettingsLoad& load);

// The shown thresholds T2(1..5) as the bars' values divided by 10: the texts always show what
// the regulation uses, whatever the file's own lines for them say.
void show_thresholds(Controller& c);

// Run at the start of every control cycle: re-applies the file when line 1 is not 0, and
// then returns true.
bool check_settings(Controller& c);

}  // namespace column
