#include "qt/controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleFactory>

#include "model/controller.h"
#include "settings/bars.h"
#include "ui/commands.h"

namespace column {

void WindowContext::event(std::function<void(Controller&)> action) const {
  link.post(std::move(action));
}

void WindowContext::move_bar(ScrollBar ControllerState::*bar, int value) const {
  event([bar, value](Controller& ctl) { assign_bar(ctl, ctl.state.*bar, value); });
}

void WindowContext::move_bar(Array1<ScrollBar, 5> ControllerState::*bars, int index,
                             int value) const {
  event([bars, index, value](Controller& ctl) {
    assign_bar(ctl, (ctl.state.*bars)[index], value);
  });
}

void WindowContext::type(std::string ControllerState::*field, const QString& text) const {
  event([field, typed = text.toStdString()](Controller& ctl) { ctl.state.*field = typed; });
}

void WindowContext::check(CheckBox ControllerState::*box, bool on,
                          const std::function<void(Controller&)>& reaction) const {
  event([box, on, reaction](Controller& ctl) {
    assign_check(ctl.state.*box, on ? 1 : 0);
    if (reaction) reaction(ctl);
  });
}

Bar::Bar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  setSingleStep(1);
  setPageStep(10);
}

void Bar::on_moved(std::function<void(int)> moved) {
  connect(this, &QScrollBar::valueChanged, this,
          [moved = std::move(moved)](int negated) { moved(-negated); });
}

void Indicator::set_color(const Rgb& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void Indicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A thin outline keeps the circle visible while it has the menu colour.
  p.setPen(QPen(QColor(96, 96, 96), 1));
  p.setBrush(to_qcolor(color_));
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QFont plain_font() {
  // A face with the widths of the sans serif the panels were measured in, so that every
  // caption fits its twips; the narrow DejaVu where it is missing.
  QFont f;
  f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                 QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(8.25);
  return f;
}

QFont bold_font() {
  QFont f = plain_font();
  f.setBold(true);
  return f;
}

namespace {

// Fusion, but for the arrow of the menu bar's overflow button, drawn here: Fusion's own is a
// picture, and the first picture read loads every image format plugin there is, which held the
// window's first appearance up by milliseconds (the arrow shows only when the menus do not fit).
class WindowStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (icon != SP_ToolBarHorizontalExtensionButton)
      return QProxyStyle::standardIcon(icon, option, widget);
    QPixmap arrow(16, 16);
    arrow.fill(Qt::transparent);
    {
      QPainter p(&arrow);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 1.5));
      for (const qreal x : {4.0, 8.5}) p.drawPolyline(QPolygonF({{x, 4}, {x + 3.5, 8}, {x, 12}}));
    }
    return QIcon(arrow);
  }
};

}  // namespace

void apply_window_style() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(new WindowStyle(fusion));
  QApplication::setFont(plain_font());
}

QColor to_qcolor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

QGroupBox* make_frame(QWidget* parent, const QString& name, const char* caption, bool blue) {
  auto* frame = new QGroupBox(QString::fromUtf8(caption), parent);
  frame->setObjectName(name);
  // A style sheet, unlike setFont, leaves the controls inside the frame in the plain font.
  // Each frame has its own sheet, so a frame inside another keeps its own caption colour.
  frame->setStyleSheet(
      QStringLiteral("QGroupBox { font-weight: bold; border: 1px solid #a0a0a0;"
                     " border-radius: 2px; margin-top: 6px; }"
                     "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px;"
                     " color: %1; }")
          .arg(blue ? QStringLiteral("rgb(0, 0, 255)") : QStringLiteral("black")));
  return frame;
}

QLabel* make_label(QWidget* parent, const QString& name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  return label;
}

QLabel* make_display(QWidget* parent, const QString& name) {
  auto* d = new QLabel(parent);
  d->setObjectName(name);
  d->setFont(bold_font());
  d->setAlignment(Qt::AlignCenter);
  d->setFrameStyle(QFrame::Box | QFrame::Plain);
  d->setAutoFillBackground(true);
  draw_colors(d, Rgb{255, 255, 255}, Rgb{0, 0, 0});
  return d;
}

QLineEdit* make_text_box(QWidget* parent, const QString& name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setTextMargins(0, 0, 0, 0);
  return box;
}

void draw(QLabel* label, const std::string& text) {
  const QString q = QString::fromStdString(text);
  if (label->text() != q) label->setText(q);
}

void draw(QLineEdit* box, const std::string& text) {
  const QString q = QString::fromStdString(text);
  if (box->text() == q) return;
  const QSignalBlocker block(box);
  box->setText(q);
}

void draw(QCheckBox* box, CheckBox value) {
  const bool on = value == 1;
  if (box->isChecked() == on) return;
  const QSignalBlocker block(box);
  box->setChecked(on);
}

void draw(Bar* bar, const ScrollBar& value) {
  const QSignalBlocker block(bar);
  if (bar->minimum() != -value.max() || bar->maximum() != -value.min())
    bar->set_range(value.min(), value.max());
  if (bar->bar_value() != value.value()) bar->setValue(-value.value());
}

void draw_enabled(QWidget* widget, bool enabled) {
  if (widget->isEnabled() != enabled) widget->setEnabled(enabled);
}

void draw_colors(QWidget* widget, const Rgb& back, const Rgb& fore) {
  QPalette p = widget->palette();
  const QColor b = to_qcolor(back), f = to_qcolor(fore);
  if (p.color(QPalette::Window) == b && p.color(QPalette::WindowText) == f &&
      p.color(QPalette::Base) == b && p.color(QPalette::Text) == f)
    return;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, b);
    p.setColor(g, QPalette::Base, b);
    p.setColor(g, QPalette::WindowText, f);
    p.setColor(g, QPalette::Text, f);
  }
  // A disabled display keeps its background and greys its text.
  p.setColor(QPalette::Disabled, QPalette::Window, b);
  p.setColor(QPalette::Disabled, QPalette::Base, b);
  widget->setPalette(p);
  // Under a style sheet a scroll area's viewport no longer follows its palette.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->setPalette(p);
}

}  // namespace column
