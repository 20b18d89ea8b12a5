// The settings file "mytunes.log": 111 lines, one value per line. Line 1 is a change flag
// that an outside editor sets to make every control cycle apply the file again.
#pragma once

#include <string>
#include <vector>

namespace column {

struct Controller;

inline constexpr int kSettingsLines = 111;

// The 111 lines as the writer writes them (without line ends).
std::vector<std::string> settings_lines(Controller& c);

// Returns the window to the main panel and replaces the file with the current settings.
// A save that fails leaves the previous file whole and says so in News.
void save_settings(Controller& c);

// The start-up read: load_done false, then lines 2 to 111 into the record, each failing line
// skipped.
void load_settings(Controller& c);

// Run at the start of every control cycle: re-applies the file when line 1 is not 0.
void check_settings(Controller& c);

}  // namespace column
