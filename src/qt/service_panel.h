// The service panel Frame2 "Служебные данные": the run-time values of the control cycle. It
// is built and kept up to date like every panel, though no window size ever shows it.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <string>
#include <utility>
#include <vector>

#include "qt/controls.h"

namespace column {

class ServicePanel {
 public:
  ServicePanel(QWidget* parent, const WindowContext& ctx);
  QGroupBox* frame() const { return frame_; }
  void redraw();

 private:
  WindowContext ctx_;
  QGroupBox* frame_;
  std::vector<std::pair<QLineEdit*, std::string ControllerState::*>> texts_;
};

}  // namespace column
