// Watching the controller: after every event (an operator action or a timer's tick) each
// registered observer gets a read-only view of the record and copies what it needs. The
// journal, the trend window and a network publisher are observers.
//
// An observer's rules: it never changes the record (the view is const), it never throws into
// the event (whatever it throws is dropped here), and it never blocks. A file append is one
// bounded write; anything that can wait (a network, a slow disk) hands a copy of what it needs
// to a thread of its own through a bounded queue that drops its oldest entry when full.
//
// Timer events are announced by the controller itself (the event loop calls back after each
// handler). Hosts announce operator events: after each one they call notify_observers with
// EventSource::operator_action (the Qt host's run_event, the scripted operator's run_event).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/controller_state.h"
#include "model/window_model.h"
#include "platform/event_loop.h"

namespace column {

struct Controller;

// The last line of the log as the acquisition read it: its time field and the five sensor
// fields, trimmed, in UTF-8. `read` is false when the last tick could not read the log.
// `role_read[k-1]` says whether T(k) holds a reading of the log: false before the first tick
// that read it for the role and while no sensor is in use in the role (T(k) shows the window's
// own text then, not a temperature). A log that cannot be read keeps the readings it gave.
struct LogReading {
  bool read = false;
  std::string time;
  std::array<std::string, 5> sensors;
  std::array<bool, 4> role_read{};
};

// T(role) as a reading of the log, or nullptr when it holds none (see LogReading::role_read).
const std::string* role_reading(const ControllerState& s, const LogReading& r, int role);

enum class EventSource { operator_action, timer };

// What an observer sees of the controller after an event.
struct EventView {
  const ControllerState& state;
  const WindowModel& window;
  TimerStates loop;       // which timers run
  std::int64_t now_ms;    // the time of the event on the loop's clock
  const LogReading& reading;
  EventSource source;
  TimerId timer;  // the timer that fired, for EventSource::timer
  // The operator's note on the run made by this event ("головы отобраны"), or none.
  const std::string* note = nullptr;
};

// An event's view as a value of its own: what an observer keeps when it works on another
// thread than the loop's (the window draws from the newest one).
struct EventRecord {
  ControllerState state;
  WindowModel window;
  TimerStates loop;
  std::int64_t now_ms = 0;
  LogReading reading;
  EventSource source = EventSource::timer;
  TimerId timer = Timer1;
  std::optional<std::string> note;

  static EventRecord of(const EventView& v);
  EventView view() const {
    return {state, window, loop, now_ms, reading, source, timer, note ? &*note : nullptr};
  }
};

class Observers {
 public:
  using Observer = std::function<void(const EventView&)>;
  using Id = int;

  // Registering and removing happen between events, never from inside an observer.
  Id add(Observer observer);
  void remove(Id id);
  std::size_t size() const { return observers_.size(); }

  // Every observer in the order of registering; whatever one throws is dropped and the next
  // still runs.
  void notify(const EventView& view) const noexcept;

 private:
  std::vector<std::pair<Id, Observer>> observers_;
  Id next_id_ = 1;
};

// The view of `c` after an event of `source`, given to c's observers.
void notify_observers(const Controller& c, EventSource source, TimerId timer = Timer1);

// The operator's note on the run at the current time: an operator event that changes nothing
// in the record; the observers see it once, in the view's `note` (the journal writes a row of
// it, the chart a mark, the network an event). Blanks at its ends go; an empty note is none.
inline constexpr std::size_t kRunNoteMax = 500;  // bytes; a longer note is cut at a character
void add_run_note(const Controller& c, std::string_view text);
// A note's text as add_run_note takes it: without the blanks at its ends.
std::string_view run_note_text(std::string_view text);
// Why a text sent from outside is no note (a network's client is refused rather than cut):
// nothing but blanks, longer than kRunNoteMax once trimmed, not UTF-8, or a control character
// in it (a line break included).
enum class RunNoteFault { none, empty, too_long, not_utf8, control };
RunNoteFault run_note_fault(std::string_view text);

}  // namespace column
