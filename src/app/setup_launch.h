// `column-controller --setup`: the setup assistant in place of the controller, for the same
// working folder.
#pragma once

#include <string>

namespace column {

// Replaces this process with column-setup beside this program, for `folder`. Returns only when
// that cannot be done, with the system's reason.
std::string exec_setup(const std::string& folder);

}  // namespace column
