// The start-up sequence, run when the window is created and again by the saving menus and
// the system start.
#pragma once

namespace column {

struct Controller;

// Places the window, loads (or creates) the settings file, derives the values that depend on
// it and ends in automatic work with the valve closed. Never fails.
void run_startup_sequence(Controller& c);

// Creation of the main window: the indicator timer starts, the start-up sequence runs, and
// the pin image it left is written to the port. The control cycle does not run yet.
void create_window(Controller& c);

}  // namespace column
