// What is worth a message to the operator's phone, seen from the record after every event: the
// system stopped (with its reason), a protective countdown begun (the status box's warning),
// and a log gone stale (the temperature logger started again). Pure: no network, no clock of
// its own; the sender carries the alerts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/observers.h"

namespace column {

struct Alert {
  std::string event;   // "stop", "countdown", "stale"
  std::string reason;  // the stop's reason, the warning's text
  std::string time;    // the wall clock, RFC 3339
};

class AlertWatch {
 public:
  // The alerts this event gives, stamped `wall_time`.
  std::vector<Alert> after_event(const EventView& v, const std::string& wall_time);

 private:
  bool running_ = false;
  bool overheat_ = false;   // the status box counts maximum cooling down
  bool cooler_ = false;     // the cooler's countdown runs
  bool restarted_ = false;  // the logger was started again for a stale log
};

// "Колонна still1: система остановлена: Перегрев" and the like: the alert in the operator's words.
std::string alert_text(const Alert& alert, const std::string& column);

}  // namespace column
