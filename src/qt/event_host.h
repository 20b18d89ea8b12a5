// The real-time host of the core's event loop in the window: virtual milliseconds are the
// milliseconds since the host was made, and one precise single-shot timer wakes the loop at
// the next due time. Operator events run through it too, so that events never overlap.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace column {

struct Controller;

class EventHost {
 public:
  // A wake-up at most this late counts as on time: the timers keep their schedule.
  static constexpr std::int64_t kOnTimeMs = 20;

  explicit EventHost(Controller& c);
  ~EventHost();
  EventHost(const EventHost&) = delete;
  EventHost& operator=(const EventHost&) = delete;

  // Drawing after every event, timer ticks included.
  void set_after_event(std::function<void()> draw) { after_event_ = std::move(draw); }

  // Runs an operator event: the timers that fell due before it fire first, then the event,
  // then the drawing, and the timer is armed for the next due time. An event asked for while
  // another runs (a signal raised by drawing, say) is refused and counted. Whatever the event
  // throws ends it and shows its text in News.
  void run_event(const std::function<void()>& event);

  // A modal box inside the running event has closed: the loop's clock moves to the real time,
  // no timer firing. The window's boxes call it.
  void box_closed();

  // Arms the timer for the loop's next due time; nothing is armed when nothing is due.
  void arm();

  std::int64_t elapsed() const { return clock_.elapsed(); }
  bool busy() const { return busy_; }
  // Whether a wake-up is armed.
  bool armed() const { return timer_.isActive(); }
  // Operator events run and refused, for the window's tests.
  int events_run() const { return events_run_; }
  int events_refused() const { return events_refused_; }

 private:
  void on_timeout();
  // Brings the loop to the real time and fires what is due: every timer that fell behind
  // fires once.
  void catch_up();
  void draw();

  Controller& c_;
  QElapsedTimer clock_;
  QTimer timer_;
  std::function<void()> after_event_;
  bool busy_ = false;
  int events_run_ = 0;
  int events_refused_ = 0;
};

}  // namespace column
