/*
 * Calls the operator's commands on a controller whose window has just been created, and reads the
 * outcome from its state, window model and timers. Tests often set state fields directly,
 * bypassing the menus, and then run one command. Errors take two routes: a take-off button puts a
 * bad number into News itself, while operator_event and the timer events turn an escaping
 * exception into News text. Periods pass by moving the fixture's clock, so nothing waits in real
 * time.
 */
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "controller_fixture.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"

namespace column {
namespace {

using testing::ControllerFixture;

// The references are bound to parts of f, so f must stay declared before them. GoogleTest builds a
// new fixture for each test, so every test starts from its own create_window.
struct Commands : ::testing::Test {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  WindowModel& w = f.c.window;
  void SetUp() override { create_window(f.c); }
  // Sets the two flags only. Unlike click_SHIM it reloads no counters and touches no controls, so
  // what a test has prepared stays in place.
  void pulse_width() {
    s.liquid = false;
    s.SHIM = true;
  }
};

TEST_F(Commands, ManualOpenAndCloseByTakeOffType) {
  click_Start(f.c);
  EXPECT_EQ(s.News, "Клапан открыт");
  EXPECT_EQ(w.news_color, kLightGreen);
  EXPECT_TRUE(s.Start && !s.stp && !s.Auto);
  EXPECT_FALSE(w.otbor_up_button || w.otbor_down_button);
  pulse_width();
  click_stp(f.c);
  EXPECT_EQ(s.News, "Ручное управление\r\nКлапан закрыт");
  EXPECT_EQ(w.news_color, kLightPink);
  EXPECT_TRUE(s.stp && !s.Start && !s.Auto);
  EXPECT_FALSE(s.manual_otb_Ch_enabled || s.manual_temp_CH_enabled || w.dopusk);
}

TEST_F(Commands, AutoInPulseWidthEnablesTheManualShareControlsOnlyWhenTicked) {
  pulse_width();
  click_Auto(f.c);
  EXPECT_EQ(s.News, "Авто управление\r\nКлапан зарыт");
  EXPECT_TRUE(w.dopusk && w.dopusk1 && w.Dopusk2 && w.manual_otb_2 && s.manual_otb_Ch_enabled);
  EXPECT_FALSE(w.manual_otb || w.manual_otb_1 || s.manual_temp_CH_enabled);
  s.manual_otb_Ch = 1;
  click_manual_otb_Ch(f.c);
  EXPECT_TRUE(w.manual_otb && w.manual_otb_1 && s.manual_temp_CH_enabled);
  EXPECT_FALSE(w.dopusk || w.dopusk1 || w.Dopusk2);
  // Auto chosen again with the manual share still ticked must keep the share controls on, not
  // return to the first click's set.
  click_Auto(f.c);
  EXPECT_TRUE(w.manual_otb && s.manual_temp_CH_enabled);
}

// The rows show the steps and limits. In par, up adds 1000 and down takes off 4000 with a floor of
// 0, so 4500 becomes 500 and 2000 becomes 0. In SHIM both steps are 1000 within 0 to 100000, so
// 99500 stops at 100000 and 999 at 0.
TEST_F(Commands, TakeOffButtonsByType) {
  struct Case {
    const char* type;
    void (*button)(Controller&);
    const char* before;
    const char* after;
  } cases[] = {
      {"par", click_otbor_up_button, "2000", "3000"},
      {"par", click_otbor_down_button, "2000", "0"},
      {"par", click_otbor_down_button, "4500,5", "500"},  // lenient: the comma ends the number
      {"SHIM", click_otbor_up_button, "99500", "100000"},
      {"SHIM", click_otbor_up_button, "100000", "100000"},
      {"SHIM", click_otbor_up_button, "25000", "26000"},
      {"SHIM", click_otbor_down_button, "999", "0"},
      {"SHIM", click_otbor_down_button, "1000", "0"},
      {"SHIM", click_otbor_down_button, "25000", "24000"},
  };
  for (const Case& k : cases) {
    s.liquid = false;
    s.par = std::string(k.type) == "par";
    s.SHIM = !s.par;
    std::string& field = s.par ? s.time3 : s.otb;
    field = k.before;
    // Timer3 is switched on before each press, so finding it off afterwards in par proves that the
    // button stopped it.
    f.c.loop.set_enabled(Timer3, true);
    k.button(f.c);
    EXPECT_EQ(field, k.after) << k.type << " " << k.before;
    if (s.par) {
      EXPECT_FALSE(f.c.loop.enabled(Timer3));
    }
  }
}

TEST_F(Commands, LiquidButtonsMoveTheLift) {
  // Marks count from 1 and pin elements from 0: lu[1] belongs to pin[0] and ld[2] to pin[1]. The
  // up button therefore raises the ld pin for 1 s, and the down button the lu pin for 4 s.
  s.lu[1] = s.ld[2] = true;
  click_otbor_up_button(f.c);
  EXPECT_EQ(s.pin[1], "1");
  EXPECT_EQ(f.c.loop.interval(Timer6), 1000);
  click_otbor_down_button(f.c);
  EXPECT_EQ(s.pin[0], "1");
  EXPECT_EQ(f.c.loop.interval(Timer5), 4000);
}

TEST_F(Commands, AShareThatIsNoNumberIsReportedNotThrown) {
  pulse_width();
  s.otb = "x";
  click_otbor_up_button(f.c);
  EXPECT_EQ(s.otb, "x");
  EXPECT_NE(s.News.find("\"x\""), std::string::npos);
}

TEST_F(Commands, ManualShareShowsItsValue) {
  operator_event(f.c, [&] { assign_bar(f.c, s.manual_otb, 42); });
  EXPECT_EQ(s.manual_otb_1, "42");
  // 101 is refused before it is stored, so the bar keeps 42; operator_event turns the exception
  // into the News text.
  operator_event(f.c, [&] { assign_bar(f.c, s.manual_otb, 101); });
  EXPECT_EQ(s.manual_otb.value(), 42);
  EXPECT_EQ(s.News, "Недопустимое значение свойства");
}

TEST_F(Commands, SystemStartClearsEveryPinAndRunsTheCycle) {
  s.ss[2] = true;
  s.pin[5] = "1";
  s.time3_def = "5000";
  save_settings(f.c);  // the start reads the settings file again
  // Set after the save, so the values expected below can come only from the start itself.
  s.otb = "7000";
  s.stop_reason = "Перегрев";
  f.take_port_writes();
  click_Start_sys_button(f.c);
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
  EXPECT_TRUE(s.Auto);
  EXPECT_EQ(s.time3, "5000");
  EXPECT_EQ(s.otb, "0");
  EXPECT_EQ(s.stop_reason, "");
  for (int i = 0; i <= 7; ++i) EXPECT_EQ(s.pin[i], "0");
  // The start-up's otkl writes the stop pin up, then the start drops every pin.
  std::vector<int> writes = f.take_port_writes();
  ASSERT_FALSE(writes.empty());
  // The port byte carries one bit per pin element, so 0 means that all eight are low.
  EXPECT_EQ(writes.back(), 0);
}

TEST_F(Commands, SystemStopByTheOperator) {
  click_Start_sys_button(f.c);
  s.otb = "5000";
  click_Stop_sys_button(f.c);
  EXPECT_EQ(s.News, "СИСТЕМА ОСТАНОВЛЕНА\r\nОстановлено пользователем");
  EXPECT_EQ(s.otb, "0");
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(s.stop_from, "");
}

// The web page's stop is the window's, marked as from the web until the next start; the
// window's stop after it is the window's again.
TEST_F(Commands, SystemStopFromTheWebIsMarkedUntilTheNextStart) {
  click_Start_sys_button(f.c);
  web_Stop_sys_button(f.c);
  EXPECT_EQ(s.News, "СИСТЕМА ОСТАНОВЛЕНА\r\nОстановлено пользователем");
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(s.stop_from, "web");
  click_Start_sys_button(f.c);
  EXPECT_EQ(s.stop_from, "");
  web_Stop_sys_button(f.c);
  click_Stop_sys_button(f.c);
  EXPECT_EQ(s.stop_from, "");
}

// The last boundary of every event: an exception that is no Failure ends the event, its text
// goes to News, and the controller goes on (the cycle keeps ticking).
TEST_F(Commands, AnExceptionThatIsNoFailureEndsItsEventAndShowsInNews) {
  operator_event(f.c, [] { throw std::bad_alloc(); });
  EXPECT_EQ(s.News, "std::bad_alloc");
  operator_event(f.c, [] { throw std::length_error("vector::_M_realloc_insert"); });
  EXPECT_EQ(s.News, "vector::_M_realloc_insert");

  click_Start_sys_button(f.c);
  int ticks = 0;
  // The handler replaces the cycle's own only after the start. The period is 2000 ms, so each
  // advance below brings exactly one tick.
  f.c.loop.set_handler(Timer1, [&] {
    ++ticks;
    throw std::bad_alloc();
  });
  f.clock.advance(2000);
  EXPECT_EQ(s.News, "std::bad_alloc");
  // Cleared so that the text found next must come from the second tick, which shows that the first
  // exception left the timer running.
  s.News.clear();
  f.clock.advance(2000);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(s.News, "std::bad_alloc");
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
}

}  // namespace
}  // namespace column
