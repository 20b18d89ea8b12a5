// The estimates against runs of the controller in virtual time, as the journal carries them.
#include "estimates/estimates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "estimates/strength_estimate.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::TempDir;

struct Run : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  std::string path = f.dir.file("run.csv");
  std::unique_ptr<Estimates> estimates;
  std::unique_ptr<Journal> journal;
  int second = 0;

  void start(const EstimatesConfig& config) {
    create_window(f.c);
    s.LogPath[1] = f.dir.file("keeper.log");
    s.ps[1] = s.pf[2] = true;      // the valve opens on pin 2, closes on pin 3
    s.kub[3] = true;               // the tank on sensor 3
    assign_bar(f.c, s.V[3], 990);  // the tank's end far off
    save_settings(f.c);
    estimates = std::make_unique<Estimates>(config);
    f.c.observers.add(estimates->observer());
    JournalConfig journal_config;
    journal_config.write_in_event = true;  // the rows are read back at once
    journal_config.new_file = [this] { return path; };
    journal_config.estimates = [this] { return estimates->journal_fields(); };
    journal = std::make_unique<Journal>(std::move(journal_config));
    f.c.observers.add(journal->observer());
    operator_event(f.c, [&] { click_Start_sys_button(f.c); });
    notify_observers(f.c, EventSource::operator_action);
  }
  // Ticks of the cycle for `ms` with the dephlegmator, the packing and the tank at these.
  void run(int ms, const std::string& head, const std::string& packing, const std::string& tank) {
    for (int t = 0; t < ms; t += 2000) {
      char time[16];
      ++second;
      std::snprintf(time, sizeof time, "12:%02d:%02d", second / 60 % 60, second % 60);
      f.log(ControllerFixture::log_line(time, {head, packing, tank, "30", "21"}));
      f.clock.advance(2000);
    }
  }
  std::vector<CsvRecord> rows() const { return parse_csv(TempDir::read(path)); }
  std::string field(std::size_t row, const std::string& head) const {
    const auto all = rows();
    const int i = column_index(all.at(0), head);
    return i < 0 ? "(none)" : all.at(row).at(static_cast<std::size_t>(i));
  }
};

TEST_F(Run, TheJournalCarriesTheStrengthsAndTheVolumeTaken) {
  EstimatesConfig config;
  config.flow_ml_per_min = 60;  // a litre in 1000 s of open valve
  start(config);
  // Heating: the head is cold and nothing flows, though the valve stands open below the
  // thresholds.
  run(20000, "45,0", "40,0", "70,0");
  ASSERT_EQ(s.Klapan_status, "1");
  EXPECT_EQ(field(rows().size() - 1, "strength_head"), "");
  EXPECT_EQ(field(rows().size() - 1, "strength_tank"), "");
  EXPECT_EQ(field(rows().size() - 1, "volume_l"), "0.000");
  // The vapour at the head at 78.41 °C: the table's vapour 0.7815 above a liquid 0.7472;
  // the tank at 89.0 °C holds a liquid of 0.0721.
  run(100000, "78,41", "70,5", "89,0");
  const BoilingCurve standard;
  const std::size_t last = rows().size() - 1;
  EXPECT_EQ(field(last, "strength_head"), estimate_text(strength_of_mole_fraction(0.7815)));
  EXPECT_EQ(field(last, "strength_tank"), estimate_text(strength_of_mole_fraction(0.0721)));
  // Open from the first tick that saw the vapour at the head: 98 s of the 100.
  EXPECT_EQ(field(last, "volume_l"), "0.098");
  EXPECT_NEAR(*estimates->values().rate_l_per_h, 3.6 * 98.0 / 120.0, 0.01);
  // Above the threshold (88 °C) the valve closes and the volume stands: one more tick's
  // worth went in before it.
  run(10000, "89,0", "70,5", "89,0");
  ASSERT_EQ(s.Klapan_status, "0");
  EXPECT_EQ(field(rows().size() - 1, "volume_l"), "0.100");
  // The stop row keeps the total.
  operator_event(f.c, [&] { click_Stop_sys_button(f.c); });
  notify_observers(f.c, EventSource::operator_action);
  EXPECT_EQ(field(rows().size() - 1, "event"), "stop");
  EXPECT_EQ(field(rows().size() - 1, "volume_l"), "0.100");
}

TEST_F(Run, TheDaysPressureAndTheChosenHeadSensorMoveTheStrength) {
  EstimatesConfig config;
  config.pressure_kpa = 95.0;
  config.head_sensor = HeadSensor::packing;
  start(config);
  run(4000, "50,0", "78,0", "90,0");
  const BoilingCurve day(95.0);
  EXPECT_EQ(field(rows().size() - 1, "strength_head"), estimate_text(product_strength(day, 78.0)));
  EXPECT_EQ(field(rows().size() - 1, "strength_tank"), estimate_text(tank_strength(day, 90.0)));
  EXPECT_NE(estimate_text(tank_strength(day, 90.0)),
            estimate_text(tank_strength(BoilingCurve(), 90.0)));
  // Without a flow there is no volume.
  EXPECT_EQ(field(rows().size() - 1, "volume_l"), "");
  EXPECT_FALSE(estimates->values().volume_l.has_value());
}

// The product flows through the open valve in liquid and pulse-width take-off, and past the
// closed cooling valve in vapour take-off; never while the head is cold.
TEST(Estimates, EachTakeOffTypeCountsTheTimeItsProductFlows) {
  struct Case {
    const char* type;
    bool liquid, par, SHIM;
    double litres;  // after 60 s open, then 30 s closed, then 40 s open on a cold head
  } cases[] = {
      {"liquid", true, false, false, 0.060},
      {"pwm", false, false, true, 0.060},
      {"vapour", false, true, false, 0.030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ControllerFixture f;
    ControllerState& s = f.c.state;
    s.liquid = c.liquid;
    s.par = c.par;
    s.SHIM = c.SHIM;
    EstimatesConfig config;
    config.flow_ml_per_min = 60;
    Estimates estimates(config);
    f.c.observers.add(estimates.observer());
    f.c.last_reading.read = true;
    s.row_on[1] = s.row_on[3] = true;
    auto at = [&](std::int64_t ms, const char* valve, const char* head) {
      f.clock.advance(ms - f.c.loop.now());
      s.Klapan_status = valve;
      s.T[1] = head;
      s.T[3] = "90";
      notify_observers(f.c, EventSource::operator_action);
    };
    // The system runs (Timer1 enabled), its cycle held still (an interval of 0 never fires).
    f.c.loop.set_interval(Timer1, 0);
    f.c.loop.set_enabled(Timer1, true);
    at(0, "1", "78,5");
    at(60000, "0", "78,5");
    at(90000, "1", "40");
    at(130000, "0", "78,5");
    EXPECT_NEAR(*estimates.values().volume_l, c.litres, 1e-9);
  }
}

// The pressure sensor's reading reaches the strengths, and its failure is told once, on the
// control's thread, with the fixed pressure standing in.
TEST(Estimates, TheSensorsPressureCorrectsTheStrengthsAndItsFailureIsTold) {
  TempDir sys;
  std::filesystem::create_directories(sys.path() / "bus/iio/devices/iio:device0");
  sys.write("bus/iio/devices/iio:device0/name", "bmp280\n");
  sys.write("bus/iio/devices/iio:device0/in_pressure_input", "90.0\n");
  ControllerFixture f;
  ControllerState& s = f.c.state;
  EstimatesConfig config;
  config.pressure_sensor = "bmp280";
  config.pressure_kpa = 101.325;
  Estimates estimates(config, sys.path().string(), std::chrono::milliseconds(10));
  std::vector<std::string> notices;
  estimates.notice = [&](const std::string& text) { notices.push_back(text); };
  f.c.observers.add(estimates.observer());
  f.c.last_reading.read = true;
  s.row_on[3] = true;
  s.T[3] = "90";
  auto settle = [&](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      notify_observers(f.c, EventSource::operator_action);
    }
  };
  settle([&] { return estimates.values().pressure.measured; });
  ASSERT_TRUE(estimates.values().pressure.measured);
  EXPECT_EQ(estimate_text(estimates.values().strength_tank),
            estimate_text(tank_strength(BoilingCurve(90.0), 90.0)));
  EXPECT_TRUE(notices.empty());

  std::filesystem::remove_all(sys.path() / "bus");
  settle([&] { return !estimates.values().pressure.measured; });
  EXPECT_EQ(estimate_text(estimates.values().strength_tank),
            estimate_text(tank_strength(BoilingCurve(101.325), 90.0)));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("the fixed pressure stands in"), std::string::npos) << notices[0];
}

// The estimates alone, on a controller whose record a test writes, with a reading read.
struct Observed : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  Estimates estimates{EstimatesConfig{}};
  Observed() {
    f.c.observers.add(estimates.observer());
    f.c.last_reading.read = true;
  }
};

// A role without a sensor shows its threshold where its reading would be: no estimate from it.
TEST_F(Observed, ARoleWithoutASensorGivesNoEstimate) {
  s.T[1] = "79";
  s.T[3] = "90";
  s.row_on[1] = false;
  s.row_on[3] = true;
  notify_observers(f.c, EventSource::operator_action);
  EXPECT_FALSE(estimates.values().strength_head.has_value());
  EXPECT_TRUE(estimates.values().strength_tank.has_value());
  s.row_on[1] = true;
  notify_observers(f.c, EventSource::operator_action);
  EXPECT_TRUE(estimates.values().strength_head.has_value());
}

// Each strength follows its own reading, event after event, whichever of them changed.
TEST_F(Observed, EachStrengthFollowsItsOwnReading) {
  s.row_on[1] = s.row_on[3] = true;
  const BoilingCurve standard;
  struct Step {
    const char* head;
    const char* tank;
  } steps[] = {{"78.4", "90.0"}, {"78.4", "91.5"}, {"78.9", "91.5"}, {"78.9", "91.5"},
               {"78,9", "92"},   {"0", "92"}};
  for (const Step& step : steps) {
    s.T[1] = step.head;
    s.T[3] = step.tank;
    notify_observers(f.c, EventSource::operator_action);
    const double head = lenient_number(std::string(step.head) == "78,9" ? "78.9" : step.head);
    if (head == 0) {
      EXPECT_FALSE(estimates.values().strength_head.has_value()) << step.head;
    } else {
      EXPECT_EQ(estimates.values().strength_head, product_strength(standard, head)) << step.head;
    }
    EXPECT_EQ(estimates.values().strength_tank,
              tank_strength(standard, lenient_number(step.tank)))
        << step.tank;
  }
  // A tick without a reading carries none.
  f.c.last_reading.read = false;
  notify_observers(f.c, EventSource::operator_action);
  EXPECT_FALSE(estimates.values().strength_tank.has_value());
  f.c.last_reading.read = true;
  notify_observers(f.c, EventSource::operator_action);
  EXPECT_TRUE(estimates.values().strength_tank.has_value());
}

}  // namespace
}  // namespace column
