// The menu bar: "File", "Tunes", "Work" and "Version", every item an event of the core, its
// tick mark the record's flag, its menu usable as the window model says. The bar's own entries
// are made at once; what lies in the menus, which nothing shows before a menu opens, may wait
// for complete(): the first opening of a menu calls it, and so does the window after its first
// paint.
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
  // `complete_now`: the menus' items at once, as complete() makes them.
  MenuBar(QMenuBar* bar, const WindowContext& ctx, bool complete_now = true);
  void redraw();
  // Makes the menus' items and submenus and draws them, once.
  void complete();
  bool completed() const { return completed_; }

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
  QMenu* Version_ = nullptr;
  QAction* verr_ = nullptr;
  bool completed_ = false;
  std::vector<Item> items_;
  std::unique_ptr<SaveNotice> save_notice_;
};

}  // namespace column
