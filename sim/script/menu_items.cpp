// The items of the Tunes, File and Version menus: take-off type, sensor placement, control by,
// the pin menus and the panels. Each item is one row: add_menu_item(t, "name",
// &WindowModel::menu_Tunes, click_name), or add_menu_items for an item array (ps, da, ...),
// whose ticks are already shown as record fields.
#include "script/controls.h"
#include "ui/menus.h"
#include "ui/panels.h"

namespace column {

void add_tunes_menu_items(ControlTable& t) {
  constexpr bool WindowModel::*tunes = &WindowModel::menu_Tunes;
  add_menu_item(t, "liquid", tunes, click_liquid);
  add_menu_item(t, "par", tunes, click_par);
  add_menu_item(t, "SHIM", tunes, click_SHIM);

  add_menu_items(t, "da", 1, 5, tunes, click_da);
  add_menu_items(t, "na", 1, 5, tunes, click_na);
  add_menu_items(t, "kub", 1, 5, tunes, click_kub);
  add_menu_items(t, "kul", 1, 5, tunes, click_kul);
  add_menu_items(t, "opstop", 1, 3, tunes, click_opstop);

  add_menu_items(t, "ps", 1, 8, tunes, click_ps);
  add_menu_items(t, "pf", 1, 8, tunes, click_pf);
  add_menu_items(t, "ss", 1, 8, tunes, click_ss);
  add_menu_items(t, "lu", 1, 8, tunes, click_lu);
  add_menu_items(t, "ld", 1, 8, tunes, click_ld);
  add_menu_items(t, "zm", 1, 8, tunes, click_zm);
  add_menu_items(t, "puls", 1, 8, tunes, click_puls);

  add_menu_item(t, "settings", tunes, click_settings);
}

void add_file_menu_items(ControlTable& t) {
  add_menu_item(t, "fi", &WindowModel::menu_File, click_fi);
  add_menu_item(t, "tk", &WindowModel::menu_File, click_tk);
}

// "Version" is never disabled; its one item shows its caption.
void add_version_menu(ControlTable& t) {
  Control& row = t.plain("verr");
  row.value = [](SimContext& s, int) { return quote(s.c.window.verr); };
  row.enabled = [](SimContext&, int) { return true; };
  row.click = [](SimContext& s, int) { run_event(s, click_verr); };
}

}  // namespace column
