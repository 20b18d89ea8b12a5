#include "cycle/supervision.h"

#include "state/controller.h"

namespace column {

void supervision_tail(Controller&) {}

}  // namespace column
