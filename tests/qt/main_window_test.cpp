// The window drawn offscreen on the fake platform: every menu item reaches its event and shows
// its tick, bars and check boxes run their reactions once, the pin boxes and colours follow
// the record, and the panels come and go as the window model says.
#include "qt/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/failure.h"
#include "qt/window_link.h"
#include "system/create_window.h"
#include "system/host.h"
#include "temp_dir.h"
#include "ui/panels.h"

namespace column {
namespace {

struct MenuItem {
  QString name;
  bool toggles;  // a second click unticks it
  std::function<bool(const ControllerState&)> ticked;
};

template <std::size_t N>
void add_items(std::vector<MenuItem>& out, const char* name, bool toggles,
               Array1<bool, N> ControllerState::*flags) {
  for (int k = 1; k <= static_cast<int>(N); ++k)
    out.push_back({QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(k), toggles,
                   [flags, k](const ControllerState& s) { return (s.*flags)[k]; }});
}

// Every item with a tick mark, by the name of the record's flag it stands for.
std::vector<MenuItem> ticked_items() {
  std::vector<MenuItem> items = {
      {"liquid", false, [](const ControllerState& s) { return s.liquid; }},
      {"par", false, [](const ControllerState& s) { return s.par; }},
      {"SHIM", false, [](const ControllerState& s) { return s.SHIM; }},
      {"Start", false, [](const ControllerState& s) { return s.Start; }},
      {"stp", false, [](const ControllerState& s) { return s.stp; }},
      {"Auto", false, [](const ControllerState& s) { return s.Auto; }},
  };
  add_items(items, "da", false, &ControllerState::da);
  add_items(items, "na", false, &ControllerState::na);
  add_items(items, "kub", true, &ControllerState::kub);
  add_items(items, "kul", true, &ControllerState::kul);
  add_items(items, "opstop", false, &ControllerState::opstop);
  struct Role {
    const char* name;
    Array1<bool, 8> ControllerState::*flags;
  };
  for (const Role& r : {Role{"ps", &ControllerState::ps}, Role{"pf", &ControllerState::pf},
                        Role{"ss", &ControllerState::ss}, Role{"lu", &ControllerState::lu},
                        Role{"ld", &ControllerState::ld}, Role{"zm", &ControllerState::zm},
                        Role{"puls", &ControllerState::puls}})
    add_items(items, r.name, true, r.flags);
  return items;
}

class WindowTest : public ::testing::Test {
 protected:
  testing::ControllerFixture f;
  Controller& c = f.c;
  Host host{c};
  WindowLink link{host};
  std::unique_ptr<MainWindow> window;

  void start() {
    window = std::make_unique<MainWindow>(link);
    link.post([](Controller& ctl) { create_window(ctl); });
    window->show();
  }
  void SetUp() override { start(); }

  template <typename T>
  T* find(const QString& name) const {
    T* w = window->findChild<T*>(name);
    if (!w) ADD_FAILURE() << "no control " << name.toStdString();
    return w;
  }
  QAction* action(const QString& name) const { return find<QAction>(name); }
  QString text(const QString& name) const {
    if (auto* box = window->findChild<QLineEdit*>(name)) return box->text();
    return find<QLabel>(name)->text();
  }
  QSize twips(int w, int h) const { return window->twips().size(w, h); }
  bool menu_enabled(const char* name) const {
    return find<QMenu>(QString::fromUtf8(name))->menuAction()->isEnabled();
  }
  // The colour in the middle of a control, as drawn.
  static QColor drawn(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() - 4);
  }
  // A click on the upper arrow of a bar.
  static void click_up(QScrollBar* bar) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, {bar->width() / 2, 2});
  }
};

TEST_F(WindowTest, StartsAsATopmostBorderlessToolWindowSizedToTheMainPanel) {
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->windowType(), Qt::Tool);  // no taskbar entry
  EXPECT_EQ(window->size(), twips(4185, 5605));
  // The start-up sequence ends by closing the valve.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("СТОП"));
  EXPECT_TRUE(window->panel(PanelId::F4)->isVisible());
  EXPECT_EQ(window->panel(PanelId::F4)->pos(), QPoint(0, 0));
  EXPECT_EQ(window->panel(PanelId::F4)->size(), twips(4095, 4915));
  EXPECT_FALSE(window->panel(PanelId::Frame2)
                   ->visibleRegion()
                   .intersects(window->panel(PanelId::Frame2)->rect()));
}

TEST(WindowCreation, TitleIsTheProgramsNameBeforeTheStartUp) {
  testing::ControllerFixture f;
  Host host(f.c);
  WindowLink link(host);
  MainWindow window(link);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Тальвер"));
}

TEST_F(WindowTest, EveryTickedMenuItemReachesItsEventAndShowsItsTick) {
  const std::vector<MenuItem> items = ticked_items();
  ASSERT_EQ(items.size(), 6u + 20u + 3u + 56u);
  for (const MenuItem& item : items) {
    SCOPED_TRACE(item.name.toStdString());
    QAction* a = action(item.name);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isCheckable());
    a->trigger();
    EXPECT_TRUE(item.ticked(c.state));
    // The redraw shows every tick as the record holds it, not only the one clicked.
    for (const MenuItem& other : items)
      EXPECT_EQ(action(other.name)->isChecked(), other.ticked(c.state)) << other.name.toStdString();
    if (item.toggles) {
      a->trigger();
      EXPECT_FALSE(item.ticked(c.state));
      EXPECT_FALSE(a->isChecked());
    }
  }
}

TEST_F(WindowTest, VersionItemShowsItsCaptionInABox) {
  QAction* verr = action("verr");
  EXPECT_EQ(verr->text().toStdString(), c.window.verr);
  EXPECT_TRUE(verr->text().startsWith(QStringLiteral("Версия от 25.10.2010")));
  verr->trigger();
  ASSERT_FALSE(f.platform.messages().empty());
  EXPECT_EQ(f.platform.messages().back(), c.window.verr);
}

TEST_F(WindowTest, UserMoveOfABarRunsItsReactionOnce) {
  auto* v1 = find<QScrollBar>("V(1)");
  const std::int64_t before = host.events_run();
  click_up(v1);  // the upper arrow raises the threshold
  EXPECT_EQ(c.state.V[1].value(), 881);
  EXPECT_EQ(c.state.T2[1], "88,1");
  EXPECT_EQ(text("T2(1)"), QStringLiteral("88,1"));
  EXPECT_EQ(f.settings_file().at(67), " 881 ");  // line 68, a number as the file writes it
  EXPECT_EQ(host.events_run(), before + 1);

  QTest::keyClick(v1, Qt::Key_Down);
  EXPECT_EQ(c.state.V[1].value(), 880);
  EXPECT_EQ(text("T2(1)"), QStringLiteral("88"));
}

TEST_F(WindowTest, ValueAssignedByTheCoreMovesTheBarWithoutAnotherEvent) {
  window->findChild<QAction*>("settings")->trigger();
  auto* hot = find<QScrollBar>("hot");
  QTest::keyClick(hot, Qt::Key_Down);
  ASSERT_EQ(c.state.hot.value(), 989);
  EXPECT_EQ(text("hot1"), QStringLiteral("98,9"));

  const std::int64_t before = host.events_run();
  QTest::mouseClick(find<QPushButton>("Def_button"), Qt::LeftButton);
  EXPECT_EQ(c.state.hot.value(), 990);
  EXPECT_EQ(-hot->value(), 990);  // the bar runs over the negated range
  EXPECT_EQ(text("hot1"), QStringLiteral("99"));
  EXPECT_EQ(host.events_run(), before + 1);
}

TEST_F(WindowTest, DisabledRowsAndControlsCannotBeUsed) {
  // No tank sensor is chosen at first: the tank row is out of use.
  auto* v3 = find<QScrollBar>("V(3)");
  EXPECT_FALSE(v3->isEnabled());
  EXPECT_FALSE(find<QLabel>("L(3)")->isEnabled());
  click_up(v3);
  EXPECT_EQ(c.state.V[3].value(), 880);
  // Outside pulse-width take-off the tolerance bar is disabled too.
  click_up(find<QScrollBar>("dopusk"));
  EXPECT_EQ(c.state.dopusk.value(), 1);

  action("kub(2)")->trigger();
  EXPECT_TRUE(v3->isEnabled());
  EXPECT_TRUE(find<QLabel>("T(3)")->isEnabled());
  action("opstop(1)")->trigger();  // regulate by the dephlegmator alone
  EXPECT_FALSE(find<QScrollBar>("V(2)")->isEnabled());
  EXPECT_TRUE(find<QScrollBar>("V(1)")->isEnabled());
}

TEST_F(WindowTest, ManualTakeOffCheckBoxSetsItsFieldThenRunsItsReaction) {
  auto* box = find<QCheckBox>("manual_otb_Ch");
  EXPECT_FALSE(box->isEnabled());
  action("SHIM")->trigger();
  action("Auto")->trigger();
  ASSERT_TRUE(box->isEnabled());
  EXPECT_TRUE(find<QScrollBar>("dopusk")->isEnabled());
  EXPECT_FALSE(find<QScrollBar>("manual_otb")->isEnabled());

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(c.state.manual_otb_Ch, 1);
  EXPECT_TRUE(find<QScrollBar>("manual_otb")->isEnabled());
  EXPECT_TRUE(find<QCheckBox>("manual_temp_CH")->isEnabled());
  EXPECT_FALSE(find<QScrollBar>("dopusk")->isEnabled());

  click_up(find<QScrollBar>("manual_otb"));
  EXPECT_EQ(c.state.manual_otb.value(), 1);
  EXPECT_EQ(text("manual_otb_1"), QStringLiteral("1"));
}

class PinBoxes : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PinBoxes, FollowThePinImageAtOnceWhateverTheDrivers) {
  f.platform.first_driver_ok = GetParam();
  f.platform.second_driver_ok = false;
  action("ss(3)")->trigger();  // item 3 is pin 4, image element 2: the stop line goes up at once
  EXPECT_EQ(c.state.pin[2], "1");
  EXPECT_EQ(text("pin(2)"), QStringLiteral("1"));
  EXPECT_EQ(text("pin(0)"), QStringLiteral("0"));

  action("ps(1)")->trigger();
  action("Start")->trigger();  // the valve opens on pin 2
  EXPECT_EQ(text("pin(0)"), QStringLiteral("1"));

  QTest::mouseClick(find<QPushButton>("Start_sys_button"), Qt::LeftButton);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(text(QStringLiteral("pin(%1)").arg(i)), QStringLiteral("0"));
  EXPECT_TRUE(find<QLineEdit>("pin(0)")->isReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Drivers, PinBoxes, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "FirstDriver" : "NoDriver";
                         });

TEST_F(WindowTest, StatusBoxAndTemperatureColoursFollowTheRecord) {
  auto* news = find<QTextEdit>("News");
  EXPECT_EQ(drawn(news->viewport()), QColor(255, 200, 200));  // the valve was closed
  action("Start")->trigger();
  EXPECT_EQ(news->toPlainText(), QStringLiteral("Клапан открыт"));
  EXPECT_EQ(drawn(news->viewport()), QColor(200, 255, 200));
  EXPECT_EQ(news->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);

  link.post([](Controller& ctl) {
    ctl.window.T_back[0] = kLightPink;
    ctl.state.T[1] = "91,5";
  });
  EXPECT_EQ(text("T(1)"), QStringLiteral("91,5"));
  EXPECT_EQ(drawn(find<QLabel>("T(1)")), QColor(255, 200, 200));
}

// A save that fails is said beside the menus, and stays said while the ticks replace the status
// box's text, until a save succeeds.
TEST_F(WindowTest, AFailedSaveStaysShownBesideTheMenusUntilASaveSucceeds) {
  const QLabel* notice = find<QLabel>(QStringLiteral("save_notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisible());
  auto write = c.write_settings_file;
  c.write_settings_file = [](const std::string&, const std::vector<std::string>&, CodePage) {
    throw Failure("File too large");
  };
  QScrollBar* bar = find<QScrollBar>(QStringLiteral("V(1)"));
  QTest::keyClick(bar, Qt::Key_Up);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text().toStdString(), "Настройки не сохранены");
  EXPECT_EQ(notice->toolTip().toStdString(), "Файл настроек не сохранен\nFile too large");
  link.post([](Controller& ctl) { ctl.state.News = "Клапан закрыт"; });  // what a tick does to the box
  EXPECT_TRUE(notice->isVisible());
  c.write_settings_file = write;
  QTest::keyClick(bar, Qt::Key_Up);
  EXPECT_FALSE(notice->isVisible());
  EXPECT_EQ(c.state.News, "Файл настроек сохранен");
}

TEST_F(WindowTest, TypedTextIsAssignedWithoutAReaction) {
  action("settings")->trigger();
  auto* box = find<QLineEdit>("step_up");
  box->selectAll();
  QTest::keyClicks(box, "12a");
  EXPECT_EQ(c.state.step_up, "12a");
  EXPECT_EQ(box->text(), QStringLiteral("12a"));
  EXPECT_EQ(box->cursorPosition(), 3);                   // drawing did not move the cursor
  EXPECT_TRUE(window->panel(PanelId::F5)->isVisible());  // nothing was saved
}

TEST_F(WindowTest, ParametersPanelLeavesTheMenusAndItsApplyBringsTheMainPanelBack) {
  action("settings")->trigger();
  EXPECT_TRUE(window->panel(PanelId::F5)->isVisible());
  EXPECT_FALSE(window->panel(PanelId::F4)->isVisible());
  EXPECT_EQ(window->size(), twips(5640, 5805));
  EXPECT_TRUE(menu_enabled("File") && menu_enabled("Tune") && menu_enabled("Work"));
  QTest::mouseClick(find<QPushButton>("OK_set"), Qt::LeftButton);
  EXPECT_TRUE(window->panel(PanelId::F4)->isVisible());
  EXPECT_FALSE(window->panel(PanelId::F5)->isVisible());
  EXPECT_EQ(window->size(), twips(4185, 5605));
  EXPECT_EQ(c.state.News, "Файл настроек сохранен");
}

TEST_F(WindowTest, PanelBehindTheFrontOneShowsNothingAndTakesNoClick) {
  // Before any save every panel is still visible by the layout; only the front one may be seen.
  action("settings")->trigger();
  QWidget* front = window->panel(PanelId::F5);
  QWidget* client = front->parentWidget();
  int points = 0;
  for (int x = 0; x < client->width(); x += 7) {
    for (int y = 0; y < client->height(); y += 7) {
      QWidget* hit = client->childAt(x, y);
      if (!hit) continue;
      ++points;
      EXPECT_TRUE(hit == front || front->isAncestorOf(hit))
          << "at " << x << "," << y << ": " << hit->objectName().toStdString();
    }
  }
  EXPECT_GT(points, 100);
  for (PanelId id : {PanelId::F2, PanelId::Frame2})
    EXPECT_TRUE(window->panel(id)->visibleRegion().isEmpty()) << panel_name(id);
}

TEST_F(WindowTest, ThresholdHintShowsOverTheThresholdAndItsArrows) {
  for (int i = 1; i <= 5; ++i) {
    const QString name = QStringLiteral("(%1)").arg(i);
    const QString hint = find<QScrollBar>("V" + name)->toolTip();
    EXPECT_FALSE(hint.isEmpty()) << i;
    EXPECT_EQ(find<QLabel>("T2" + name)->toolTip(), hint) << i;
  }
}

// The path panels' lists start at the working directory.
class PathPanelTest : public WindowTest {
 protected:
  testing::TempDir work;
  std::filesystem::path before = std::filesystem::current_path();
  void SetUp() override {
    work.write("keeper.log", "");
    work.write("TempKeeper", "");
    std::filesystem::create_directory(work.path() / "Logs");
    std::filesystem::current_path(work.path());
    start();
  }
  void TearDown() override { std::filesystem::current_path(before); }
};

TEST_F(PathPanelTest, OpeningDisablesTheMenusAndApplyRestoresTheMainPanel) {
  action("fi")->trigger();
  QWidget* f1 = window->panel(PanelId::F1);
  EXPECT_TRUE(f1->isVisible());
  EXPECT_FALSE(window->panel(PanelId::F4)->isVisible());
  EXPECT_EQ(f1->pos(), QPoint(0, 0));
  EXPECT_EQ(window->size(), twips(4380, 3735));
  EXPECT_FALSE(menu_enabled("File"));
  EXPECT_FALSE(menu_enabled("Tune"));
  EXPECT_FALSE(menu_enabled("Work"));
  EXPECT_TRUE(menu_enabled("Version"));
  // Items of a disabled menu cannot be reached either.
  action("Start")->trigger();
  EXPECT_FALSE(c.state.Start);

  auto* files = find<QListWidget>("File1");
  const auto found = files->findItems(QStringLiteral("keeper.log"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                    files->visualItemRect(found.front()).center());
  const std::string chosen = (work.path() / "keeper.log").string();
  EXPECT_EQ(c.state.LogPath[1], chosen);
  EXPECT_EQ(text("LogPath(1)").toStdString(), chosen);

  QTest::mouseClick(find<QPushButton>("OK"), Qt::LeftButton);
  EXPECT_TRUE(window->panel(PanelId::F4)->isVisible());
  EXPECT_FALSE(f1->isVisible());
  EXPECT_EQ(window->size(), twips(4185, 5605));
  EXPECT_TRUE(menu_enabled("File") && menu_enabled("Tune") && menu_enabled("Work"));
  EXPECT_EQ(f.settings_file().at(1), chosen);  // line 2
}

TEST_F(PathPanelTest, PathPanelOpenedOverTheParametersLiesInFrontUntilTheNextSave) {
  action("settings")->trigger();
  action("tk")->trigger();
  QWidget* f2 = window->panel(PanelId::F2);
  QWidget* f5 = window->panel(PanelId::F5);
  EXPECT_TRUE(f2->isVisible() && f5->isVisible());
  EXPECT_EQ(window->size(), twips(4380, 3735));
  // What the operator sees at the apply button is the path panel's.
  QWidget* ok = find<QPushButton>("OK2");
  QWidget* hit = f2->parentWidget()->childAt(ok->mapTo(f2->parentWidget(), ok->rect().center()));
  EXPECT_EQ(hit, ok);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(f2->isVisible());
  EXPECT_FALSE(f5->isVisible());
  EXPECT_TRUE(window->panel(PanelId::F4)->isVisible());
}

TEST_F(PathPanelTest, FolderListOpensAFolderAndTypedPathIsSavedAsTyped) {
  action("tk")->trigger();
  EXPECT_TRUE(window->panel(PanelId::F2)->isVisible());
  auto* dirs = find<QListWidget>("Dir2");
  const auto logs = dirs->findItems(QStringLiteral("Logs"), Qt::MatchEndsWith);
  ASSERT_EQ(logs.size(), 1);
  const QPoint at = dirs->visualItemRect(logs.front()).center();
  QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(c.window.lists2.folder, work.path().string());  // a single click opens nothing
  QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(c.window.lists2.folder, (work.path() / "Logs").string());
  EXPECT_EQ(find<QListWidget>("File2")->count(), 0);

  auto* path = find<QLineEdit>("Path");
  path->selectAll();
  QTest::keyClicks(path, "/opt/no/such/TempKeeper");
  QTest::mouseClick(find<QPushButton>("OK2"), Qt::LeftButton);
  EXPECT_EQ(f.settings_file().at(2), "/opt/no/such/TempKeeper");  // line 3
  EXPECT_FALSE(window->panel(PanelId::F2)->isVisible());
}

// The window the programs show, built after its first paint: what the first frame needs at
// once, the rest just after it, and what the operator reaches before that when he reaches it.
class DeferredWindowTest : public ::testing::Test {
 protected:
  testing::ControllerFixture f;
  Host host{f.c};
  WindowLink link{host};
  MainWindow window{link, MainWindow::Build::after_first_paint};

  void SetUp() override {
    link.post([](Controller& ctl) { create_window(ctl); });
  }
  bool has(const char* name) const {
    return window.findChild<QObject*>(QString::fromUtf8(name)) != nullptr;
  }
};

// Every control and menu item of a window, with what it shows: its kind, name, text, tick,
// whether it can be used, whether it is shown within the window, its place and size.
std::vector<std::string> drawn_controls(const QWidget& window) {
  std::vector<std::string> out;
  for (const QObject* o : window.findChildren<QObject*>()) {
    if (o->objectName().isEmpty()) continue;
    std::string line =
        std::string(o->metaObject()->className()) + " " + o->objectName().toStdString();
    if (const auto* a = qobject_cast<const QAction*>(o)) {
      line += " '" + a->text().toStdString() + "' " + std::to_string(a->isChecked()) +
              std::to_string(a->isEnabled());
    } else if (const auto* w = qobject_cast<const QWidget*>(o)) {
      const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
      line += " " + std::to_string(w->isVisibleTo(&window)) + std::to_string(w->isEnabled()) + " " +
              std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
              std::to_string(r.width()) + "x" + std::to_string(r.height());
      if (const auto* box = qobject_cast<const QLineEdit*>(w))
        line += " '" + box->text().toStdString() + "'";
      if (const auto* label = qobject_cast<const QLabel*>(w))
        line += " '" + label->text().toStdString() + "'";
      if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        line += " '" + button->text().toStdString() + "' " + std::to_string(button->isChecked());
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(DeferredWindowTest, FirstFrameHasTheFrontPanelsAndTheRestFollowsTheFirstPaint) {
  // The start-up put the main panel in front of the log path's: both are there at once, with
  // the menu bar's entries; the menus' items and the panels behind wait.
  EXPECT_TRUE(has("Start_sys_button") && has("File1"));
  EXPECT_TRUE(has("File") && has("Tune") && has("Work") && has("Version"));
  EXPECT_FALSE(has("settings") || has("verr") || has("OK_set") || has("time3") || has("OK2"));
  EXPECT_EQ(window.panel(PanelId::F4)->size(), window.twips().size(4095, 4915));

  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return has("OK_set"); }, 5000));
  EXPECT_TRUE(has("settings") && has("verr") && has("time3") && has("OK2"));

  // Then it is the window built at once, control by control.
  MainWindow whole(link);
  whole.show();
  const std::vector<std::string> drawn = drawn_controls(window);
  EXPECT_GT(drawn.size(), 200u);
  EXPECT_EQ(drawn, drawn_controls(whole));
}

TEST_F(DeferredWindowTest, MenuOpenedBeforeTheFirstPaintHasItsItems) {
  auto* tune = window.findChild<QMenu*>(QStringLiteral("Tune"));
  ASSERT_NE(tune, nullptr);
  EXPECT_TRUE(tune->actions().isEmpty());
  tune->popup(QPoint(0, 0));
  auto* settings = window.findChild<QAction*>(QStringLiteral("settings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(tune->actions().contains(settings));
  // Drawn from the record at once: the take-off type's tick.
  EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("liquid"))->isChecked(), f.c.state.liquid);
  tune->hide();
}

TEST_F(DeferredWindowTest, PanelBroughtToTheFrontBeforeTheFirstPaintIsBuiltAndDrawn) {
  window.show();
  ASSERT_FALSE(has("OK_set"));
  link.post(click_settings);
  auto* box = window.findChild<QLineEdit*>(QStringLiteral("step_up"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), f.c.state.step_up);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(window.panel(PanelId::F5)->size(), window.twips().size(5535, 5115));
  EXPECT_EQ(window.panel(PanelId::F5)->pos(), QPoint(0, 0));
}

}  // namespace
}  // namespace column
