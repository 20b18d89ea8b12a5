// Where the window programs work: the folder that holds mytunes.log, the log of a simulated
// column and stop.wav.
#pragma once

#include <string>

namespace column {

// The standard data location of the controller: $XDG_DATA_HOME/column-controller, or
// ~/.local/share/column-controller when that variable is not set.
std::string default_working_folder();

// Makes the folder (and its parents) where it is missing and works in it from now on. Throws
// std::runtime_error with the system's reason when that cannot be done.
void enter_working_folder(const std::string& folder);

// Copies the project's stop sound into the working folder when the folder has no stop.wav (in
// any case of the name): the one installed beside the program, or the build tree's. Returns
// false when there was none to copy.
bool place_stop_sound();

// The relays' guard program: the one installed beside this program, or the build tree's.
std::string guard_program();

}  // namespace column
