// The window's side of the host: the operator's actions go into the control loop as posted
// events, and the record comes back after every event through an observer, to be drawn on the
// window's thread. Neither side waits for the other: a box, an open menu, a long redraw or a
// stopped X server holds the window alone, never a tick.
#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/observers.h"
#include "system/host.h"

namespace column {

class WindowLink : public QObject {
 public:
  // What the window keeps of the records when it cannot draw for a long while: the newest
  // ones, for the chart; older ones are dropped and counted.
  static constexpr std::size_t kMaxWaiting = 1024;

  // Registers with the host's controller's observers: made before the host runs its thread.
  // `wall_ms` stamps each record with the wall clock of the chart's time axis, on the loop's
  // thread, so that a window that could not draw for a while still places it right.
  explicit WindowLink(Host& host, std::function<std::int64_t(const EventView&)> wall_ms = {});
  ~WindowLink() override;
  WindowLink(const WindowLink&) = delete;
  WindowLink& operator=(const WindowLink&) = delete;

  Host& host() { return host_; }

  // Posts an operator event into the loop; on the window's thread.
  void post(Host::Event event);

  // The record the window draws: the newest that reflects every event the window posted.
  const EventRecord& shown() const { return shown_; }
  // Drawing, after each record taken.
  void set_draw(std::function<void()> draw) { draw_ = std::move(draw); }
  // Whoever else on the window's thread wants every record in order, with its wall time.
  using RecordObserver = std::function<void(const EventView&, std::int64_t wall_ms)>;
  void add_record_observer(RecordObserver observer);

  // Takes the records that came from the loop: the observers get each, the window draws the
  // newest. Runs by itself on the window's thread; tests call it too.
  void deliver();
  // For tests: lets Qt's events run until every event posted so far has run and its record
  // has been drawn, at most `timeout_ms`; false when it did not come to that.
  bool settle(int timeout_ms = 5000);

  std::uint64_t posted() const { return posted_; }
  std::uint64_t dropped() const;

 private:
  struct Stamped {
    EventRecord record;
    std::int64_t wall_ms;
    std::uint64_t reflects;  // how many of the window's events the record has seen
  };

  Host& host_;
  std::function<std::int64_t(const EventView&)> wall_ms_;
  Observers::Id observer_;
  std::uint64_t ran_ = 0;  // on the loop's thread: the window's events run so far

  mutable std::mutex mutex_;
  std::deque<Stamped> waiting_;
  bool wake_posted_ = false;
  std::uint64_t dropped_ = 0;

  std::uint64_t posted_ = 0;  // on the window's thread
  std::uint64_t drawn_ = 0;
  EventRecord shown_;
  std::function<void()> draw_;
  std::vector<RecordObserver> record_observers_;
};

// Leaves the program in order: a running system is stopped with `reason` on the loop's thread,
// then Qt's loop ends. The window's close and the ending signals come here.
void end_program(Host& host, const std::string& reason);

}  // namespace column
