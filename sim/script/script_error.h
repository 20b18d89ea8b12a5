// A line the scripted operator cannot carry out: an unknown command or name, a malformed line,
// a file that cannot be used.
#pragma once

#include <stdexcept>

namespace column {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace column
