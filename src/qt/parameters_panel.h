// The Parameters panel F(5) "Параметры": the time steps, the lift, the pulse, the overheat and
// stale-log settings and the sound, with "Применить" and "По умолчанию".
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <vector>

#include "qt/controls.h"

namespace column {

class ParametersPanel {
 public:
  ParametersPanel(QWidget* parent, const WindowContext& ctx);
  QGroupBox* frame() const { return frame_; }
  void redraw();

 private:
  QLineEdit* add_text(QWidget* parent, const char* name, std::string ControllerState::*field);
  QCheckBox* add_check(QWidget* parent, const char* name, const char* caption,
                       CheckBox ControllerState::*field);

  WindowContext ctx_;
  QGroupBox* frame_;
  std::vector<std::pair<QLineEdit*, std::string ControllerState::*>> texts_;
  std::vector<std::pair<QCheckBox*, CheckBox ControllerState::*>> checks_;
  Bar* hot_ = nullptr;
  QLabel* hot1_ = nullptr;
};

}  // namespace column
