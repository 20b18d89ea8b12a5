/*
 * Builds the menus of the bar and ties their items to the core in both directions. A click goes
 * out through ctx_.event() with the item's handler; the tick and the usable state come back in
 * redraw(), which reads the record and the window model. Both meet in items_, filled by add_item()
 * and walked by redraw(), so an item made in another way would not be drawn. The four top menus
 * exist from the constructor on, while complete() makes their contents, at the latest when a menu
 * first opens, and ends with a redraw().
 */
#include "qt/menu_bar.h"

#include <QSignalBlocker>

#include "model/controller.h"
#include "ui/commands.h"
#include "ui/menus.h"
#include "ui/panels.h"

namespace column {

namespace {

// Captions count from 0, items and flags from 1. add_array() deduces N both from this table and
// from the record's array, so a caption too many or too few does not compile.
const char* const kSensors[] = {"первый датчик", "второй датчик", "третий датчик",
                                "четвертый датчик", "пятый датчик"};
const char* const kControlBy[] = {"по дефлегматору", "по насадке", "по двум одновременно"};
// The position is not the pin number: item 1 is pin 2 and item 8 is pin 9.
const char* const kPins[] = {"Ножку № 2", "Ножку № 3", "Ножку № 4", "Ножку № 5",
                             "Ножку № 6", "Ножку № 7", "Ножку № 8", "Ножку № 9"};

}  // namespace

// A null parent puts the menu on the bar itself. The menu and its action share one object name, so
// either can be looked up by it.
QMenu* MenuBar::add_menu(QMenu* parent, const char* name, const char* caption) {
  QMenu* menu = parent ? parent->addMenu(QString::fromUtf8(caption))
                       : bar_->addMenu(QString::fromUtf8(caption));
  menu->setObjectName(QString::fromUtf8(name));
  menu->menuAction()->setObjectName(QString::fromUtf8(name));
  return menu;
}

// An empty `ticked` gives an item without a tick; a null `top` gives one that no menu flag
// disables.
QAction* MenuBar::add_item(QMenu* menu, const QString& name, const char* caption,
                           bool WindowModel::*top, std::function<void(Controller&)> click,
                           std::function<bool(const ControllerState&)> ticked) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  // Must be read before `ticked` is moved into items_ below, as a moved-from function no longer
  // tells whether it was set.
  action->setCheckable(static_cast<bool>(ticked));
  // The lambda keeps `this`, so the MenuBar must live as long as its items can be triggered.
  QObject::connect(action, &QAction::triggered, action,
                   [this, click = std::move(click)] { ctx_.event(click); });
  items_.push_back(Item{action, top, std::move(ticked)});
  return action;
}

template <std::size_t N>
void MenuBar::add_array(QMenu* menu, const char* name, const char* const (&captions)[N],
                        Array1<bool, N> ControllerState::*flags, void (*click)(Controller&, int)) {
  for (int k = 1; k <= static_cast<int>(N); ++k) {
    // With the name "da" and k = 1 the item is called "da(1)", takes captions[0] and shows flag
    // [1]. Both lambdas copy k, so each item keeps its own number after the loop.
    add_item(
        menu, QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(k), captions[k - 1],
        &WindowModel::menu_Tunes, [click, k](Controller& c) { click(c, k); },
        [flags, k](const ControllerState& s) { return (s.*flags)[k]; });
  }
}

MenuBar::MenuBar(QMenuBar* bar, const WindowContext& ctx, bool complete_now)
    : ctx_(ctx), bar_(bar) {
  bar_->setNativeMenuBar(false);  // the bar belongs to the window, which has no border
  // Needed before complete(), whose closing redraw() uses the notice; the same holds for the four
  // menus below.
  save_notice_ = std::make_unique<SaveNotice>(bar_);

  File_ = add_menu(nullptr, "File", "File");
  Tune_ = add_menu(nullptr, "Tune", "Tunes");
  Work_ = add_menu(nullptr, "Work", "Work");
  Version_ = add_menu(nullptr, "Version", "Version");
  if (complete_now) {
    complete();
    return;
  }
  // Before the menu computes its size: the items are there when it comes up.
  for (QMenu* menu : {File_, Tune_, Work_, Version_})
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { complete(); });
}

void MenuBar::complete() {
  // aboutToShow stays connected, so later openings end here; a second pass would add the items
  // again.
  if (completed_) return;
  // Set before the items are made, because the redraw() at the end stops short while it is false.
  completed_ = true;
  add_item(File_, "fi", "Задать путь и имя лог-файла", &WindowModel::menu_File, click_fi);
  add_item(File_, "tk", "Задать путь и имя ТемпКипера", &WindowModel::menu_File, click_tk);

  QMenu* type = add_menu(Tune_, "otbor_type", "Тип отбора");
  add_item(type, "liquid", "Жидклсть", &WindowModel::menu_Tunes, click_liquid,
           [](const ControllerState& s) { return s.liquid; });
  add_item(type, "par", "Пар", &WindowModel::menu_Tunes, click_par,
           [](const ControllerState& s) { return s.par; });
  add_item(type, "SHIM", "Широтно-импульсное управление", &WindowModel::menu_Tunes, click_SHIM,
           [](const ControllerState& s) { return s.SHIM; });

  QMenu* sensors = add_menu(Tune_, "sensors", "Расположение датчиков");
  add_array(add_menu(sensors, "da_menu", "В дефлегматоре"), "da", kSensors, &ControllerState::da,
            click_da);
  add_array(add_menu(sensors, "na_menu", "В насадке"), "na", kSensors, &ControllerState::na,
            click_na);
  add_array(add_menu(sensors, "kub_menu", "В баке"), "kub", kSensors, &ControllerState::kub,
            click_kub);
  add_array(add_menu(sensors, "kul_menu", "Спирт на выходе (холодильник)"), "kul", kSensors,
            &ControllerState::kul, click_kul);

  add_array(add_menu(Tune_, "opstop_menu", "Управлять :"), "opstop", kControlBy,
            &ControllerState::opstop, click_opstop);

  QMenu* lpt = add_menu(Tune_, "LPT_menu", "Состояния LPT");
  // What differs between the pin submenus: `name` is the prefix of the item names, `menu` the
  // object name of the submenu. The 8 in the type of `flags` must match the length of kPins.
  struct PinRole {
    const char* name;
    const char* menu;
    const char* caption;
    Array1<bool, 8> ControllerState::*flags;
    void (*click)(Controller&, int);
  };
  for (const PinRole& r : {
           PinRole{"ps", "ps_menu",
                   "Для старта клапана подать напряжения на :", &ControllerState::ps, click_ps},
           PinRole{"pf", "pf_menu",
                   "Для стопа клапана подать напряжения на :", &ControllerState::pf, click_pf},
           PinRole{"ss", "ss_menu", "Для стопа системы подать напряжение на:", &ControllerState::ss,
                   click_ss},
           PinRole{"lu", "lu_menu", "Для лифта вверх напряжение на:", &ControllerState::lu,
                   click_lu},
           PinRole{"ld", "ld_menu", "Для лифта вниз напяжение на:", &ControllerState::ld, click_ld},
           PinRole{"zm", "zm_menu", "Для охлаждения змеевика напряжение на:", &ControllerState::zm,
                   click_zm},
           PinRole{"puls", "puls_menu", "Постоянный/Пульсирующий сигнал при работе подавать на:",
                   &ControllerState::puls, click_puls},
       })
    add_array(add_menu(lpt, r.menu, r.caption), r.name, kPins, r.flags, r.click);

  add_item(Tune_, "settings", "Дополнительные опции", &WindowModel::menu_Tunes, click_settings);

  add_item(Work_, "Start", "Открыть клапан", &WindowModel::menu_Work, click_Start,
           [](const ControllerState& s) { return s.Start; });
  add_item(Work_, "stp", "Закрыть клапан", &WindowModel::menu_Work, click_stp,
           [](const ControllerState& s) { return s.stp; });
  add_item(Work_, "Auto", "Автоматически", &WindowModel::menu_Work, click_Auto,
           [](const ControllerState& s) { return s.Auto; });

  // The null flag keeps this item enabled whatever the window model says. Its caption stays empty
  // until redraw() fills it from the model.
  verr_ = add_item(Version_, "verr", "", nullptr, click_verr);
  redraw();
}

// Can run before complete(): the top menus and the save notice are drawn in either case.
void MenuBar::redraw() {
  const WindowModel& w = ctx_.window();
  File_->menuAction()->setEnabled(w.menu_File);
  Tune_->menuAction()->setEnabled(w.menu_Tunes);
  Work_->menuAction()->setEnabled(w.menu_Work);
  save_notice_->show(w.settings_unsaved);
  // Until complete() has run, verr_ is null and must not be reached below.
  if (!completed_) return;
  for (const Item& item : items_) {
    // An item of a disabled menu cannot be reached, by the mouse or otherwise.
    const bool enabled = item.menu == nullptr || w.*item.menu;
    if (item.action->isEnabled() != enabled) item.action->setEnabled(enabled);
    if (item.ticked) {
      const bool on = item.ticked(ctx_.state());
      // Qt flips a checkable item by itself on a click. If the event leaves the flag false, the
      // item is ticked while the record says no, and this comparison takes the tick back.
      if (item.action->isChecked() != on) {
        // Keeps toggled() from going out for a mere redraw; the click handler listens to
        // triggered(), which setChecked() does not send.
        const QSignalBlocker block(item.action);
        item.action->setChecked(on);
      }
    }
  }
  const QString caption = QString::fromStdString(w.verr);
  if (verr_->text() != caption) verr_->setText(caption);
}

}  // namespace column
