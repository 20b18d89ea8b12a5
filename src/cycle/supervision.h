// The supervision tail of every control-cycle tick: stale log, overheat, tank end temperature,
// coil cooling, cooler countdown, emergency overheat.
#pragma once

#include <string>
#include <string_view>

namespace column {

struct Controller;
struct ControllerState;

// The failures of one tick as the status box shows them: the first replaces its text, as the
// tick's error path does, and each later one adds a line, so that no failure hides another.
// A failure just shown is not shown twice (a counter that is no number fails the acquisition
// and the tail alike).
class TickFailures {
 public:
  void show(ControllerState& s, std::string_view text);

 private:
  bool shown_ = false;
  std::string last_;
};

// The status text of a tick with a read error: "Ошибка чтения температуры" and, a line each,
// the roles in use that read 0 with their sensors ("Насадка (датчик 2): 0"), each line ended
// for the valve's state to follow.
std::string read_error_text(const Controller& c);

// Runs the tail from its first step; may stop the system. Each step runs on its own guard:
// a step that fails shows why and the tail goes on with the next, so that one setting that is
// no number never switches off a later protection. Never throws.
void supervision_tail(Controller& c, TickFailures& failures);
void supervision_tail(Controller& c);  // a tick in which nothing has failed yet

}  // namespace column
