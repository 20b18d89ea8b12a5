#include "system/host.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "model/controller.h"
#include "model/observers.h"
#include "outputs/actuators.h"
#include "platform/event_loop.h"
#include "system/wiring.h"
#include "ui/commands.h"

namespace column {

Host::RealTime::RealTime(double speed, std::int64_t origin)
    : start_(std::chrono::steady_clock::now()), speed_(speed), origin_(origin) {}

std::int64_t Host::RealTime::now() const {
  const auto real = std::chrono::steady_clock::now() - start_;
  const double ms = std::chrono::duration<double, std::milli>(real).count() * speed_;
  return origin_ + static_cast<std::int64_t>(std::floor(ms));
}

std::chrono::steady_clock::time_point Host::RealTime::when(std::int64_t ms) const {
  // Rounded up, so that the wake-up never comes before the instant.
  const double real_ms = std::ceil(static_cast<double>(ms - origin_) / speed_);
  return start_ + std::chrono::microseconds(static_cast<std::int64_t>(real_ms * 1000));
}

Host::Host(Controller& c) : c_(c) { wire_controller(c_); }

Host::~Host() { stop(); }

void Host::set_world(World* world, std::function<void(const std::string&)> failed) {
  world_ = world;
  world_failed_ = std::move(failed);
}

void Host::advance_world(std::int64_t until) {
  if (!world_) return;
  try {
    world_->advance_to(until);
  } catch (const std::exception& e) {
    world_ = nullptr;
    if (world_failed_) world_failed_(e.what());
  }
}

void Host::run_until(std::int64_t time) {
  // At one instant the world goes first (the column's logger writes before the cycle reads).
  while (world_) {
    std::int64_t t = world_->next_time();
    if (auto due = c_.loop.next_due()) t = std::min(t, *due);
    if (t > time) break;
    if (t == world_->next_time()) advance_world(t);
    c_.loop.run_until(t);
  }
  advance_world(time);
  c_.loop.run_until(time);
}

void Host::catch_up() {
  if (!running()) {
    c_.loop.run_until(c_.loop.now());
    return;
  }
  const std::int64_t real = clock_.now();
  // A wake-up a little late keeps the timers' schedule, so that the cycle does not drift by
  // the host's lateness every period. Later than that the timers fell behind: the world and
  // the clock move to the real time first, so that each timer fires once, now, and counts its
  // next period from now.
  const auto due = c_.loop.next_due();
  if (due && real - *due > kOnTimeMs) {
    advance_world(real);
    c_.loop.pass_time(real);
  }
  run_until(real);
}

void Host::run_event(const Event& event) {
  // The loop's clock comes to now first, so that a timer the event enables counts from now.
  catch_up();
  {
    std::lock_guard lock(mutex_);
    ++events_run_;
  }
  operator_event(c_, [&] { event(c_); });
  notify_observers(c_, EventSource::operator_action);
  // Whatever fell due while the event ran fires once, as soon as it has ended.
  c_.loop.run_until(c_.loop.now());
}

void Host::start(double speed) {
  if (running()) return;
  clock_ = RealTime(speed, c_.loop.now());
  running_ = true;  // before the thread: its first catch-up already runs in real time
  thread_ = std::thread([this] { thread_main(); });
}

void Host::post(Event event) {
  {
    std::lock_guard lock(mutex_);
    // Once the loop's thread has ended nothing runs any more: the program is leaving, and
    // another thread (the web page's) must not run an event of its own.
    if (stopping_) return;
    if (running()) {
      posted_.push_back(std::move(event));
      event = nullptr;
    }
  }
  if (event) {
    run_event(event);  // before start: on the caller's thread, which is the loop's
    return;
  }
  wake_.notify_one();
}

void Host::stop_system_and_end(std::string reason, std::function<void()> ended) {
  {
    std::lock_guard lock(mutex_);
    if (ending_) return;
    ending_ = true;
  }
  post([reason = std::move(reason), ended = std::move(ended)](Controller& c) {
    if (c.loop.enabled(Timer1)) stop_by_operator(c, reason);
    if (ended) ended();
  });
}

void Host::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  running_ = false;
}

std::int64_t Host::events_run() const {
  std::lock_guard lock(mutex_);
  return events_run_;
}

void Host::thread_main() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!posted_.empty()) {
      Event event = std::move(posted_.front());
      posted_.pop_front();
      lock.unlock();
      run_guarded([&] { run_event(event); },
                  [this](const char* text) { c_.state.News = text; });
      lock.lock();
      continue;
    }
    if (stopping_) break;
    lock.unlock();
    run_guarded([&] { catch_up(); }, [this](const char* text) { c_.state.News = text; });
    lock.lock();
    if (!posted_.empty() || stopping_) continue;
    std::optional<std::int64_t> next = c_.loop.next_due();
    if (world_) next = next ? std::min(*next, world_->next_time()) : world_->next_time();
    if (next) {
      wake_.wait_until(lock, clock_.when(*next));
    } else {
      wake_.wait(lock);  // idle: no wake-ups at all until an event is posted
    }
  }
}

}  // namespace column
