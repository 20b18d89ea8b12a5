// The window as the core sees it: caption, size, which panels are shown, which menus and
// controls can be used, and the colours set at run time. The Qt window draws it; nothing in
// the control logic reads it back.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/path_lists.h"

namespace column {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kLightGreen{200, 255, 200};
inline constexpr Rgb kLightPink{255, 200, 200};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kMenuColor{240, 240, 240};  // the system's menu colour

// The five frames of the window.
enum class PanelId { F1, F2, F4, F5, Frame2 };
const char* panel_name(PanelId id);  // "F(1)", ..., "Frame2"

// The window's size at design time; it never grows beyond it while it runs.
inline constexpr int kDesignWidth = 13200, kDesignHeight = 10770;

struct WindowModel {
  std::string title = "Тальвер";
  // Window size in twips (1440 per logical inch); the design size until start-up.
  int width = kDesignWidth;
  int height = kDesignHeight;

  // Panels placed at the window's top-left corner, front first, and which panels are visible.
  // At design time every panel is visible at its own place and none is at the corner.
  std::vector<PanelId> corner;
  std::array<bool, 5> visible{true, true, true, true, true};

  bool menu_File = true, menu_Tunes = true, menu_Work = true;

  Rgb news_color{192, 255, 255};
  Rgb shape1_color = kMenuColor;
  // Background and text colour of the displays T(1) and T(2), index 0 for T(1).
  std::array<Rgb, 2> T_back{Rgb{255, 255, 255}, Rgb{255, 255, 255}};
  std::array<Rgb, 2> T_fore{Rgb{0, 0, 0}, Rgb{0, 0, 0}};

  // Enabled states of the take-off controls (manual_otb_Ch and manual_temp_CH live in the
  // record, since the pulse-width regulation reads them).
  bool otbor_up_button = false, otbor_down_button = false;
  bool dopusk = false, dopusk1 = false, Dopusk2 = false;
  bool manual_otb_2 = false, manual_otb = false, manual_otb_1 = false;

  // The lists of the two path panels: Drive1, Dir1, File1 on F(1), Drive2, Dir2, File2 on F(2).
  PathLists lists1, lists2;
  // Why the last save of the settings failed, shown beside the menus until a save succeeds;
  // empty while the file holds what the window shows.
  std::string settings_unsaved;
  // The caption of the single item of the menu "Version".
  std::string verr = "Версия от 25.10.2010. Управление ректификационной колонной";

  bool is_visible(PanelId id) const { return visible[static_cast<std::size_t>(id)]; }
  void set_visible(PanelId id, bool on) { visible[static_cast<std::size_t>(id)] = on; }
  // Places a panel at the top-left corner in front of the others there.
  void place_at_corner(PanelId id);
  // The visible panels at the corner, front first.
  std::vector<PanelId> shown() const;
  void size(int w, int h) {
    width = w;
    height = h;
  }
};

}  // namespace column
