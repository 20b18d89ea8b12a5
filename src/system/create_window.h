// Creation of the main window, the first thing every host does with a new Controller.
#pragma once

namespace column {

struct Controller;

// The indicator timer starts, leftovers of killed saves are removed, the start-up sequence
// runs, and the pin image it left is written to the port. The control cycle does not run yet.
void create_window(Controller& c);

}  // namespace column
