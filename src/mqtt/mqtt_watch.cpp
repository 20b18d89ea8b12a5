#include "mqtt/mqtt_watch.h"

#include <ctime>

#include "platform/event_loop.h"

namespace column {

void MqttWatch::observe(const ControllerState& s, const TimerStates& loop,
                        const LogReading& reading, const std::string* note) noexcept {
  try {
    const bool running = loop.enabled(Timer1);
    // The wall clock stamps starts, stops and notes only: no time-zone look-up at every other
    // event.
    const bool stamped = report_.changes(running) || note != nullptr;
    if (!stamped) {
      // Most events: the state alone, handed over without an allocation.
      if (const std::string* state = report_.changed_state(s, reading, running))
        publisher_.offer_state(report_.state_topic_name(), *state);
      return;
    }
    std::vector<MqttMessage> messages =
        report_.after_event(s, reading, running, stamped ? local_iso_time() : "", note, false);
    if (!messages.empty()) publisher_.offer(std::move(messages));
  } catch (...) {
    // Out of memory at worst: the network misses one look, the event goes on.
  }
}

void MqttWatch::observe(const EventView& v) noexcept {
  if (v.source == EventSource::timer && v.timer == Timer2) return;
  observe(v.state, v.loop, v.reading, v.note);
}

std::string local_iso_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string out(text, n);
  // RFC 3339 writes the offset with a colon.
  if (out.size() >= 5) out.insert(out.size() - 2, ":");
  return out;
}

}  // namespace column
