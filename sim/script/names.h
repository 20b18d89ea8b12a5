// The names of the scripted operator as a reader of the window knows them: each name with
// what a script does with it and the caption of the control it stands for, and the names
// nearest to one that a script misspelt.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "script/controls.h"

namespace column {

// The window caption of a control name ("Start" -> "Work › Открыть клапан"; an item of a menu
// array, "da(2)", with its index); empty for a name no control of the window shows by caption.
std::string caption_of(std::string_view name, int k = 0);

// Every name of the table, one a line: the name (with its index range), what a script does
// with it (click, move, type, choose, show), and the caption.
void print_names(const ControlTable& table, std::ostream& out);

// Up to `most` names nearest to a name the table does not hold: those it begins or that hold
// it (case aside) and those a few letters away, nearest first, each with its caption.
std::vector<std::string> nearest_names(const ControlTable& table, std::string_view name,
                                       std::size_t most = 6);

}  // namespace column
