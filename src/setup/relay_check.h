// The relay check of the setup assistant: each pin of the pin image on by itself for a moment,
// so that the user hears which relay clicks.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/port_output.h"

namespace column {

// The relay check: pins 2 to 9 switched on one at a time for `on` each, with all pins off
// before, between (for half of `on`) and after; `step` hears of each pin (the port's reason when
// the write failed), `stop` ends the check early. The port ends with all pins off.
void relay_check(PortOutput& port, std::chrono::milliseconds on,
                 const std::function<void(int pin, const std::string& failure)>& step,
                 const std::function<bool()>& stop);

}  // namespace column
