#include "qt/window_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "journal/trend_data.h"
#include "model/controller.h"
#include "platform/event_loop.h"

namespace column {

WindowLink::WindowLink(Host& host, std::function<std::int64_t(const EventView&)> wall_ms)
    : host_(host), wall_ms_(std::move(wall_ms)) {
  if (!wall_ms_) wall_ms_ = [](const EventView&) { return local_wall_ms(); };
  Controller& c = host_.controller();
  shown_ = EventRecord::of(EventView{c.state, c.window, TimerStates(c.loop), c.loop.now(),
                                     c.last_reading, EventSource::operator_action, Timer1});
  // On the loop's thread: a copy of the record, and one wake-up of the window's thread for
  // however many records come before it looks.
  observer_ = c.observers.add([this](const EventView& v) {
    Stamped stamped{EventRecord::of(v), wall_ms_(v), ran_};
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(stamped));
      if (waiting_.size() > kMaxWaiting) {
        waiting_.pop_front();
        ++dropped_;
      }
      wake = !wake_posted_;
      wake_posted_ = true;
    }
    if (wake) QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
  });
}

WindowLink::~WindowLink() { host_.controller().observers.remove(observer_); }

void WindowLink::post(Host::Event event) {
  const std::uint64_t number = ++posted_;
  host_.post([this, number, event = std::move(event)](Controller& c) {
    // Counted before the observers see the record the event left, even when it threw.
    struct Ran {
      std::uint64_t& ran;
      std::uint64_t number;
      ~Ran() { ran = number; }
    } ran{ran_, number};
    event(c);
  });
  // Without the loop's thread the event has run already: it is drawn at once.
  if (!host_.running()) deliver();
}

void WindowLink::add_record_observer(RecordObserver observer) {
  record_observers_.push_back(std::move(observer));
}

std::uint64_t WindowLink::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void WindowLink::deliver() {
  std::deque<Stamped> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(waiting_);
    wake_posted_ = false;
  }
  if (taken.empty()) return;
  for (const Stamped& s : taken) {
    const EventView view = s.record.view();
    for (const auto& observer : record_observers_) {
      try {
        observer(view, s.wall_ms);
      } catch (...) {
        // The chart's trouble is its own; the window still draws.
      }
    }
  }
  // A record older than the operator's last action would take back what he just typed or
  // clicked: the window waits for the one that has seen it.
  Stamped& newest = taken.back();
  if (newest.reflects < posted_) return;
  shown_ = std::move(newest.record);
  drawn_ = newest.reflects;
  if (draw_) draw_();
}

bool WindowLink::settle(int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    deliver();
    if (drawn_ >= posted_) {
      // Every event posted has run and been drawn; what came after it has been taken too.
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) return true;
    }
    if (clock.elapsed() > timeout_ms) return false;
    QThread::msleep(1);
  }
}

void end_program(Host& host, const std::string& reason) {
  host.stop_system_and_end(reason, [] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
}

}  // namespace column
