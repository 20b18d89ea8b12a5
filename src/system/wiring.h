// The controller's nine timers wired to the ticks of the subsystems that own them, and its
// scroll bars to their change reactions. The record (model/controller.h) knows nothing of
// them; the host wires a controller when it takes it, and so does anything else that runs one
// without a host.
#pragma once

namespace column {

struct Controller;

void wire_controller(Controller& c);

}  // namespace column
