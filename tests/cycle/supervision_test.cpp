#include "cycle/supervision.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "controller_fixture.h"
#include "outputs/actuators.h"
#include "platform/failure.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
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

// A counter that is no number fails its own step only: the failure is shown and every later
// protection of the tail still acts in the same tick.
TEST_F(Supervision, AStepThatFailsShowsWhyAndTheLaterProtectionsStillAct) {
  struct Bad {
    const char* name;
    const char* time_error;
    const char* peregrev;
    const char* shown;
  } bads[] = {
      {"time_error", "x", "60", "Несоответствие типа: \"x\" не является числом"},
      {"peregrev", "0", "6O", "Несоответствие типа: \"6O\" не является числом"},
      {"peregrev with a decimal point", "0", "60.0",
       "Несоответствие типа: \"60.0\" не является числом"},
  };
  struct Situation {
    const char* name;
    const char* t1;
    const char* t3;
    const char* t4;
    const char* stop;  // nullptr: the column runs on
  } situations[] = {
      {"tank at its end", "50", "88.1", "20", "Достигнут предел температуры бака"},
      {"dephlegmator over the limit", "99.1", "50", "20", "Аварийный перегрев\r\nДефлегм"},
      {"outlet hot", "50", "50", "88.1", nullptr},
  };
  for (const Bad& bad : bads) {
    for (const Situation& at : situations) {
      SCOPED_TRACE(std::string(bad.name) + ", " + at.name);
      start();
      s.time_error = bad.time_error;
      s.peregrev = bad.peregrev;
      s.net_vodi = "7";
      s.T[1] = at.t1;
      s.T[3] = at.t3;
      s.T[4] = at.t4;
      supervision_tail(f.c);
      if (at.stop) {
        EXPECT_FALSE(running());
        EXPECT_EQ(s.News, std::string(kStopped) + at.stop);
      } else {
        EXPECT_TRUE(running());
        EXPECT_EQ(s.News, bad.shown);
        EXPECT_EQ(s.pin[4], "1");    // the coil cooling switched on
        EXPECT_EQ(s.net_vodi, "6");  // the cooler countdown counted
      }
    }
  }
}

TEST_F(Supervision, EveryFailureOfATickIsShownTheFirstReplacingTheBox) {
  start();
  s.News = "Клапан открыт";
  s.time_error = "x";
  s.peregrev = "6O";
  s.T[3] = "50";
  s.T[4] = "20";
  supervision_tail(f.c);
  EXPECT_EQ(s.News,
            "Несоответствие типа: \"x\" не является числом\r\n"
            "Несоответствие типа: \"6O\" не является числом");

  // After the tick's error path (a missing log) the tail's failure is added to the log's.
  s.time_error = "0";
  s.LogPath[1] = f.dir.file("nowhere.log");
  f.clock.advance(2000);
  EXPECT_EQ(s.News, s.LogPath[1] +
                        ": No such file or directory\r\n"
                        "Несоответствие типа: \"6O\" не является числом");
  EXPECT_TRUE(running());

  // A stale counter that is no number fails the acquisition and the tail: shown once.
  s.LogPath[1] = f.dir.file("keeper.log");
  s.peregrev = "60";
  cycle();
  s.time_error = "x";
  stale_cycle();
  EXPECT_EQ(s.News, "Несоответствие типа: \"x\" не является числом");
}

// A cooler countdown that is no number cannot count down: while the outlet is cool the
// start value is shown as the failure it is, once the outlet overheats the countdown has run
// out.
TEST_F(Supervision, ACoolerCountdownThatIsNoNumberStopsAtOnceWhenTheOutletOverheats) {
  start([&] { s.net_vodi_def = "6O"; });
  const std::string shown = "Несоответствие типа: \"6O\" не является числом";
  cycle("50", "88");  // at the threshold: cool
  EXPECT_TRUE(running());
  EXPECT_EQ(s.net_vodi, "6O");
  EXPECT_EQ(s.News, shown);
  cycle("50", "88.1");
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "Перегрев холодильника\r\n" + shown);
  EXPECT_EQ(s.stop_reason, "Перегрев холодильника");
}

// A log that cannot be read is a stale log: TempKeeper is started again on the 6th tick and
// the system stops on the 12th, while the tail watches the last good readings meanwhile.
TEST_F(Supervision, AnUnreadableLogRestartsTempKeeperAndThenStops) {
  start();
  assign_bar(f.c, s.V[4], 420);  // the last good outlet reading, 45, is over 42,0
  cycle("50", "45");
  ASSERT_EQ(s.net_vodi, "59");
  std::filesystem::remove(s.LogPath[1]);
  std::filesystem::create_directory(s.LogPath[1]);
  for (int blind = 1; blind <= 5; ++blind) stale_cycle();
  EXPECT_EQ(s.time_error, "5");
  EXPECT_EQ(s.News, s.LogPath[1] + ": Is a directory");
  EXPECT_EQ(s.net_vodi, "54");
  EXPECT_EQ(count(Effect::Kind::program), 0);
  stale_cycle();
  EXPECT_EQ(count(Effect::Kind::program), 1);
  for (int blind = 7; blind <= 11; ++blind) stale_cycle();
  EXPECT_TRUE(running());
  stale_cycle();
  EXPECT_FALSE(running());
  EXPECT_EQ(s.News, std::string(kStopped) + "В логе темп-кипера не меняется время показаний");
  EXPECT_EQ(count(Effect::Kind::program), 1);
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
