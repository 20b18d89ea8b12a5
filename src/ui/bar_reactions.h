// The change reactions of the scroll bars: control events like the others of the operator. A
// bar is written only through assign_bar (settings/bars.h), which runs the reaction inside the
// assignment through the hook the controller is wired with; so the settings reader, which
// assigns bars, and the reactions, which save the settings, meet here and nowhere else:
//   reading the file -> assign_bar -> bar_changed -> save_settings, which writes nothing while
//   the file is being read (Controller::settings_busy).
#pragma once

#include "model/controller_state.h"

namespace column {

struct Controller;

void bar_changed(Controller& c, const ScrollBar& bar);

}  // namespace column
