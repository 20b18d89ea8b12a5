#include "ui/panels.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "model/controller.h"
#include "settings/bars.h"
#include "settings/settings_file.h"

namespace column {

namespace {

// Another panel takes the corner; the main panel makes way. Panels already shown there stay
// shown behind it until the next save hides them.
void open_panel(Controller& c, PanelId panel, int width, int height) {
  WindowModel& w = c.window;
  w.set_visible(PanelId::F4, false);
  w.place_at_corner(panel);
  w.set_visible(panel, true);
  w.size(width, height);
}

void open_path_panel(Controller& c, PanelId panel) {
  WindowModel& w = c.window;
  open_panel(c, panel, kPathWidth, kPathHeight);
  // Only the panel's "Применить" leads back to the main panel.
  w.menu_File = w.menu_Tunes = w.menu_Work = false;
  PathLists& lists = path_lists(c, panel);
  if (lists.started) {
    refresh_lists(lists);  // files made since the panel was last open are listed
  } else {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    start_lists(lists, ec ? std::string("/") : here.string());
  }
}

std::string& path_text(Controller& c, PanelId panel) {
  return panel == PanelId::F1 ? c.state.LogPath[1] : c.state.Path;
}

template <typename List>
const auto& at(const List& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) throw std::out_of_range("list position");
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

void click_settings(Controller& c) {
  open_panel(c, PanelId::F5, kParametersWidth, kParametersHeight);
}

void click_OK_set(Controller& c) {
  ControllerState& s = c.state;
  // A countdown in progress starts again from its start value.
  s.peregrev = s.peregrev_def;
  s.voda_vkl = s.voda_vkl_def;
  save_settings(c);
}

void click_Def_button(Controller& c) {
  ControllerState& s = c.state;
  s.time3_def = "2000";
  s.time3 = s.time3_def;
  s.time_error_def = "5";
  s.peregrev_def = "60";
  s.peregrev = s.peregrev_def;
  s.voda_vkl_def = "1000";
  s.voda_vkl = s.voda_vkl_def;
  s.step_up = "1000";
  s.step_d = "4000";
  s.Ch_log = 1;
  s.lift_up_def = "4";
  s.lift_down_def = "1";
  s.lift_speed = "1000";
  s.net_vodi_def = "60";
  s.net_vodi = s.net_vodi_def;
  s.stab_temp = "0";
  assign_bar(c, s.hot, 990);  // its reaction shows hot1
  s.wait_def = "10";
  s.Ch_pulse = 1;
  s.pulse_time = "1000";
  s.restart_done = false;
  s.wait_ch = 1;
  s.sound_ch = 1;
}

void click_fi(Controller& c) { open_path_panel(c, PanelId::F1); }
void click_tk(Controller& c) { open_path_panel(c, PanelId::F2); }

// The new path is used where it is read: the log at the next cycle, the program at the next
// restart of the logger.
void click_OK(Controller& c) { save_settings(c); }
void click_OK2(Controller& c) { save_settings(c); }

PathLists& path_lists(Controller& c, PanelId panel) {
  switch (panel) {
    case PanelId::F1:
      return c.window.lists1;
    case PanelId::F2:
      return c.window.lists2;
    default:
      throw std::invalid_argument("not a path panel");
  }
}

void change_Drive(Controller& c, PanelId panel, int drive_index) {
  PathLists& lists = path_lists(c, panel);
  const std::string drive = at(lists.drives, drive_index);
  // The folder list moves to the drive and the file list follows it.
  int before = lists.drive;
  lists.drive = drive_index;
  try {
    open_folder(lists, drive);
  } catch (...) {
    lists.drive = before;
    throw;
  }
}

void change_Dir(Controller& c, PanelId panel, int folder_index) {
  PathLists& lists = path_lists(c, panel);
  open_folder(lists, at(lists.folders, folder_index));
}

void change_Dir(Controller& c, PanelId panel, const std::string& folder) {
  PathLists& lists = path_lists(c, panel);
  open_folder(lists, (std::filesystem::path(lists.folder) / folder).string());
}

void click_File(Controller& c, PanelId panel, int file_index) {
  PathLists& lists = path_lists(c, panel);
  path_text(c, panel) = file_path(lists.folder, at(lists.files, file_index));
}

void click_File(Controller& c, PanelId panel, const std::string& name) {
  PathLists& lists = path_lists(c, panel);
  auto index = find_file(lists, name);
  if (!index) throw std::out_of_range("no such file in the list");
  click_File(c, panel, *index);
}

void click_verr(Controller& c) { c.platform.message_box(c.window.verr); }

}  // namespace column
