// The publisher as a watcher of the controller: after every event it looks at the record,
// builds what changed and hands it to the network thread. Nothing here waits or throws.
#pragma once

#include <string>

#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_publisher.h"

namespace column {

class EventLoop;
struct ControllerState;

class MqttWatch {
 public:
  explicit MqttWatch(MqttPublisher& publisher, MqttConfig config)
      : publisher_(publisher), report_(std::move(config)) {}

  // After an event: the record as it left it; the cycle runs while Timer1 is on.
  void observe(const ControllerState& s, const EventLoop& loop, const LogReading& reading) noexcept;

 private:
  MqttPublisher& publisher_;
  MqttReport report_;
};

// The local wall clock as an event's time: "2026-12-22T14:05:31+01:00".
std::string local_iso_time();

}  // namespace column
