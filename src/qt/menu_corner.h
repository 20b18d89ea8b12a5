// The row at the right end of the menu bar, beside the menus, where short notices stand side by
// side (a save that failed, the journal, the broker's link) without hiding anything of the
// panels or of the status box.
#pragma once

class QMenuBar;
class QWidget;

namespace column {

// Puts the widget at the end of that row, making the row on first use and keeping whatever
// stood in the corner before.
void add_beside_menus(QMenuBar* bar, QWidget* widget);

}  // namespace column
