/*
 * Checks pulse-width take-off: how a share in thousandths of a percent becomes a closed and an
 * open time within one period, and how that share is set by hand or regulated by temperature.
 * Several tests call pwm_step directly on a state they fill in; the last runs the log, the control
 * tick and both timers on a clock it advances itself. A step arms Timer8 for the closed part; its
 * tick opens the valve and starts Timer9, whose tick closes it. Timers and messages are often
 * preset to marker values, so that an untouched one can be told from a rewritten one.
 */
#include "cycle/pwm_regulation.h"

#include <gtest/gtest.h>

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

// Pulse-width take-off in automatic work, thresholds 88,0 and 77,0 (both sensors count),
// tolerance 0,1, period 2 s. The valve opens on pin(0) and closes on pin(1).
struct Pwm : ::testing::Test {
  ControllerFixture f;
  // Refers into f, so f must stay declared before it.
  ControllerState& s = f.c.state;
  void SetUp() override {
    create_window(f.c);
    // The index is the pin number plus one: ps[1] is pin(0), pf[2] is pin(1).
    s.ps[1] = s.pf[2] = true;
    s.liquid = false;
    s.SHIM = true;
    click_Auto(f.c);
  }
  // Sets the dephlegmator (T[1]) and the packing (T[2]) directly, without a log line or a control
  // tick.
  void readings(const char* t1, const char* t2) {
    s.T[1] = t1;
    s.T[2] = t2;
  }
};

// Both parts must add up to the period. At 1 s a share of 50 gives 0,5 ms open and 999,5 ms
// closed, which round to 0 and 1000; rounding both halves up would make 1001. A share of 150 gives
// 1,5 and 998,5, hence 2 and 998.
TEST(PulseTimers, ArmingSplitsThePeriodRoundingHalvesToEven) {
  struct Case {
    int interval;
    const char* otb;
    int closed, open;
  } cases[] = {
      {2, "25000", 1500, 500}, {1, "12345", 877, 123}, {60, "100000", 0, 60000},
      {60, "0", 60000, 0},     {1, "50", 1000, 0},     {1, "150", 998, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.otb);
    ControllerFixture f;
    assign_bar(f.c, f.c.state.Interval, k.interval);
    f.c.state.otb = k.otb;
    arm_pulse_timers(f.c);
    EXPECT_TRUE(f.c.loop.enabled(Timer8));
    // Timer9 gets its interval now but must rest until the closed part is over.
    EXPECT_FALSE(f.c.loop.enabled(Timer9));
    EXPECT_EQ(f.c.loop.interval(Timer8), k.closed);
    EXPECT_EQ(f.c.loop.interval(Timer9), k.open);
  }
}

TEST_F(Pwm, HandSetShare) {
  struct Case {
    int percent;
    const char* otb;
    const char* news;
    bool timer8;
    const char* klapan;
  } cases[] = {
      {0, "0", "Отбор остановлен", false, "0"},
      {98, "98000", "-", true, "-"},                     // pulsed: 40 ms closed, 1960 ms open
      {99, "100000", "Отбор максимальный", false, "1"},  // within step_up of 100 %
      {100, "100000", "Отбор максимальный", false, "1"},
  };
  s.manual_otb_Ch = 1;
  click_manual_otb_Ch(f.c);
  click_Auto(f.c);
  // Without a usable box the share would be regulated by temperature, and the rows would exercise
  // the wrong branch.
  ASSERT_TRUE(s.manual_otb_Ch_enabled);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.percent);
    assign_bar(f.c, s.manual_otb, k.percent);
    s.News = s.Klapan_status = "-";
    f.c.loop.set_interval(Timer8, 0);
    // Timer8 runs beforehand, so the rows at 0, 99 and 100 % show that a hand-set full stop or
    // full opening switches it off. The automatic maximum leaves it running.
    f.c.loop.set_enabled(Timer8, true);
    pwm_step(f.c);
    EXPECT_EQ(s.otb, k.otb);
    EXPECT_EQ(s.News, k.news);
    EXPECT_EQ(s.Klapan_status, k.klapan);
    EXPECT_EQ(f.c.loop.enabled(Timer8), k.timer8);
    EXPECT_FALSE(f.c.loop.enabled(Timer9));
  }
  assign_bar(f.c, s.manual_otb, 98);
  pwm_step(f.c);
  EXPECT_EQ(f.c.loop.interval(Timer8), 40);
  EXPECT_EQ(f.c.loop.interval(Timer9), 1960);
}

TEST_F(Pwm, HandSetShareWithTemperatureReactionClosesTheValveAboveTheThresholds) {
  s.manual_otb_Ch = 1;
  click_manual_otb_Ch(f.c);
  click_Auto(f.c);
  s.manual_temp_CH = 1;
  ASSERT_TRUE(s.manual_temp_CH_enabled);
  assign_bar(f.c, s.manual_otb, 50);
  // Differs from the hand-set 50000, so a share written in spite of the reaction would show.
  s.otb = "7000";
  f.c.loop.set_interval(Timer8, 0);
  f.c.loop.set_enabled(Timer8, true);
  // Opens the valve, so that the "0" below can only come from the step closing it.
  vkl(f.c);

  readings("88.1", "50");
  pwm_step(f.c);
  EXPECT_EQ(s.Klapan_status, "0");
  EXPECT_EQ(s.otb, "7000");
  EXPECT_EQ(s.News, "Дефлегматор зашкалил\r\nНасадка в норме\r\n");
  EXPECT_TRUE(f.c.loop.enabled(Timer8));
  EXPECT_EQ(f.c.loop.interval(Timer8), 0);

  readings("88", "77");  // not above: the hand-set share is pulsed
  pwm_step(f.c);
  EXPECT_EQ(s.otb, "50000");
  EXPECT_EQ(f.c.loop.interval(Timer8), 1000);

  // The reaction counts only while its box can be used.
  s.manual_temp_CH_enabled = false;
  readings("88.1", "50");
  pwm_step(f.c);
  EXPECT_EQ(s.otb, "50000");
  EXPECT_EQ(f.c.loop.interval(Timer9), 1000);
}

TEST_F(Pwm, AHandSetBoxThatCannotBeUsedLeavesTheShareToTheRegulation) {
  s.manual_otb_Ch = 1;
  s.manual_otb_Ch_enabled = false;
  assign_bar(f.c, s.manual_otb, 50);
  // With no wait counter the raise happens at once: 25000 becomes 26000, not the hand-set 50000.
  s.wait_ch = 0;
  s.otb = "25000";
  readings("50", "50");
  pwm_step(f.c);
  EXPECT_EQ(s.otb, "26000");
}

// Every branch of the automatic share. Before each step Timer8 runs with interval 0 and Timer9
// rests with interval 7, so that "left as they are" shows.
TEST_F(Pwm, AutomaticShare) {
  // Armed means a new pulse pair and no message. Both stopped outcomes close the valve, but only
  // plain stopped switches the timers off; max_left opens it and leaves the timers, and nothing
  // touches neither valve, message nor timers.
  enum Outcome { armed, stopped, stopped_left, max_left, nothing };
  struct Case {
    const char* name;
    int choice;
    // 88.1 is over the threshold by just the tolerance, so pulsing goes on; 88.2 exceeds it and
    // the valve is stopped, while otb keeps a share for later.
    const char* t1;
    const char* t2;
    const char* otb;
    // Counts in-band ticks; a tick above or below resets it. At 9 the next in-band tick makes ten:
    // the count returns to 0 and the share may rise, even if the wait counter then holds the raise
    // back.
    const char* stab;
    // "3" postpones the change and becomes "2"; "0" lets it happen and reloads "10".
    const char* wait;  // nullptr: the wait counter is not in use
    // Lowering takes off 4000 and raising adds 1000, held within 0 and 100000: 3000 falls to 0,
    // 99000 rises to 100000.
    const char* otb_after;
    const char* stab_after;
    const char* wait_after;
    Outcome outcome;
  } cases[] = {
      {"above, lowered", 3, "88.1", "50", "25000", "5", nullptr, "21000", "0", "3", armed},
      {"above, counter counts", 3, "88.1", "50", "25000", "5", "3", "25000", "0", "2", armed},
      {"above, share at step_d", 3, "88.1", "50", "4000", "5", nullptr, "0", "0", "3", stopped},
      {"above at step_d, counting", 3, "88.1", "50", "4000", "5", "3", "4000", "0", "2", stopped},
      {"above tolerance, counting", 3, "88.2", "50", "25000", "5", "3", "25000", "0", "2", stopped},
      {"above tolerance", 3, "88.2", "50", "25000", "5", nullptr, "21000", "0", "3", stopped},
      {"above tolerance, to 0", 3, "50", "77.2", "3000", "5", "0", "0", "0", "10", stopped},
      {"below, raised", 3, "50", "50", "25000", "5", nullptr, "26000", "0", "3", armed},
      {"below at 0, counting", 3, "50", "50", "0", "5", "3", "0", "0", "2", nothing},
      {"below, to maximum", 3, "50", "50", "99000", "5", nullptr, "100000", "0", "3", max_left},
      {"below near maximum, counting", 3, "50", "50", "99500", "5", "3", "99500", "0", "2",
       max_left},
      {"in band", 3, "88", "50", "25000", "3", "3", "25000", "4", "3", armed},
      {"in band at 0", 3, "88", "77", "0", "3", "3", "0", "4", "3", stopped_left},
      {"in band near maximum", 3, "88", "77", "99500", "0", nullptr, "100000", "1", "3", max_left},
      {"in band, tenth tick", 3, "88", "77", "25000", "9", nullptr, "26000", "0", "3", armed},
      {"in band, tenth tick at 0", 3, "88", "77", "0", "9", "3", "0", "0", "2", armed},
      {"in band, tenth tick near maximum", 3, "88", "77", "99000", "9", nullptr, "100000", "0", "3",
       max_left},
      {"by the packing: dephlegmator ignored", 2, "99", "77", "25000", "0", "3", "25000", "1", "3",
       armed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int i = 1; i <= 3; ++i) s.opstop[i] = i == k.choice;
    readings(k.t1, k.t2);
    s.otb = k.otb;
    s.stab_temp = k.stab;
    s.wait_ch = k.wait ? 1 : 0;
    s.wait = k.wait ? k.wait : "3";
    s.News = s.Klapan_status = "-";
    f.c.loop.set_interval(Timer8, 0);
    f.c.loop.set_enabled(Timer8, true);
    f.c.loop.set_enabled(Timer9, false);
    f.c.loop.set_interval(Timer9, 7);

    pwm_step(f.c);

    EXPECT_EQ(s.otb, k.otb_after);
    EXPECT_EQ(s.stab_temp, k.stab_after);
    EXPECT_EQ(s.wait, k.wait_after);
    // True only if all four presets survived the step.
    bool left = f.c.loop.enabled(Timer8) && f.c.loop.interval(Timer8) == 0 &&
                !f.c.loop.enabled(Timer9) && f.c.loop.interval(Timer9) == 7;
    switch (k.outcome) {
      case armed: {
        int share = static_cast<int>(lenient_number(s.otb));
        EXPECT_TRUE(f.c.loop.enabled(Timer8));
        EXPECT_FALSE(f.c.loop.enabled(Timer9));
        // A period of 2000 ms over 100000 units is 1 ms per 50 units: 25000 gives 1500 closed and
        // 500 open. The shares in the armed rows divide evenly, so no rounding enters.
        EXPECT_EQ(f.c.loop.interval(Timer8), (100000 - share) / 50);
        EXPECT_EQ(f.c.loop.interval(Timer9), share / 50);
        EXPECT_EQ(s.News, "-");
        EXPECT_EQ(s.Klapan_status, "-");
        break;
      }
      case stopped:
        EXPECT_FALSE(f.c.loop.enabled(Timer8) || f.c.loop.enabled(Timer9));
        EXPECT_EQ(s.News, "Отбор остановлен");
        EXPECT_EQ(s.Klapan_status, "0");
        break;
      case stopped_left:
        EXPECT_TRUE(left);
        EXPECT_EQ(s.News, "Отбор остановлен");
        EXPECT_EQ(s.Klapan_status, "0");
        break;
      case max_left:
        EXPECT_TRUE(left);
        EXPECT_EQ(s.News, "Отбор максимальный");
        EXPECT_EQ(s.Klapan_status, "1");
        break;
      case nothing:
        EXPECT_TRUE(left);
        EXPECT_EQ(s.News, "-");
        EXPECT_EQ(s.Klapan_status, "-");
        break;
    }
  }
}

TEST_F(Pwm, AShareThatIsNoNumberFailsAndLeavesThePulseTimers) {
  s.otb = "много";
  f.c.loop.set_interval(Timer8, 300);
  f.c.loop.set_enabled(Timer8, true);
  readings("50", "50");
  EXPECT_THROW(pwm_step(f.c), Failure);
  // The failure must come before any re-arming, so a phase already under way keeps its 300 ms.
  EXPECT_TRUE(f.c.loop.enabled(Timer8));
  EXPECT_EQ(f.c.loop.interval(Timer8), 300);
}

TEST_F(Pwm, PhaseMessagesShowTheShareInTheLocalesForm) {
  s.otb = "12500";
  tick_Timer8(f.c);
  EXPECT_EQ(s.News, "Отбор 12,5%\r\nклапан открыт");
  EXPECT_EQ(s.time3_S, "12,5");
  EXPECT_EQ(s.Klapan_status, "1");
  EXPECT_EQ(f.c.window.news_color, kLightGreen);
  EXPECT_TRUE(f.c.loop.enabled(Timer9));
  // The handover between phases: Timer8 fires once and leaves the open part to Timer9.
  EXPECT_FALSE(f.c.loop.enabled(Timer8));
  s.otb = "x";  // read leniently: no failure
  tick_Timer9(f.c);
  EXPECT_EQ(s.News, "Отбор 0%\r\nклапан закрыт");
  EXPECT_EQ(s.Klapan_status, "0");
  EXPECT_FALSE(f.c.loop.enabled(Timer9));
}

// Period 2 s, share 25 %: 1500 ms closed, then 500 ms open, in every cycle.
TEST(PwmCycle, TheOpenPartIsTheShareOfEveryCycle) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  create_window(f.c);
  s.LogPath[1] = f.dir.file("keeper.log");
  s.ps[1] = s.pf[2] = true;
  // Saved before the start, because the start reads the settings back.
  save_settings(f.c);
  click_Start_sys_button(f.c);
  s.liquid = false;
  s.SHIM = true;
  click_Auto(f.c);
  s.otb = "25000";
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    std::string time = "12:00:0" + std::to_string(cycle);
    // A new time keeps the reading from counting as stale, and in-band values hold the share: it
    // would rise only on a tenth such tick.
    f.log(ControllerFixture::log_line(time, {"88", "77", "20", "20"}));  // in band
    // The first tick falls at 2000 ms. Each pass then advances 1499 + 1 + 499 ms, ending at 3999,
    // so 1 ms more reaches the next tick.
    f.clock.advance(cycle == 0 ? 2000 : 1);  // the tick; later ones end the open phase first
    EXPECT_EQ(s.Klapan_status, "0");
    EXPECT_TRUE(f.c.loop.enabled(Timer8));
    f.clock.advance(1499);
    EXPECT_EQ(s.Klapan_status, "0");
    EXPECT_EQ(s.pin[0], "0");
    f.clock.advance(1);
    EXPECT_EQ(s.Klapan_status, "1");
    EXPECT_EQ(s.pin[0], "1");
    EXPECT_EQ(s.News, "Отбор 25%\r\nклапан открыт");
    f.clock.advance(499);
    EXPECT_EQ(s.Klapan_status, "1");
  }
  // At 8000 ms the third open part ends.
  f.clock.advance(1);
  EXPECT_EQ(s.Klapan_status, "0");
  EXPECT_EQ(s.News, "Отбор 25%\r\nклапан закрыт");
  EXPECT_EQ(s.otb, "25000");
}

}  // namespace
}  // namespace column
