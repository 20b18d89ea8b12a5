#include "script/controls.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "model/indexed.h"
#include "platform/event_loop.h"
#include "platform/text_file.h"
#include "settings/bars.h"
#include "ui/commands.h"
#include "ui/panels.h"

namespace column {

std::string Control::label(int k) const {
  return indexed && k != kWholeList ? name + "(" + std::to_string(k) + ")" : name;
}

Control& ControlTable::row(std::string_view name, bool indexed, int first, int last) {
  auto it = rows_.find(name);
  if (it == rows_.end()) {
    Control c;
    c.name = std::string(name);
    c.indexed = indexed;
    c.first = first;
    c.last = last;
    it = rows_.emplace(c.name, std::move(c)).first;
  } else if (it->second.indexed != indexed || it->second.first != first ||
             it->second.last != last) {
    throw std::logic_error("control " + std::string(name) + " given two index ranges");
  }
  return it->second;
}

Control& ControlTable::plain(std::string_view name) { return row(name, false, 0, 0); }

Control& ControlTable::indexed(std::string_view name, int first, int last) {
  return row(name, true, first, last);
}

const Control* ControlTable::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    switch (ch) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += ch;
    }
  }
  return out + "\"";
}

std::string flag(bool on) { return on ? "True" : "False"; }

void run_event(SimContext& s, const std::function<void(Controller&)>& event) {
  s.host.run_event(event);
}

void add_menu_item(ControlTable& t, std::string_view name, bool WindowModel::*menu,
                   std::function<void(Controller&)> click) {
  Control& row = t.plain(name);
  row.enabled = [menu](SimContext& s, int) { return s.c.window.*menu; };
  row.click = [click = std::move(click)](SimContext& s, int) { run_event(s, click); };
}

void add_menu_items(ControlTable& t, std::string_view name, int first, int last,
                    bool WindowModel::*menu, std::function<void(Controller&, int)> click) {
  Control& row = t.indexed(name, first, last);
  row.enabled = [menu](SimContext& s, int) { return s.c.window.*menu; };
  row.click = [click = std::move(click)](SimContext& s, int k) {
    run_event(s, [&](Controller& c) { click(c, k); });
  };
}

namespace {

std::string show(const std::string& v) { return quote(v); }
std::string show(bool v) { return flag(v); }
std::string show(int v) { return std::to_string(v); }
std::string show(CheckBox v) { return std::to_string(v); }
std::string show(const ScrollBar& v) { return std::to_string(v.value()); }

std::string show(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

template <typename T>
void field(ControlTable& t, const char* name, T ControllerState::*m) {
  Control& row = t.plain(name);
  row.value = [m](SimContext& s, int) { return show(s.c.state.*m); };
  if constexpr (std::is_same_v<T, std::string>) {
    row.text = [m](SimContext& s, int) -> std::string& { return s.c.state.*m; };
  }
}

template <typename T, std::size_t N, int First>
void field(ControlTable& t, const char* name, Indexed<T, N, First> ControllerState::*m) {
  using Array = Indexed<T, N, First>;
  Control& row = t.indexed(name, Array::first(), Array::last());
  row.value = [m](SimContext& s, int k) { return show((s.c.state.*m)[k]); };
  if constexpr (std::is_same_v<T, std::string>) {
    row.text = [m](SimContext& s, int k) -> std::string& { return (s.c.state.*m)[k]; };
  }
}

// The row a display or threshold of index k belongs to: the fourth row holds the tank's
// sensors, shown by the last two places of the five-wide arrays.
int row_of(int k) { return k < 1 || k > 4 ? 4 : k; }

bool always(SimContext&, int) { return true; }

void check_box(ControlTable& t, const char* name, CheckBox ControllerState::*box,
               std::function<bool(SimContext&, int)> enabled,
               void (*reaction)(Controller&) = nullptr) {
  Control& row = t.plain(name);
  row.enabled = std::move(enabled);
  row.click = [box, reaction](SimContext& s, int) {
    run_event(s, [&](Controller& c) {
      assign_check(c.state.*box, c.state.*box == 1 ? 0 : 1);
      if (reaction) reaction(c);
    });
  };
}

void bar(ControlTable& t, const char* name, ScrollBar ControllerState::*m,
         std::function<bool(SimContext&, int)> enabled) {
  Control& row = t.plain(name);
  row.enabled = std::move(enabled);
  row.move = [m](SimContext& s, int, long long v) {
    run_event(s, [&](Controller& c) { assign_bar(c, c.state.*m, v); });
  };
}

void button(ControlTable& t, const char* name, void (*click)(Controller&),
            std::function<bool(SimContext&, int)> enabled) {
  Control& row = t.plain(name);
  row.enabled = std::move(enabled);
  row.click = [click](SimContext& s, int) { run_event(s, click); };
}

void enabled_by_window(ControlTable& t, const char* name, bool WindowModel::*on) {
  t.plain(name).enabled = [on](SimContext& s, int) { return s.c.window.*on; };
}

// The settings file as raw bytes, or nothing when it cannot be read. Only a regular file: the
// open of a FIFO would wait for a writer.
bool read_raw(const std::string& path, std::string& bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

#define COLUMN_FIELD(name) field(t, #name, &ControllerState::name)

void add_record_fields(ControlTable& t) {
  COLUMN_FIELD(LogPath);
  COLUMN_FIELD(Path);
  COLUMN_FIELD(opstop);
  COLUMN_FIELD(ps);
  COLUMN_FIELD(pf);
  COLUMN_FIELD(ss);
  COLUMN_FIELD(lu);
  COLUMN_FIELD(ld);
  COLUMN_FIELD(zm);
  COLUMN_FIELD(puls);
  COLUMN_FIELD(da);
  COLUMN_FIELD(na);
  COLUMN_FIELD(kub);
  COLUMN_FIELD(kul);
  COLUMN_FIELD(liquid);
  COLUMN_FIELD(par);
  COLUMN_FIELD(SHIM);
  COLUMN_FIELD(Start);
  COLUMN_FIELD(stp);
  COLUMN_FIELD(Auto);
  COLUMN_FIELD(V);
  COLUMN_FIELD(T2);
  COLUMN_FIELD(T);
  COLUMN_FIELD(Interval);
  COLUMN_FIELD(Inter);
  COLUMN_FIELD(dopusk);
  COLUMN_FIELD(dopusk1);
  COLUMN_FIELD(manual_otb);
  COLUMN_FIELD(manual_otb_1);
  COLUMN_FIELD(manual_otb_Ch);
  COLUMN_FIELD(manual_temp_CH);
  COLUMN_FIELD(News);
  COLUMN_FIELD(pin);
  COLUMN_FIELD(peregrev_def);
  COLUMN_FIELD(voda_vkl_def);
  COLUMN_FIELD(step_up);
  COLUMN_FIELD(step_d);
  COLUMN_FIELD(hot);
  COLUMN_FIELD(hot1);
  COLUMN_FIELD(Ch_log);
  COLUMN_FIELD(time_error_def);
  COLUMN_FIELD(Ch_pulse);
  COLUMN_FIELD(pulse_time);
  COLUMN_FIELD(lift_up_def);
  COLUMN_FIELD(lift_down_def);
  COLUMN_FIELD(lift_speed);
  COLUMN_FIELD(wait_ch);
  COLUMN_FIELD(wait_def);
  COLUMN_FIELD(net_vodi_def);
  COLUMN_FIELD(sound_ch);
  COLUMN_FIELD(time3_def);
  COLUMN_FIELD(time3);
  COLUMN_FIELD(time3_S);
  COLUMN_FIELD(peregrev);
  COLUMN_FIELD(voda_vkl);
  COLUMN_FIELD(stab_temp);
  COLUMN_FIELD(Klapan_status);
  COLUMN_FIELD(time_log1);
  COLUMN_FIELD(time_log2);
  COLUMN_FIELD(time_error);
  COLUMN_FIELD(net_vodi);
  COLUMN_FIELD(wait);
  COLUMN_FIELD(otb);
  COLUMN_FIELD(load_done);
  COLUMN_FIELD(restart_done);
  COLUMN_FIELD(stop_reason);
  COLUMN_FIELD(driver_state);
  COLUMN_FIELD(delay_left);
  COLUMN_FIELD(row_on);
  COLUMN_FIELD(manual_otb_Ch_enabled);
  COLUMN_FIELD(manual_temp_CH_enabled);
}

#undef COLUMN_FIELD

void add_timers(ControlTable& t) {
  for (int i = 1; i <= kTimerCount; ++i) {
    const auto id = static_cast<TimerId>(i);
    t.plain("Timer" + std::to_string(i)).value = [id](SimContext& s, int) {
      return std::string(s.c.loop.enabled(id) ? "on " : "off ") +
             std::to_string(s.c.loop.interval(id));
    };
  }
}

void add_window_values(ControlTable& t) {
  t.plain("pins").value = [](SimContext& s, int) {
    std::string out;
    // An empty pin text has no first character to show.
    for (int i = 0; i <= 7; ++i) out += s.c.state.pin[i].empty() ? '-' : s.c.state.pin[i][0];
    return out;
  };
  t.plain("port").value = [](SimContext& s, int) {
    auto byte = s.platform.last_byte();
    return byte ? std::to_string(*byte) : std::string("none");
  };
  t.plain("title").value = [](SimContext& s, int) { return quote(s.c.window.title); };
  t.plain("News.color").value = [](SimContext& s, int) { return show(s.c.window.news_color); };
  t.plain("Shape1.color").value = [](SimContext& s, int) { return show(s.c.window.shape1_color); };
  t.indexed("T.color", 1, 2).value = [](SimContext& s, int k) {
    const auto i = static_cast<std::size_t>(k - 1);
    return "back " + show(s.c.window.T_back[i]) + " fore " + show(s.c.window.T_fore[i]);
  };
  t.plain("window").value = [](SimContext& s, int) {
    return std::to_string(s.c.window.width) + "x" + std::to_string(s.c.window.height);
  };
  t.plain("panel").value = [](SimContext& s, int) {
    std::string out;
    for (PanelId id : s.c.window.shown()) {
      if (!out.empty()) out += ' ';
      out += panel_name(id);
    }
    return out;
  };
  // A line of the settings file as it lies on disk.
  t.indexed("line", 1, INT_MAX).value = [](SimContext& s, int k) {
    std::string bytes;
    if (!read_raw(s.c.settings_path, bytes)) return std::string("none");
    std::vector<std::string> lines = split_lines(bytes);
    if (static_cast<std::size_t>(k) > lines.size()) return std::string("none");
    return quote(lines[static_cast<std::size_t>(k - 1)]);
  };
}

void add_work_menu(ControlTable& t) {
  add_menu_item(t, "Start", &WindowModel::menu_Work, click_Start);
  add_menu_item(t, "stp", &WindowModel::menu_Work, click_stp);
  add_menu_item(t, "Auto", &WindowModel::menu_Work, click_Auto);
}

void add_buttons(ControlTable& t) {
  button(t, "otbor_up_button", click_otbor_up_button,
         [](SimContext& s, int) { return s.c.window.otbor_up_button; });
  button(t, "otbor_down_button", click_otbor_down_button,
         [](SimContext& s, int) { return s.c.window.otbor_down_button; });
  button(t, "Start_sys_button", click_Start_sys_button, always);
  button(t, "Stop_sys_button", click_Stop_sys_button, always);
  // The panels' buttons: a panel that is not shown has nothing to refuse them with.
  button(t, "OK_set", click_OK_set, always);
  button(t, "Def_button", click_Def_button, always);
  button(t, "OK", click_OK, always);
  button(t, "OK2", click_OK2, always);
}

void add_check_boxes(ControlTable& t) {
  check_box(
      t, "manual_otb_Ch", &ControllerState::manual_otb_Ch,
      [](SimContext& s, int) { return s.c.state.manual_otb_Ch_enabled; }, click_manual_otb_Ch);
  check_box(t, "manual_temp_CH", &ControllerState::manual_temp_CH,
            [](SimContext& s, int) { return s.c.state.manual_temp_CH_enabled; });
  check_box(t, "Ch_log", &ControllerState::Ch_log, always);
  check_box(t, "Ch_pulse", &ControllerState::Ch_pulse, always);
  check_box(t, "wait_ch", &ControllerState::wait_ch, always);
  check_box(t, "sound_ch", &ControllerState::sound_ch, always);
}

void add_scroll_bars(ControlTable& t) {
  Control& v =
      t.indexed("V", decltype(ControllerState::V)::first(), decltype(ControllerState::V)::last());
  v.enabled = [](SimContext& s, int k) { return s.c.state.row_on[row_of(k)]; };
  v.move = [](SimContext& s, int k, long long value) {
    run_event(s, [&](Controller& c) { assign_bar(c, c.state.V[k], value); });
  };
  bar(t, "Interval", &ControllerState::Interval, always);
  bar(t, "dopusk", &ControllerState::dopusk, [](SimContext& s, int) { return s.c.window.dopusk; });
  bar(t, "hot", &ControllerState::hot, always);  // on the Parameters panel, never disabled
  bar(t, "manual_otb", &ControllerState::manual_otb,
      [](SimContext& s, int) { return s.c.window.manual_otb; });
}

void add_display_states(ControlTable& t) {
  auto by_row = [](SimContext& s, int k) { return s.c.state.row_on[row_of(k)]; };
  t.indexed("L", 0, 5).enabled = by_row;  // L(0) labels the tank row with L(4) and L(5)
  t.indexed("T", decltype(ControllerState::T)::first(), decltype(ControllerState::T)::last())
      .enabled = by_row;
  t.indexed("T2", decltype(ControllerState::T2)::first(), decltype(ControllerState::T2)::last())
      .enabled = by_row;
  enabled_by_window(t, "dopusk1", &WindowModel::dopusk1);
  enabled_by_window(t, "Dopusk2", &WindowModel::Dopusk2);
  enabled_by_window(t, "manual_otb_1", &WindowModel::manual_otb_1);
  enabled_by_window(t, "manual_otb_2", &WindowModel::manual_otb_2);
  enabled_by_window(t, "File", &WindowModel::menu_File);
  enabled_by_window(t, "Tunes", &WindowModel::menu_Tunes);
  enabled_by_window(t, "Work", &WindowModel::menu_Work);
}

// The lists of the two path panels, never disabled:
//
//   click Drive1 K    the drive at position K (from 0) is chosen: change_Drive
//   click Dir1 K      the folder-list entry at position K is opened: change_Dir
//   click File1 K     the file at position K is chosen: LogPath(1) (Path for File2)
//   choose Dir1 NAME  opens "..", a subfolder or a path from the open folder
//   choose File1 NAME chooses the file of that name
//   show Drive1       Drive1 = "/"              the chosen drive's mount point
//   show Dir1         Dir1 = "logs"             the open folder's caption
//   show File1        File1 = "a.log" "b.txt"   every file of the open folder, by name
//   show Drive1 K, show Dir1 K, show File1 K    the entry at position K alone
//
// Names are quoted as texts and separated by one blank; `none` stands for a list that is
// empty or not filled yet (the lists fill when their panel first opens). A position or a name
// not in the list is an error of the script; a folder that cannot be read is the operator's
// failure and goes to News. Drive2, Dir2 and File2 work the same on F(2).
namespace {

std::string list_value(const std::string& name, const std::vector<std::string>& items, int k,
                       const std::function<std::string(int)>& item) {
  if (k == kWholeList) {
    if (items.empty()) return "none";
    std::string out;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (i > 0) out += ' ';
      out += quote(item(i));
    }
    return out;
  }
  if (k < 0 || k >= static_cast<int>(items.size())) {
    throw std::out_of_range(name + " has no position " + std::to_string(k));
  }
  return quote(item(k));
}

// A position or a name the list does not hold is the script's mistake: it is refused before
// the event, which would show it in News as the operator's failure.
void check_position(const std::string& name, const std::vector<std::string>& items, int k) {
  if (k < 0 || k >= static_cast<int>(items.size())) {
    throw std::out_of_range(name + " has no position " + std::to_string(k));
  }
}

Control& list_row(ControlTable& t, const std::string& name) {
  Control& row = t.indexed(name, 0, INT_MAX);
  row.whole = true;
  row.enabled = always;
  return row;
}

void path_lists_of(ControlTable& t, PanelId panel, const std::string& n) {
  Control& drive = list_row(t, "Drive" + n);
  drive.value = [panel, name = drive.name](SimContext& s, int k) {
    const PathLists& l = path_lists(s.c, panel);
    if (k != kWholeList) {
      return list_value(name, l.drives, k,
                        [&](int i) { return l.drives[static_cast<std::size_t>(i)]; });
    }
    if (l.drive < 0 || l.drive >= static_cast<int>(l.drives.size())) return std::string("none");
    return quote(l.drives[static_cast<std::size_t>(l.drive)]);
  };
  drive.click = [panel, name = drive.name](SimContext& s, int k) {
    check_position(name, path_lists(s.c, panel).drives, k);
    run_event(s, [&](Controller& c) { change_Drive(c, panel, k); });
  };

  Control& dir = list_row(t, "Dir" + n);
  dir.value = [panel, name = dir.name](SimContext& s, int k) {
    const PathLists& l = path_lists(s.c, panel);
    auto caption = [&](int i) { return folder_caption(l, i); };
    if (k != kWholeList) return list_value(name, l.folders, k, caption);
    if (l.folder_index < 0 || l.folder_index >= static_cast<int>(l.folders.size())) {
      return std::string("none");
    }
    return quote(caption(l.folder_index));
  };
  dir.click = [panel, name = dir.name](SimContext& s, int k) {
    check_position(name, path_lists(s.c, panel).folders, k);
    run_event(s, [&](Controller& c) { change_Dir(c, panel, k); });
  };
  dir.choose = [panel](SimContext& s, const std::string& name) {
    run_event(s, [&](Controller& c) { change_Dir(c, panel, name); });
  };

  Control& file = list_row(t, "File" + n);
  file.value = [panel, name = file.name](SimContext& s, int k) {
    const PathLists& l = path_lists(s.c, panel);
    return list_value(name, l.files, k,
                      [&](int i) { return l.files[static_cast<std::size_t>(i)]; });
  };
  file.click = [panel, name = file.name](SimContext& s, int k) {
    check_position(name, path_lists(s.c, panel).files, k);
    run_event(s, [&](Controller& c) { click_File(c, panel, k); });
  };
  file.choose = [panel](SimContext& s, const std::string& name) {
    if (!find_file(path_lists(s.c, panel), name)) {
      throw std::out_of_range("no such file in the list");
    }
    run_event(s, [&](Controller& c) { click_File(c, panel, name); });
  };
}

}  // namespace

void add_path_lists(ControlTable& t) {
  path_lists_of(t, PanelId::F1, "1");
  path_lists_of(t, PanelId::F2, "2");
}

ControlTable make_control_table() {
  ControlTable t;
  add_record_fields(t);
  add_timers(t);
  add_window_values(t);
  add_work_menu(t);
  add_buttons(t);
  add_check_boxes(t);
  add_scroll_bars(t);
  add_display_states(t);
  add_tunes_menu_items(t);
  add_file_menu_items(t);
  add_version_menu(t);
  add_path_lists(t);
  return t;
}

}  // namespace column
