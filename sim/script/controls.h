// The names a script may use: every field of the record, the timers, the window's values and
// the operator's controls. One row per name; a row has only the facets that name supports
// (shown, typed, clicked, moved, enabled), so a group of controls adds its facets to the rows
// of the fields it works on.
#pragma once

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "model/controller.h"
#include "platform/fake_platform.h"
#include "system/host.h"

namespace column {

// What the facets work on.
struct SimContext {
  Controller& c;
  FakePlatform& platform;
  Host& host;
};

// The index `show` passes for a whole list, given without K.
inline constexpr int kWholeList = INT_MIN;

struct Control {
  std::string name;
  bool indexed = false;
  int first = 0, last = 0;  // the index range of an indexed name
  bool whole = false;       // an indexed list that `show` also takes without K

  std::function<std::string(SimContext&, int)> value;           // show NAME
  std::function<std::string&(SimContext&, int)> text;           // type NAME
  std::function<bool(SimContext&, int)> enabled;                // show enabled NAME; refusals
  std::function<void(SimContext&, int)> click;                  // click NAME
  std::function<void(SimContext&, int, long long)> move;        // move NAME VALUE
  std::function<void(SimContext&, const std::string&)> choose;  // choose NAME TEXT

  // "NAME" or "NAME(K)"; "NAME" for a whole list.
  std::string label(int k) const;
};

class ControlTable {
 public:
  // The row of a name, created on first use. A name keeps the index range it was first given;
  // asking for it with another range is a programming error.
  Control& plain(std::string_view name);
  Control& indexed(std::string_view name, int first, int last);
  const Control* find(std::string_view name) const;
  // Every row, in the order of the names.
  const std::map<std::string, Control, std::less<>>& rows() const { return rows_; }

 private:
  Control& row(std::string_view name, bool indexed, int first, int last);
  std::map<std::string, Control, std::less<>> rows_;
};

// The groups of names. A new group is one more function here and one call in
// make_control_table.
void add_record_fields(ControlTable& t);     // every field of ControllerState
void add_timers(ControlTable& t);            // Timer1..Timer9
void add_window_values(ControlTable& t);     // pins, port, title, colours, size, panels, lines
void add_work_menu(ControlTable& t);         // Start, stp, Auto
void add_buttons(ControlTable& t);           // take-off, system and panel buttons
void add_check_boxes(ControlTable& t);       // toggle, then the box's reaction
void add_scroll_bars(ControlTable& t);       // through assign_bar
void add_display_states(ControlTable& t);    // labels, displays and menus that are only enabled
void add_tunes_menu_items(ControlTable& t);  // menu_items.cpp
void add_file_menu_items(ControlTable& t);   // menu_items.cpp
void add_version_menu(ControlTable& t);      // menu_items.cpp
void add_path_lists(ControlTable& t);        // Drive1, Dir1, File1, Drive2, Dir2, File2

ControlTable make_control_table();

// Helpers for the groups.

// A text in double quotes with \r, \n, \t, \" and \\ escaped.
std::string quote(std::string_view text);
std::string flag(bool on);  // True / False

// An event of the operator: a failure inside it goes to News.
void run_event(SimContext& s, const std::function<void(Controller&)>& event);

// A menu item of one of the three menus: refused while its menu is disabled.
void add_menu_item(ControlTable& t, std::string_view name, bool WindowModel::*menu,
                   std::function<void(Controller&)> click);
void add_menu_items(ControlTable& t, std::string_view name, int first, int last,
                    bool WindowModel::*menu, std::function<void(Controller&, int)> click);

}  // namespace column
