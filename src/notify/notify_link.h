// Alerts in a program: notify.conf in the working folder names the targets (no file, no
// alerts). An observer of the controller hands what is worth a message to the sender's thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "notify/alert_sender.h"
#include "platform/optional_module.h"

namespace column {

struct Controller;

class NotifyLink {
 public:
  NotifyLink(Controller& c, NotifyConfig config, std::function<void(const std::string&)> notice);
  ~NotifyLink();
  NotifyLink(const NotifyLink&) = delete;
  NotifyLink& operator=(const NotifyLink&) = delete;

 private:
  Controller& c_;
  AlertSender sender_;
  AlertLink link_;
  int observer_;
};

// Reads notify.conf in the current folder; none without it. `notice` gets why an alert could not
// go out (on the sender's thread: it must post to where it shows), an empty text when alerts go
// out again, and, at once, what is wrong with the file. Call it between events.
std::unique_ptr<NotifyLink> start_notify(Controller& c,
                                         std::function<void(const std::string&)> notice);

// The alerts' module's entry (alerts.so, loaded when the working folder has notify.conf):
// start_notify's link, the caller's to delete, or null.
inline constexpr const char* kAlertsModule = "alerts.so";
inline constexpr const char* kAlertsEntry = "column_start_alerts";
using StartAlerts = ModulePart* (*)(Controller& c, std::function<void(const std::string&)> notice);

}  // namespace column
