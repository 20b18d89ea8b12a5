// The items of the Tunes and File menus: take-off type, sensor placement, control by, the pin
// menus and the panels. Each item is one row: add_menu_item(t, "name", &WindowModel::menu_Tunes,
// click_name), or add_menu_items for an item array (ps, da, ...), whose ticks are already
// shown as record fields.
#include "script/controls.h"

namespace column {

void add_tunes_menu_items(ControlTable&) {}

void add_file_menu_items(ControlTable&) {}

}  // namespace column
