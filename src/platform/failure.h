// A failing step: carries the description text the operator sees in the status box.
#pragma once

#include <stdexcept>
#include <string>

namespace column {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text) : std::runtime_error(text) {}
};

// The system's description of an errno value, as a Failure.
[[noreturn]] void throw_errno(int error_number);

}  // namespace column
