// The publisher as a watcher of the controller: after every event it looks at the record,
// builds what changed and hands it to the network thread. Nothing here waits or throws.
#pragma once

#include <string>

#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_publisher.h"
#include "platform/event_loop.h"

namespace column {

class EventLoop;
struct ControllerState;

class MqttWatch {
 public:
  explicit MqttWatch(MqttPublisher& publisher, MqttConfig config)
      : publisher_(publisher), report_(std::move(config)) {}

  // After an event: the record as it left it; the cycle runs while Timer1 is on; the
  // operator's note of the event, if any. A state like the last one handed over is not handed
  // over again.
  void observe(const ControllerState& s, const TimerStates& loop, const LogReading& reading,
               const std::string* note = nullptr) noexcept;
  // The same, as an observer: the cycle indicator's end (Timer2) changes only the window, so
  // the state is not looked at for it.
  void observe(const EventView& v) noexcept;
  // The estimates the state carries (they outlive the watch).
  void set_estimates(const EstimateValues* estimates) { report_.set_estimates(estimates); }

 private:
  MqttPublisher& publisher_;
  MqttReport report_;
};

// The local wall clock as an event's time: "2026-12-22T14:05:31+01:00".
std::string local_iso_time();

}  // namespace column
