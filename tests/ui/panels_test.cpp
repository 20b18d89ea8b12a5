/*
 * Drives the controller through the click and change functions behind the operator's controls, and
 * checks what they leave in the window model, the controller state and the settings file. Each
 * test builds its own Started, so the window exists and the settings file has been written before
 * the first click. Opening a panel only changes the window; an apply button or a saving menu
 * choice writes the file and brings F4 back alone. The path panels also keep lists of drives,
 * folders and files in the window model, and choosing a file there changes the state but not the
 * settings file until apply.
 */
#include "ui/panels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "controller_fixture.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"
#include "ui/menus.h"

namespace column {
namespace {

using testing::ControllerFixture;

// The window is created in the constructor body, when the base fixture's controller is already
// built. No settings file exists yet, so this start saves one, and that save leaves F4 as the only
// panel shown.
struct Started : ControllerFixture {
  Started() { create_window(c); }
  // Asks that all three menus agree with `on`. So menus(false) is not the opposite of menus(true):
  // with one menu on and two off, both return false.
  bool menus(bool on) const {
    const WindowModel& w = c.window;
    return w.menu_File == on && w.menu_Tunes == on && w.menu_Work == on;
  }
  bool size(int width, int height) const {
    return c.window.width == width && c.window.height == height;
  }
};

using Panels = std::vector<PanelId>;

// --- Panel switching -----------------------------------------------------------------------

TEST(PanelSwitching, EachPanelTakesTheCornerWithItsSizeAndMenuState) {
  struct Case {
    const char* name;
    void (*open)(Controller&);
    PanelId panel;
    int width, height;
    bool menus_on;
  } cases[] = {
      {"settings", click_settings, PanelId::F5, 5640, 5805, true},
      {"fi", click_fi, PanelId::F1, 4380, 3735, false},
      {"tk", click_tk, PanelId::F2, 4380, 3735, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new column for each case: a panel left open by the case before would still be in shown()
    // beneath the next one.
    Started f;
    ASSERT_EQ(f.c.window.shown(), Panels{PanelId::F4});
    const std::string before = f.file_bytes();
    tc.open(f.c);
    // Compares the whole list, so a second panel left showing behind the opened one fails here
    // too.
    EXPECT_EQ(f.c.window.shown(), Panels{tc.panel});
    EXPECT_FALSE(f.c.window.is_visible(PanelId::F4));
    EXPECT_TRUE(f.size(tc.width, tc.height));
    EXPECT_TRUE(f.menus(tc.menus_on));
    EXPECT_EQ(f.file_bytes(), before);  // opening saves nothing
  }
}

// Each path panel has its own apply button, F1 with click_OK and F2 with click_OK2. Both must
// save, enable the menus again and give the window back its main size.
TEST(PanelSwitching, APathPanelKeepsTheMenusDisabledUntilItsApplyButton) {
  using Click = void (*)(Controller&);
  const std::pair<Click, Click> panels[] = {{click_fi, click_OK}, {click_tk, click_OK2}};
  for (auto [open, apply] : panels) {
    Started f;
    open(f.c);
    EXPECT_TRUE(f.menus(false));
    // Cleared so that the text checked below can come only from the apply.
    f.c.state.News.clear();
    apply(f.c);
    EXPECT_TRUE(f.menus(true));
    EXPECT_EQ(f.c.window.shown(), Panels{PanelId::F4});
    EXPECT_TRUE(f.size(4185, 5605));
    EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
  }
}

// shown() lists panels from front to back, so F2 comes before F5. Size and menus follow the front
// panel: 4380 by 3735 with the menus off, although the Parameters panel alone gives 5640 by 5805
// and leaves them on.
TEST(PanelSwitching, APathPanelOpenedOverTheParametersPanelLiesInFrontOfIt) {
  Started f;
  click_settings(f.c);
  click_tk(f.c);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(f.c.window.shown(), (Panels{PanelId::F2, PanelId::F5}));
  EXPECT_TRUE(f.size(4380, 3735));
  EXPECT_TRUE(f.menus(false));
  click_OK2(f.c);  // the save hides both
  EXPECT_EQ(f.c.window.shown(), Panels{PanelId::F4});
  EXPECT_TRUE(f.menus(true));
}

// No click_OK_set is needed to leave the panel: the save made by the menu choice hides it and
// restores the main size.
TEST(PanelSwitching, ASavingMenuChoiceLeavesTheParametersPanel) {
  Started f;
  click_settings(f.c);
  click_opstop(f.c, 1);
  EXPECT_EQ(f.c.window.shown(), Panels{PanelId::F4});
  EXPECT_TRUE(f.size(4185, 5605));
}

// --- The Parameters panel ------------------------------------------------------------------

TEST(ParametersPanel, ApplyCopiesTheStartValuesThenSaves) {
  Started f;
  ControllerState& s = f.c.state;
  click_settings(f.c);
  s.peregrev = "17";  // an overheat countdown in progress
  // The running value and its start value differ before the click, so the 30 found in peregrev
  // afterwards must have been copied, replacing the 17 left of the countdown.
  s.peregrev_def = "30";
  s.voda_vkl = "0";
  s.voda_vkl_def = "1500";
  s.lift_speed = "800";
  click_OK_set(f.c);
  EXPECT_EQ(s.peregrev, "30");
  EXPECT_EQ(s.voda_vkl, "1500");
  // line() counts from 1, as the settings file's line numbers do, while settings_file() gives a
  // vector that counts from 0.
  EXPECT_EQ(f.line(96), "30");
  EXPECT_EQ(f.line(97), "1500");
  EXPECT_EQ(f.line(104), "800");
  EXPECT_EQ(f.c.window.shown(), Panels{PanelId::F4});
  EXPECT_TRUE(f.size(4185, 5605));
  EXPECT_EQ(s.News, "Файл настроек сохранен");
}

// Every field the defaults set, with a value none of them holds by default.
void scramble(Controller& c) {
  // Works only on the state and saves nothing, so a test that needs these values in the file must
  // save them itself.
  ControllerState& s = c.state;
  for (std::string* text :
       {&s.time3_def, &s.time3, &s.time_error_def, &s.peregrev_def, &s.peregrev, &s.voda_vkl_def,
        &s.voda_vkl, &s.step_up, &s.step_d, &s.lift_up_def, &s.lift_down_def, &s.lift_speed,
        &s.net_vodi_def, &s.net_vodi, &s.stab_temp, &s.wait_def, &s.pulse_time})
    *text = "7";
  for (CheckBox* box : {&s.Ch_log, &s.Ch_pulse, &s.wait_ch, &s.sound_ch}) *box = 0;
  // 500 differs from the default 990, so a bar the defaults failed to move would show.
  assign_bar(c, s.hot, 500);
  s.restart_done = true;
}

// Three groups are checked: fields the defaults must set, scrambled first; fields they must leave,
// given unusual values first; and the file, which must keep its bytes.
TEST(DefaultsCommand, SetsTheNineteenFieldsAndNothingElse) {
  Started f;
  ControllerState& s = f.c.state;
  scramble(f.c);
  // Fields the defaults leave alone.
  assign_bar(f.c, s.V[2], 650);
  assign_bar(f.c, s.Interval, 7);
  assign_bar(f.c, s.dopusk, 30);
  s.LogPath[1] = "/var/log/keeper.log";
  s.kub[4] = true;
  s.par = true;
  s.liquid = false;
  s.wait = "2";
  s.otb = "5000";
  s.time_error = "3";
  const std::string before = f.file_bytes();
  // A copy, while `s` refers to the live state. It has to be taken after all the assignments above
  // and before the click, or the comparisons below would prove nothing.
  const ControllerState untouched = s;

  click_Def_button(f.c);

  const struct {
    const char* name;
    const std::string& value;
    const char* expected;
  } texts[] = {
      {"time3_def", s.time3_def, "2000"},
      {"time3", s.time3, "2000"},
      {"time_error_def", s.time_error_def, "5"},
      {"peregrev_def", s.peregrev_def, "60"},
      {"peregrev", s.peregrev, "60"},
      {"voda_vkl_def", s.voda_vkl_def, "1000"},
      {"voda_vkl", s.voda_vkl, "1000"},
      {"step_up", s.step_up, "1000"},
      {"step_d", s.step_d, "4000"},
      {"lift_up_def", s.lift_up_def, "4"},
      {"lift_down_def", s.lift_down_def, "1"},
      {"lift_speed", s.lift_speed, "1000"},
      {"net_vodi_def", s.net_vodi_def, "60"},
      {"net_vodi", s.net_vodi, "60"},
      {"stab_temp", s.stab_temp, "0"},
      {"wait_def", s.wait_def, "10"},
      {"pulse_time", s.pulse_time, "1000"},
      {"hot1", s.hot1, "99"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.value, t.expected) << t.name;
  // The bar counts tenths of what its text shows: 990 here is the "99" in hot1.
  EXPECT_EQ(s.hot.value(), 990);
  EXPECT_EQ(s.Ch_log, 1);
  EXPECT_EQ(s.Ch_pulse, 1);
  EXPECT_EQ(s.wait_ch, 1);
  EXPECT_EQ(s.sound_ch, 1);
  EXPECT_FALSE(s.restart_done);

  // V[2] was set to 650, where a first start has 77 degrees shown for it, that is 770 tenths. A
  // reset of the bars would therefore be seen.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.V[i].value(), untouched.V[i].value()) << "V" << i;
  EXPECT_EQ(s.T2, untouched.T2);
  EXPECT_EQ(s.Interval.value(), 7);
  EXPECT_EQ(s.dopusk.value(), 30);
  EXPECT_EQ(s.LogPath, untouched.LogPath);
  EXPECT_EQ(s.Path, untouched.Path);
  EXPECT_EQ(s.kub, untouched.kub);
  EXPECT_EQ(s.da, untouched.da);
  EXPECT_EQ(s.opstop, untouched.opstop);
  EXPECT_TRUE(s.par && !s.liquid);
  EXPECT_EQ(s.wait, "2");
  EXPECT_EQ(s.otb, "5000");
  EXPECT_EQ(s.time_error, "3");
  EXPECT_EQ(f.file_bytes(), before);  // not saved
}

TEST(DefaultsCommand, ReachTheFileWithTheNextSavingMenuChoice) {
  Started f;
  scramble(f.c);
  click_OK_set(f.c);
  ASSERT_EQ(f.line(98), "7");
  click_settings(f.c);
  click_Def_button(f.c);
  ASSERT_EQ(f.line(98), "7");

  // This choice concerns only a sensor, yet its save writes the whole state, which carries the
  // defaults along.
  click_da(f.c, 2);
  const std::vector<std::string> file = f.settings_file();
  // Lines 95 to 111 as a first start writes them, but the dephlegmator's sensor is now 2.
  const std::vector<std::string> tail(file.begin() + 94, file.end());
  // Numbers from bars and check boxes are written with a blank on each side, as " 990 " and " 1 ";
  // text fields are written bare, as "4".
  EXPECT_EQ(tail,
            (std::vector<std::string>{"2000", "60", "1000", "1000", "4000", " 990 ", " 1 ", "4",
                                      "1", "1000", "60", "10", " 1 ", " 1 ", " 1 ", "5", " 1 "}));
  EXPECT_EQ(file[75], "True");
  EXPECT_EQ(f.c.window.shown(), Panels{PanelId::F4});
}

// --- Path panels -----------------------------------------------------------------------------

TEST(PathPanel, ListsStartAtTheWorkingDirectory) {
  Started f;
  click_fi(f.c);
  const PathLists& lists = f.c.window.lists1;
  EXPECT_TRUE(lists.started);
  EXPECT_EQ(std::filesystem::path(lists.folder), std::filesystem::current_path());
  ASSERT_FALSE(lists.drives.empty());
  EXPECT_EQ(lists.drives.front(), "/");
  // Must hold before the cast below, which would turn a negative index into a huge one.
  ASSERT_GE(lists.drive, 0);
  // The folder list begins with the root of the selected drive, so the two lists have to agree.
  EXPECT_EQ(lists.folders.at(0), lists.drives.at(static_cast<std::size_t>(lists.drive)));
  EXPECT_FALSE(f.c.window.lists2.started);  // the other panel's lists have their own place
}

TEST(PathPanel, AChosenFileBecomesThePathAndApplySavesIt) {
  Started f;
  f.dir.write("keeper.log", "");
  std::filesystem::create_directory(f.dir.path() / "logs");
  f.dir.write("logs/today.log", "");

  click_fi(f.c);
  change_Dir(f.c, PanelId::F1, f.dir.path().string());
  // The names come sorted. mytunes.log is there because the first start saved the settings into
  // this same folder.
  EXPECT_EQ(f.c.window.lists1.files, (std::vector<std::string>{"keeper.log", "mytunes.log"}));
  click_File(f.c, PanelId::F1, "keeper.log");
  EXPECT_EQ(f.c.state.LogPath[1], f.dir.file("keeper.log"));

  // A bare name is taken relative to the folder now open, where the call above gave a full path.
  change_Dir(f.c, PanelId::F1, "logs");
  // The same choice by position: today.log is the only file in the folder, so it is number 0.
  click_File(f.c, PanelId::F1, 0);
  EXPECT_EQ(f.c.state.LogPath[1], (f.dir.path() / "logs" / "today.log").string());
  EXPECT_EQ(f.c.state.Path, "C:\\Program Files\\Temp. Keeper\\TempKeeper.exe");
  // Choosing a file neither saves nor closes the panel, so the menus stay disabled until click_OK.
  EXPECT_TRUE(f.menus(false));

  click_OK(f.c);
  EXPECT_EQ(f.line(2), (f.dir.path() / "logs" / "today.log").string());
  EXPECT_TRUE(f.menus(true));
}

TEST(PathPanel, TheProgramPanelSetsPathAndATypedPathIsSavedAsTyped) {
  Started f;
  f.dir.write("TempKeeper", "");
  click_tk(f.c);
  change_Dir(f.c, PanelId::F2, f.dir.path().string());
  click_File(f.c, PanelId::F2, "TempKeeper");
  EXPECT_EQ(f.c.state.Path, f.dir.file("TempKeeper"));
  EXPECT_EQ(f.c.state.LogPath[1], "C:\\Program Files\\Temp. Keeper\\Logs\\keeper.log");

  f.c.state.Path = "  /no/such/place\\keeper ";
  click_OK2(f.c);
  EXPECT_EQ(f.line(3), "  /no/such/place\\keeper ");
}

TEST(PathPanel, AFileMadeWhileThePanelWasClosedIsListedWhenItOpensAgain) {
  Started f;
  click_fi(f.c);
  change_Dir(f.c, PanelId::F1, f.dir.path().string());
  click_OK(f.c);
  // Written after the panel closed, so the name can appear below only if opening reads the
  // remembered folder again.
  f.dir.write("new.log", "");
  click_fi(f.c);
  EXPECT_EQ(f.c.window.lists1.folder, f.dir.path().string());  // where it was left
  EXPECT_TRUE(find_file(f.c.window.lists1, "new.log").has_value());
}

TEST(PathPanel, ADriveOpensItsRootInBothLists) {
  Started f;
  click_tk(f.c);
  change_Drive(f.c, PanelId::F2, 0);
  const PathLists& lists = f.c.window.lists2;
  EXPECT_EQ(lists.drive, 0);
  EXPECT_EQ(lists.folder, "/");
  EXPECT_EQ(lists.folders.at(0), "/");
  EXPECT_EQ(lists.folder_index, 0);
  // The root's subfolders follow it, each a full path.
  ASSERT_GT(lists.folders.size(), 1u);
  // The last slash must be the first character, which holds only for direct children of the root:
  // "/usr" gives 0, "/usr/lib" would give 4.
  for (std::size_t i = 1; i < lists.folders.size(); ++i)
    EXPECT_EQ(lists.folders[i].rfind('/'), 0u) << lists.folders[i];
}

// Errors come in three kinds: Failure for a folder that cannot be opened, out_of_range for a list
// entry that does not exist, and invalid_argument for a panel without path lists. After all of
// them the lists and the chosen path must be as before.
TEST(PathPanel, WrongChoicesChangeNothing) {
  Started f;
  click_fi(f.c);
  change_Dir(f.c, PanelId::F1, f.dir.path().string());
  const PathLists before = f.c.window.lists1;
  const std::string path = f.c.state.LogPath[1];
  EXPECT_THROW(change_Dir(f.c, PanelId::F1, "missing"), Failure);
  EXPECT_THROW(change_Dir(f.c, PanelId::F1, "mytunes.log"), Failure);  // a file, not a folder
  // The drive count is the first index past the end.
  EXPECT_THROW(change_Drive(f.c, PanelId::F1, static_cast<int>(before.drives.size())),
               std::out_of_range);
  EXPECT_THROW(click_File(f.c, PanelId::F1, "absent.log"), std::out_of_range);
  EXPECT_THROW(click_File(f.c, PanelId::F1, -1), std::out_of_range);
  EXPECT_THROW(change_Dir(f.c, PanelId::F4, 0), std::invalid_argument);
  EXPECT_EQ(f.c.window.lists1.folder, before.folder);
  EXPECT_EQ(f.c.window.lists1.files, before.files);
  EXPECT_EQ(f.c.window.lists1.drive, before.drive);
  EXPECT_EQ(f.c.state.LogPath[1], path);
}

TEST(PathPanel, AFolderThatCannotBeReadIsReportedInTheStatusBox) {
  Started f;
  click_fi(f.c);
  // change_Dir throws here; operator_event catches it and puts the message in News, so nothing
  // reaches the test.
  operator_event(f.c, [&] { change_Dir(f.c, PanelId::F1, f.dir.file("gone")); });
  EXPECT_EQ(f.c.state.News, std::strerror(ENOENT));
}

// --- Version -------------------------------------------------------------------------------

TEST(Version, ShowsTheCaptionInAMessageBoxAndNothingElse) {
  Started f;
  const std::string news = f.c.state.News;
  const std::string before = f.file_bytes();
  click_verr(f.c);
  ASSERT_EQ(f.platform.messages().size(), 1u);
  EXPECT_EQ(f.platform.messages()[0], f.c.window.verr);
  // rfind with position 0 looks only at the beginning, so this asks whether the caption starts
  // with the text.
  EXPECT_EQ(f.c.window.verr.rfind("Версия от 25.10.2010", 0), 0u);
  EXPECT_EQ(f.c.state.News, news);
  EXPECT_EQ(f.c.window.shown(), Panels{PanelId::F4});
  EXPECT_EQ(f.file_bytes(), before);
}

}  // namespace
}  // namespace column
