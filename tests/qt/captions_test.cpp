// The captions that column-sim's list of names gives are the window's own: every menu item
// with the path of its menus, every button and every check box that has a caption of its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>

#include "controller_fixture.h"
#include "qt/window_link.h"
#include "system/host.h"
#include "qt/main_window.h"
#include "script/controls.h"
#include "script/names.h"
#include "system/create_window.h"

namespace column {
namespace {

// "Tunes › Расположение датчиков › В баке › пятый датчик": the item and the menus above it.
std::string menu_path(const QAction* action) {
  std::string path = action->text().toStdString();
  for (const QObject* o = action->parent(); o; o = o->parent()) {
    const auto* menu = qobject_cast<const QMenu*>(o);
    if (!menu) break;
    path = menu->title().toStdString() + " › " + path;
  }
  return path;
}

// The caption as the control itself shows it: up to a note in brackets or after a comma that
// the list adds for a reader ("Применить (the log's path)").
std::string shown_part(const std::string& caption) { return caption.substr(0, caption.find(" (")); }

TEST(Captions, TheListOfNamesGivesTheWindowsOwnCaptions) {
  testing::ControllerFixture f;
  Host host{f.c};
  WindowLink link{host};
  auto window = std::make_unique<MainWindow>(link);
  link.post([](Controller& ctl) { create_window(ctl); });

  int compared = 0;
  const ControlTable table = make_control_table();
  for (const auto& [name, row] : table.rows()) {
    if (!row.click || name == "verr") continue;  // the version item shows the version
    const QString qname = QString::fromStdString(name);
    if (row.indexed && row.last - row.first < 10) {
      for (int k = row.first; k <= row.last; ++k) {
        const auto* action =
            window->findChild<QAction*>(QStringLiteral("%1(%2)").arg(qname).arg(k));
        if (!action) continue;
        EXPECT_EQ(caption_of(name, k), menu_path(action)) << name << ' ' << k;
        ++compared;
      }
    } else if (const auto* action = window->findChild<QAction*>(qname); action && !action->menu()) {
      EXPECT_EQ(caption_of(name), menu_path(action)) << name;
      ++compared;
    } else if (const auto* button = window->findChild<QAbstractButton*>(qname);
               button && !button->text().isEmpty()) {
      EXPECT_EQ(shown_part(caption_of(name)), button->text().toStdString()) << name;
      ++compared;
    }
  }
  // Every menu item (9 plain, 4 x 5 sensors, 3 control-by, 7 x 8 pins) and the buttons.
  EXPECT_GE(compared, 9 + 20 + 3 + 56 + 6);
}

}  // namespace
}  // namespace column
