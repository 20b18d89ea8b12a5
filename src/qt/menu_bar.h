// The menu bar: "File", "Tunes", "Work" and "Version", every item an event of the core, its
// tick mark the record's flag, its menu usable as the window model says.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <memory>
#include <vector>

#include "qt/controls.h"
#include "qt/save_notice.h"

namespace column {

class MenuBar {
 public:
  MenuBar(QMenuBar* bar, const WindowContext& ctx);
  void redraw();

 private:
  struct Item {
    QAction* action;
    bool WindowModel::*menu;                             // the top menu it lies in, or null
    std::function<bool(const ControllerState&)> ticked;  // null for an item without a tick
  };
  QMenu* add_menu(QMenu* parent, const char* name, const char* caption);
  QAction* add_item(QMenu* menu, const QString& name, const char* caption, bool WindowModel::*top,
                    std::function<void(Controller&)> click,
                    std::function<bool(const ControllerState&)> ticked = {});
  // Five sensor items, three control-by items or eight pin items of one array.
  template <std::size_t N>
  void add_array(QMenu* menu, const char* name, const char* const (&captions)[N],
                 Array1<bool, N> ControllerState::*flags, void (*click)(Controller&, int));

  WindowContext ctx_;
  QMenuBar* bar_;
  QMenu* File_ = nullptr;
  QMenu* Tune_ = nullptr;
  QMenu* Work_ = nullptr;
  QAction* verr_ = nullptr;
  std::vector<Item> items_;
  std::unique_ptr<SaveNotice> save_notice_;
};

}  // namespace column
