// The panels the menus open: the Parameters panel with its defaults, the two path panels with
// their drive, folder and file lists, and the version caption.
#pragma once

#include <string>

#include "model/window_model.h"

namespace column {

struct Controller;

// Window sizes in twips, one per panel shown.
inline constexpr int kMainWidth = 4185, kMainHeight = 5605;
inline constexpr int kParametersWidth = 5640, kParametersHeight = 5805;
inline constexpr int kPathWidth = 4380, kPathHeight = 3735;

void click_settings(Controller& c);  // "Дополнительные опции": the Parameters panel
void click_OK_set(Controller& c);      // its "Применить": the start values, then a save
void click_Def_button(Controller& c);  // "По умолчанию": the defaults, not saved

// "Задать путь и имя лог-файла" and "Задать путь и имя ТемпКипера": the path panel, with the
// menus "File", "Tunes" and "Work" disabled until its "Применить".
void click_fi(Controller& c);
void click_tk(Controller& c);
void click_OK(Controller& c);   // "Применить" of F(1)
void click_OK2(Controller& c);  // "Применить" of F(2)

// The lists of a path panel, `panel` being PanelId::F1 or PanelId::F2. Positions count from 0
// as the lists show them; a position or a name not in the list throws std::out_of_range. A
// folder that cannot be read throws Failure and leaves the lists as they were.
PathLists& path_lists(Controller& c, PanelId panel);
void change_Drive(Controller& c, PanelId panel, int drive_index);
void change_Dir(Controller& c, PanelId panel, int folder_index);
// A folder by name: ".." the parent, a subfolder's name, or a path from the open folder.
void change_Dir(Controller& c, PanelId panel, const std::string& folder);
// Sets the panel's path text (LogPath(1) or Path) to the file's full path.
void click_File(Controller& c, PanelId panel, int file_index);
void click_File(Controller& c, PanelId panel, const std::string& name);

// "Version": shows the caption of verr in a message box.
void click_verr(Controller& c);

}  // namespace column
