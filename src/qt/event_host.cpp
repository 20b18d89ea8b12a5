#include "qt/event_host.h"

#include <algorithm>

#include "state/controller.h"

namespace column {

namespace {

struct BusyScope {
  bool& flag;
  explicit BusyScope(bool& f) : flag(f) { flag = true; }
  ~BusyScope() { flag = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

EventHost::EventHost(Controller& c) : c_(c) {
  clock_.start();
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { on_timeout(); });
}

void EventHost::run_event(const std::function<void()>& event) {
  if (busy_) {
    ++events_refused_;
    return;
  }
  {
    BusyScope scope(busy_);
    // Brings the loop's clock to now, so that a timer enabled by the event counts from now.
    c_.loop.run_until(elapsed());
    ++events_run_;
    event();
    if (after_event_) after_event_();
  }
  arm();
}

void EventHost::on_timeout() {
  // A modal box inside a running event spins Qt's loop; the event re-arms when it ends.
  if (busy_) return;
  {
    BusyScope scope(busy_);
    c_.loop.run_until(elapsed());
    if (after_event_) after_event_();
  }
  arm();
}

void EventHost::arm() {
  const auto due = c_.loop.next_due();
  if (!due) {
    timer_.stop();  // idle: no wake-ups at all
    return;
  }
  const std::int64_t wait = std::clamp<std::int64_t>(*due - elapsed(), 0, 1 << 30);
  timer_.start(static_cast<int>(wait));
}

}  // namespace column
