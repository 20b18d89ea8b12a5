// What the controller tells its broker, built from a read-only look at the record: the state
// (retained, after every event), an event at each start and stop of the system (not retained),
// availability, and Home Assistant's discovery configurations. Pure: no network, no clock.
//
// Topics, under "<topic_prefix>/<column>":
//   state         {"running":..., "temperatures":{...}, "thresholds":{...}, ...}   retained
//   event         {"event":"start"|"stop", "reason":..., "time":..., "from":"web"}  not retained
//                 {"event":"note", "text":..., "time":...}: the operator's note
//   availability  "online" / "offline" (the broker's last will)                     retained
//   last_stop     {"reason":..., "time":...} at every stop                         retained
//   controller    who publishes here: "<host> pid <pid> since <time>"              retained
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "estimates/estimates.h"
#include "model/observers.h"  // LogReading
#include "mqtt/mqtt_config.h"

namespace column {

struct ControllerState;

struct MqttMessage {
  enum class Kind { state, event, other };
  std::string topic;
  std::string payload;
  bool retained = false;
  Kind kind = Kind::other;
};

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";

std::string state_topic(const MqttConfig& config);
std::string event_topic(const MqttConfig& config);
std::string availability_topic(const MqttConfig& config);
std::string last_stop_topic(const MqttConfig& config);
// The one topic the controller reads: a controller that says it publishes here, live, and is not
// this one uses the same column id on the broker.
std::string controller_topic(const MqttConfig& config);

// The text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);
// A number as JSON: to_chars's shortest form that reads back as it, null when not finite.
std::string json_number(double x);
void append_json_string(std::string& out, std::string_view text);

// The last stop the controller saw: its reason and the wall time it was seen.
struct StopSeen {
  std::string reason;
  std::string time;
  std::string from;  // "web" for the web page's stop button, empty otherwise
};

// The state document. `running` is whether the control cycle runs (Timer1 on); a role's
// temperature is null until the log gave it one. With `estimates` it ends with them:
// "estimates":{"note":"оценка","strength_head":...}.
std::string state_json(const ControllerState& s, const LogReading& reading, bool running,
                       const std::optional<StopSeen>& last_stop,
                       const EstimateValues* estimates = nullptr);
void append_state_json(std::string& out, const ControllerState& s, const LogReading& reading,
                       bool running, const std::optional<StopSeen>& last_stop,
                       const EstimateValues* estimates = nullptr);
// `from` says where an operator's stop came from ("web"); none when empty.
std::string event_json(std::string_view event, std::string_view reason, std::string_view time,
                       std::string_view from = {});

// One retained configuration per entity: the four temperatures, the valve, whether the system
// runs, the status text and the estimates (the two strengths, the volume taken and its rate,
// the air pressure) read the state topic; the last stop and its time the last_stop topic. The
// device names the column, the controller's version and its maker.
std::vector<MqttMessage> discovery_messages(const MqttConfig& config);

// Follows the record from event to event and says what to publish after each: the state, and
// before it an event when the system has started or stopped since the last look.
class MqttReport {
 public:
  explicit MqttReport(MqttConfig config)
      : config_(std::move(config)), state_topic_(state_topic(config_)) {}

  // `wall_time` stamps a start or stop seen now, and the operator's `note` of this event:
  // {"event":"note","text":...,"time":...}. The state comes after every event; with
  // `same_state` false, only when it differs from the last one said (or an event goes with it).
  std::vector<MqttMessage> after_event(const ControllerState& s, const LogReading& reading,
                                       bool running, const std::string& wall_time,
                                       const std::string* note = nullptr, bool same_state = true);
  // The state after an event that starts, stops and notes nothing, when it differs from the
  // last one said (which it becomes); none when it is the same. Built into a buffer kept from
  // look to look.
  const std::string* changed_state(const ControllerState& s, const LogReading& reading,
                                   bool running);
  const std::string& state_topic_name() const { return state_topic_; }
  const MqttConfig& config() const { return config_; }
  // Whether the next look at `running` sees a start or a stop (and so needs the wall time).
  bool changes(bool running) const { return running != running_; }
  // The estimates the state carries from now on (they outlive the report).
  void set_estimates(const EstimateValues* estimates) { estimates_ = estimates; }

 private:
  MqttConfig config_;
  std::string state_topic_;
  std::string state_, last_state_;  // the state built now and the last one said
  const EstimateValues* estimates_ = nullptr;
  bool running_ = false;  // the controller comes up stopped
  std::optional<StopSeen> last_stop_;
};

}  // namespace column
