/*
 * Lays out the settings as a form of two grid columns, caption on the left and input on the right,
 * and binds each input to one field of the record by a pointer to member. Typing, ticking and
 * moving the bar go out through ctx_ with that pointer; redraw() writes the record's values back
 * into the same controls. add_text() and add_check() store each control with its field, and that
 * list is what redraw() walks. The constructor adds the rows from top to bottom, so the order of
 * its statements is the order on the screen.
 */
#include "qt/parameters_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "model/controller.h"
#include "ui/panels.h"

namespace column {

namespace {

// In twips, like the other sizes here; ctx_.twips turns them into the units the widgets take.
constexpr int kWidth = 5535, kHeight = 5115;

// The captions are long sentences: wrapped, they grow in height instead of pushing the inputs out
// of the frame.
QLabel* wrapped(QWidget* parent, const char* name, const char* text) {
  QLabel* label = make_label(parent, QString::fromUtf8(name), text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Makes a box bound to `field`. The caller sets the width and places the box in a layout.
QLineEdit* ParametersPanel::add_text(QWidget* parent, const char* name,
                                     std::string ControllerState::*field) {
  QLineEdit* box = make_text_box(parent, QString::fromUtf8(name));
  box->setFixedHeight(ctx_.twips.y(285));
  // textEdited comes only from the operator's editing, not from setText(), so drawing the record
  // does not send the text back as an event.
  QObject::connect(box, &QLineEdit::textEdited, box,
                   [this, field](const QString& text) { ctx_.type(field, text); });
  // Without this entry the box would still send its edits but never show the record.
  texts_.emplace_back(box, field);
  return box;
}

QCheckBox* ParametersPanel::add_check(QWidget* parent, const char* name, const char* caption,
                                      CheckBox ControllerState::*field) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromUtf8(name));
  // clicked, unlike toggled, is not sent by setChecked(), so a redraw causes no event here. `on`
  // is the state after the click.
  QObject::connect(box, &QCheckBox::clicked, box,
                   [this, field](bool on) { ctx_.check(field, on); });
  checks_.emplace_back(box, field);
  return box;
}

ParametersPanel::ParametersPanel(QWidget* parent, const WindowContext& ctx)
    : ctx_(ctx), frame_(make_frame(parent, "F(5)", "Параметры", false)) {
  frame_->resize(ctx_.twips.size(kWidth, kHeight));
  auto* grid = new QGridLayout(frame_);
  grid->setContentsMargins(6, 10, 6, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(1);
  // The captions take all spare width, which keeps the inputs together at the right.
  grid->setColumnStretch(0, 1);
  const int field_width = ctx_.twips.x(780);

  // The next free grid row, shared by reference with put(), which moves it on after each row.
  int row = 0;
  // One row: the label on the left, the control(s) on the right.
  auto put = [&](QLabel* label, QWidget* control, QWidget* extra = nullptr) {
    grid->addWidget(label, row, 0);
    if (extra) {
      // A grid cell holds one entry, so two controls go into a layout of their own; the stretch at
      // its end keeps them to the left.
      auto* pair = new QHBoxLayout;
      pair->setSpacing(3);
      pair->addWidget(control);
      pair->addWidget(extra);
      pair->addStretch(1);
      grid->addLayout(pair, row, 1);
    } else {
      grid->addWidget(control, row, 1, Qt::AlignLeft);
    }
    ++row;
  };
  auto text_row = [&](const char* label_name, const char* label, const char* name,
                      std::string ControllerState::*field) {
    QLineEdit* box = add_text(frame_, name, field);
    box->setFixedWidth(field_width);
    put(wrapped(frame_, label_name, label), box);
  };

  text_row("Label_peregrev_def",
           "Колличество циклов ожидания отключения при перегреве дефлегматора или насадки",
           "peregrev_def", &ControllerState::peregrev_def);
  text_row("Label_voda_vkl_def", "Длина импульса охлаждения, млс", "voda_vkl_def",
           &ControllerState::voda_vkl_def);
  text_row("Label_step_up", "Шаг времени на увеличение, млс или 0,001%", "step_up",
           &ControllerState::step_up);
  text_row("Label_step_d", "Шаг времени на уменьшение, млс или 0,001%", "step_d",
           &ControllerState::step_d);

  hot1_ = make_display(frame_, QStringLiteral("hot1"));
  hot1_->setFixedSize(ctx_.twips.size(540, 285));
  hot_ = new Bar(frame_);
  hot_->setObjectName(QStringLiteral("hot"));
  hot_->setFixedSize(ctx_.twips.size(255, 315));
  // A move only reports the bar's value. The number beside it is a separate field of the record,
  // hot1, and changes when redraw() shows it.
  hot_->on_moved([this](int v) { ctx_.move_bar(&ControllerState::hot, v); });
  put(wrapped(frame_, "Label_hot", "Температура отколючения системы при перегреве любого датчика"),
      hot1_, hot_);

  // The check box has no caption of its own, as the label on the left explains it.
  put(wrapped(frame_, "Label_Ch_log",
              "При сбое ТемпКипера  0-ничего 1-рестарт ТК, затем стоп сист."),
      add_check(frame_, "Ch_log", "", &ControllerState::Ch_log));
  text_row("Label_time_error_def",
           "Количество циклов чтения лога темп-кипера с одинаковым временем, допустимое",
           "time_error_def", &ControllerState::time_error_def);

  {
    // This row has three parts and put() takes two at most, so they share a holder widget. Its
    // margins are zero to keep the check box in line with those of the other rows.
    auto* pulse = new QWidget(frame_);
    auto* line = new QHBoxLayout(pulse);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    line->addWidget(add_check(pulse, "Ch_pulse", "", &ControllerState::Ch_pulse));
    QLineEdit* time = add_text(pulse, "pulse_time", &ControllerState::pulse_time);
    time->setFixedWidth(ctx_.twips.x(600));
    line->addWidget(time);
    line->addWidget(make_label(pulse, QStringLiteral("Label_pulse_time"), "млс "));
    line->addStretch(1);
    put(wrapped(frame_, "Label_Ch_pulse", "Использовать пульсирующий сигнал "), pulse);
  }

  text_row("Label_lift_up_def", "Движение лифта вверх, см", "lift_up_def",
           &ControllerState::lift_up_def);
  text_row("Label_lift_down_def", "Движение лифта вниз, см", "lift_down_def",
           &ControllerState::lift_down_def);
  text_row("Label_lift_speed", "Время для похода лифтом 1 см, млс", "lift_speed",
           &ControllerState::lift_speed);

  {
    QCheckBox* wait = add_check(frame_, "wait_ch", "", &ControllerState::wait_ch);
    QLineEdit* box = add_text(frame_, "wait_def", &ControllerState::wait_def);
    box->setFixedWidth(ctx_.twips.x(600));
    // The check box and the box with its number are bound to separate fields, wait_ch and
    // wait_def, though they share a row.
    put(wrapped(frame_, "Label_wait_def", "К-во циклов перед движ. лифта / изменением ШИМ"), wait,
        box);
  }

  text_row("Label_net_vodi_def",
           "Колличество циклов ожидания отключения при перегреве холодильника (отключили воду)",
           "net_vodi_def", &ControllerState::net_vodi_def);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addWidget(add_check(frame_, "sound_ch", "Звук", &ControllerState::sound_ch));
  buttons->addStretch(1);
  struct Button {
    const char* name;
    const char* caption;
    void (*click)(Controller&);
  };
  // The table lives only as long as the loop, so the lambda copies the function pointer out of `b`
  // instead of referring to it.
  for (const Button& b : {Button{"Def_button", "По умолчанию", click_Def_button},
                          Button{"OK_set", "Применить", click_OK_set}}) {
    auto* button = new QPushButton(QString::fromUtf8(b.caption), frame_);
    button->setObjectName(QString::fromUtf8(b.name));
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, click = b.click] { ctx_.event(click); });
    buttons->addWidget(button);
  }
  // Thirteen rows, 0 to 12, stand above, so `row` is 13 here; the buttons span both columns. A new
  // setting must be put before this line to stand above them.
  grid->addLayout(buttons, row, 0, 1, 2);
}

// The bar and its number are not in the two lists and are drawn by name. A control added outside
// add_text() and add_check() needs its own line here too.
void ParametersPanel::redraw() {
  const ControllerState& s = ctx_.state();
  for (const auto& [box, field] : texts_) draw(box, s.*field);
  for (const auto& [box, field] : checks_) draw(box, s.*field);
  draw(hot_, s.hot);
  draw(hot1_, s.hot1);
}

}  // namespace column
