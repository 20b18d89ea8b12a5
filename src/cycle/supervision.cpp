#include "cycle/supervision.h"

#include <algorithm>

#include "outputs/actuators.h"
#include "state/controller.h"

namespace column {

namespace {

// The captions of the rows, by role, as the emergency message names them.
const char* const kRoleLabel[] = {"", "Дефлегм", "Насадка", "Бак", "охлаждение"};

void stop(Controller& c, const std::string& reason) {
  c.state.stop_reason = reason;
  system_stop(c);
}

bool over(const ControllerState& s, int role, int tenths) {
  return s.row_on[role] && lenient_number(s.T[role]) > tenths / 10.0;
}

}  // namespace

void supervision_tail(Controller& c) {
  ControllerState& s = c.state;

  // The counter is converted whatever Ch_log says: a count that is no number is an error of
  // the tick. A negative allowance allows no stale tick, rather than restarting TempKeeper
  // on every fresh one.
  double stale = c.strict(s.time_error);
  if (s.Ch_log == 1 && stale > std::max(0.0, lenient_number(s.time_error_def))) {
    if (!s.restart_done) {
      // Counter and flag first: should the start fail, the tail's second pass goes on.
      s.time_error = "0";
      s.restart_done = true;
      c.platform.start_program(s.Path);
    } else {
      s.restart_done = false;
      stop(c, "В логе темп-кипера не меняется время показаний");
      return;
    }
  }

  // Countdowns stop at 0 or below, so a fractional or negative start value still ends them.
  if (c.strict(s.peregrev) <= 0) {
    stop(c, "Перегрев");
    return;
  }

  if (over(s, 3, s.V[3].value())) {
    stop(c, "Достигнут предел температуры бака");
    return;
  }

  if (over(s, 4, s.V[5].value())) {
    vkl2(c);
  } else {
    otkl2(c);
  }

  if (over(s, 4, s.V[4].value())) {
    double left = c.strict(s.net_vodi);
    if (left <= 0) {
      stop(c, "Перегрев холодильника");
      return;
    }
    s.net_vodi = c.format(left - 1);
  } else {
    s.net_vodi = s.net_vodi_def;
  }

  // Every role over the limit stops the system again: the box names the last of them.
  for (int k = 1; k <= 4; ++k) {
    if (over(s, k, s.hot.value())) stop(c, std::string("Аварийный перегрев\r\n") + kRoleLabel[k]);
  }
}

}  // namespace column
