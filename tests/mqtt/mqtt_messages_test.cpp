#include "mqtt/mqtt_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"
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
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].topic, "still/c1/event");
  EXPECT_FALSE(events[0].retained);
  EXPECT_EQ(events[0].payload, R"({"event":"start","reason":null,"time":"t1"})");
  EXPECT_EQ(events[1].payload,
            R"({"event":"stop","reason":"Достигнут предел температуры бака","time":"12:00:03"})");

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

TEST(Discovery, EveryEntityReadsTheStateTopicAndTheAvailability) {
  const auto messages = discovery_messages(config());
  const std::vector<std::string> topics = {"homeassistant/sensor/c1/dephlegmator/config",
                                           "homeassistant/sensor/c1/packing/config",
                                           "homeassistant/sensor/c1/tank/config",
                                           "homeassistant/sensor/c1/outlet/config",
                                           "homeassistant/binary_sensor/c1/valve/config",
                                           "homeassistant/binary_sensor/c1/running/config",
                                           "homeassistant/sensor/c1/last_stop/config",
                                           "homeassistant/sensor/c1/news/config"};
  ASSERT_EQ(messages.size(), topics.size());
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const MqttMessage& m = messages[i];
    EXPECT_EQ(m.topic, topics[i]);
    EXPECT_TRUE(m.retained);
    EXPECT_NE(m.payload.find(R"("state_topic":"still/c1/state")"), std::string::npos);
    EXPECT_NE(m.payload.find(R"("availability_topic":"still/c1/availability")"), std::string::npos);
    EXPECT_NE(m.payload.find(R"("device":{"identifiers":["column_c1"],"name":"Колонна")"),
              std::string::npos);
  }
  EXPECT_NE(messages[2].payload.find(R"("value_template":"{{ value_json.temperatures.tank }}",)"),
            std::string::npos);
  EXPECT_NE(messages[2].payload.find(R"("unit_of_measurement":"°C","device_class":"temperature")"),
            std::string::npos);

  MqttConfig without = config();
  without.discovery_prefix.clear();
  EXPECT_TRUE(discovery_messages(without).empty());
}

}  // namespace
}  // namespace column
