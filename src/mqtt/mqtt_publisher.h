// The connection to the broker, on libmosquitto's own thread. The controller's thread only
// hands messages over: `offer` takes a mutex that the network thread holds for a few list
// operations, never across a write, so a tick never waits for the network. States go out from
// the publisher's own thread, the newest one every kStateLookMs at most.
//
// What waits to go out is bounded whatever the broker does: one state (a newer one replaces
// the one waiting: the broker keeps the newest only anyway) and a few events (the oldest is
// dropped when full). At most one state and those events are ever in libmosquitto's hands;
// the next one goes when the last one was written to the socket. A broker that is down, goes
// away or stops reading costs no memory beyond that.
//
// On every connection: "online" (retained) on the availability topic, the broker holding
// "offline" as the last will; who this controller is on the controller topic; the discovery
// configurations; the newest state; the events not yet written. The controller subscribes to
// its controller topic alone, to notice another controller that publishes under the same column
// id (Link::conflict); it takes no command from the network.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_messages.h"

struct mosquitto;
struct mosquitto_message;

namespace column {

// The backoff between attempts, from `retry_min` growing up to `retry_max` seconds. A loop
// that ended on an error it does not retry (TLS among others) is started again when the
// connection has been down for `restart_after` seconds.
struct MqttTiming {
  unsigned retry_min = 1;
  unsigned retry_max = 30;
  unsigned restart_after = 60;
};

class MqttPublisher {
 public:
  static constexpr std::size_t kMaxEvents = 32;
  static constexpr std::size_t kMaxEventsInFlight = 4;
  static constexpr int kKeepAliveSeconds = 10;
  // How often the keeper hands the newest state over: a state reaches the broker within this.
  static constexpr int kStateLookMs = 200;

  using Timing = MqttTiming;

  // conflict: connected, and another controller publishes under the same column id.
  enum class Link { connecting, connected, lost, conflict };
  struct Status {
    Link link = Link::connecting;
    std::string detail;  // why the last attempt failed or the connection ended
  };

  // Starts connecting at once, off the caller's thread. `on_status` is called on the network
  // thread whenever the connection's state changes; it must not block.
  MqttPublisher(MqttConfig config, std::function<void(const Status&)> on_status = {},
                Timing timing = {});
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Hands messages over; returns at once. A state equal to the newest one handed over before is
  // dropped: the broker holds it, or will.
  void offer(std::vector<MqttMessage> messages);
  // The same for one state, copied into the publisher's own (whose room is kept from state to
  // state, so that an event's state costs no allocation).
  void offer_state(std::string_view topic, std::string_view payload);

  Status status() const;
  // For tests and the benchmark: what waits, and what was dropped unsent.
  std::size_t waiting_events() const;
  std::uint64_t states_replaced() const;
  std::uint64_t events_dropped() const;
  std::size_t in_flight() const;
  // A state offered and not yet handed to libmosquitto.
  bool state_waiting() const;

  // The status as the operator reads it, e.g. "MQTT: связь есть"; the detail of a failure
  // after it in parentheses.
  static std::string describe(const Status& status);

 private:
  // Under the lock: the newest state becomes this one (none when it is the one held already).
  void take_state_locked(std::string_view topic, std::string_view payload);
  struct Queued {
    MqttMessage message;
    std::optional<int> mid;  // set while libmosquitto has it
  };

  // The keeper thread: the first connect (name lookup and TLS handshake included), the loop's
  // start, and its restart.
  void keep();
  // Waits `seconds` or until closing; true when closing.
  bool wait_or_close(unsigned seconds);
  // With mutex_ held: gives libmosquitto what may go now.
  void pump_locked();
  std::optional<int> send_locked(const MqttMessage& m);
  void report(Link link, std::string detail);

  static void on_log(mosquitto*, void* self, int level, const char* text);
  static void on_message(mosquitto*, void* self, const mosquitto_message* message);
  static void on_connect(mosquitto*, void* self, int rc);
  static void on_disconnect(mosquitto*, void* self, int rc);
  static void on_publish(mosquitto*, void* self, int mid);

  const MqttConfig config_;
  const std::function<void(const Status&)> on_status_;
  const int number_;            // of the publishers made in this process
  const std::string instance_;  // this controller on the controller topic
  mosquitto* mosq_ = nullptr;
  const Timing timing_;
  std::thread keeper_;

  mutable std::mutex mutex_;
  bool connected_ = false;
  Status status_;
  std::optional<MqttMessage> state_;  // the newest state; kept after it went, for reconnects
  bool state_waits_ = false;          // the newest state has not reached libmosquitto yet
  std::optional<int> state_mid_;      // a state libmosquitto holds, not yet written
  bool closing_ = false;
  bool loop_started_ = false;
  std::chrono::steady_clock::time_point down_since_ = std::chrono::steady_clock::now();
  bool disconnected_ = false;
  std::condition_variable closed_;
  std::deque<Queued> events_;
  std::uint64_t states_replaced_ = 0;
  std::uint64_t events_dropped_ = 0;
  std::vector<std::string> answered_;  // other controllers told of this one (once each)

  // Why the last TLS handshake failed, as libmosquitto's log told it on its own thread; the
  // keeper reports it (libmosquitto may log from inside a call made under mutex_).
  std::mutex tls_mutex_;
  std::string tls_failure_;
  bool tls_failure_new_ = false;
};

// The operator's words for a TLS handshake that failed: libmosquitto's log line `text`, and the
// certificate check's result `verify` (X509_V_OK when it did not fail). Empty when the line tells
// of no TLS failure.
std::string tls_failure_text(const std::string& text, long verify, const MqttConfig& config);

}  // namespace column
