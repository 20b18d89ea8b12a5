#include "mqtt/mqtt_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "estimates/estimates.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;

MqttConfig config() {
  MqttConfig c;
  c.host = "127.0.0.1";
  c.topic_prefix = "still";
  c.column = "c1";
  c.name = "Колонна";
  return c;
}

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsUtf8) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"", "\"\""},
      {"СИСТЕМА ОСТАНОВЛЕНА\r\nБак", "\"СИСТЕМА ОСТАНОВЛЕНА\\r\\nБак\""},
      {"a\"b\\c\td", "\"a\\\"b\\\\c\\td\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string("\0x", 2), "\"\\u0000x\""},
      // Bytes that are no UTF-8 (a code page's text, a cut sequence, an overlong form).
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"ok\xD0", "\"ok\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(JsonNumber, IsTheShortestFormThatReadsBack) {
  auto shortest = [](double x) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, x);
    return std::string(text, error == std::errc{} ? end : text);
  };
  std::vector<double> values{0.0,    -0.0, 1e5,   -1e5,      99999.999, 99999.9995, 1e-4,  0.001,
                             0.0005, 1e4,  12000, 0.1 + 0.2, 1.0 / 3,   78.125,     1e300, 5e-324};
  // Readings and thresholds: hundredths and thousandths across the range, on both sides of 0.
  for (int n = -2000000; n <= 2000000; n += 7) values.push_back(n / 100.0);
  for (int n = -100000000; n <= 100000000; n += 997) values.push_back(n / 1000.0);
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i)
    values.push_back(std::uniform_real_distribution<double>(-2e5, 2e5)(random));
  for (const double x : values) ASSERT_EQ(json_number(x), shortest(x)) << x;
  for (const double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(json_number(x), "null");
}

// A started column on four sensors, the tank reaching its end temperature on the third tick.
struct ReportOfARun : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  MqttReport report{config()};
  std::vector<MqttMessage> seen;
  int second = 0;

  void look(const std::string& when) {
    for (MqttMessage& m : report.after_event(s, f.c.last_reading, f.c.loop.enabled(Timer1), when))
      seen.push_back(std::move(m));
  }
  void tick(const std::string& tank) {
    const std::string time = "12:00:0" + std::to_string(++second);
    f.log(ControllerFixture::log_line(time, {"78.5", "70", tank, "20"}));
    f.clock.advance(2000);
    look(time);
  }
  std::vector<MqttMessage> of(MqttMessage::Kind kind) const {
    std::vector<MqttMessage> out;
    for (const MqttMessage& m : seen)
      if (m.kind == kind) out.push_back(m);
    return out;
  }
};

TEST_F(ReportOfARun, StateAfterEveryEventAndOneEventAtStartAndAtStop) {
  create_window(f.c);
  s.LogPath[1] = f.dir.file("keeper.log");
  s.kub[3] = s.kul[4] = true;
  s.ps[1] = s.pf[2] = true;
  save_settings(f.c);
  look("t0");
  click_Start_sys_button(f.c);
  look("t1");
  tick("80.25");
  tick("80.25");  // the same reading again: the same state, sent again
  tick("88.1");   // above the tank's end temperature, 88

  const auto events = of(MqttMessage::Kind::event);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].topic, "still/c1/event");
  EXPECT_FALSE(events[0].retained);
  EXPECT_EQ(events[0].payload, R"({"event":"start","reason":null,"time":"t1"})");
  EXPECT_EQ(events[1].topic, "still/c1/event");
  EXPECT_EQ(events[1].payload,
            R"({"event":"stop","reason":"Достигнут предел температуры бака","time":"12:00:03"})");
  // The last stop, retained on a topic of its own: the broker keeps it over a restart.
  EXPECT_EQ(events[2].topic, "still/c1/last_stop");
  EXPECT_TRUE(events[2].retained);
  EXPECT_EQ(events[2].payload,
            R"({"reason":"Достигнут предел температуры бака","time":"12:00:03"})");

  const auto states = of(MqttMessage::Kind::state);
  // One after every look: before the start, at the start, and after each of the three ticks.
  ASSERT_EQ(states.size(), 5u);
  for (const MqttMessage& m : states) {
    EXPECT_EQ(m.topic, "still/c1/state");
    EXPECT_TRUE(m.retained);
  }
  EXPECT_EQ(states[0].payload.rfind(R"({"running":false,"stop_reason":null,"last_stop":null,)", 0),
            0u)
      << states[0].payload;
  // Before the first tick the window's own texts stand in the rows: no temperature yet.
  for (int i : {0, 1}) {
    EXPECT_NE(states[i].payload.find(R"("temperatures":{"dephlegmator":null,"packing":null,)"
                                     R"("tank":null,"outlet":null})"),
              std::string::npos)
        << states[i].payload;
  }
  EXPECT_EQ(states[2].payload,
            R"({"running":true,"stop_reason":null,"last_stop":null,)"
            R"("temperatures":{"dephlegmator":78.5,"packing":70,"tank":80.25,"outlet":20},)"
            R"("thresholds":{"dephlegmator":88,"packing":77,"tank_end":88,"outlet_stop":88,)"
            R"("outlet_cooling":88,"emergency":99},"takeoff":"liquid","work_mode":"auto",)"
            R"("valve":"open","pins":"10000000",)"
            R"("news":"Дефлегматор в норме\r\nНасадка в норме\r\nКлапан открыт"})");
  EXPECT_EQ(states[3].payload, states[2].payload);
  EXPECT_EQ(states[4].payload,
            R"({"running":false,"stop_reason":"Достигнут предел температуры бака",)"
            R"("last_stop":{"reason":"Достигнут предел температуры бака","time":"12:00:03"},)"
            R"("temperatures":{"dephlegmator":78.5,"packing":70,"tank":88.1,"outlet":20},)"
            R"("thresholds":{"dephlegmator":88,"packing":77,"tank_end":88,"outlet_stop":88,)"
            R"("outlet_cooling":88,"emergency":99},"takeoff":"liquid","work_mode":"auto",)"
            R"("valve":"closed","pins":"01000000",)"
            R"("news":"СИСТЕМА ОСТАНОВЛЕНА\r\nДостигнут предел температуры бака"})");

  // Started again: the last stop stays known while the column runs.
  click_Start_sys_button(f.c);
  look("t9");
  const auto again = of(MqttMessage::Kind::state).back().payload;
  EXPECT_NE(again.find(R"("running":true,"stop_reason":null,"last_stop":{"reason":"Достигнут)"),
            std::string::npos)
      << again;
}

// The parts of the state that come from choices and texts rather than from a run.
TEST(StateJson, TakeOffWorkModeValveAndReadingsThatAreNoNumber) {
  ControllerState s;
  s.row_on[1] = s.row_on[2] = s.row_on[3] = s.row_on[4] = true;
  s.T[1] = "";
  s.T[2] = "Error";
  s.T[3] = " -1.5e1";
  s.T[4] = "97,4";      // a decimal comma ends the number, as the controller reads it
  s.row_on[4] = false;  // no sensor placed: the row shows its threshold, not a reading
  const struct {
    bool liquid, par, SHIM, Start, stp, Auto;
    std::string klapan, expected;
  } cases[] = {
      {true, false, false, false, false, true, "1",
       R"("takeoff":"liquid","work_mode":"auto","valve":"open")"},
      {false, true, false, true, false, false, "0",
       R"("takeoff":"vapour","work_mode":"manual_open","valve":"closed")"},
      {false, false, true, false, true, false, "",
       R"("takeoff":"pwm","work_mode":"manual_closed","valve":null)"},
      {false, false, false, false, false, false, "",
       R"("takeoff":null,"work_mode":null,"valve":null)"},
  };
  for (const auto& c : cases) {
    s.liquid = c.liquid, s.par = c.par, s.SHIM = c.SHIM;
    s.Start = c.Start, s.stp = c.stp, s.Auto = c.Auto;
    s.Klapan_status = c.klapan;
    LogReading read;
    read.role_read = {true, true, true, true};
    const std::string j = state_json(s, read, false, std::nullopt);
    EXPECT_NE(j.find(c.expected), std::string::npos) << j;
    EXPECT_NE(j.find(R"("temperatures":{"dephlegmator":null,"packing":null,"tank":-15,)"
                     R"("outlet":null})"),
              std::string::npos)
        << j;
    EXPECT_NE(state_json(s, LogReading{}, false, std::nullopt)
                  .find(R"("temperatures":{"dephlegmator":null,"packing":null,"tank":null,)"),
              std::string::npos);
  }
}

// Home Assistant's MQTT discovery, as its documentation gives the rules of a configuration
// (the MQTT discovery page, and the pages of the sensor and binary_sensor platforms). Every
// payload is read as JSON and held against each rule.
struct DiscoveryRules {
  const MqttConfig& config;
  // The documents the controller publishes, by topic: what a value_template reads.
  std::map<std::string, nlohmann::json> published;

  static bool is_id(const std::string& t) {  // node_id and object_id of a discovery topic
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '_' || c == '-';
    });
  }
  static bool is_entity_object(const std::string& t) {  // the part after "<domain>." of an id
    return !t.empty() && t.front() != '_' && t.back() != '_' && t.find("__") == std::string::npos &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) {
             return std::islower(c) || std::isdigit(c) || c == '_';
           });
  }
  static bool non_empty_string(const nlohmann::json& j, const char* key) {
    return j.contains(key) && j[key].is_string() && !j[key].get<std::string>().empty();
  }

  void check(const MqttMessage& m, std::set<std::string>& unique_ids) const {
    SCOPED_TRACE(m.topic);
    // <discovery_prefix>/<component>/[<node_id>/]<object_id>/config, retained so that Home
    // Assistant finds it when it starts after the controller.
    EXPECT_TRUE(m.retained);
    std::vector<std::string> levels;
    for (std::size_t from = 0, to; from <= m.topic.size(); from = to + 1) {
      to = std::min(m.topic.find('/', from), m.topic.size());
      levels.push_back(m.topic.substr(from, to - from));
    }
    ASSERT_EQ(levels.size(), 5u);
    EXPECT_EQ(levels[0], config.discovery_prefix);
    const std::string component = levels[1];
    ASSERT_TRUE(component == "sensor" || component == "binary_sensor");
    EXPECT_TRUE(is_id(levels[2]) && is_id(levels[3]));
    EXPECT_EQ(levels[4], "config");

    const nlohmann::json j = nlohmann::json::parse(m.payload);  // throws on anything else
    ASSERT_TRUE(j.is_object());
    // Only options the platform documents (a misspelt one is refused by Home Assistant).
    std::set<std::string> allowed = {
        "name",        "unique_id",      "default_entity_id",  "object_id",
        "state_topic", "value_template", "availability_topic", "device",
        "origin",      "device_class"};
    if (component == "sensor") allowed.insert({"unit_of_measurement", "state_class"});
    for (const auto& [key, value] : j.items()) EXPECT_TRUE(allowed.count(key)) << key;

    // unique_id: the same on every start, unique among all entities, and of this column.
    ASSERT_TRUE(non_empty_string(j, "unique_id"));
    const std::string unique_id = j["unique_id"];
    EXPECT_TRUE(unique_ids.insert(unique_id).second) << unique_id;
    EXPECT_EQ(unique_id.rfind(config.column + "_", 0), 0u) << unique_id;
    // default_entity_id "<component>.<object>", which Home Assistant reads since 2025.10; the
    // object_id that older versions read beside it is the same object.
    ASSERT_TRUE(non_empty_string(j, "default_entity_id"));
    const std::string entity_id = j["default_entity_id"];
    ASSERT_EQ(entity_id.rfind(component + ".", 0), 0u) << entity_id;
    const std::string object = entity_id.substr(component.size() + 1);
    EXPECT_TRUE(is_entity_object(object)) << entity_id;
    EXPECT_EQ(j.value("object_id", ""), object);

    // The entity's name, without the device's name before it (Home Assistant puts it there).
    ASSERT_TRUE(non_empty_string(j, "name"));
    EXPECT_NE(j["name"].get<std::string>().rfind(config.name, 0), 0u);

    // The state topic is one the controller publishes, without wildcards, and the template
    // reads fields that its document has.
    ASSERT_TRUE(non_empty_string(j, "state_topic"));
    const std::string topic = j["state_topic"];
    EXPECT_EQ(topic.find_first_of("+#"), std::string::npos);
    ASSERT_TRUE(published.count(topic)) << topic;
    ASSERT_TRUE(non_empty_string(j, "value_template"));
    const std::string tmpl = j["value_template"];
    EXPECT_NE(tmpl.find("{{"), std::string::npos);
    std::size_t at = tmpl.find("value_json.");
    ASSERT_NE(at, std::string::npos) << tmpl;
    for (; at != std::string::npos; at = tmpl.find("value_json.", at + 1)) {
      const nlohmann::json* field = &published.at(topic);
      std::size_t i = at + 11;
      while (i < tmpl.size()) {
        std::size_t end = i;
        while (end < tmpl.size() &&
               (std::isalnum(static_cast<unsigned char>(tmpl[end])) || tmpl[end] == '_'))
          ++end;
        const std::string key = tmpl.substr(i, end - i);
        ASSERT_TRUE(field->is_object() && field->contains(key)) << tmpl << ": " << key;
        field = &(*field)[key];
        if (end >= tmpl.size() || tmpl[end] != '.') break;
        i = end + 1;
      }
    }

    // Availability: the topic the controller says "online" on and the broker "offline" as its
    // last will, Home Assistant's default payloads.
    EXPECT_EQ(j.value("availability_topic", ""), availability_topic(config));
    EXPECT_EQ(std::string(kOnline), "online");
    EXPECT_EQ(std::string(kOffline), "offline");

    // The device: identifiers (a list), the column's name, maker, model and software version.
    ASSERT_TRUE(j.contains("device") && j["device"].is_object());
    const nlohmann::json& device = j["device"];
    ASSERT_TRUE(device.contains("identifiers") && device["identifiers"].is_array() &&
                !device["identifiers"].empty());
    for (const auto& id : device["identifiers"]) EXPECT_TRUE(id.is_string());
    EXPECT_EQ(device.value("name", ""), config.name);
    for (const char* key : {"manufacturer", "model", "sw_version"})
      EXPECT_TRUE(non_empty_string(device, key)) << key;
    // The origin: the software that sent the configuration, its name required.
    ASSERT_TRUE(j.contains("origin") && j["origin"].is_object());
    EXPECT_TRUE(non_empty_string(j["origin"], "name"));

    // Device classes of the platform, and what goes with them.
    const std::string device_class = j.value("device_class", "");
    if (component == "binary_sensor") {
      EXPECT_TRUE(device_class == "opening" || device_class == "running" || device_class.empty())
          << device_class;
      EXPECT_NE(tmpl.find("'ON'"), std::string::npos);  // the default payload_on and _off
      EXPECT_NE(tmpl.find("'OFF'"), std::string::npos);
    } else if (device_class == "temperature") {
      const std::string unit = j.value("unit_of_measurement", "");
      EXPECT_TRUE(unit == "°C" || unit == "°F" || unit == "K") << unit;
      EXPECT_EQ(j.value("state_class", ""), "measurement");
    } else if (device_class == "timestamp") {
      // An ISO 8601 time with its offset, no unit.
      EXPECT_FALSE(j.contains("unit_of_measurement"));
      EXPECT_FALSE(j.contains("state_class"));
    } else if (device_class == "volume") {
      // A volume in one of the platform's units; a total that only grows within a run.
      const std::string unit = j.value("unit_of_measurement", "");
      EXPECT_TRUE(unit == "L" || unit == "mL" || unit == "m³" || unit == "gal") << unit;
      const std::string state_class = j.value("state_class", "");
      EXPECT_TRUE(state_class == "total" || state_class == "total_increasing") << state_class;
    } else if (device_class == "atmospheric_pressure") {
      const std::string unit = j.value("unit_of_measurement", "");
      EXPECT_TRUE(unit == "kPa" || unit == "hPa" || unit == "Pa" || unit == "mbar" ||
                  unit == "mmHg")
          << unit;
      EXPECT_EQ(j.value("state_class", ""), "measurement");
    } else {
      // No device class: a text, or a number with a unit of its own and then a measurement.
      EXPECT_TRUE(device_class.empty()) << device_class;
      if (j.contains("unit_of_measurement")) {
        EXPECT_TRUE(non_empty_string(j, "unit_of_measurement"));
        EXPECT_EQ(j.value("state_class", ""), "measurement");
      } else {
        EXPECT_FALSE(j.contains("state_class"));
      }
    }
  }
};

TEST(Discovery, EveryPayloadKeepsHomeAssistantsRules) {
  for (const char* column : {"c1", "Still-2"}) {
    MqttConfig c = config();
    c.column = column;
    ControllerState s;
    DiscoveryRules rules{c, {}};
    const EstimateValues estimates;  // the state carries them: their templates read it
    rules.published[state_topic(c)] =
        nlohmann::json::parse(state_json(s, {}, false, {}, &estimates));
    rules.published[last_stop_topic(c)] = nlohmann::json::parse(R"({"reason":"r","time":"t"})");
    const auto messages = discovery_messages(c);
    // Four temperatures, the valve, the system running, the last stop and its time, the status,
    // and the estimates: two strengths, the volume, its rate, the air pressure.
    ASSERT_EQ(messages.size(), 14u);
    std::set<std::string> unique_ids, devices;
    for (const MqttMessage& m : messages) {
      rules.check(m, unique_ids);
      devices.insert(nlohmann::json::parse(m.payload)["device"].dump());
    }
    EXPECT_EQ(devices.size(), 1u) << "one device for the column";
  }
  // Two columns on one broker, each with its own id: no entity of one is the other's.
  MqttConfig a = config(), b = config();
  b.column = "c2";
  std::set<std::string> ids;
  for (const MqttConfig* c : {&a, &b})
    for (const MqttMessage& m : discovery_messages(*c))
      EXPECT_TRUE(ids.insert(nlohmann::json::parse(m.payload)["unique_id"]).second);

  MqttConfig without = config();
  without.discovery_prefix.clear();
  EXPECT_TRUE(discovery_messages(without).empty());
}

TEST(Discovery, TheTemperaturesReadTheirRolesAndTheLastStopItsRetainedTopic) {
  const auto messages = discovery_messages(config());
  std::map<std::string, nlohmann::json> by_topic;
  for (const MqttMessage& m : messages) by_topic[m.topic] = nlohmann::json::parse(m.payload);
  const nlohmann::json& tank = by_topic.at("homeassistant/sensor/c1/tank/config");
  EXPECT_EQ(tank["value_template"], "{{ value_json.temperatures.tank }}");
  EXPECT_EQ(tank["state_topic"], "still/c1/state");
  EXPECT_EQ(tank["default_entity_id"], "sensor.c1_tank");
  const nlohmann::json& stop = by_topic.at("homeassistant/sensor/c1/last_stop/config");
  EXPECT_EQ(stop["state_topic"], "still/c1/last_stop");
  EXPECT_EQ(by_topic.at("homeassistant/sensor/c1/last_stop_time/config")["device_class"],
            "timestamp");
}

TEST(StateJson, TheEstimatesComeLastWithTheirWord) {
  ControllerState s;
  EstimateValues e;
  e.strength_head = 96.2449;
  e.volume_l = 1.23456;
  e.rate_l_per_h = 2.5;
  e.pressure.kpa = 99.8;
  e.pressure.measured = true;
  const std::string j = state_json(s, LogReading{}, true, std::nullopt, &e);
  const std::string tail =
      R"(,"estimates":{"note":"оценка","strength_head":96.2,"strength_tank":null,)"
      R"("volume_l":1.235,"rate_l_per_h":2.5,"pressure_kpa":99.8,"pressure_measured":true}})";
  ASSERT_GE(j.size(), tail.size());
  EXPECT_EQ(j.substr(j.size() - tail.size()), tail) << j;
  // Without them the state is as it always was.
  EXPECT_EQ(state_json(s, LogReading{}, true, std::nullopt).find("estimates"), std::string::npos);
}

TEST(MqttReportNote, TheOperatorsNoteIsAnEventOfItsOwn) {
  ControllerState s;
  MqttReport report(config());
  const std::string note = "смена тары \"2\"";
  const auto messages = report.after_event(s, LogReading{}, false, "t5", &note);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].topic, "still/c1/event");
  EXPECT_EQ(messages[0].kind, MqttMessage::Kind::event);
  EXPECT_FALSE(messages[0].retained);
  EXPECT_EQ(messages[0].payload, R"({"event":"note","text":"смена тары \"2\"","time":"t5"})");
  EXPECT_EQ(messages[1].kind, MqttMessage::Kind::state);
  EXPECT_EQ(report.after_event(s, LogReading{}, false, "t6").size(), 1u);
}

// The watch asks for a state only when it differs from the last one said, or goes with an event.
TEST(MqttReportStates, AStateLikeTheLastOneIsNotSaidAgainWhenAskedSo) {
  ControllerState s;
  MqttReport report(config());
  ASSERT_EQ(report.after_event(s, LogReading{}, false, "t1", nullptr, false).size(), 1u);
  EXPECT_TRUE(report.after_event(s, LogReading{}, false, "t2", nullptr, false).empty());
  EXPECT_EQ(report.after_event(s, LogReading{}, false, "t2").size(), 1u);  // asked for anyway
  const std::string note = "головы отобраны";
  const auto with_note = report.after_event(s, LogReading{}, false, "t3", &note, false);
  ASSERT_EQ(with_note.size(), 2u);
  EXPECT_EQ(with_note[1].kind, MqttMessage::Kind::state);
  s.News = "Клапан открыт";
  const auto changed = report.after_event(s, LogReading{}, false, "t4", nullptr, false);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_NE(changed[0].payload.find("Клапан открыт"), std::string::npos);
  EXPECT_EQ(changed[0].payload, state_json(s, LogReading{}, false, std::nullopt));
  EXPECT_TRUE(report.after_event(s, LogReading{}, false, "t5", nullptr, false).empty());
}

}  // namespace
}  // namespace column
