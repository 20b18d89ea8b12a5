#include "cycle/supervision.h"

#include <algorithm>
#include <exception>
#include <string>

#include "cycle/acquisition.h"
#include "model/controller.h"
#include "outputs/actuators.h"
#include "platform/failure.h"

namespace column {

void TickFailures::show(ControllerState& s, std::string_view text) {
  if (shown_ && text == last_) return;
  last_ = text;
  if (shown_) {
    s.News += "\r\n";
    s.News += text;
  } else {
    s.News = text;
  }
  shown_ = true;
}

namespace {

// The captions of the rows, by role, as the emergency message names them.
const char* const kRoleLabel[] = {"", "Дефлегм", "Насадка", "Бак", "охлаждение"};

// The roles in use that read 0, a line each.
std::string zero_roles(const Controller& c) {
  std::string lines;
  for (int k = 1; k <= 4; ++k) {
    if (!c.state.row_on[k] || lenient_number(c.state.T[k]) != 0) continue;
    if (!lines.empty()) lines += "\r\n";
    lines += std::string(kRoleLabel[k]) + " (датчик " + std::to_string(sensor_of_role(c.state, k)) +
             "): " + c.format(lenient_number(c.state.T[k]));
  }
  return lines;
}

// The overheat countdown's start value as the operator set it, named, when it is no number.
const char* const kPeregrevDef =
    "Колличество циклов ожидания отключения при перегреве дефлегматора или насадки";
std::string peregrev_def_problem(const Controller& c) {
  try {
    c.strict(c.state.peregrev_def);
    return {};
  } catch (const Failure& f) {
    return std::string(kPeregrevDef) + " = \"" + c.state.peregrev_def + "\": " + f.what();
  }
}

enum class Step { go_on, stopped };

Step stop(Controller& c, const std::string& reason) {
  c.state.stop_reason = reason;
  system_stop(c);
  return Step::stopped;
}

bool over(const ControllerState& s, int role, int tenths) {
  return s.row_on[role] && lenient_number(s.T[role]) > tenths / 10.0;
}

Step stale_log(Controller& c) {
  ControllerState& s = c.state;
  // The counter is converted whatever Ch_log says: a count that is no number is shown. A
  // negative allowance allows no stale tick, rather than restarting TempKeeper on every
  // fresh one.
  double stale = c.strict(s.time_error);
  if (s.Ch_log == 1 && stale > std::max(0.0, lenient_number(s.time_error_def))) {
    if (!s.restart_done) {
      // Counter and flag first: should the start fail, the next episode stops the system.
      s.time_error = "0";
      s.restart_done = true;
      c.platform.start_program(s.Path);
    } else {
      s.restart_done = false;
      stop(c, "В логе темп-кипера не меняется время показаний");
      // A log whose time moves but whose sensor reads 0 is stale too: the line under the stop
      // names what read 0.
      if (read_error(c)) s.News += "\r\n" + zero_roles(c);
      return Step::stopped;
    }
  }
  return Step::go_on;
}

// The countdown of maximum cooling that does not help. Only the vapour take-off counts it;
// one that holds no number is shown here, naming the setting, and stops nothing, as nothing
// says that the column is overheated (the vapour take-off lets it run out when it is, and the
// stop then names the setting too).
Step overheat_countdown(Controller& c) {
  double left = 0;
  try {
    left = c.strict(c.state.peregrev);
  } catch (const Failure& f) {
    const std::string problem = peregrev_def_problem(c);
    throw Failure(problem.empty() ? std::string(f.what()) : problem);
  }
  // Countdowns stop at 0 or below, so a fractional or negative start value still ends them.
  if (left <= 0) {
    stop(c, "Перегрев");
    const std::string problem = peregrev_def_problem(c);
    if (!problem.empty()) c.state.News += "\r\n" + problem;
    return Step::stopped;
  }
  return Step::go_on;
}

Step tank_end(Controller& c) {
  if (over(c.state, 3, c.state.V[3].value())) return stop(c, "Достигнут предел температуры бака");
  return Step::go_on;
}

Step coil_cooling(Controller& c) {
  if (over(c.state, 4, c.state.V[5].value())) {
    vkl2(c);
  } else {
    otkl2(c);
  }
  return Step::go_on;
}

Step cooler_countdown(Controller& c) {
  ControllerState& s = c.state;
  if (!over(s, 4, s.V[4].value())) {
    s.net_vodi = s.net_vodi_def;
    // A start value that is no number is shown now, while the cooler is cool, not first when
    // the water has failed.
    c.strict(s.net_vodi);
    return Step::go_on;
  }
  double left = 0;
  try {
    left = c.strict(s.net_vodi);
  } catch (const Failure& f) {
    // A countdown that is no number cannot count down: with the outlet overheated it has run
    // out. The stop names the reason; the failure, on the line under it, says why it came
    // at once.
    stop(c, "Перегрев холодильника");
    s.News += "\r\n";
    s.News += f.what();
    return Step::stopped;
  }
  if (left <= 0) return stop(c, "Перегрев холодильника");
  s.net_vodi = c.format(left - 1);
  return Step::go_on;
}

Step emergency_overheat(Controller& c) {
  ControllerState& s = c.state;
  // Every role over the limit stops the system again: the box names the last of them.
  Step result = Step::go_on;
  for (int k = 1; k <= 4; ++k) {
    if (over(s, k, s.hot.value())) {
      result = stop(c, std::string("Аварийный перегрев\r\n") + kRoleLabel[k]);
    }
  }
  return result;
}

// One step on its own guard: a failure is shown and the tail goes on.
template <class F>
Step guarded(Controller& c, TickFailures& failures, F step) {
  try {
    return step();
  } catch (const std::exception& e) {
    failures.show(c.state, e.what());
    return Step::go_on;
  }
}

}  // namespace

std::string read_error_text(const Controller& c) {
  // The valve's state follows on a line of its own.
  const std::string roles = zero_roles(c);
  return "Ошибка чтения температуры\r\n" + (roles.empty() ? roles : roles + "\r\n");
}

void supervision_tail(Controller& c, TickFailures& failures) {
  auto run = [&](auto step) { return guarded(c, failures, step) == Step::stopped; };
  if (run([&] { return stale_log(c); })) return;
  if (run([&] { return overheat_countdown(c); })) return;
  if (run([&] { return tank_end(c); })) return;
  run([&] { return coil_cooling(c); });
  if (run([&] { return cooler_countdown(c); })) return;
  run([&] { return emergency_overheat(c); });
}

void supervision_tail(Controller& c) {
  TickFailures failures;
  supervision_tail(c, failures);
}

}  // namespace column
