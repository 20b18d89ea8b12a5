#include "qt/event_host.h"

#include <algorithm>

#include "model/controller.h"
#include "platform/event_loop.h"
#include "qt/qt_platform.h"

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
  // The window's boxes are modal: the time the operator spends reading one passes inside
  // the event, and what the event does after it counts from the moment the box closed.
  if (auto* boxes = dynamic_cast<QtPlatform*>(&c_.platform)) {
    boxes->set_after_box([this] { box_closed(); });
  }
}

EventHost::~EventHost() {
  if (auto* boxes = dynamic_cast<QtPlatform*>(&c_.platform)) boxes->set_after_box(nullptr);
}

void EventHost::box_closed() { c_.loop.pass_time(elapsed()); }

void EventHost::catch_up() {
  const std::int64_t real = elapsed();
  // A wake-up a little late keeps the timers' schedule, so that the cycle does not drift by
  // the host's lateness every period. Later than that the timers fell behind (a box was open,
  // an event ran long): the clock moves to the real time first, so that each of them fires
  // once, now, and counts its next period from now.
  const auto due = c_.loop.next_due();
  if (due && real - *due > kOnTimeMs) c_.loop.pass_time(real);
  c_.loop.run_until(real);
}

void EventHost::run_event(const std::function<void()>& event) {
  if (busy_) {
    ++events_refused_;
    return;
  }
  {
    BusyScope scope(busy_);
    // Brings the loop's clock to now, so that a timer enabled by the event counts from now.
    catch_up();
    ++events_run_;
    run_guarded(event, [this](const char* text) { c_.state.News = text; });
    notify_observers(c_, EventSource::operator_action);
    draw();
  }
  arm();
}

void EventHost::on_timeout() {
  // A modal box inside a running event spins Qt's loop; the event re-arms when it ends.
  if (busy_) return;
  {
    BusyScope scope(busy_);
    catch_up();
    draw();
  }
  arm();
}

void EventHost::draw() {
  if (!after_event_) return;
  // Nothing may leave a Qt slot; a failed drawing is shown the next time round.
  run_guarded(after_event_, [this](const char* text) { c_.state.News = text; });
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
