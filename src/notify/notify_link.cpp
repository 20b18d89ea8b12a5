/*
 * Ties the sender to the controller's observers for as long as the link lives. start_notify
 * returns null both without a configuration and on an error, but only the error is reported, to
 * stderr and to the notice.
 */
#include "notify/notify_link.h"

#include <cstdio>
#include <exception>

#include "model/controller.h"

namespace column {

NotifyLink::NotifyLink(Controller& c, NotifyConfig config,
                       std::function<void(const std::string&)> notice)
    : c_(c), sender_(std::move(config), std::move(notice)), link_(sender_) {
  observer_ = c_.observers.add([this](const EventView& v) { link_.observe(v); });
}

// Runs before the members are destroyed, so no event can reach link_ or sender_ once they are
// gone.
NotifyLink::~NotifyLink() { c_.observers.remove(observer_); }

std::unique_ptr<NotifyLink> start_notify(Controller& c,
                                         std::function<void(const std::string&)> notice) {
  try {
    std::optional<NotifyConfig> config = read_notify_config(kNotifyConfigFile);
    if (!config) return nullptr;
    return std::make_unique<NotifyLink>(c, std::move(*config), std::move(notice));
  } catch (const std::exception& e) {
    const std::string text = std::string("Оповещений нет: ") + e.what();
    std::fprintf(stderr, "%s\n", text.c_str());
    if (notice) notice(text);
    return nullptr;
  }
}

}  // namespace column
