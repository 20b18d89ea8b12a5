// The clock and the nine timers of the controller. Everything happens on one thread: the host
// (system/host.h: in virtual time in tests and column-sim, on a thread of its own in real time)
// asks for the next due time and fires what is due between events.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace column {

// The last boundary of every event, timer tick or operator action: whatever escapes the
// event (a Failure that no step caught, memory running out, any other std::exception) ends it
// there, `report` gets its text, and the controller goes on.
template <typename Event, typename Report>
void run_guarded(Event&& event, Report&& report) {
  try {
    event();
  } catch (const std::exception& e) {
    try {
      report(e.what());
    } catch (...) {
      // Not even the text could be stored (memory ran out again): the event still ends here.
    }
  }
}

enum TimerId : int {
  Timer1 = 1,  // control cycle
  Timer2,      // cycle indicator
  Timer3,      // vapour take-off delay
  Timer4,      // vapour cooling pulse
  Timer5,      // lift up pulse
  Timer6,      // lift down pulse
  Timer7,      // work-signal pulse
  Timer8,      // pulse-width closed phase
  Timer9,      // pulse-width open phase
};
inline constexpr int kTimerCount = 9;

class EventLoop {
 public:
  using Handler = std::function<void()>;
  using Report = std::function<void(const char* text)>;

  std::int64_t now() const { return now_; }

  void set_handler(TimerId id, Handler handler);
  // Where the text of whatever escapes a handler goes; without one it is dropped, and the
  // loop goes on either way.
  void set_report(Report report) { report_ = std::move(report); }
  // Called after each timer's handler has run (and whatever it threw was reported): the end
  // of a timer event, where the controller tells its observers.
  void set_after_event(std::function<void(TimerId)> after) { after_event_ = std::move(after); }

  bool enabled(TimerId id) const { return timer(id).enabled; }
  int interval(TimerId id) const { return timer(id).interval; }

  // Enabling a stopped timer starts its countdown; enabling a running one changes nothing.
  void set_enabled(TimerId id, bool on);
  // Whole milliseconds 0..65535, otherwise a Failure and nothing changes. Setting the interval
  // of a running timer restarts its countdown, even when the value is the same.
  void set_interval(TimerId id, long long ms);

  // The earliest time at which an enabled timer with a non-zero interval falls due.
  std::optional<std::int64_t> next_due() const;
  // When this timer falls due, if it is enabled with a non-zero interval.
  std::optional<std::int64_t> due(TimerId id) const;

  // Time passes with no timer firing: a machine that was stopped, an event that ran long, a
  // host that could not run the timers. The clock moves to `time` (never back). A timer whose due time
  // it passes has fallen behind: it fires once, at the next run_until, not once for every
  // period it missed.
  void pass_time(std::int64_t time);

  // Fires, one after another, every timer due at or before `time`: at its due time, or at once
  // when the clock has passed that already; its next period counts from that firing. Timers due
  // at the same instant fire in the order they were armed. The clock moves to each firing in
  // turn and ends at `time`, or later when a handler held it up: what fell due meanwhile fires
  // once right after that handler.
  void run_until(std::int64_t time);

 private:
  struct Timer {
    bool enabled = false;
    int interval = 0;
    std::int64_t due = 0;
    std::uint64_t armed = 0;  // order of arming, for timers due at the same instant
    Handler handler;
  };
  Timer& timer(TimerId id) { return timers_[static_cast<std::size_t>(id - 1)]; }
  const Timer& timer(TimerId id) const { return timers_[static_cast<std::size_t>(id - 1)]; }
  void arm(Timer& t);
  std::optional<TimerId> next_timer(std::int64_t until) const;

  std::int64_t now_ = 0;
  std::uint64_t arm_counter_ = 0;
  bool in_event_ = false;
  std::array<Timer, kTimerCount> timers_{};
  Report report_;
  std::function<void(TimerId)> after_event_;
};

// The timers as an event left them: a copy that an observer or the window may keep after the
// loop has moved on.
class TimerStates {
 public:
  TimerStates() = default;
  TimerStates(const EventLoop& loop);  // NOLINT: a copy of the loop's timers wherever one is asked for

  std::int64_t now() const { return now_; }
  bool enabled(TimerId id) const { return timers_[index(id)].enabled; }
  int interval(TimerId id) const { return timers_[index(id)].interval; }

 private:
  static std::size_t index(TimerId id) { return static_cast<std::size_t>(id - 1); }
  struct Timer {
    bool enabled = false;
    int interval = 0;
  };
  std::int64_t now_ = 0;
  std::array<Timer, kTimerCount> timers_{};
};

// Drives an EventLoop in virtual time: advancing takes no real time.
class VirtualClock {
 public:
  explicit VirtualClock(EventLoop& loop) : loop_(loop) {}
  void advance(std::int64_t ms) { loop_.run_until(loop_.now() + ms); }

 private:
  EventLoop& loop_;
};

}  // namespace column
