#include "platform/event_loop.h"

#include <algorithm>
#include <string>

#include "platform/failure.h"
#include "platform/scoped_flag.h"

namespace column {

void EventLoop::set_handler(TimerId id, Handler handler) { timer(id).handler = std::move(handler); }

void EventLoop::arm(Timer& t) {
  t.due = now_ + t.interval;
  t.armed = ++arm_counter_;
}

void EventLoop::set_enabled(TimerId id, bool on) {
  Timer& t = timer(id);
  if (on && !t.enabled) {
    t.enabled = true;
    arm(t);
  } else if (!on) {
    t.enabled = false;
  }
}

void EventLoop::set_interval(TimerId id, long long ms) {
  if (ms < 0 || ms > 65535) {
    throw Failure("Недопустимый интервал таймера: " + std::to_string(ms) + " мс");
  }
  Timer& t = timer(id);
  t.interval = static_cast<int>(ms);
  if (t.enabled) arm(t);
}

std::optional<TimerId> EventLoop::next_timer(std::int64_t until) const {
  // The earliest due by `until`; of timers due together, the one armed first.
  const Timer* best = nullptr;
  std::size_t best_at = 0;
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    const Timer& t = timers_[i];
    if (!t.enabled || t.interval == 0 || t.due > until) continue;
    if (best == nullptr || t.due < best->due || (t.due == best->due && t.armed < best->armed)) {
      best = &t;
      best_at = i;
    }
  }
  if (best == nullptr) return std::nullopt;
  return static_cast<TimerId>(best_at + 1);
}

std::optional<std::int64_t> EventLoop::next_due() const {
  auto id = next_timer(INT64_MAX);
  if (!id) return std::nullopt;
  return timer(*id).due;
}

std::optional<std::int64_t> EventLoop::due(TimerId id) const {
  const Timer& t = timer(id);
  if (!t.enabled || t.interval == 0) return std::nullopt;
  return t.due;
}

void EventLoop::run_until(std::int64_t time) {
  // A timer never fires inside another event; a nested call (from a handler) does nothing.
  if (in_event_) return;
  ScopedFlag in_event(in_event_);
  // The clock never goes back: what it passed already is behind and fires now.
  std::int64_t until = std::max(time, now_);
  while (auto id = next_timer(until)) {
    Timer& t = timer(*id);
    if (t.due > now_) now_ = t.due;  // on time; otherwise it fell behind and fires now
    arm(t);                          // the next period counts from this firing
    if (t.handler) {
      run_guarded(t.handler, [this](const char* text) {
        if (report_) report_(text);
      });
    }
    if (after_event_) after_event_(*id);
    // A box held open inside the handler moved the clock on.
    until = std::max(until, now_);
  }
  now_ = until;
}

TimerStates::TimerStates(const EventLoop& loop) : now_(loop.now()) {
  for (int i = 1; i <= kTimerCount; ++i) {
    const auto id = static_cast<TimerId>(i);
    timers_[index(id)] = Timer{loop.enabled(id), loop.interval(id)};
  }
}

void EventLoop::pass_time(std::int64_t time) {
  if (time > now_) now_ = time;
}

}  // namespace column
