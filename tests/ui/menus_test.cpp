/*
 * Clicks menu items and moves bars on a freshly created window, then follows each choice into the
 * ticks, pin levels, port writes, timers and settings file. A sensor or pin click changes its tick
 * array and saves, and the start-up steps that follow can read the file back and change rows, work
 * mode and pins. A bar is changed through assign_bar, whose reaction rewrites the shown text and
 * may save or set a timer. Table cases each build their own Started, because a click leaves state
 * and file changed for whatever comes next.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "outputs/actuators.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"
#include "system/wiring.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::TempDir;

// The base class is complete before this constructor's body runs, so create_window gets a fully
// built controller.
struct Started : ControllerFixture {
  Started() { create_window(c); }
};

// Gives one character per item, first item leftmost, so "00010" means that item 4 of 5 is ticked.
// The bounds come from the array, so the same helper serves menus of 3, 5 and 8 items.
template <std::size_t N>
std::string ticks(const Array1<bool, N>& items) {
  std::string out;
  for (int i = items.first(); i <= items.last(); ++i) out += items[i] ? '1' : '0';
  return out;
}

// --- Take-off type ---------------------------------------------------------------------

struct TakeOffCase {
  const char* name;
  void (*click)(Controller&);
  CheckBox manual_otb_Ch;
  const char* type;  // liquid, par, SHIM as 0/1
  bool timer3_after;
  bool tolerance;     // dopusk, dopusk1, Dopusk2
  bool manual_bar;    // manual_otb, manual_otb_1, manual_temp_CH_enabled
  bool manual_label;  // manual_otb_2, manual_otb_Ch_enabled
};

TEST(TakeOffType, EachItemTicksItselfReloadsTheCountersAndSetsTheControls) {
  const TakeOffCase cases[] = {
      {"liquid", click_liquid, 1, "100", false, false, false, false},
      {"par", click_par, 1, "010", true, false, false, false},
      {"SHIM without manual share", click_SHIM, 0, "001", false, true, false, true},
      {"SHIM with manual share", click_SHIM, 1, "001", false, true, true, true},
  };
  for (const TakeOffCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Started f;
    ControllerState& s = f.c.state;
    WindowModel& w = f.c.window;
    // Start from the other type's controls, with the vapour delay running.
    const bool was = !tc.tolerance;
    // The tolerance controls start at the opposite of what the case expects, so a click that left
    // them alone would fail.
    w.dopusk = w.dopusk1 = w.Dopusk2 = was;
    w.manual_otb = w.manual_otb_1 = w.manual_otb_2 = !tc.manual_label;
    s.manual_otb_Ch_enabled = s.manual_temp_CH_enabled = !tc.manual_label;
    s.manual_otb_Ch = tc.manual_otb_Ch;
    f.c.loop.set_enabled(Timer3, true);
    // Each default differs from its running counter, so a reload is visible: time3 has to go from
    // 10 to 2500, peregrev from 4 to 33 and voda_vkl from 7 to 1200. The stab_temp and otb
    // counters have to drop to 0.
    s.time3_def = "2500";
    s.time3 = "10";
    s.peregrev_def = "33";
    s.peregrev = "4";
    s.voda_vkl_def = "1200";
    s.voda_vkl = "7";
    s.stab_temp = "9";
    s.otb = "45000";
    const std::string before = f.file_bytes();

    tc.click(f.c);

    // Joining the three flags also shows that the other two types are unticked: click_par must
    // give exactly "010".
    EXPECT_EQ(std::string() + (s.liquid ? '1' : '0') + (s.par ? '1' : '0') + (s.SHIM ? '1' : '0'),
              tc.type);
    EXPECT_EQ(f.c.loop.enabled(Timer3), tc.timer3_after);
    EXPECT_EQ(s.time3, "2500");
    EXPECT_EQ(s.peregrev, "33");
    EXPECT_EQ(s.voda_vkl, "1200");
    EXPECT_EQ(s.stab_temp, "0");
    EXPECT_EQ(s.otb, "0");
    // The "and" and the "or" of the three controls must both equal the expected value, which holds
    // only when all three agree; a mixed set fails one of the two checks.
    EXPECT_EQ(w.dopusk && w.dopusk1 && w.Dopusk2, tc.tolerance);
    EXPECT_EQ(w.dopusk || w.dopusk1 || w.Dopusk2, tc.tolerance);
    EXPECT_EQ(w.manual_otb_2, tc.manual_label);
    EXPECT_EQ(s.manual_otb_Ch_enabled, tc.manual_label);
    if (tc.tolerance) {
      EXPECT_EQ(w.manual_otb && w.manual_otb_1 && s.manual_temp_CH_enabled, tc.manual_bar);
    } else {
      EXPECT_FALSE(w.manual_otb || w.manual_otb_1 || s.manual_temp_CH_enabled);
    }
    EXPECT_EQ(f.file_bytes(), before);  // the take-off type is never saved
  }
}

// The reload must not depend on the type changing: liquid is already ticked here, yet stab_temp
// and peregrev are still reset.
TEST(TakeOffType, TheTickedTypeChosenAgainStillReloads) {
  Started f;
  ControllerState& s = f.c.state;
  ASSERT_TRUE(s.liquid);
  s.stab_temp = "12";
  s.peregrev = "3";
  click_liquid(f.c);
  EXPECT_TRUE(s.liquid);
  EXPECT_EQ(s.stab_temp, "0");
  EXPECT_EQ(s.peregrev, "60");
}

// --- Selection rules of the sensor, control-by and pin menus ---------------------------

struct SelectionCase {
  const char* menu;
  std::function<void(Controller&, int)> click;
  std::function<std::string(const ControllerState&)> ticks;
  std::vector<int> clicks;
  std::string expected;
};

// There are two rules. In da, na and opstop a second click keeps the tick, so one item stays
// chosen; in kub, kul, ps, zm and puls it removes the tick. The last row traces both steps: 6 is
// ticked, 7 takes over, and 7 clicked again leaves "00000000".
TEST(MenuSelection, ExactlyOneOrAtMostOneTicked) {
  auto da = [](const ControllerState& s) { return ticks(s.da); };
  auto na = [](const ControllerState& s) { return ticks(s.na); };
  auto kub = [](const ControllerState& s) { return ticks(s.kub); };
  auto kul = [](const ControllerState& s) { return ticks(s.kul); };
  auto opstop = [](const ControllerState& s) { return ticks(s.opstop); };
  auto ps = [](const ControllerState& s) { return ticks(s.ps); };
  auto zm = [](const ControllerState& s) { return ticks(s.zm); };
  auto puls = [](const ControllerState& s) { return ticks(s.puls); };
  const SelectionCase cases[] = {
      {"da moves", click_da, da, {4}, "00010"},
      {"da second click keeps", click_da, da, {1, 1}, "10000"},
      {"na moves", click_na, na, {5}, "00001"},
      {"na second click keeps", click_na, na, {2, 2}, "01000"},
      {"kub first choice", click_kub, kub, {3}, "00100"},
      {"kub moves", click_kub, kub, {3, 5}, "00001"},
      {"kub second click unticks", click_kub, kub, {3, 3}, "00000"},
      {"kul second click unticks", click_kul, kul, {1, 1}, "00000"},
      {"kul unticked then chosen", click_kul, kul, {1, 1, 2}, "01000"},
      {"opstop moves", click_opstop, opstop, {1}, "100"},
      {"opstop second click keeps", click_opstop, opstop, {2, 2}, "010"},
      {"ps first choice", click_ps, ps, {8}, "00000001"},
      {"ps moves", click_ps, ps, {1, 2}, "01000000"},
      {"zm second click unticks", click_zm, zm, {4, 4}, "00000000"},
      {"puls moves then unticks", click_puls, puls, {6, 7, 7}, "00000000"},
  };
  for (const SelectionCase& tc : cases) {
    SCOPED_TRACE(tc.menu);
    Started f;
    for (int k : tc.clicks) tc.click(f.c, k);
    EXPECT_EQ(tc.ticks(f.c.state), tc.expected);
    // Every click saves: the file holds the ticks the menu shows.
    EXPECT_EQ(f.settings_file(), settings_lines(f.c));
  }
}

TEST(MenuSelection, APinMenuClickOnAnItemOutsideItsRangeChangesNothing) {
  Started f;
  f.c.state.ps[2] = true;
  // Called directly and not through operator_event, so the exception reaches the test. It must
  // come before the old tick is cleared, or ps would lose item 2.
  EXPECT_THROW(click_ps(f.c, 9), std::out_of_range);
  EXPECT_THROW(click_da(f.c, 0), std::out_of_range);
  EXPECT_EQ(ticks(f.c.state.ps), "01000000");
  EXPECT_EQ(ticks(f.c.state.da), "10000");
}

// --- Sensor placement --------------------------------------------------------------------

TEST(SensorPlacement, DaSavesEvenWhenTheTickedItemIsClickedAgain) {
  Started f;
  // With the file gone, whatever is read below was written by the click, even though item 1 was
  // already ticked.
  std::filesystem::remove(f.c.settings_path);
  click_da(f.c, 1);
  EXPECT_EQ(f.line(75), "True");
  EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
  // No start-up sequence: the work mode stays as it was.
  click_Start(f.c);
  click_na(f.c, 3);
  EXPECT_TRUE(f.c.state.Start);
  EXPECT_EQ(f.line(82), "True");
}

TEST(SensorPlacement, UntickingTheTankSensorLeavesTheTankRowInactive) {
  Started f;
  click_kub(f.c, 2);
  EXPECT_TRUE(f.c.state.row_on[3]);
  EXPECT_EQ(f.line(86), "True");

  click_kub(f.c, 2);
  EXPECT_FALSE(f.c.state.row_on[3]);
  for (int n = 85; n <= 89; ++n) EXPECT_EQ(f.line(n), "False") << "line " << n;
  EXPECT_FALSE(f.c.state.row_on[4]);  // the outlet row was never chosen
}

TEST(SensorPlacement, AnOutletSensorChosenInManualModeReturnsToAutomatic) {
  Started f;
  click_Start(f.c);
  ASSERT_EQ(f.c.window.title, "СТАРТ");
  // Drops the writes made by click_Start, so the count at the end covers the sensor click alone.
  f.take_port_writes();
  click_kul(f.c, 4);
  EXPECT_TRUE(f.c.state.row_on[4]);
  EXPECT_TRUE(f.c.state.Auto);
  EXPECT_FALSE(f.c.state.Start);
  EXPECT_EQ(f.c.window.title, "СТОП");
  EXPECT_EQ(f.c.state.News, "Клапан закрыт");
  EXPECT_EQ(f.take_port_writes().size(), 1u);  // the valve closing wrote the port
}

TEST(SensorPlacement, TheStartUpAfterTheSaveReadsTheFileBack) {
  Started f;
  f.c.state.step_up = "1500";  // saved with the choice, read back as saved
  f.c.state.wait = "3";        // the start-up sequence copies wait_def again
  // The order is save first, then read. Were the file read before the save, step_up would return
  // to its earlier value on disk and 1500 would be lost.
  click_kub(f.c, 1);
  EXPECT_EQ(f.line(98), "1500");
  EXPECT_EQ(f.c.state.step_up, "1500");
  EXPECT_EQ(f.c.state.wait, "10");
}

// --- Control by ----------------------------------------------------------------------------

TEST(ControlBy, EachItemSetsTheRowsOfTheRegulatingSensorsAndSaves) {
  struct Case {
    int item;
    bool row1, row2;
    const char* lines4to6;
  } cases[] = {{1, true, false, "TrueFalseFalse"},
               {2, false, true, "FalseTrueFalse"},
               {3, true, true, "FalseFalseTrue"}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.item);
    Started f;
    // Start from the opposite row states, so that each one is really set.
    f.c.state.row_on[1] = !tc.row1;
    f.c.state.row_on[2] = !tc.row2;
    f.c.state.row_on[3] = true;  // the tank row is the start-up's business, not this menu's
    click_opstop(f.c, tc.item);
    EXPECT_EQ(f.c.state.row_on[1], tc.row1);
    EXPECT_EQ(f.c.state.row_on[2], tc.row2);
    EXPECT_TRUE(f.c.state.row_on[3]);
    EXPECT_EQ(f.line(4) + f.line(5) + f.line(6), tc.lines4to6);
  }
}

// --- Pin menus -------------------------------------------------------------------------------

TEST(PinMenus, AStopPinIsRaisedAtOnce) {
  Started f;
  f.take_port_writes();
  click_ss(f.c, 3);
  EXPECT_EQ(f.c.state.pin[2], "1");
  // Item 3 is pin[2], which is bit 2 of the port byte, hence 4. The whole list is compared, so a
  // second write would fail too.
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{4}));
  EXPECT_EQ(f.line(25), "True");
  EXPECT_TRUE(f.c.state.Auto);
}

TEST(PinMenus, ARoleMovedWhileTheSystemRunsLeavesTheOldPinAtItsLevel) {
  Started f;
  click_lu(f.c, 4);
  click_Start_sys_button(f.c);
  ASSERT_TRUE(f.c.loop.enabled(Timer1));
  lift_up(f.c);  // the lift pulse holds pin 5 (element 3) high
  ASSERT_EQ(f.c.state.pin[3], "1");

  // Moving the role changes the tick only: the old pin stays high in the middle of its pulse and
  // the new one is not raised.
  click_lu(f.c, 6);
  EXPECT_EQ(ticks(f.c.state.lu), "00000100");
  EXPECT_EQ(f.c.state.pin[3], "1");
  EXPECT_EQ(f.c.state.pin[5], "0");
  EXPECT_TRUE(f.c.loop.enabled(Timer1));  // a running system keeps running

  // The stop signal chosen while running goes up at once as well.
  f.take_port_writes();
  click_ss(f.c, 1);
  EXPECT_EQ(f.c.state.pin[0], "1");
  // Bit 0 is the new stop signal and bit 3 the lift pin still held from before. A write that
  // rebuilt the byte from the stop pin alone would give 1 and cut the pulse.
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{0b00001001}));
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
}

TEST(PinMenus, TheCloseValvePinIsUpAfterEveryClick) {
  Started f;
  click_pf(f.c, 5);
  EXPECT_EQ(f.c.state.pin[4], "1");
  click_ps(f.c, 2);  // otkl keeps the open-valve pin low
  EXPECT_EQ(f.c.state.pin[1], "0");
  EXPECT_EQ(f.c.state.pin[4], "1");
  // 16 is bit 4 alone: the close-valve pin is up and every other pin is down, the newly chosen
  // open-valve pin included.
  EXPECT_EQ(f.platform.last_byte(), 16);
}

TEST(PinMenus, TheWorkSignalPinDropsOnItsOwnItemOnly) {
  Started f;
  click_puls(f.c, 1);
  // The levels are put straight into the state, with no port write, to stand for pins raised
  // earlier. Each click may then lower only the pin of the item clicked.
  f.c.state.pin[0] = "1";  // the work signal is up
  f.c.state.pin[1] = "1";  // another role holds pin 3 high

  click_puls(f.c, 2);  // moved: the new pin starts low, the old one keeps its level
  EXPECT_EQ(f.c.state.pin[1], "0");
  EXPECT_EQ(f.c.state.pin[0], "1");

  f.c.state.pin[1] = "1";
  click_puls(f.c, 2);  // released: its pin goes low
  EXPECT_EQ(ticks(f.c.state.puls), "00000000");
  EXPECT_EQ(f.c.state.pin[1], "0");
  EXPECT_EQ(f.c.state.pin[0], "1");
}

// This is the contrast to the work signal: releasing a zm item removes the tick, but the level
// that vkl2 raised stays.
TEST(PinMenus, ClickingTheTickedItemOfAnOrdinaryRoleKeepsItsPin) {
  Started f;
  click_zm(f.c, 7);
  vkl2(f.c);
  ASSERT_EQ(f.c.state.pin[6], "1");
  click_zm(f.c, 7);
  EXPECT_EQ(ticks(f.c.state.zm), "00000000");
  EXPECT_EQ(f.c.state.pin[6], "1");
}

TEST(PinMenus, TheMarksSurviveARestartOfTheProgram) {
  std::string path;
  // Declared outside the inner scope so that the folder outlives both controllers. The first
  // controller is destroyed before the second is built, so the marks can pass between them only
  // through the settings file.
  TempDir dir;
  {
    FakePlatform p;
    Controller c(p, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    c.settings_path = dir.file("mytunes.log");
    create_window(c);
    click_ld(c, 8);
    click_ss(c, 2);
  }
  FakePlatform p;
  Controller c(p, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.settings_path = dir.file("mytunes.log");
  create_window(c);
  EXPECT_EQ(ticks(c.state.ld), "00000001");
  EXPECT_EQ(ticks(c.state.ss), "01000000");
  // The start-up raises the pin of a saved stop mark again, so the level returns along with the
  // tick.
  EXPECT_EQ(c.state.pin[1], "1");
}

// --- Change reactions of the bars ----------------------------------------------------------

TEST(BarReactions, IntervalMovedTo45GivesA45SecondCycleAndSaves) {
  Started f;
  click_Start_sys_button(f.c);
  assign_bar(f.c, f.c.state.Interval, 45);
  EXPECT_EQ(f.c.state.Inter, "45");
  EXPECT_EQ(f.c.loop.interval(Timer1), 45000);
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(f.line(73), "45");
  EXPECT_EQ(f.line(74), " 45 ");

  // The full new period counts from the moment of the change: nothing happens up to 44999 ms, and
  // the tick comes at 45000. Had the rest of the old 2 s period been kept, the colour would have
  // changed long before.
  f.clock.advance(44999);
  EXPECT_EQ(f.c.window.shape1_color, kMenuColor);
  f.clock.advance(1);
  EXPECT_EQ(f.c.window.shape1_color, kRed);  // the first tick of the new period
}

TEST(BarReactions, IntervalDoesNotStartAStoppedCycle) {
  Started f;
  // The new period is stored in the timer, but only a system start may switch it on.
  assign_bar(f.c, f.c.state.Interval, 60);
  EXPECT_EQ(f.c.loop.interval(Timer1), 60000);
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
}

TEST(BarReactions, AThresholdOneStepUpShowsADecimalCommaAndSaves) {
  Started f;
  ASSERT_EQ(f.c.state.V[3].value(), 880);
  assign_bar(f.c, f.c.state.V[3], 881);
  EXPECT_EQ(f.c.state.T2[3], "88,1");
  EXPECT_EQ(f.line(65), "88,1");
  EXPECT_EQ(f.line(70), " 881 ");
  EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
}

TEST(BarReactions, ThresholdAndPeriodReactionsWaitForTheLoad) {
  Started f;
  // While load_done is false these reactions are skipped whole: text, timer period and file stay
  // as they were. Otherwise setting bars during a load could overwrite the file being read.
  f.c.state.load_done = false;
  const std::string before = f.file_bytes();
  assign_bar(f.c, f.c.state.V[1], 900);
  assign_bar(f.c, f.c.state.Interval, 10);
  EXPECT_EQ(f.c.state.T2[1], "88");  // as the start left it
  EXPECT_EQ(f.c.state.Inter, "2");
  EXPECT_EQ(f.c.loop.interval(Timer1), 2000);
  EXPECT_EQ(f.file_bytes(), before);
}

TEST(BarReactions, TheToleranceSavesAlwaysAndOverheatNever) {
  Started f;
  f.c.state.load_done = false;
  assign_bar(f.c, f.c.state.dopusk, 25);
  EXPECT_EQ(f.c.state.dopusk1, "2,5");
  EXPECT_EQ(f.line(109), " 25 ");

  // Taken after the tolerance has saved, so the comparison covers the overheat bar alone; its text
  // changes from 955 to "95,5" but no byte of the file does.
  const std::string before = f.file_bytes();
  assign_bar(f.c, f.c.state.hot, 955);
  EXPECT_EQ(f.c.state.hot1, "95,5");
  EXPECT_EQ(f.file_bytes(), before);
}

TEST(BarReactions, AValueOutsideTheRangeOrUnchangedRunsNothing) {
  Started f;
  const std::string before = f.file_bytes();
  // A marker that any run of the reaction would overwrite. It must survive both the assignment of
  // the value already held and the refused 1001.
  f.c.state.T2[2] = "x";
  assign_bar(f.c, f.c.state.V[2], 770);  // the value it holds
  EXPECT_THROW(assign_bar(f.c, f.c.state.V[2], 1001), Failure);
  EXPECT_THROW(assign_bar(f.c, f.c.state.Interval, 0), Failure);
  EXPECT_EQ(f.c.state.V[2].value(), 770);
  EXPECT_EQ(f.c.state.T2[2], "x");
  EXPECT_EQ(f.file_bytes(), before);
}

}  // namespace
}  // namespace column
