// The start-up sequence, run when the window is created and again by the saving menus and
// the system start. It ends with the operator's Auto command and is run by the operator's
// commands, so it lives beside them.
#pragma once

namespace column {

struct Controller;

// Places the window, loads (or creates) the settings file, derives the values that depend on
// it and ends in automatic work with the valve closed. Never fails.
void run_startup_sequence(Controller& c);

}  // namespace column
