#include "cycle/valve_regulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "controller_fixture.h"
#include "outputs/actuators.h"
#include "platform/failure.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"
#include "system/wiring.h"

namespace column {
namespace {

using testing::ControllerFixture;

// A started system reading keeper.log from the test folder. The valve opens on pin(0), closes
// on pin(1); the lift goes up on pin(2), down on pin(3).
struct Regulation : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  unsigned seconds = 0;

  // Settings made in `setup` are saved, so that the system start reads them back.
  void start(const std::function<void()>& setup = [] {}) {
    create_window(f.c);
    s.LogPath[1] = f.dir.file("keeper.log");
    s.ps[1] = s.pf[2] = s.lu[3] = s.ld[4] = true;
    setup();
    save_settings(f.c);
    click_Start_sys_button(f.c);
  }
  void vapour() {
    s.liquid = false;
    s.par = true;
  }
  // Appends a reading with a new time, so that no tick counts as stale.
  void reading(const std::string& t1, const std::string& t2) {
    ++seconds;
    char time[16];
    std::snprintf(time, sizeof time, "12:%02u:%02u", seconds / 60 % 60, seconds % 60);
    f.log(ControllerFixture::log_line(time, {t1, t2, "20", "20"}));
  }
  // One control cycle on a fresh reading.
  void cycle(const std::string& t1, const std::string& t2) {
    reading(t1, t2);
    f.clock.advance(2000);
  }
  std::string pins() const {
    std::string out;
    for (int i = 0; i <= 7; ++i) out += s.pin[i];
    return out;
  }
};

// Thresholds 88,0 (dephlegmator) and 77,0 (packing), tolerance 0,1.
TEST(Thresholds, AboveBelowAndAboveTheToleranceByControlChoice) {
  // clang-format off
  struct Case {
    int choice;
    const char* t1;
    const char* t2;
    int dopusk;
    bool above, below, above_tol;
  } cases[] = {
      {1, "88", "99", 1, false, false, false},    // at the threshold: in band; packing ignored
      {1, "88.1", "10", 1, true, false, false},   // above, but not by more than the tolerance
      {1, "88.2", "10", 1, true, false, true},
      {1, "88.1", "10", 0, true, false, true},
      {1, "88,9", "10", 1, false, false, false},  // a decimal comma ends the number: 88
      {1, "87.9", "99", 1, false, true, false},
      {2, "99", "77", 1, false, false, false},
      {2, "99", "76.9", 1, false, true, false},
      {2, "10", "77.2", 1, true, false, true},
      {3, "50", "77", 1, false, false, false},    // one below, one at: in band
      {3, "50", "77.1", 1, true, false, false},   // one below, one above: above
      {3, "50", "76", 1, false, true, false},
      {3, "88.1", "77.2", 1, true, false, true},
      {3, "", "", 1, false, true, false},         // no reading counts as 0
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.choice) + " " + k.t1 + " " + k.t2);
    ControllerFixture f;  // the tolerance bar saves the settings into its folder
    ControllerState& s = f.c.state;
    for (int i = 1; i <= 3; ++i) s.opstop[i] = i == k.choice;
    assign_bar(f.c, s.dopusk, k.dopusk);
    s.T[1] = k.t1;
    s.T[2] = k.t2;
    EXPECT_EQ(above(s), k.above);
    EXPECT_EQ(below(s), k.below);
    EXPECT_EQ(above_tolerance(s), k.above_tol);
  }
}

TEST(Thresholds, StatusLineShowsBothRowsWhateverTheChoice) {
  FakePlatform p;
  Controller c(p, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.state.opstop = {};
  c.state.opstop[1] = true;
  c.state.T[1] = "88.1";
  c.state.T[2] = "77";
  status_line(c);
  EXPECT_EQ(c.state.News, "Дефлегматор зашкалил\r\nНасадка в норме\r\n");
  c.state.T[1] = "88";
  c.state.T[2] = "77.1";
  status_line(c);
  EXPECT_EQ(c.state.News, "Дефлегматор в норме\r\nНасадка зашкалила\r\n");
}

TEST(SpacedAction, TheWaitCounterLetsOneTickInWaitDefPlusOneAct) {
  // clang-format off
  struct Case {
    int wait_ch;
    const char* wait;
    bool done;
    const char* wait_after;
  } cases[] = {
      {0, "5", true, "5"},       // no counter in use: always, and the counter stays
      {1, "", true, "10"},       // no number reads as 0: act and reload
      {1, "0", true, "10"},
      {1, "нет", true, "10"},
      {1, "3", false, "2"},
      {1, "1", false, "0"},
      {1, "-2", true, "10"},     // a counter below 0 has run out as well
      {1, "1,5", false, "0,5"},  // fractional: counts down like any other
      {1, "0,5", true, "10"},    // and reads as 0 once below 1
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.wait);
    FakePlatform p;
    Controller c(p, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    c.state.wait_ch = static_cast<CheckBox>(k.wait_ch);
    c.state.wait = k.wait;
    c.state.wait_def = "10";
    bool done = false;
    spaced(c, [&] { done = true; });
    EXPECT_EQ(done, k.done);
    EXPECT_EQ(c.state.wait, k.wait_after);
  }
}

TEST(SpacedAction, ACounterThatIsNoNumberInTheLocalesFormFails) {
  FakePlatform p;
  Controller c(p, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.state.wait = "3 раза";  // reads as 3 in the zero test, then fails the strict count
  bool done = false;
  EXPECT_THROW(spaced(c, [&] { done = true; }), Failure);
  EXPECT_FALSE(done);
  EXPECT_EQ(c.state.wait, "3 раза");
}

TEST_F(Regulation, LiquidClosesAboveOpensBelowAndSpacesTheLiftMoves) {
  start([&] { s.wait_def = "2"; });
  ASSERT_EQ(s.wait, "2");

  cycle("88.1", "70");  // above: the valve closes, the lift waits
  EXPECT_EQ(s.News, "Дефлегматор зашкалил\r\nНасадка в норме\r\nКлапан закрыт");
  EXPECT_EQ(pins(), "01000000");
  EXPECT_EQ(s.wait, "1");
  cycle("88.1", "70");
  EXPECT_EQ(s.wait, "0");
  EXPECT_FALSE(f.c.loop.enabled(Timer5));
  cycle("88.1", "70");  // the third tick moves the lift up
  EXPECT_EQ(pins(), "01100000");
  EXPECT_TRUE(f.c.loop.enabled(Timer5));
  EXPECT_EQ(s.wait, "2");

  cycle("88", "77");  // in band counts as below: the valve opens, the lift waits again
  EXPECT_EQ(s.News, "Дефлегматор в норме\r\nНасадка в норме\r\nКлапан открыт");
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_EQ(s.pin[0], "1");
  EXPECT_EQ(s.pin[1], "0");
  EXPECT_EQ(s.pin[3], "0");
  EXPECT_EQ(s.wait, "1");
  cycle("50", "50");
  cycle("50", "50");  // the third tick moves the lift down
  EXPECT_EQ(s.pin[3], "1");
  EXPECT_EQ(s.wait, "2");
}

TEST_F(Regulation, LiquidWithoutTheWaitCounterMovesTheLiftEveryTick) {
  start();
  s.wait_ch = 0;
  s.wait = "7";
  cycle("50", "50");
  EXPECT_TRUE(f.c.loop.enabled(Timer6));
  EXPECT_EQ(s.wait, "7");
}

// From idle through a delay, a cooling pulse, a shortened delay and maximum cooling to the
// overheat stop.
TEST_F(Regulation, VapourFromDelayToPulseToMaximumCoolingAndTheStop) {
  start([&] {
    s.peregrev_def = "2";
    s.step_d = "3000";
    s.wait_ch = 0;
  });
  vapour();

  cycle("50", "50");  // @2000, below and idle: the delay grows by step_up and starts
  EXPECT_EQ(s.time3, "3000");
  EXPECT_TRUE(f.c.loop.enabled(Timer3));
  EXPECT_EQ(f.c.loop.interval(Timer3), 3000);
  EXPECT_EQ(s.Klapan_status, "0");

  cycle("50", "50");  // @4000: the delay runs, nothing changes
  EXPECT_EQ(s.time3, "3000");
  f.clock.advance(999);
  EXPECT_EQ(s.Klapan_status, "0");
  f.clock.advance(1);  // @5000: the delay is over, the pulse starts
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_EQ(s.News, "Клапан открыт");
  EXPECT_EQ(s.pin[0], "1");

  reading("50", "50");
  f.clock.advance(1000);  // @6000: the tick lands on the pulse's end and leaves it there
  EXPECT_EQ(s.Klapan_status, "0");
  EXPECT_EQ(s.News, "Охлаждение отключено на\r\n3\r\n секунд");
  EXPECT_EQ(f.c.window.news_color, kLightPink);
  EXPECT_FALSE(f.c.loop.enabled(Timer4));

  cycle("50", "50");  // @8000: idle again, the next delay
  EXPECT_EQ(s.time3, "4000");
  cycle("50", "50");    // @10000
  cycle("88.1", "50");  // @12000: the delay ends first, then an above tick shortens it
  EXPECT_EQ(s.time3, "1000");
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_EQ(f.c.loop.interval(Timer3), 1000);
  EXPECT_TRUE(f.c.loop.enabled(Timer3) && f.c.loop.enabled(Timer4));

  cycle("88.1", "50");  // @14000: 1000 < step_d: maximum cooling
  EXPECT_EQ(s.time3, "0");
  EXPECT_EQ(s.peregrev, "1");
  EXPECT_EQ(s.News, "Максимум охлаждения!\r\nДо остановки 1 циклов ");
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_FALSE(f.c.loop.enabled(Timer3) || f.c.loop.enabled(Timer4));

  cycle("88.1", "50");  // @16000: the countdown reaches 0 and the tail stops the system
  EXPECT_EQ(s.peregrev, "0");
  EXPECT_EQ(s.News, "СИСТЕМА ОСТАНОВЛЕНА\r\nПерегрев");
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(s.Klapan_status, "0");
}

// A countdown that holds no number cannot count down: with maximum cooling not helping it
// has run out, and the tail stops the system in the same tick.
TEST_F(Regulation, VapourOverheatCountdownThatIsNoNumberRunsOutAtMaximumCooling) {
  start([&] { s.wait_ch = 0; });
  vapour();
  s.time3 = "0";
  s.peregrev = "6O";
  cycle("88.1", "50");
  EXPECT_EQ(s.peregrev, "0");
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(s.News, "СИСТЕМА ОСТАНОВЛЕНА\r\nПерегрев");
}

TEST_F(Regulation, VapourNotAboveTickThatFindsIdleTimersReloadsTheOverheatCountdown) {
  start();
  vapour();
  s.peregrev = "5";
  cycle("50", "50");
  EXPECT_EQ(s.peregrev, "60");
}

TEST_F(Regulation, VapourPulseOnAnAboveTickRunsInFullFromThatTick) {
  start();
  vapour();
  s.wait_ch = 0;
  s.time3 = "20000";
  s.voda_vkl = "1500";
  reading("88.1", "50");
  f.clock.advance(1999);
  // A pulse started by the delay 1 ms before the tick.
  f.c.loop.set_interval(Timer4, 1500);
  f.c.loop.set_enabled(Timer4, true);
  f.clock.advance(1);  // @2000: above, a new pulse starts now
  EXPECT_EQ(s.time3, "16000");
  f.clock.advance(1499);
  EXPECT_EQ(s.Klapan_status, "1");
  f.clock.advance(1);
  EXPECT_EQ(s.Klapan_status, "0");
}

TEST_F(Regulation, VapourAboveWhileTheWaitCounterCountsStillStartsAPulse) {
  start();
  vapour();
  s.wait = "3";
  f.c.loop.set_interval(Timer3, 777);
  s.delay_left = 2;
  s.T[1] = "88.1";
  double t = 5000;
  ASSERT_TRUE(vapour_step(f.c, t));
  EXPECT_EQ(s.wait, "2");
  EXPECT_EQ(s.time3, "5000");  // not shortened
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_TRUE(f.c.loop.enabled(Timer3) && f.c.loop.enabled(Timer4));
  EXPECT_EQ(f.c.loop.interval(Timer3), 777);
  EXPECT_EQ(s.delay_left, 2);
}

TEST_F(Regulation, VapourWithNoDelayLeftGoesToMaximumCoolingWithoutTouchingTheCounter) {
  start();
  vapour();
  s.wait = "3";
  s.T[1] = "88.1";
  double t = 0;
  ASSERT_TRUE(vapour_step(f.c, t));
  EXPECT_EQ(s.wait, "3");
  EXPECT_EQ(s.peregrev, "59");
  EXPECT_EQ(s.News, "Максимум охлаждения!\r\nДо остановки 59 циклов ");
}

TEST_F(Regulation, VapourNotAboveWithATimerRunningEndsTheBlockAndChangesNothing) {
  start();
  vapour();
  s.stab_temp = "4";
  s.peregrev = "7";
  f.c.loop.set_interval(Timer3, 0);
  f.c.loop.set_enabled(Timer3, true);
  s.T[1] = "88";
  s.T[2] = "77";
  double t = 2000;
  EXPECT_FALSE(vapour_step(f.c, t));
  EXPECT_EQ(s.stab_temp, "4");
  EXPECT_EQ(s.peregrev, "7");
}

TEST_F(Regulation, TenInBandVapourTicksLengthenTheDelay) {
  start();
  vapour();
  s.T[1] = "88";  // choice 3: dephlegmator at, packing below: in band
  s.T[2] = "50";
  for (int i = 1; i <= 10; ++i) {
    f.c.loop.set_enabled(Timer3, false);
    double t = lenient_number(s.time3);
    ASSERT_TRUE(vapour_step(f.c, t));
    stable_credit(f.c);
    if (i == 9) {
      EXPECT_EQ(s.stab_temp, "9");
      EXPECT_EQ(s.time3, "2000");
    }
  }
  EXPECT_EQ(s.stab_temp, "0");
  EXPECT_EQ(s.time3, "3000");
}

TEST_F(Regulation, VapourDelayIsWrittenBackAsWholeMilliseconds) {
  start();
  vapour();
  s.step_up = "0.7";
  s.T[1] = "50";
  s.T[2] = "50";
  double t = 2000.6;
  ASSERT_TRUE(vapour_step(f.c, t));
  EXPECT_EQ(s.time3, "2001");  // 2001,3 with the fraction dropped
  EXPECT_EQ(f.c.loop.interval(Timer3), 2001);
}

TEST_F(Regulation, VapourPreStepClosesAValveLeftOpenOutsideAPulse) {
  start();
  vkl(f.c);
  f.c.loop.set_enabled(Timer4, true);
  vapour_prestep(f.c);
  EXPECT_EQ(s.Klapan_status, "1");
  f.c.loop.set_enabled(Timer4, false);
  vapour_prestep(f.c);
  EXPECT_EQ(s.Klapan_status, "0");
}

TEST_F(Regulation, VapourPulseLengthOutsideTheTimersRangeFailsTheTick) {
  start();
  vapour();
  s.voda_vkl = "70000";
  cycle("50", "50");
  EXPECT_EQ(s.News, "Недопустимый интервал таймера: 70000 мс");
  EXPECT_EQ(s.time3, "2000");
  EXPECT_FALSE(f.c.loop.enabled(Timer3));
}

TEST(Timer3, LongDelaysAreCountedInMinutes) {
  struct Case {
    double t;
    int interval, minutes;
  } cases[] = {
      {2000, 2000, 0},    {60000, 60000, 0},   {60001, 1, 1},
      {150000, 30000, 2}, {120000, 60000, 1},  {120001, 1, 2},
      {2500.5, 2500, 0},  {60000.5, 60000, 0}, {0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.t);
    FakePlatform p;
    Controller c(p, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    c.state.delay_left = 9;
    program_Timer3(c, k.t);
    EXPECT_EQ(c.loop.interval(Timer3), k.interval);
    EXPECT_EQ(c.state.delay_left, k.minutes);
  }
  FakePlatform p;
  Controller c(p, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  EXPECT_THROW(program_Timer3(c, -1), Failure);
  EXPECT_THROW(program_Timer3(c, 1e300), Failure);
}

TEST(Timer3, A150SecondDelayRunsOutInMinutesAndStartsThePulse) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.ps[1] = true;
  s.liquid = false;
  s.par = s.Auto = true;
  f.c.loop.set_interval(Timer4, 1000);
  program_Timer3(f.c, 150000);
  f.c.loop.set_enabled(Timer3, true);
  f.clock.advance(30000);
  EXPECT_EQ(s.delay_left, 1);
  EXPECT_EQ(f.c.loop.interval(Timer3), 60000);
  f.clock.advance(60000);
  EXPECT_EQ(s.delay_left, 0);
  f.clock.advance(59999);
  EXPECT_NE(s.Klapan_status, "1");
  f.clock.advance(1);  // 150000 ms after the start
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_FALSE(f.c.loop.enabled(Timer3));
  EXPECT_TRUE(f.c.loop.enabled(Timer4));
  s.time3 = "1500";
  f.clock.advance(1000);
  EXPECT_EQ(s.Klapan_status, "0");
  EXPECT_EQ(s.News, "Охлаждение отключено на\r\n1,5\r\n секунд");
  EXPECT_EQ(s.time3_S, "1,5");
  EXPECT_FALSE(f.c.loop.enabled(Timer4));
}

TEST(Timer4, ADelayThatIsNoNumberStillEndsThePulseAndSaysWhy) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.ps[1] = true;
  s.time3 = "долго";
  s.time3_S = "2";
  vkl(f.c);
  f.c.loop.set_interval(Timer4, 1000);
  f.c.loop.set_enabled(Timer4, true);
  f.clock.advance(1000);
  EXPECT_EQ(s.Klapan_status, "0");
  EXPECT_EQ(s.pin[0], "0");
  EXPECT_EQ(s.News, "Несоответствие типа: \"долго\" не является числом");
  EXPECT_EQ(s.time3_S, "2");
  EXPECT_EQ(f.c.window.news_color, kLightPink);
  EXPECT_FALSE(f.c.loop.enabled(Timer4));
}

TEST(StableCredit, TenCountedTicksLengthenTheDelayInAnyMode) {
  struct Case {
    const char* stab;
    const char* time3_after;
    const char* stab_after;
  } cases[] = {{"10", "2500", "0"}, {"9", "2000", "9"}, {"11", "2000", "11"}};
  for (const Case& k : cases) {
    FakePlatform p;
    Controller c(p, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    c.state.stab_temp = k.stab;
    c.state.step_up = "500";
    stable_credit(c);
    EXPECT_EQ(c.state.time3, k.time3_after);
    EXPECT_EQ(c.state.stab_temp, k.stab_after);
  }
  FakePlatform p;
  Controller c(p, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.state.stab_temp = "";
  EXPECT_THROW(stable_credit(c), Failure);
}

}  // namespace
}  // namespace column
