// Assigning scroll bars and check boxes. A bar's change reaction is a control event
// (ui/bar_reactions.h), reached through the controller's hook.
#pragma once

#include "model/controller_state.h"

namespace column {

struct Controller;

// The one way to write a bar: a value outside its range fails and changes nothing, the value
// it already has runs nothing, any other value is stored and its change reaction runs, inside
// the assignment.
void assign_bar(Controller& c, ScrollBar& bar, long long value);

// A check box holds 0 or 1; anything else fails and changes nothing. No reaction runs.
void assign_check(CheckBox& box, long long value);

}  // namespace column
