// The alerts' module (alerts.so): messages to the operator's phone with libcurl, loaded when
// the working folder has notify.conf.
#include <type_traits>

#include "notify/notify_link.h"

extern "C" column::ModulePart* column_start_alerts(column::Controller& c,
                                                   std::function<void(const std::string&)> notice) {
  return column::hand_over(column::start_notify(c, std::move(notice)));
}
static_assert(std::is_same_v<decltype(&column_start_alerts), column::StartAlerts>);
