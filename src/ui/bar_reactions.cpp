/*
 * Carries a bar's new value into the text or timer that depends on it, and for some kinds saves
 * the settings.
 */
#include "ui/bar_reactions.h"

#include <string>

#include "model/controller.h"
#include "settings/settings_file.h"

namespace column {

void bar_changed(Controller& c, const ScrollBar& bar) {
  ControllerState& s = c.state;
  switch (bar.kind()) {
    case BarKind::V:
      // While the settings file is being loaded at start-up the shown texts stay as read.
      if (!s.load_done) return;
      // The bar counts in tenths: 785 gives 78.5.
      s.T2[bar.index()] = c.format(bar.value() / 10.0);
      save_settings(c);
      return;
    case BarKind::Interval:
      if (!s.load_done) return;
      s.Inter = std::to_string(bar.value());
      // Seconds become milliseconds, 5 giving 5000; the LL factor makes the product 64 bits wide.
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

}  // namespace column
