/*
 * Runs a simulated plant through virtual time and checks what it logs, reports and does to its
 * model. The fixture holds the configuration, and a test edits it before make() builds a plant
 * from it. From then on the test drives the plant by hand with port writes, scheduled faults and
 * advance_to(). Results are read back from the log file, from the per-second records gathered in
 * seconds, and from the plant's own model and relays.
 */
#include "plant/plant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/acquisition.h"
#include "model/numbers.h"
#include "platform/text_file.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::TempDir;

struct PlantTest : ::testing::Test {
  TempDir dir;
  PlantConfig config;
  std::vector<PlantSecond> seconds;

  PlantTest() {
    config.log_path = dir.file("keeper.log");
    // Without noise a logged reading can be compared with the model to within 0.01.
    config.noise_c = 0;
    config.clock_start_s = 10 * 3600;
    config.wiring.ps = 2;
    config.wiring.pf = 3;
    config.params.tank_l = 4;
  }

  // The callback captures the fixture, not the local plant, so it stays valid once the plant is
  // returned.
  Plant make() {
    Plant p(config);
    p.on_second = [this](const PlantSecond& s) { seconds.push_back(s); };
    return p;
  }

  std::vector<std::string> log() const { return split_lines(TempDir::read(config.log_path)); }
};

TEST_F(PlantTest, WritesALineEveryWholeSecondWithTheLoggersClock) {
  Plant p = make();
  // One millisecond short of the first whole second, so nothing is written; going on to 3500 then
  // passes 1000, 2000 and 3000, which makes three lines.
  p.advance_to(999);
  EXPECT_TRUE(log().empty());
  p.advance_to(3500);
  const std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(log_field(lines[0], 1, 8), "10:00:01");
  EXPECT_EQ(log_field(lines[2], 1, 8), "10:00:03");
  EXPECT_EQ(p.now(), 3500);
  EXPECT_EQ(p.next_second(), 4000);
  ASSERT_EQ(seconds.size(), 3u);
  EXPECT_EQ(seconds[2].ms, 3000);
}

TEST_F(PlantTest, SensorsSitWhereTheConfigurationPlacesThem) {
  config.sensors = {SensorRole::spare, SensorRole::tank, SensorRole::packing, SensorRole::outlet,
                    SensorRole::dephlegmator};
  Plant p = make();
  p.advance_to(900 * 1000);  // the tank is warm, the column still cold
  const std::string last = log().back();
  EXPECT_NEAR(lenient_number(log_field(last, 10, 9)), 20.0, 0.01);
  EXPECT_NEAR(lenient_number(log_field(last, 20, 9)), p.model().tank_c(), 0.01);
  EXPECT_GT(p.model().tank_c(), 60.0);
  EXPECT_NEAR(lenient_number(log_field(last, 30, 9)), p.model().packing_c(), 0.01);
}

TEST_F(PlantTest, ThePortByteDrivesTheValveAtTheTimeItIsWritten) {
  Plant p = make();
  p.set_port(1500, 0b01);  // pin 2: open
  EXPECT_TRUE(p.relays().valve_open());
  p.set_port(1750, 0b10);  // pin 3: close
  EXPECT_FALSE(p.relays().valve_open());
  p.advance_to(2000);
  ASSERT_EQ(seconds.size(), 2u);
  // The first record is from 1000 ms, before the write at 1500, so later writes must not show in
  // it.
  EXPECT_FALSE(seconds[0].valve_open);
  EXPECT_EQ(seconds[1].byte, 0b10);
}

TEST_F(PlantTest, FaultsActAtTheirSecond) {
  config.params.tank_l = 4;
  Plant p = make();
  // Scheduled out of time order on purpose. A fault between two seconds acts at the next whole
  // one: 10500 still leaves water at 10999 and takes it at 11000.
  p.schedule(Fault{10500, FaultKind::water_lost});
  p.schedule(Fault{5000, FaultKind::sensor_zero, 5});
  p.schedule(Fault{12000, FaultKind::heater_fails});
  p.advance_to(10999);
  EXPECT_TRUE(p.model().water);
  EXPECT_EQ(log_field(log()[3], 50, 9), "20.00");  // the spare sensor, in the room
  EXPECT_EQ(log_field(log()[4], 50, 9), "0.00");   // the line of second 5
  p.advance_to(11000);
  EXPECT_FALSE(p.model().water);
  EXPECT_TRUE(p.model().heater);
  p.advance_to(12000);
  EXPECT_FALSE(p.model().heater);
}

TEST_F(PlantTest, AHungLoggerWritesAgainOnceItsProgramIsStarted) {
  Plant p = make();
  p.schedule(Fault{3000, FaultKind::logger_hangs});
  p.advance_to(6000);
  // The hang at 3000 already suppresses that second's line, leaving seconds 1 and 2. Seconds
  // without a line are still reported, with logged false.
  EXPECT_EQ(log().size(), 2u);
  EXPECT_FALSE(seconds[4].logged);
  p.program_started(6200);
  p.advance_to(8000);
  const std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 4u);
  // Missed lines are not made up: after the start at 6200 the next ones are seconds 7 and 8.
  EXPECT_EQ(log_field(lines[2], 1, 8), "10:00:07");
  EXPECT_EQ(p.starts(), std::vector<std::int64_t>{6200});
}

TEST_F(PlantTest, ADeadLoggerStaysSilentWhateverIsStarted) {
  Plant p = make();
  p.schedule(Fault{3000, FaultKind::logger_dies});
  p.advance_to(5000);
  p.program_started(5000);
  p.advance_to(20000);
  EXPECT_EQ(log().size(), 2u);
  EXPECT_EQ(p.starts().size(), 1u);
}

TEST_F(PlantTest, TheSystemStopPinCutsTheHeaterOfAColumnWiredSo) {
  config.wiring.ss = 7;
  for (bool cuts : {true, false}) {
    config.params.stop_cuts_heater = cuts;
    Plant p = make();
    p.advance_to(300 * 1000);
    const double warm_c = p.model().tank_c();
    // Pin 7 is bit 5 of the port byte, since pin 2 is bit 0.
    p.set_port(300 * 1000, 1 << (7 - 2));
    p.advance_to(600 * 1000);
    if (cuts) {
      EXPECT_LT(p.model().tank_c(), warm_c) << "the tank cools";
    } else {
      EXPECT_GT(p.model().tank_c(), warm_c + 10) << "the tank heats on";
    }
  }
}

TEST_F(PlantTest, KeepsTheHighestTemperatures) {
  Plant p = make();
  p.advance_to(600 * 1000);
  // The heater fails one second on, leaving almost ten minutes of cooling, so a maximum that
  // merely followed the current reading would fail here.
  p.schedule(Fault{601000, FaultKind::heater_fails});
  p.advance_to(1200 * 1000);
  EXPECT_GT(p.highest()[2], p.model().tank_c());  // the tank has cooled since
  EXPECT_GE(p.highest()[2], 50.0);
}

}  // namespace
}  // namespace column
