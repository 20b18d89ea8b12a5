// Running a piece of a test as an account without rights: a refused permission is refused, and
// no real device is written by accident.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace column::testing {

// Runs `body` in a child process that has given up root (to uid and gid 65534) and returns the
// text it returned; nothing when root cannot be given up here.
std::optional<std::string> as_nobody(const std::function<std::string()>& body);

}  // namespace column::testing
