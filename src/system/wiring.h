// The controller's nine timers wired to the ticks of the subsystems that own them. The record
// (model/controller.h) knows nothing of them; the host wires a controller when it takes it,
// and so does anything else that runs one without a host.
#pragma once

namespace column {

struct Controller;

void wire_timers(Controller& c);

}  // namespace column
