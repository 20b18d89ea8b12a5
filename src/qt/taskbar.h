// Keeping the controller's window out of the desktop's taskbar and pager. A tool window alone is
// not enough for every desktop: some list utility windows too, so the window also carries the
// explicit skip states that the common window managers honour.
#pragma once

class QWidget;

namespace column {

// Marks a top-level window as one that the taskbar and the pager skip. Call it before the
// window is mapped (its show event) so that the states are there when the window manager
// takes it; on a mapped window it asks the window manager to add them. Does nothing where the
// window system is not X11.
void keep_out_of_taskbar(QWidget& window);

}  // namespace column
