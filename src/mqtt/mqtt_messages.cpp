/*
 * Builds the JSON documents and topics the controller publishes over MQTT, and decides after each
 * event which of them to send. The append functions write into a caller's string, and
 * append_state_json joins them into the state document. discovery_messages describes each entity
 * to Home Assistant by a template that reads a key of that document or of the last-stop one, so
 * the key names in both places must agree. MqttReport remembers the running flag, the last stop
 * and the last state text, and compares against them to find what is new.
 */
#include "mqtt/mqtt_messages.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/controller_state.h"
#include "model/numbers.h"
#include "model/words.h"
#include "outputs/port_writer.h"
#include "platform/text_file.h"

namespace column {

namespace {

// A number of at most three decimals below 1e5 (readings and thresholds are): the digits of
// the fewest decimals that give it back, which is what to_chars writes for it, fixed being the
// shorter form there; false for any other.
bool append_short_decimal(std::string& out, double x) {
  // Written as a negated comparison, the test turns away NaN too. The limit matters for the form:
  // to_chars writes 100000 as "1e+05", while below it the fixed form is never the longer one.
  if (!(std::abs(x) < 1e5) || x == 0) return false;
  static constexpr double kTens[] = {1, 10, 100, 1000};
  for (int decimals = 0; decimals <= 3; ++decimals) {
    // For 78.4 the try with no decimals gives 78, which differs; with one decimal 784 / 10 gives
    // 78.4 back, so 784 is written with one decimal. 0.0625 fails all four tries and is left to
    // to_chars.
    const double scaled = std::nearbyint(x * kTens[decimals]);
    if (scaled / kTens[decimals] != x) continue;
    append_fixed_point(out, static_cast<long long>(scaled), decimals);
    return true;
  }
  return false;
}

void append_json_number(std::string& out, double x) {
  if (append_short_decimal(out, x)) return;
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x);
  // JSON has no infinity or NaN, so these become null instead of the "inf" or "nan" that to_chars
  // writes.
  if (!std::isfinite(x) || error != std::errc{}) {
    out += "null";
    return;
  }
  out.append(buffer, end);
}

// A temperature as the log gave it: its leading number, or null when the text holds none
// (an empty field, a sensor's error text), when no sensor is placed in the role and before the
// role's first reading.
void append_temperature(std::string& out, const ControllerState& s, const LogReading& r, int role) {
  const std::string* text = role_reading(s, r, role);
  // The pointer is tested before the text is looked at. A text without a digit must give null
  // here, as a number made from it would look like a real temperature.
  if (!text || text->find_first_of("0123456789") == std::string::npos) {
    out += "null";
    return;
  }
  append_json_number(out, lenient_number(*text));
}

// The scroll bar counts tenths of a degree: a position of 785 gives 78.5. Dividing by 10.0 and not
// by 10 keeps the tenth.
void append_degrees(std::string& out, const ScrollBar& tenths) {
  append_json_number(out, tenths.value() / 10.0);
}

// take_off_word gives an empty string for none, so that case is taken out first and written as
// null.
void append_takeoff_type(std::string& out, const ControllerState& s) {
  const TakeOffKind kind = take_off_of(s);
  if (kind == TakeOffKind::none) {
    out += "null";
  } else {
    append_json_string(out, take_off_word(kind));
  }
}

// The broker's word for the work mode (its documents have said "manual_open" from the start).
const char* work_mode(const ControllerState& s) {
  // The words carry their own quotes because append_state_json adds the result as it is, and null
  // must stand there without any.
  switch (work_mode_of(s)) {
    case WorkMode::automatic:
      return "\"auto\"";
    case WorkMode::manual_open:
      return "\"manual_open\"";
    case WorkMode::manual_closed:
      return "\"manual_closed\"";
    case WorkMode::none:
      break;
  }
  return "null";
}

// Any status other than "1" or "0" is reported as null, that is, as not known. The quotes are part
// of the result, as in work_mode.
const char* valve(const ControllerState& s) {
  if (s.Klapan_status == "1") return "\"open\"";
  if (s.Klapan_status == "0") return "\"closed\"";
  return "null";
}

}  // namespace

// Publishing and discovery take their topics from the same functions, so a changed name reaches
// both. With the default configuration this one is "column/column/state".
std::string state_topic(const MqttConfig& config) { return config.base_topic() + "/state"; }
std::string event_topic(const MqttConfig& config) { return config.base_topic() + "/event"; }
std::string availability_topic(const MqttConfig& config) {
  return config.base_topic() + "/availability";
}
std::string last_stop_topic(const MqttConfig& config) { return config.base_topic() + "/last_stop"; }
std::string controller_topic(const MqttConfig& config) {
  return config.base_topic() + "/controller";
}

std::string json_string(std::string_view text) {
  std::string out;
  // The two extra bytes are for the quotes; a text with escapes makes the string grow further.
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

std::string json_number(double x) {
  std::string out;
  append_json_number(out, x);
  return out;
}

// The text must not point into out, because out may move its characters while it grows.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    // A run of printable ASCII and whole UTF-8 sequences, which need no escape, at once: most
    // of every state, the status text's Cyrillic among it.
    std::size_t run = i;
    while (run < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[run]);
      if (c >= 0x80) {
        const std::size_t n = utf8_sequence(text, run);
        // A length of 0 means that no valid sequence starts here, which ends the run at that byte.
        if (n == 0) break;
        run += n;
        continue;
      }
      if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') break;
      ++run;
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    // What ended the run: a byte that is no UTF-8, or a character to escape.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Each stray byte becomes one U+FFFD, the replacement character, so that the document stays
    // valid UTF-8 whatever a log or a message contained.
    if (c >= 0x80) {
      out += "\xEF\xBF\xBD";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    }
    // Stepping over the one character just handled guarantees progress even when the run before it
    // was empty.
    ++i;
  }
  out += '"';
}

namespace {

// The value is rounded to whole steps of the unit: with 0.1 both 96.41 and 96.43 become 964 steps.
// Jitter within a step thus leaves the text alike, and changed_state, which compares texts, sees
// no new state.
void append_rounded(std::string& out, const std::optional<double>& x, double unit) {
  if (x) {
    append_json_number(out, std::round(*x / unit) * unit);
  } else {
    out += "null";
  }
}

// The text begins with a comma and closes only its own brace, so it has to follow another member
// inside an object the caller still holds open.
void append_estimates_json(std::string& out, const EstimateValues& e) {
  out += ",\"estimates\":{\"note\":";
  append_json_string(out, kEstimateWord);
  out += ",\"strength_head\":";
  append_rounded(out, e.strength_head, 0.1);
  out += ",\"strength_tank\":";
  append_rounded(out, e.strength_tank, 0.1);
  out += ",\"volume_l\":";
  append_rounded(out, e.volume_l, 0.001);
  out += ",\"rate_l_per_h\":";
  append_rounded(out, e.rate_l_per_h, 0.001);
  out += ",\"pressure_kpa\":";
  append_rounded(out, e.pressure.kpa, 0.001);
  out += ",\"pressure_measured\":";
  out += e.pressure.measured ? "true}" : "false}";
}

}  // namespace

std::string state_json(const ControllerState& s, const LogReading& reading, bool running,
                       const std::optional<StopSeen>& last_stop, const EstimateValues* estimates) {
  std::string j;
  j.reserve(512 + s.News.size());  // one allocation for the whole document, as a rule
  append_state_json(j, s, reading, running, last_stop, estimates);
  return j;
}

// Adds to j without clearing it; a caller that reuses a string has to empty it first.
void append_state_json(std::string& j, const ControllerState& s, const LogReading& reading,
                       bool running, const std::optional<StopSeen>& last_stop,
                       const EstimateValues* estimates) {
  j += "{\"running\":";
  j += running ? "true" : "false";
  j += ",\"stop_reason\":";
  // A running system has no stop reason, even though last_stop below goes on showing the stop
  // before this run.
  if (running || !last_stop) {
    j += "null";
  } else {
    append_json_string(j, last_stop->reason);
  }
  j += ",\"last_stop\":";
  if (last_stop) {
    j += "{\"reason\":";
    append_json_string(j, last_stop->reason);
    j += ",\"time\":";
    append_json_string(j, last_stop->time);
    if (!last_stop->from.empty()) {
      j += ",\"from\":";
      append_json_string(j, last_stop->from);
    }
    j += '}';
  } else {
    j += "null";
  }
  j += ",\"temperatures\":{";
  // Roles count from 1, as role_key and role_reading expect; the comma goes before every role but
  // the first.
  for (int role = 1; role <= 4; ++role) {
    if (role > 1) j += ',';
    j += '"';
    j += role_key(role);
    j += "\":";
    append_temperature(j, s, reading, role);
  }
  j += "},\"thresholds\":{\"dephlegmator\":";
  append_degrees(j, s.V[1]);
  j += ",\"packing\":";
  append_degrees(j, s.V[2]);
  j += ",\"tank_end\":";
  append_degrees(j, s.V[3]);
  j += ",\"outlet_stop\":";
  append_degrees(j, s.V[4]);
  j += ",\"outlet_cooling\":";
  append_degrees(j, s.V[5]);
  j += ",\"emergency\":";
  append_degrees(j, s.hot);
  j += "},\"takeoff\":";
  append_takeoff_type(j, s);
  j += ",\"work_mode\":";
  j += work_mode(s);
  j += ",\"valve\":";
  j += valve(s);
  j += ",\"pins\":\"";
  const unsigned pins = port_byte(s);
  // Bit 0 is written first, so the leftmost character is the lowest pin: a port byte of 5 gives
  // "10100000".
  for (int i = 0; i <= 7; ++i) j += (pins >> i) & 1 ? '1' : '0';
  j += "\",\"news\":";
  append_json_string(j, s.News);
  // Without estimates the key is missing altogether, unlike a single unknown estimate, which is
  // null within it.
  if (estimates) append_estimates_json(j, *estimates);
  j += '}';
}

// An empty reason is written as null, while an empty sender leaves out the key "from". A start
// therefore reads {"event":"start","reason":null,"time":...}.
std::string event_json(std::string_view event, std::string_view reason, std::string_view time,
                       std::string_view from) {
  return "{\"event\":" + json_string(event) +
         ",\"reason\":" + (reason.empty() ? std::string("null") : json_string(reason)) +
         ",\"time\":" + json_string(time) + (from.empty() ? "" : ",\"from\":" + json_string(from)) +
         "}";
}

namespace {

const char* software_version() {
#ifdef COLUMN_VERSION
  // The macro must be a string literal, since it is returned as a C string.
  return COLUMN_VERSION;
#else
  return "0";
#endif
}

std::string last_stop_json(const StopSeen& stop) {
  // The keys "reason" and "time" are what the two last-stop entities in discovery_messages read.
  return "{\"reason\":" + json_string(stop.reason) + ",\"time\":" + json_string(stop.time) + "}";
}

}  // namespace

std::vector<MqttMessage> discovery_messages(const MqttConfig& config) {
  std::vector<MqttMessage> out;
  if (config.discovery_prefix.empty()) return out;
  // Already quoted as JSON here, so it goes into device and origin without further quoting.
  const std::string version = json_string(software_version());
  // Every entity carries this same block, and by its identifier Home Assistant gathers them under
  // one device.
  const std::string device = "{\"identifiers\":[" + json_string("column_" + config.column) +
                             "],\"name\":" + json_string(config.name) +
                             ",\"manufacturer\":\"column-controller\""
                             ",\"model\":\"rectification column\",\"sw_version\":" +
                             version + "}";
  const std::string origin = "{\"name\":\"column-controller\",\"sw_version\":" + version + "}";
  struct Entity {
    const char* component;
    const char* object;
    const char* name;
    std::string value_template;
    // Further JSON members put before the closing brace of the payload; each non-empty one
    // therefore begins with a comma.
    std::string extra;
    std::string topic;  // the state topic when empty
  };
  const std::string temperature_extra =
      ",\"unit_of_measurement\":\"°C\",\"device_class\":\"temperature\","
      "\"state_class\":\"measurement\"";
  auto reading = [](const char* role) {
    return std::string("{{ value_json.temperatures.") + role + " }}";
  };
  auto estimate = [](const char* field) {
    return std::string("{{ value_json.estimates.") + field + " }}";
  };
  // Each row's template must match a key written by append_state_json or last_stop_json. The cut
  // at 255 is there because a Home Assistant state holds no more than 255 characters. The valve's
  // template shows OFF for null as well as for "closed".
  const Entity entities[] = {
      {"sensor", "dephlegmator", "Дефлегматор", reading("dephlegmator"), temperature_extra, ""},
      {"sensor", "packing", "Насадка", reading("packing"), temperature_extra, ""},
      {"sensor", "tank", "Бак", reading("tank"), temperature_extra, ""},
      {"sensor", "outlet", "Спирт на выходе", reading("outlet"), temperature_extra, ""},
      {"binary_sensor", "valve", "Клапан отбора",
       "{{ 'ON' if value_json.valve == 'open' else 'OFF' }}", ",\"device_class\":\"opening\"", ""},
      {"binary_sensor", "running", "Система работает",
       "{{ 'ON' if value_json.running else 'OFF' }}", ",\"device_class\":\"running\"", ""},
      // The last stop has a retained topic of its own: a restarted controller knows of no stop
      // yet, and the broker still has the last one.
      {"sensor", "last_stop", "Последний останов", "{{ value_json.reason[:255] }}", "",
       last_stop_topic(config)},
      {"sensor", "last_stop_time", "Время останова", "{{ value_json.time }}",
       ",\"device_class\":\"timestamp\"", last_stop_topic(config)},
      {"sensor", "news", "Статус", "{{ value_json.news[:255] }}", "", ""},
      {"sensor", "strength_head", "Крепость отбора (оценка)", estimate("strength_head"),
       ",\"unit_of_measurement\":\"%\",\"state_class\":\"measurement\"", ""},
      {"sensor", "strength_tank", "Крепость в кубе (оценка)", estimate("strength_tank"),
       ",\"unit_of_measurement\":\"%\",\"state_class\":\"measurement\"", ""},
      {"sensor", "volume", "Отобрано (оценка)", estimate("volume_l"),
       ",\"unit_of_measurement\":\"L\",\"device_class\":\"volume\","
       "\"state_class\":\"total_increasing\"",
       ""},
      {"sensor", "rate", "Скорость отбора (оценка)", estimate("rate_l_per_h"),
       ",\"unit_of_measurement\":\"L/h\",\"state_class\":\"measurement\"", ""},
      {"sensor", "pressure", "Давление воздуха", estimate("pressure_kpa"),
       ",\"unit_of_measurement\":\"kPa\",\"device_class\":\"atmospheric_pressure\","
       "\"state_class\":\"measurement\"",
       ""},
  };
  // Entity ids are lower-case letters, digits and '_'; a column id may hold more.
  std::string entity = config.column;
  // A column named "Still-1" becomes "still_1" here. The unique id and the topic below keep the
  // name as configured.
  for (char& ch : entity)
    ch = ch == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const Entity& e : entities) {
    // Home Assistant recognises an entity by this id, so another column id or object name makes it
    // a new entity there.
    const std::string id = config.column + "_" + e.object;
    const std::string object_id = entity + "_" + e.object;
    std::string payload =
        "{\"name\":" + json_string(e.name) + ",\"unique_id\":" + json_string(id) +
        ",\"default_entity_id\":" + json_string(std::string(e.component) + "." + object_id) +
        ",\"object_id\":" + json_string(object_id) +
        ",\"state_topic\":" + json_string(e.topic.empty() ? state_topic(config) : e.topic) +
        ",\"value_template\":" + json_string(e.value_template) +
        ",\"availability_topic\":" + json_string(availability_topic(config)) +
        ",\"device\":" + device + ",\"origin\":" + origin + e.extra + "}";
    // For the tank and default settings the topic is "homeassistant/sensor/column/tank/config".
    // The message is retained, so a Home Assistant that starts later still finds the entity.
    out.push_back({config.discovery_prefix + "/" + e.component + "/" + config.column + "/" +
                       e.object + "/config",
                   std::move(payload), true, MqttMessage::Kind::other});
  }
  return out;
}

// The messages come out in a fixed order: the note, the start or stop, the retained last stop,
// then the state. Start and stop are found by comparing running with the value from the previous
// call, so a repeated call with the same value adds no such event.
std::vector<MqttMessage> MqttReport::after_event(const ControllerState& s,
                                                 const LogReading& reading, bool running,
                                                 const std::string& wall_time,
                                                 const std::string* note, bool same_state) {
  std::vector<MqttMessage> out;
  if (note) {
    out.push_back({event_topic(config_),
                   "{\"event\":\"note\",\"text\":" + json_string(*note) +
                       ",\"time\":" + json_string(wall_time) + "}",
                   false, MqttMessage::Kind::event});
  }
  if (running != running_) {
    running_ = running;
    if (running) {
      out.push_back({event_topic(config_), event_json("start", "", wall_time), false,
                     MqttMessage::Kind::event});
    } else {
      // Set before changed_state runs below, so that the state sent along with the stop already
      // names it. A later start does not clear it.
      last_stop_ = StopSeen{s.stop_reason, wall_time, s.stop_from};
      out.push_back({event_topic(config_),
                     event_json("stop", s.stop_reason, wall_time, s.stop_from), false,
                     MqttMessage::Kind::event});
      // Queued as an event is: it must not be replaced by the states that follow it.
      out.push_back(
          {last_stop_topic(config_), last_stop_json(*last_stop_), true, MqttMessage::Kind::event});
    }
  }
  // Called on every event, whether or not something else is sent, because it brings last_state_ up
  // to date. A null result means the text is unchanged, so last_state_ is the right payload in
  // either case; it is sent again if the caller asks for it or if another message goes out.
  const std::string* state = changed_state(s, reading, running);
  if (!state && !same_state && out.empty()) return out;
  out.push_back({state_topic_, last_state_, true, MqttMessage::Kind::state});
  return out;
}

const std::string* MqttReport::changed_state(const ControllerState& s, const LogReading& reading,
                                             bool running) {
  // One string is reused for each build and keeps its capacity. The document holds no current
  // time, only that of the last stop, so an unchanged state gives the same text and the comparison
  // works.
  state_.clear();
  append_state_json(state_, s, reading, running, last_stop_, estimates_);
  if (state_ == last_state_) return nullptr;
  // A copy, so that both strings keep their storage. The returned pointer refers to the member and
  // shows the newer text after the next change.
  last_state_.assign(state_);
  return &last_state_;
}

}  // namespace column
