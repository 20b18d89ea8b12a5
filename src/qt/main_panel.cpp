/*
 * Builds the controls of the main frame once, at fixed places given in twips, and afterwards
 * copies the controller's state and the window model into them on each redraw(). Operator input
 * goes the other way: bars, check boxes, buttons and the news box call the WindowContext with the
 * state member they stand for. The news box is both written by the program and typed into, so
 * news_drawn_ remembers the text it already holds and keeps the two directions from disturbing
 * each other.
 */
#include "qt/main_panel.h"

#include <QSignalBlocker>
#include <QTextBlockFormat>
#include <QTextCursor>

#include "model/controller.h"
#include "ui/commands.h"

namespace column {

namespace {

// Panel size and the rows of the temperature table, in twips.
constexpr int kWidth = 4095, kHeight = 4915;
// Row r, counted from 0, starts at 465 + 330 * r, so row 3 lies at 1455. A box of 285 leaves 45
// between rows.
constexpr int kRowTop = 465, kRowStep = 330, kBoxHeight = 285;
constexpr int kLabelLeft = 60, kTLeft = 1110, kT2Left = 1800, kBarLeft = 2445;
constexpr int kCellWidth = 600, kBarWidth = 255, kBarHeight = 315;

const char* const kThresholdHint =
    "порог управления основным клапаном регулировки флегмового числа (отбора)";

// One line of the table, tying screen order to the control indices, which run differently: the
// fourth line holds L(0) with threshold 4, the fifth L(5) with T(4) and no threshold. Zero means
// "none" for t and threshold, but for label it is the real L(0).
struct Row {
  int label;  // index of L
  const char* text;
  int t;          // T(k), 0 for none
  int threshold;  // T2(i) and V(i), 0 for none
  const char* hint;
};

// Top to bottom; the outlet temperature sits between its two thresholds.
constexpr Row kRows[] = {
    {1, "Дефлегм", 1, 1, kThresholdHint},
    {2, "Насадка", 2, 2, kThresholdHint},
    {3, "Бак", 3, 3, "Температура отключения системы при окончании процесса"},
    {0, "отключение", 0, 4, "температура отключения системы при перегреве змеевика"},
    {5, "спирт на вых.", 4, 0, nullptr},
    {4, "охлаждение", 0, 5, "температура открытия клапана охлаждения змеевика"},
};

// Gives the object name of an array element, such as "T2(4)" for the name T2 and the index 4.
QString indexed(const char* name, int i) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

// Turns the state's line ends into the single newlines of the text box. The pair is replaced
// first: were lone returns replaced before it, "\r\n" would become two newlines and show an empty
// line.
QString news_shown(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

}  // namespace

// frame_ is made before the builders run, since they parent their controls to it. Nothing is drawn
// here: the owner calls redraw() once the panel is built.
MainPanel::MainPanel(QWidget* parent, const WindowContext& ctx)
    : ctx_(ctx), frame_(make_frame(parent, "F(4)", "Контроль температуры", true)) {
  frame_->resize(ctx_.twips.size(kWidth, kHeight));
  build_table();
  build_period_and_news();
  build_buttons();
  build_right_column();
}

void MainPanel::build_table() {
  const Twips& tw = ctx_.twips;
  struct Head {
    const char* name;
    const char* text;
    int left, width;
  };
  for (const Head& h : {Head{"head_sensor", "Датчик", kLabelLeft, 1050},
                        Head{"head_temp", "Темпер", kTLeft, kCellWidth},
                        Head{"head_threshold", "Пороги", kT2Left, kCellWidth}}) {
    QLabel* head = make_label(frame_, h.name, h.text);
    head->setFont(bold_font());
    if (h.left != kLabelLeft) head->setAlignment(Qt::AlignCenter);
    head->setGeometry(tw.rect(h.left, 255, h.width, 195));
  }

  // The count must match kRows. Indices in the table start at 1 for T, T2 and V, while their
  // arrays start at 0: threshold 5 goes to T2_[4] and V_[4]. L(0) exists, so label indexes L_
  // directly.
  for (int r = 0; r < 6; ++r) {
    const Row& row = kRows[r];
    const int top = kRowTop + r * kRowStep;
    QLabel* label = make_label(frame_, indexed("L", row.label), row.text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(tw.rect(kLabelLeft, top, kTLeft - kLabelLeft - 15, kBoxHeight));
    L_[static_cast<std::size_t>(row.label)] = label;

    if (row.t) {
      QLabel* t = make_display(frame_, indexed("T", row.t));
      t->setGeometry(tw.rect(kTLeft, top, kCellWidth, kBoxHeight));
      T_[static_cast<std::size_t>(row.t - 1)] = t;
    }
    if (row.threshold) {
      const int i = row.threshold;
      QLabel* t2 = make_display(frame_, indexed("T2", i));
      // The hint where the eye is, over the threshold itself, and over its arrows.
      t2->setToolTip(QString::fromUtf8(row.hint));
      t2->setGeometry(tw.rect(kT2Left, top, kCellWidth, kBoxHeight));
      T2_[static_cast<std::size_t>(i - 1)] = t2;

      auto* bar = new Bar(frame_);
      bar->setObjectName(indexed("V", i));
      bar->setToolTip(QString::fromUtf8(row.hint));
      // The bar is 30 taller than its box and starts 15 higher, so it is centred on it;
      // neighbouring bars still keep 15 apart.
      bar->setGeometry(tw.rect(kBarLeft, top - 15, kBarWidth, kBarHeight));
      // The index is captured by value and stays the state's own, from 1, not the array position.
      bar->on_moved([this, i](int v) { ctx_.move_bar(&ControllerState::V, i, v); });
      V_[static_cast<std::size_t>(i - 1)] = bar;
    }
  }
}

void MainPanel::build_period_and_news() {
  const Twips& tw = ctx_.twips;
  // One row step below the last table row, plus 45: 465 + 6 * 330 + 45 = 2490.
  const int top = kRowTop + 6 * kRowStep + 45;
  make_label(frame_, "Label_period", "Периодичность")
      ->setGeometry(tw.rect(kLabelLeft, top, 1230, kBoxHeight));
  Inter_ = make_display(frame_, "Inter");
  Inter_->setGeometry(tw.rect(1305, top, 480, kBoxHeight));
  Interval_ = new Bar(frame_);
  Interval_->setObjectName(QStringLiteral("Interval"));
  Interval_->setGeometry(tw.rect(1830, top - 15, kBarWidth, kBarHeight));
  Interval_->on_moved([this](int v) { ctx_.move_bar(&ControllerState::Interval, v); });
  make_label(frame_, "Label_sec", "сек")->setGeometry(tw.rect(2145, top, 450, kBoxHeight));

  Frame1_ = make_frame(frame_, "Frame1", "Новости", true);
  Frame1_->setGeometry(tw.rect(kLabelLeft, 2850, 2670, 1275));
  News_ = new QTextEdit(Frame1_);
  News_->setObjectName(QStringLiteral("News"));
  News_->setAcceptRichText(false);
  News_->setFrameStyle(QFrame::Box | QFrame::Plain);
  News_->document()->setDocumentMargin(2);
  News_->setGeometry(tw.rect(75, 270, 2520, 930));
  // Typed text goes into the state with "\r\n" line ends, the reverse of news_shown(). news_drawn_
  // is set before type() is called, so that a redraw it leads to finds the text unchanged;
  // otherwise the box would be refilled under the operator's hands and the cursor would jump.
  QObject::connect(News_, &QTextEdit::textChanged, News_, [this] {
    QString text = News_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    news_drawn_ = text.toStdString();  // already shown as typed
    ctx_.type(&ControllerState::News, text);
  });
}

void MainPanel::build_buttons() {
  const Twips& tw = ctx_.twips;
  // field points at the panel's own member, so that one loop can both make a button and store it;
  // click is the controller's handler for it.
  struct Button {
    QPushButton** field;
    const char* name;
    const char* caption;
    int left, top;
    void (*click)(Controller&);
  };
  for (const Button& b : {Button{&Start_sys_button_, "Start_sys_button", "Старт системы",
                                 kLabelLeft, 4185, click_Start_sys_button},
                          Button{&Stop_sys_button_, "Stop_sys_button", "Стоп системы", 1590, 4185,
                                 click_Stop_sys_button},
                          Button{&otbor_up_button_, "otbor_up_button", "Увеличить отбор",
                                 kLabelLeft, 4530, click_otbor_up_button},
                          Button{&otbor_down_button_, "otbor_down_button", "Уменьшить отбор", 1590,
                                 4530, click_otbor_down_button}}) {
    auto* button = new QPushButton(QString::fromUtf8(b.caption), frame_);
    button->setObjectName(QString::fromUtf8(b.name));
    button->setGeometry(tw.rect(b.left, b.top, 1500, 330));
    // Copied out because b refers into the temporary list, which is gone by the time the button is
    // clicked.
    auto click = b.click;
    QObject::connect(button, &QPushButton::clicked, button, [this, click] { ctx_.event(click); });
    *b.field = button;
  }
}

void MainPanel::build_right_column() {
  const Twips& tw = ctx_.twips;
  Shape1_ = new Indicator(frame_);
  Shape1_->setObjectName(QStringLiteral("Shape1"));
  Shape1_->setGeometry(tw.rect(2595, 45, 150, 150));

  LPT_status_ = make_frame(frame_, "LPT_status", "LPT_status", false);
  LPT_status_->setGeometry(tw.rect(2790, 90, 1245, 2265));
  for (int i = 0; i < 8; ++i) {
    const int top = 285 + i * 240;
    QLabel* label = make_label(LPT_status_, indexed("pin_label", i), "");
    // The caption counts from 2 while the index counts from 0: pin(0) reads "пин 2" and pin(7)
    // reads "пин 9".
    label->setText(QStringLiteral("пин %1").arg(i + 2));
    label->setGeometry(tw.rect(105, top, 540, 225));
    QLineEdit* box = make_text_box(LPT_status_, indexed("pin", i));
    // A pure display: it can neither be edited nor take the focus, and its text comes from
    // redraw().
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    box->setGeometry(tw.rect(675, top, 450, 225));
    pin_[static_cast<std::size_t>(i)] = box;
  }

  Dopusk2_ = make_label(frame_, "Dopusk2", "Допуск темп.");
  Dopusk2_->setGeometry(tw.rect(2790, 2415, 1290, 225));
  dopusk1_ = make_display(frame_, "dopusk1");
  dopusk1_->setGeometry(tw.rect(2850, 2670, 660, kBoxHeight));
  dopusk_ = new Bar(frame_);
  dopusk_->setObjectName(QStringLiteral("dopusk"));
  dopusk_->setGeometry(tw.rect(3570, 2655, kBarWidth, kBarHeight));
  dopusk_->on_moved([this](int v) { ctx_.move_bar(&ControllerState::dopusk, v); });

  manual_otb_2_ = make_label(frame_, "manual_otb_2", "Ручное упр. % отбора");
  manual_otb_2_->setWordWrap(true);
  manual_otb_2_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  manual_otb_2_->setGeometry(tw.rect(2790, 3030, 1290, 420));
  manual_otb_Ch_ = new QCheckBox(frame_);
  manual_otb_Ch_->setObjectName(QStringLiteral("manual_otb_Ch"));
  manual_otb_Ch_->setGeometry(tw.rect(2820, 3480, 255, kBoxHeight));
  // clicked is raised by the operator and not by setChecked(), so setting the box from the program
  // does not come back as an operator event. This box also passes a click handler to run;
  // manual_temp_CH below just passes its state.
  QObject::connect(manual_otb_Ch_, &QCheckBox::clicked, manual_otb_Ch_, [this](bool on) {
    ctx_.check(&ControllerState::manual_otb_Ch, on, click_manual_otb_Ch);
  });
  manual_otb_1_ = make_display(frame_, "manual_otb_1");
  manual_otb_1_->setGeometry(tw.rect(3105, 3480, 480, kBoxHeight));
  manual_otb_ = new Bar(frame_);
  manual_otb_->setObjectName(QStringLiteral("manual_otb"));
  manual_otb_->setGeometry(tw.rect(3645, 3465, kBarWidth, kBarHeight));
  manual_otb_->on_moved([this](int v) { ctx_.move_bar(&ControllerState::manual_otb, v); });
  manual_temp_CH_ = new QCheckBox(QStringLiteral("Реаг.на темп."), frame_);
  manual_temp_CH_->setObjectName(QStringLiteral("manual_temp_CH"));
  manual_temp_CH_->setGeometry(tw.rect(2775, 3840, 1305, kBoxHeight));
  QObject::connect(manual_temp_CH_, &QCheckBox::clicked, manual_temp_CH_,
                   [this](bool on) { ctx_.check(&ControllerState::manual_temp_CH, on); });
}

void MainPanel::draw_news() {
  const ControllerState& s = ctx_.state();
  // Colours come before the text comparison, because they can change while the text stays the
  // same.
  draw_colors(News_, ctx_.window().news_color, Rgb{0, 0, 0});
  if (s.News == news_drawn_) return;
  news_drawn_ = s.News;
  // Filling and centring the box both raise textChanged, which would send the program's own text
  // back to the controller as if typed. The block lasts to the end of the function to cover both.
  const QSignalBlocker block(News_);
  News_->setPlainText(news_shown(s.News));
  // setPlainText() replaces the whole document, so the centring is applied again to all its
  // paragraphs after each new text.
  QTextCursor all(News_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);
}

// Brings the controls in line with the state and the window model. Values come from the state;
// whether a control is enabled comes from either, so a new control needs its line here as well as
// in a builder.
void MainPanel::redraw() {
  const ControllerState& s = ctx_.state();
  const WindowModel& w = ctx_.window();

  // The state's arrays are read from index 1, the control arrays from 0: s.T[4] goes to T_[3].
  for (int k = 1; k <= 4; ++k) draw(T_[static_cast<std::size_t>(k - 1)], s.T[k]);
  for (int i = 1; i <= 5; ++i) {
    draw(T2_[static_cast<std::size_t>(i - 1)], s.T2[i]);
    draw(V_[static_cast<std::size_t>(i - 1)], s.V[i]);
  }
  // Just T(1) and T(2) have colours of their own in the window model.
  for (std::size_t k = 0; k < 2; ++k) draw_colors(T_[k], w.T_back[k], w.T_fore[k]);

  // Rows whose sensor role is out of use.
  for (int r = 1; r <= 3; ++r) {
    // Row 2 takes L(2), T(2), T2(2) and V(2), which are L_[2] but T_[1], T2_[1] and V_[1].
    const auto i = static_cast<std::size_t>(r);
    for (QWidget* widget : {static_cast<QWidget*>(L_[i]), static_cast<QWidget*>(T_[i - 1]),
                            static_cast<QWidget*>(T2_[i - 1]), static_cast<QWidget*>(V_[i - 1])})
      draw_enabled(widget, s.row_on[r]);
  }
  // The last three lines of the table share one flag: L(0), L(5) and L(4), with T(4) and
  // thresholds 4 and 5. They go on and off together.
  for (QWidget* widget :
       {static_cast<QWidget*>(T_[3]), static_cast<QWidget*>(T2_[3]), static_cast<QWidget*>(T2_[4]),
        static_cast<QWidget*>(V_[3]), static_cast<QWidget*>(V_[4]), static_cast<QWidget*>(L_[0]),
        static_cast<QWidget*>(L_[4]), static_cast<QWidget*>(L_[5])})
    draw_enabled(widget, s.row_on[4]);

  draw(Inter_, s.Inter);
  draw(Interval_, s.Interval);
  draw_news();

  draw_enabled(otbor_up_button_, w.otbor_up_button);
  draw_enabled(otbor_down_button_, w.otbor_down_button);

  for (int i = 0; i < 8; ++i) draw(pin_[static_cast<std::size_t>(i)], s.pin[i]);

  draw(dopusk1_, s.dopusk1);
  draw(dopusk_, s.dopusk);
  draw_enabled(dopusk_, w.dopusk);
  draw_enabled(dopusk1_, w.dopusk1);
  draw_enabled(Dopusk2_, w.Dopusk2);

  draw(manual_otb_1_, s.manual_otb_1);
  draw(manual_otb_, s.manual_otb);
  draw(manual_otb_Ch_, s.manual_otb_Ch);
  draw(manual_temp_CH_, s.manual_temp_CH);
  draw_enabled(manual_otb_2_, w.manual_otb_2);
  draw_enabled(manual_otb_, w.manual_otb);
  draw_enabled(manual_otb_1_, w.manual_otb_1);
  draw_enabled(manual_otb_Ch_, s.manual_otb_Ch_enabled);
  draw_enabled(manual_temp_CH_, s.manual_temp_CH_enabled);

  Shape1_->set_color(w.shape1_color);
}

}  // namespace column
