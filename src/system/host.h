// The one host of the controller, for every front end: it owns the running of the event loop
// (in virtual time for the scripted operator and the plant runs; in real time, or real time
// sped up for the demo, on a thread of its own for the window), the one-firing rule after a
// stall, the guard around every event and the observers' notification after it.
//
// In real time nothing outside the loop's thread touches the controller: the window and every
// other front end post their operator events, and see the record through the observers. So no
// box, menu, frozen window or hung X server can hold a tick.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace column {

struct Controller;

class Host {
 public:
  using Event = std::function<void(Controller&)>;

  // A wake-up at most this late counts as on time: the timers keep their schedule.
  static constexpr std::int64_t kOnTimeMs = 20;

  // The controller's milliseconds in real time, `speed` times faster: `origin` when the clock
  // was made, and on from there.
  class RealTime {
   public:
    explicit RealTime(double speed = 1, std::int64_t origin = 0);
    std::int64_t now() const;
    // When the controller's instant `ms` comes in real time.
    std::chrono::steady_clock::time_point when(std::int64_t ms) const;
    double speed() const { return speed_; }

   private:
    std::chrono::steady_clock::time_point start_;
    double speed_;
    std::int64_t origin_;
  };

  // Whatever keeps its own time beside the controller (the demo's simulated column): it is
  // brought to each instant before the timers due then fire.
  class World {
   public:
    virtual ~World() = default;
    virtual std::int64_t next_time() const = 0;
    virtual void advance_to(std::int64_t ms) = 0;
  };

  explicit Host(Controller& c);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Controller& controller() { return c_; }

  // The world is set before the loop runs; whatever it throws (its files cannot be written)
  // goes to `failed` on the loop's thread, and the controller runs on without it.
  void set_world(World* world, std::function<void(const std::string&)> failed = {});

  // On the loop's thread (in virtual time, the front end's own): one operator event. The timers
  // that fell due before it fire first, then the event runs under the guard (whatever it throws
  // shows in News), the observers see the record, and what fell due meanwhile fires once.
  void run_event(const Event& event);
  // Virtual time: the world and the timers up to `time`, in order; at one instant the world
  // goes first.
  void run_until(std::int64_t time);

  // Real time: the loop runs on a thread of its own from now on, `speed` times faster than
  // real time; its clock goes on from where the loop's stands.
  void start(double speed = 1);
  bool running() const { return running_; }
  // From any thread, never waiting: the event runs on the loop's thread after those posted
  // before it. Before start() it runs at once on the caller's thread; after stop() it is
  // dropped.
  void post(Event event);
  // The leaving of the program: a running system is stopped with `reason` (the stop's port
  // writes, its journal row and its announcement come first), then `ended` runs on the loop's
  // thread. Asked for twice, the second does nothing.
  void stop_system_and_end(std::string reason, std::function<void()> ended);
  // Ends the loop's thread after the events posted before, and waits for it.
  void stop();

  // For tests: events run since the start.
  std::int64_t events_run() const;

 private:
  void thread_main();
  // Brings the world and the loop to the clock's time; a timer later than kOnTimeMs fell
  // behind (the machine was stopped, an event ran long) and fires once, now.
  void catch_up();
  void advance_world(std::int64_t until);

  Controller& c_;
  World* world_ = nullptr;
  std::function<void(const std::string&)> world_failed_;
  RealTime clock_;
  std::thread thread_;
  std::atomic<bool> running_{false};  // read by every thread; thread_ only by the owner's
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> posted_;
  bool stopping_ = false;
  bool ending_ = false;
  std::int64_t events_run_ = 0;
};

}  // namespace column
