// The optional parts of the window's programs (the chart's window, the stop sound, MQTT, the web
// page, the alerts, the USB relay boards) live in shared modules of their own, loaded the first
// time a part is used, so that a program starts without linking the libraries of the parts it
// does not use. A module is looked for in one place only, fixed when the program was built:
// lib/column-controller under the prefix, as the install puts it beside bin/ (or, for a program
// that still lies in its build tree, that tree's lib/column-controller). Neither the environment
// nor the working folder can choose what is loaded. A module stays loaded for the process's life.
#pragma once

#include <memory>
#include <string>

namespace column {

// What a module's part hands back to the program, to be dropped when the program ends; its own
// destructor runs in the module.
class ModulePart {
 public:
  virtual ~ModulePart() = default;
};

// A part handed over whole: what a module's entry returns for the object it made (null stays
// null).
template <class Part>
class HeldPart : public ModulePart {
 public:
  explicit HeldPart(std::unique_ptr<Part> part) : part_(std::move(part)) {}

 private:
  std::unique_ptr<Part> part_;
};
template <class Part>
ModulePart* hand_over(std::unique_ptr<Part> part) {
  return part ? new HeldPart<Part>(std::move(part)) : nullptr;
}

// The file `module` would be loaded from (empty when this program's place cannot be read).
std::string module_path(const std::string& module);

// The function `entry` of `module` (e.g. "trend.so"), loading the module the first time; null,
// with `problem` saying why, when the module is missing or lacks the entry. From any thread.
void* module_entry(const std::string& module, const char* entry, std::string& problem);

template <class Function>
Function module_function(const std::string& module, const char* entry, std::string& problem) {
  return reinterpret_cast<Function>(module_entry(module, entry, problem));
}

}  // namespace column
