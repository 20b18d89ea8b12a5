/*
 * Runs create_window on a missing or a prepared settings file and checks the state, window, timers
 * and port writes it leaves. A prepared file is made from settings_lines, with some entries
 * changed, and must be written as mytunes.log before create_window, which reads it. The entries
 * count from 0, so line n of the file is entry n - 1. The last test instead runs the start-up
 * sequence directly on a column already created.
 */
#include "ui/startup.h"

#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "settings/settings_file.h"
#include "system/create_window.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::crlf_lines;

TEST(Startup, FirstStartCreatesTheFileAndEndsWithTheValveClosed) {
  ControllerFixture f;
  create_window(f.c);
  const ControllerState& s = f.c.state;
  EXPECT_EQ(s.News, "Клапан закрыт");
  EXPECT_EQ(f.c.window.news_color, kLightPink);
  EXPECT_EQ(f.c.window.title, "СТОП");
  EXPECT_TRUE(s.Auto);
  EXPECT_FALSE(s.Start || s.stp);
  EXPECT_TRUE(s.load_done);
  EXPECT_TRUE(s.row_on[1] && s.row_on[2]);
  EXPECT_FALSE(s.row_on[3] || s.row_on[4]);  // no tank or outlet sensor chosen
  EXPECT_EQ(s.time_error, "0");
  EXPECT_EQ(s.wait, "10");
  EXPECT_EQ(s.hot1, "99");
  // One tenth, written with a decimal comma.
  EXPECT_EQ(s.dopusk1, "0,1");
  EXPECT_EQ(s.manual_otb_1, "0");
  EXPECT_EQ(s.net_vodi, "60");
  // The shown thresholds are the ones the regulation uses.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.T2[i], i == 2 ? "77" : "88") << i;
  EXPECT_TRUE(f.c.window.otbor_up_button && f.c.window.otbor_down_button);
  EXPECT_EQ(f.c.window.width, 4185);
  EXPECT_EQ(f.c.window.height, 5605);
  // Stops the test when the list is empty, before its first entry is read below.
  ASSERT_EQ(f.c.window.shown().size(), 1u);  // the save on a first start hid F(1)
  EXPECT_EQ(f.c.window.shown()[0], PanelId::F4);
  // The cycle does not run yet; the indicator timer does.
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_TRUE(f.c.loop.enabled(Timer2));
  // Topmost first; otkl's write, then the creation's own write.
  EXPECT_EQ(f.platform.effects.front().kind, Effect::Kind::topmost);
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{0, 0}));
}

TEST(Startup, AFileWithAStopPinRaisesItAtOnce) {
  ControllerFixture f;
  std::vector<std::string> lines = settings_lines(f.c);
  lines[24] = "True";  // ss(3)
  lines[89] = "True";  // kul(1)
  lines[2] = "/opt/keeper/keeper";
  f.dir.write("mytunes.log", crlf_lines(lines));
  create_window(f.c);
  EXPECT_EQ(f.c.state.pin[2], "1");
  // Pin 2 is bit 2 of the port, 1 << 2 = 4. Both start-up writes carry it, where a first start
  // writes 0 twice.
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{4, 4}));
  EXPECT_TRUE(f.c.state.row_on[4]);
  EXPECT_EQ(f.c.state.Path, "/opt/keeper/keeper");
  EXPECT_EQ(f.c.state.News, "Клапан закрыт");
  // F(1) stays beneath the main panel when nothing was saved.
  EXPECT_EQ(f.c.window.shown(), (std::vector<PanelId>{PanelId::F4, PanelId::F1}));
}

TEST(Startup, ShownThresholdsFollowTheBarsWhateverTheFileSays) {
  ControllerFixture f;
  std::vector<std::string> lines = settings_lines(f.c);
  for (int n = 63; n <= 67; ++n) lines[static_cast<std::size_t>(n - 1)] = "55";
  lines[68] = " 905 ";  // V(2)
  f.dir.write("mytunes.log", crlf_lines(lines));
  create_window(f.c);
  EXPECT_EQ(f.c.state.T2[1], "88");
  EXPECT_EQ(f.c.state.T2[2], "90,5");
  save_settings(f.c);
  EXPECT_EQ(f.line(63), "88");
  EXPECT_EQ(f.line(64), "90,5");
}

TEST(Startup, ControlByChoiceSetsTheRegulatingRows) {
  for (int choice = 1; choice <= 3; ++choice) {
    ControllerFixture f;
    std::vector<std::string> lines = settings_lines(f.c);
    for (int i = 1; i <= 3; ++i)
      lines[static_cast<std::size_t>(2 + i)] = i == choice ? "True" : "False";
    f.dir.write("mytunes.log", crlf_lines(lines));
    create_window(f.c);
    EXPECT_EQ(f.c.state.row_on[1], choice != 2) << choice;
    EXPECT_EQ(f.c.state.row_on[2], choice != 1) << choice;
  }
}

TEST(Startup, PulseWidthTakeOffEndsWithItsOwnAutoText) {
  ControllerFixture f;
  create_window(f.c);
  // Set after the creation, so that reading the settings cannot replace them before the sequence
  // runs.
  f.c.state.liquid = false;
  f.c.state.SHIM = true;
  run_startup_sequence(f.c);
  EXPECT_EQ(f.c.state.News, "Авто управление\r\nКлапан зарыт");
  EXPECT_TRUE(f.c.state.manual_otb_Ch_enabled);
  EXPECT_TRUE(f.c.window.dopusk);
}

}  // namespace
}  // namespace column
