#include "settings/bars.h"

#include <string>

#include "model/controller.h"
#include "platform/failure.h"
#include "settings/settings_file.h"

namespace column {

namespace {

const char* const kInvalidValue = "Недопустимое значение свойства";

void bar_changed(Controller& c, const ScrollBar& bar) {
  ControllerState& s = c.state;
  switch (bar.kind()) {
    case BarKind::V:
      // While the settings file is being loaded at start-up the shown texts stay as read.
      if (!s.load_done) return;
      s.T2[bar.index()] = c.format(bar.value() / 10.0);
      save_settings(c);
      return;
    case BarKind::Interval:
      if (!s.load_done) return;
      s.Inter = std::to_string(bar.value());
      c.loop.set_interval(Timer1, bar.value() * 1000LL);
      save_settings(c);
      return;
    case BarKind::dopusk:
      s.dopusk1 = c.format(bar.value() / 10.0);
      save_settings(c);
      return;
    case BarKind::hot:
      s.hot1 = c.format(bar.value() / 10.0);
      return;
    case BarKind::manual_otb:
      s.manual_otb_1 = std::to_string(bar.value());
      return;
  }
}

}  // namespace

void assign_bar(Controller& c, ScrollBar& bar, long long value) {
  if (value < bar.min_ || value > bar.max_) throw Failure(kInvalidValue);
  if (value == bar.value_) return;
  bar.value_ = static_cast<std::int16_t>(value);
  bar_changed(c, bar);
}

void assign_check(CheckBox& box, long long value) {
  if (value != 0 && value != 1) throw Failure(kInvalidValue);
  box = static_cast<CheckBox>(value);
}

}  // namespace column
