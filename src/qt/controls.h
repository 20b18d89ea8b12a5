// The pieces every panel is made of: the link from a control to the core's events, the
// inverted scroll bar, the cycle indicator, and setters that redraw a control from the record
// without raising its signals.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "model/controller_state.h"
#include "model/window_model.h"
#include "qt/window_link.h"
#include "qt/twips.h"

namespace column {

// What a control needs to turn the operator's action into an event of the core, and the
// record it draws from.
struct WindowContext {
  WindowLink& link;
  Twips twips;

  const ControllerState& state() const { return link.shown().state; }
  const WindowModel& window() const { return link.shown().window; }

  // Posts an operator event into the control loop; a failure inside it ends the event and
  // shows in News. The action runs on the loop's thread later: it takes its values with it.
  void event(std::function<void(Controller&)> action) const;
  // A user's move of a bar: assigned through assign_bar, so its change reaction runs once.
  void move_bar(ScrollBar ControllerState::*bar, int value) const;
  void move_bar(Array1<ScrollBar, 5> ControllerState::*bars, int index, int value) const;
  // A typed text is only assigned.
  void type(std::string ControllerState::*field, const QString& text) const;
  // A click on a check box: the box takes the new state, then its reaction, if any, runs.
  void check(CheckBox ControllerState::*box, bool on,
             const std::function<void(Controller&)>& reaction = {}) const;
};

// A vertical bar whose top end is the larger value: the upper arrow, the Up key and the wheel
// turned up all raise it. Qt's inverted appearance only flips the slider, not the arrows, so
// the bar runs over the negated range.
class Bar : public QScrollBar {
 public:
  explicit Bar(QWidget* parent);
  void set_range(int lowest, int highest) { setRange(-highest, -lowest); }
  int bar_value() const { return -value(); }
  // Connects the operator's changes of the value.
  void on_moved(std::function<void(int)> moved);
};

// The cycle indicator Shape1: a small filled circle.
class Indicator : public QWidget {
 public:
  explicit Indicator(QWidget* parent) : QWidget(parent) {}
  void set_color(const Rgb& color);
  const Rgb& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Rgb color_ = kMenuColor;
};

// Fonts of the window: the plain one, and the bold one of captions, heads and displays.
QFont plain_font();
QFont bold_font();
// The Fusion style and the plain font for the whole application.
void apply_window_style();

QColor to_qcolor(const Rgb& c);

// A frame with its caption in bold, in blue for the frames that ask for it.
QGroupBox* make_frame(QWidget* parent, const QString& name, const char* caption, bool blue);
QLabel* make_label(QWidget* parent, const QString& name, const char* text);
// A bordered, centred, bold display of a text of the record.
QLabel* make_display(QWidget* parent, const QString& name);
QLineEdit* make_text_box(QWidget* parent, const QString& name);

// Redraw setters: each touches its control only when the shown value differs, with the
// control's signals blocked, so drawing never raises an event nor moves a text cursor.
void draw(QLabel* label, const std::string& text);
void draw(QLineEdit* box, const std::string& text);
void draw(QCheckBox* box, CheckBox value);
void draw(Bar* bar, const ScrollBar& value);
void draw_enabled(QWidget* widget, bool enabled);
// Background and text colours of a display.
void draw_colors(QWidget* widget, const Rgb& back, const Rgb& fore);

}  // namespace column
