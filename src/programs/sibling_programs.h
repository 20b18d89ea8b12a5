// The project's programs beside one another: finding one, and one in place of another for the
// same working folder:
// `column-controller --setup` and column-setup's start of the controller when it has finished.
#pragma once

#include <string>

namespace column {

// The project's program `name` beside this one, as the install puts them; empty when there is
// none there.
std::string program_beside_me(const std::string& name);

// Replaces this process with `name` (a program of the project) for `folder` (`--dir FOLDER`):
// the one beside this program, as the install puts them, else the one PATH finds (a build tree
// keeps the window's programs in folders of their own). Returns only when that cannot be done,
// with the system's reason.
std::string exec_program_beside_me(const std::string& name, const std::string& folder);

// column-setup for `folder`, in place of this process.
inline std::string exec_setup(const std::string& folder) {
  return exec_program_beside_me("column-setup", folder);
}

}  // namespace column
