/*
 * Builds one caption and one edit box for each row of kValues, each tied to a string field of
 * ControllerState by a member pointer. Typed text is handed to ctx_.type with that field, and
 * redraw draws the fields' current values into the boxes. A new row in the table gets both
 * directions without further code.
 */
#include "qt/service_panel.h"

#include <QGridLayout>
#include <QLabel>

#include "model/controller.h"

namespace column {

namespace {

constexpr int kWidth = 5475, kHeight = 6015;

// `name` becomes the box's object name and, after "Label_", the caption's, so it should stay
// unique in the table.
struct Value {
  const char* name;
  const char* label;
  std::string ControllerState::*field;
};

const Value kValues[] = {
    {"time3_def", "Время стартовой задержки охлаждения в паровом отборе, млс ",
     &ControllerState::time3_def},
    {"time3", "Время стартовой задержки охлаждения в паровом отборе, млс ",
     &ControllerState::time3},
    {"time3_S", "Время стартовой задержки охлаждения в паровом отборе, с ",
     &ControllerState::time3_S},
    {"peregrev", "Время ожидания отключения при перегреве, с ", &ControllerState::peregrev},
    {"voda_vkl", "Длина импульса охлаждения, млс", &ControllerState::voda_vkl},
    {"stab_temp", "Колличество циклов стабильной температуры", &ControllerState::stab_temp},
    {"Klapan_status", "состояние клапана ", &ControllerState::Klapan_status},
    {"time_log1", "Время с лога темп-кипера предпоследнее", &ControllerState::time_log1},
    {"time_log2", "Время с лога темп-кипера, последнее", &ControllerState::time_log2},
    {"time_error", "Количество циклов чтения лога темп-кипера с одинаковым временем, текущее",
     &ControllerState::time_error},
    {"net_vodi",
     "Колличество циклов ожидания отключения при перегреве холодильника (отключили воду)",
     &ControllerState::net_vodi},
    {"wait", "Колличество циклов перед движением лифта", &ControllerState::wait},
    {"otb", "отбор, 0,001%", &ControllerState::otb},
};

}  // namespace

ServicePanel::ServicePanel(QWidget* parent, const WindowContext& ctx)
    : ctx_(ctx), frame_(make_frame(parent, "Frame2", "Служебные данные", false)) {
  frame_->resize(ctx_.twips.size(kWidth, kHeight));
  auto* grid = new QGridLayout(frame_);
  grid->setContentsMargins(6, 12, 6, 6);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(0, 1);
  int row = 0;
  for (const Value& v : kValues) {
    QLabel* label =
        make_label(frame_, QStringLiteral("Label_%1").arg(QLatin1String(v.name)), v.label);
    label->setWordWrap(true);
    QLineEdit* box = make_text_box(frame_, QString::fromUtf8(v.name));
    box->setFixedWidth(ctx_.twips.x(1200));
    auto field = v.field;
    // textEdited comes only from the operator's typing, not from text set by the program, so a
    // redraw is not taken for input. The lambda keeps `this`, so the panel must stay at its
    // address as long as the boxes live.
    QObject::connect(box, &QLineEdit::textEdited, box,
                     [this, field](const QString& text) { ctx_.type(field, text); });
    texts_.emplace_back(box, field);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    ++row;
  }
  // The empty row after the last takes the spare height and keeps the others together at the top:
  // 13 values fill rows 0 to 12, and row 13 stretches.
  grid->setRowStretch(row, 1);
}

void ServicePanel::redraw() {
  for (const auto& [box, field] : texts_) draw(box, ctx_.state().*field);
}

}  // namespace column
