/*
 * Names the panels and keeps the corner's front-first order, from which hidden panels are left out
 * on listing.
 */
#include "model/window_model.h"

#include <algorithm>

namespace column {

const char* panel_name(PanelId id) {
  switch (id) {
    case PanelId::F1:
      return "F(1)";
    case PanelId::F2:
      return "F(2)";
    case PanelId::F4:
      return "F(4)";
    case PanelId::F5:
      return "F(5)";
    case PanelId::Frame2:
      return "Frame2";
  }
  return "?";
}

void WindowModel::place_at_corner(PanelId id) {
  // Removing the id first keeps it in the list at most once: raising F1 in {F2, F1} gives {F1,
  // F2}.
  corner.erase(std::remove(corner.begin(), corner.end(), id), corner.end());
  corner.insert(corner.begin(), id);
}

std::vector<PanelId> WindowModel::shown() const {
  std::vector<PanelId> out;
  for (PanelId id : corner)
    if (is_visible(id)) out.push_back(id);
  return out;
}

}  // namespace column
