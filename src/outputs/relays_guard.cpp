/*
 * Keeps a guard program informed from the controller's events. The constructor hooks into the
 * port's handle changes and the controller's observers; from then on events reach watch, which
 * sends changed state and beats over the link. The destructor undoes both hooks before it ends the
 * link.
 */
#include "outputs/relays_guard.h"

#include <vector>

#include "model/controller.h"
#include "outputs/actuators.h"
#include "outputs/port_writer.h"
#include "platform/failure.h"

namespace column {

RelaysGuard::RelaysGuard(Controller& c, std::unique_ptr<GuardLink> link, PortOutput* port)
    : c_(c), link_(std::move(link)), port_(port) {
  if (port_ != nullptr) port_->watch_handles([link = link_.get()](int fd) { link->hand_over(fd); });
  observer_ = c_.observers.add([this](const EventView& view) { watch(view); });
}

// Both callbacks use the link, so they are removed before it is ended and destroyed.
RelaysGuard::~RelaysGuard() {
  c_.observers.remove(observer_);
  if (port_ != nullptr) port_->watch_handles({});
  link_->orderly_end();
}

void RelaysGuard::watch(const EventView& view) {
  const bool running = view.loop.enabled(Timer1);
  const bool started = running && (told_ & 1 << 16) == 0;
  // Port byte 0x05, stop byte 0x04 and a running system pack to 0x10405. told_ starts at -1, which
  // no packed value equals, so the first event is always told.
  const int told = port_byte(view.state) | stop_byte(view.state) << 8 | (running ? 1 << 16 : 0);
  if (told != told_) {
    link_->tell(port_byte(view.state), stop_byte(view.state), running);
    told_ = told;
  }
  // The start counts as the first beat, so that the guard knows the period from the start.
  if (running && (started || (view.source == EventSource::timer && view.timer == Timer1)))
    link_->beat(view.loop.interval(Timer1));
}

std::unique_ptr<RelaysGuard> start_relays_guard(Controller& c, PortOutput* port,
                                                const std::string& program,
                                                const std::string& outputs_file) {
  const std::vector<std::string> args =
      port == nullptr ? std::vector<std::string>{"--simulated"}
                      : std::vector<std::string>{"--outputs", outputs_file};
  try {
    return std::make_unique<RelaysGuard>(c, GuardLink::start(program, args), port);
  } catch (const Failure& failure) {
    c.platform.message_box("column-guard: " + program + ": " + failure.what() +
                           "\r\nThe relays are not guarded.");
    return nullptr;
  }
}

}  // namespace column
