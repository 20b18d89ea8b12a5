// A path panel: F(1) for TempKeeper's log, F(2) for its program. The drive, folder and file
// lists are drawn from the core's list model; the path text and "Применить" complete it.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "qt/controls.h"

namespace column {

class PathPanel {
 public:
  // panel is PanelId::F1 or PanelId::F2.
  PathPanel(QWidget* parent, const WindowContext& ctx, PanelId panel);
  QGroupBox* frame() const { return frame_; }
  void redraw();

 private:
  // The text box of the panel: the log path or the program path.
  static std::string& path_text(ControllerState& s, PanelId panel);

  WindowContext ctx_;
  PanelId panel_;
  QGroupBox* frame_;
  QComboBox* drive_;
  QListWidget* dir_;
  QListWidget* file_;
  QLineEdit* path_;
  QPushButton* ok_;
  // What the lists show now, so that they are rebuilt only when the model changed.
  std::vector<std::string> drives_shown_, folders_shown_, files_shown_;
};

}  // namespace column
