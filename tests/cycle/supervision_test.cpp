#include "cycle/supervision.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "controller_fixture.h"
#include "outputs/actuators.h"
#include "platform/failure.h"
#include "state/settings_file.h"
#include "state/startup.h"
#include "ui/bars.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;

const char* const kStopped = "СИСТЕМА ОСТАНОВЛЕНА\r\n";

// A started system with all four roles in use (sensors 1 to 4), thresholds at 88,0 but the
// packing's 77,0, emergency limit 99,0. The valve opens on pin(0) and closes on pin(1), the
// coil cooling is pin(4). The valve is closed by hand, so no regulation acts.
struct Supervision : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  unsigned seconds = 0;

  void start(const std::function<void()>& setup = [] {}) {
    create_window(f.c);
    s.LogPath[1] = f.dir.file("keeper.log");
    s.Path = "/opt/keeper/TempKeeper";
    s.ps[1] = s.pf[2] = s.zm[5] = true;
    s.kub[3] = s.kul[4] = true;
    setup();
    save_settings(f.c);
    click_Start_sys_button(f.c);
    click_stp(f.c);
  }
  std::string next_time() {
    ++seconds;
    char time[16];
    std::snprintf(time, sizeof time, "12:%02u:%02u", seconds / 60 % 60, seconds % 60);
    return time;
  }
  void reading(const std::string& time, const std::string& t3, const std::string& t4) {
    f.log(ControllerFixture::log_line(time, {"50", "50", t3, t4}));
  }
  // One control cycle on a fresh reading of the tank and the outlet.
  void cycle(const std::string& t3 = "50", const std::string& t4 = "20") {
    reading(next_time(), t3, t4);
    f.clock.advance(2000);
  }
  // One control cycle on whatever the log's last line is.
  void stale_cycle() { f.clock.advance(2000); }
  int count(Effect::Kind kind) const {
    int n = 0;
    for (const Effect& e : f.platform.effects) n += e.kind == kind;
    return n;
  }
  bool running() const { return f.c.loop.enabled(Timer1); }
};

TEST_F(Supervision, StaleLogRestartsTempKeeperOnTheSixthTickAndStopsOnTheTwelfth) {
  start();
  cycle();  // fresh
  for (int stale = 1; stale <= 5; ++stale) stale_cycle();
  EXPECT_EQ(s.time_error, "5");
  EXPECT_EQ(count(Effect::Kind::program), 0);
  stale_cycle();  // the 6th
  ASSERT_EQ(count(Effect::Kind::program), 1);
  for (const Effect& e : f.platform.effects) {
    if (e.kind == Effect::Kind::program) {
      EXPECT_EQ(e.text, "/opt/keeper/TempKeeper");
    }
  }
  EXPECT_EQ(s.time_error, "0");
  EXPECT_TRUE(s.restart_done);
  for (int stale = 7; stale <= 11; ++stale) stale_cycle();
  EXPECT_TRUE(running());
  stale_cycle();  // the 12th
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "В логе темп-кипера не меняется время показаний");
  EXPECT_FALSE(s.restart_done);
  EXPECT_EQ(count(Effect::Kind::program), 1);
}

TEST_F(Supervision, AFreshTickBetweenReArmsTheRestart) {
  start();
  cycle();
  for (int stale = 1; stale <= 6; ++stale) stale_cycle();
  ASSERT_EQ(count(Effect::Kind::program), 1);
  cycle();  // fresh: the episode ends
  EXPECT_FALSE(s.restart_done);
  for (int stale = 1; stale <= 6; ++stale) stale_cycle();
  EXPECT_EQ(count(Effect::Kind::program), 2);
  EXPECT_TRUE(running());
}

TEST_F(Supervision, WithChLogClearAStaleLogIsOnlyCounted) {
  start([&] { s.Ch_log = 0; });
  cycle();
  for (int stale = 1; stale <= 20; ++stale) stale_cycle();
  EXPECT_EQ(s.time_error, "20");
  EXPECT_EQ(count(Effect::Kind::program), 0);
  EXPECT_TRUE(running());
}

TEST_F(Supervision, ANegativeAllowanceAllowsNoStaleTick) {
  start([&] { s.time_error_def = "-3"; });
  cycle();
  cycle();
  EXPECT_EQ(count(Effect::Kind::program), 0);  // fresh ticks never restart TempKeeper
  stale_cycle();
  EXPECT_EQ(count(Effect::Kind::program), 1);
}

TEST_F(Supervision, ATempKeeperThatCannotBeStartedShowsWhyAndTheTailGoesOn) {
  start([&] {
    s.time_error_def = "0";
    assign_bar(f.c, s.V[4], 420);  // the cooler counts as overheated above 42,0
  });
  f.platform.program_ok = false;
  cycle("50", "45");
  EXPECT_EQ(s.net_vodi, "59");
  stale_cycle();  // 1 > 0: the restart fails
  EXPECT_EQ(s.News, "No such file or directory");
  EXPECT_TRUE(s.restart_done);
  EXPECT_EQ(s.time_error, "0");
  EXPECT_EQ(s.net_vodi, "58");  // the second pass went on to the cooler countdown
  EXPECT_TRUE(running());
  stale_cycle();  // still stale: the next episode stops
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "В логе темп-кипера не меняется время показаний");
}

TEST_F(Supervision, CountersThatAreNoNumberFailTheTail) {
  start();
  struct Case {
    const char* name;
    const char* time_error;
    int ch_log;
    const char* peregrev;
    const char* net_vodi;
    const char* t4;
    bool fails;
  } cases[] = {
      {"time_error, whatever Ch_log says", "x", 0, "60", "60", "20", true},
      {"peregrev", "0", 1, "", "60", "20", true},
      {"net_vodi with the outlet overheated", "0", 1, "60", "x", "88.1", true},
      {"net_vodi with the outlet cool is reloaded", "0", 1, "60", "x", "88", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    s.time_error = k.time_error;
    s.Ch_log = static_cast<CheckBox>(k.ch_log);
    s.peregrev = k.peregrev;
    s.net_vodi = k.net_vodi;
    s.T[3] = "50";
    s.T[4] = k.t4;
    if (k.fails) {
      EXPECT_THROW(supervision_tail(f.c), Failure);
    } else {
      EXPECT_NO_THROW(supervision_tail(f.c));
      EXPECT_EQ(s.net_vodi, "60");
    }
    EXPECT_TRUE(running());
  }
}

TEST_F(Supervision, TheOverheatCountdownStopsAtZeroOrBelow) {
  struct Case {
    const char* peregrev;
    bool stops;
  } cases[] = {{"0", true}, {"-1", true}, {"0,5", false}, {"1", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.peregrev);
    start();
    s.peregrev = k.peregrev;
    s.T[3] = "50";
    s.T[4] = "20";
    supervision_tail(f.c);
    EXPECT_EQ(running(), !k.stops);
    if (k.stops) {
      EXPECT_EQ(s.News, std::string(kStopped) + "Перегрев");
    }
  }
}

TEST_F(Supervision, AnOverheatCountdownStartingAtZeroStopsTheFirstTick) {
  start([&] { s.peregrev_def = "0"; });
  cycle();
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "Перегрев");
}

TEST_F(Supervision, TankEndTemperatureStopsBeforeTheCoilCooling) {
  start();
  cycle("88", "95");
  EXPECT_TRUE(running());  // at the threshold: no stop
  EXPECT_EQ(s.pin[4], "1");
  cycle("50", "20");
  f.take_port_writes();
  cycle("88.1", "95");  // 0,1 degree over
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "Достигнут предел температуры бака");
  for (int byte : f.take_port_writes()) EXPECT_EQ(byte & 16, 0) << byte;  // no cooling
}

TEST_F(Supervision, ATankOutOfUseNeverEndsTheRun) {
  start();
  s.row_on[3] = false;
  s.T[3] = "99.9";
  s.T[4] = "20";
  supervision_tail(f.c);
  EXPECT_TRUE(running());
}

TEST_F(Supervision, CoilCoolingFollowsTheOutletOnEveryTick) {
  start();
  struct Case {
    bool row_on;
    const char* t4;
    const char* pin;
  } cases[] = {{true, "88.1", "1"}, {true, "88", "0"}, {true, "95", "1"}, {false, "95", "0"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.t4);
    s.row_on[4] = k.row_on;
    s.T[3] = "50";
    s.T[4] = k.t4;
    s.net_vodi = "7";
    f.take_port_writes();
    supervision_tail(f.c);
    EXPECT_EQ(s.pin[4], k.pin);
    EXPECT_EQ(f.take_port_writes().size(), 1u);
    if (!k.row_on) {
      EXPECT_EQ(s.net_vodi, "60");  // an outlet out of use is never overheated
    }
  }
  EXPECT_TRUE(running());
}

TEST_F(Supervision, CoolerCountdownStopsOnTheSixtyFirstOverheatedTick) {
  start();
  for (int i = 1; i <= 30; ++i) cycle("50", "88.1");
  EXPECT_EQ(s.net_vodi, "30");
  cycle("50", "88");  // one tick at the threshold reloads the countdown
  EXPECT_EQ(s.net_vodi, "60");
  for (int i = 1; i <= 60; ++i) cycle("50", "88.1");
  EXPECT_EQ(s.net_vodi, "0");
  EXPECT_TRUE(running());
  cycle("50", "88.1");
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "Перегрев холодильника");
}

TEST_F(Supervision, CoolerCountdownStartValues) {
  struct Case {
    const char* net_vodi_def;
    int stops_on;
  } cases[] = {{"0", 1}, {"2", 3}, {"-3", 1}, {"2,5", 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.net_vodi_def);
    start();
    s.net_vodi_def = k.net_vodi_def;
    s.T[3] = "50";
    s.T[4] = "20";
    supervision_tail(f.c);  // a normal tick loads the countdown
    s.T[4] = "88.1";
    int tick = 0;
    while (running() && tick < 10) {
      ++tick;
      supervision_tail(f.c);
    }
    EXPECT_EQ(tick, k.stops_on);
    EXPECT_EQ(s.News, std::string(kStopped) + "Перегрев холодильника");
  }
}

TEST_F(Supervision, EmergencyOverheatStopsForEveryRoleOverTheLimitAndNamesTheLast) {
  struct Case {
    const char* t[4];
    bool row4;
    int stops;
    const char* label;
  } cases[] = {
      {{"99.1", "99.1", "50", "20"}, true, 2, "Насадка"},
      {{"99.1", "50", "50", "20"}, true, 1, "Дефлегм"},
      {{"50", "50", "99.5", "20"}, true, 1, "Бак"},
      {{"50", "50", "50", "99.5"}, true, 1, "охлаждение"},
      {{"99", "50", "50", "20"}, true, 0, nullptr},  // at the limit
      {{"50", "50", "50", "99.5"}, false, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.t[0] + std::string(" ") + k.t[1] + " " + k.t[2] + " " + k.t[3]);
    start([&] {
      // Tank end and cooler limit above the emergency limit, so that only it acts.
      assign_bar(f.c, s.V[3], 1000);
      assign_bar(f.c, s.V[4], 1000);
    });
    s.row_on[4] = k.row4;
    for (int i = 0; i < 4; ++i) s.T[i + 1] = k.t[i];
    int sounds = count(Effect::Kind::sound);
    supervision_tail(f.c);
    EXPECT_EQ(count(Effect::Kind::sound) - sounds, k.stops);
    EXPECT_EQ(running(), k.stops == 0);
    if (k.label) {
      EXPECT_EQ(s.News, std::string(kStopped) + "Аварийный перегрев\r\n" + k.label);
    }
  }
}

// After a protective stop no cooling pulse or pulse-width phase may open the valve or
// overwrite the stop message.
TEST_F(Supervision, AProtectiveStopEndsAPendingCoolingPulse) {
  start();
  s.liquid = false;
  s.par = true;
  click_Auto(f.c);
  f.clock.advance(1500);
  f.c.loop.set_interval(Timer4, 1000);
  f.c.loop.set_enabled(Timer4, true);  // a pulse under way, due to end at 2500
  vkl(f.c);
  reading(next_time(), "88.1", "20");
  f.clock.advance(500);
  ASSERT_FALSE(running());
  std::string news = s.News;
  f.take_port_writes();
  f.clock.advance(5000);
  EXPECT_EQ(s.News, news);
  EXPECT_EQ(s.Klapan_status, "0");
  for (int byte : f.take_port_writes()) EXPECT_EQ(byte & 1, 0) << byte;  // never opened
}

TEST_F(Supervision, AProtectiveStopEndsThePulseWidthPhases) {
  start();
  s.liquid = false;
  s.SHIM = true;
  click_Auto(f.c);
  s.otb = "25000";
  cycle("88.1", "20");  // the tick arms the pulse pair, then the tail stops
  ASSERT_FALSE(running());
  std::string news = s.News;
  f.take_port_writes();
  f.clock.advance(5000);
  EXPECT_EQ(s.News, news);
  EXPECT_EQ(s.Klapan_status, "0");
  for (int byte : f.take_port_writes()) EXPECT_EQ(byte & 1, 0) << byte;  // never opened
}

}  // namespace
}  // namespace column
