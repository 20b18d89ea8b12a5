// The main panel F(4) "Контроль температуры": the temperature table, the cycle period, the
// status box, the system and take-off buttons, the pin display, the tolerance and the manual
// take-off percentage, and the cycle indicator.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <array>
#include <string>

#include "qt/controls.h"

namespace column {

class MainPanel {
 public:
  MainPanel(QWidget* parent, const WindowContext& ctx);
  QGroupBox* frame() const { return frame_; }
  void redraw();

 private:
  void build_table();
  void build_period_and_news();
  void build_buttons();
  void build_right_column();
  void draw_news();

  WindowContext ctx_;
  QGroupBox* frame_;
  std::array<QLabel*, 6> L_{};  // L(0) to L(5)
  std::array<QLabel*, 4> T_{};  // T(1) to T(4)
  std::array<QLabel*, 5> T2_{};
  std::array<Bar*, 5> V_{};
  QLabel* Inter_ = nullptr;
  Bar* Interval_ = nullptr;
  QGroupBox* Frame1_ = nullptr;
  QTextEdit* News_ = nullptr;
  std::string news_drawn_;
  QPushButton* Start_sys_button_ = nullptr;
  QPushButton* Stop_sys_button_ = nullptr;
  QPushButton* otbor_up_button_ = nullptr;
  QPushButton* otbor_down_button_ = nullptr;
  QGroupBox* LPT_status_ = nullptr;
  std::array<QLineEdit*, 8> pin_{};
  QLabel* Dopusk2_ = nullptr;
  QLabel* dopusk1_ = nullptr;
  Bar* dopusk_ = nullptr;
  QLabel* manual_otb_2_ = nullptr;
  QCheckBox* manual_otb_Ch_ = nullptr;
  QLabel* manual_otb_1_ = nullptr;
  Bar* manual_otb_ = nullptr;
  QCheckBox* manual_temp_CH_ = nullptr;
  Indicator* Shape1_ = nullptr;
};

}  // namespace column
