/*
 * Range-checked writes to the settings' controls: a bad value throws before anything is stored.
 */
#include "settings/bars.h"

#include <string>

#include "model/controller.h"
#include "platform/failure.h"

namespace column {

namespace {

const char* const kInvalidValue = "Недопустимое значение свойства";

}  // namespace

void assign_bar(Controller& c, ScrollBar& bar, long long value) {
  if (value < bar.min_ || value > bar.max_) throw Failure(kInvalidValue);
  if (value == bar.value_) return;
  // Stored before the reaction runs: the reaction reads the new value, and the value stays if the
  // reaction throws.
  bar.value_ = static_cast<std::int16_t>(value);
  // The reaction runs inside the assignment (ui/bar_reactions.h).
  if (c.bar_changed) c.bar_changed(c, bar);
}

void assign_check(CheckBox& box, long long value) {
  if (value != 0 && value != 1) throw Failure(kInvalidValue);
  box = static_cast<CheckBox>(value);
}

}  // namespace column
