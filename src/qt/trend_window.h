// The trend window: the four roles' temperatures with their thresholds as lines, the valve's
// open times as a green band, the starts and stops (with their reasons) as marks. It shows the
// last 30 minutes and follows the data as it grows; the wheel zooms, a drag or the arrow keys
// pan over the whole run, Home shows the whole run and End follows the newest again; the
// values under the cursor are written below the chart.
//
// It draws from a TrendData that someone else fills (the controller's live observer, or a file
// read by column-trend), and redraws once a second at most, only when the data changed: the
// chart never runs inside a controller's event.
#pragma once

#include <QChartView>
#include <QDateTimeAxis>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "journal/trend_data.h"

class QLineEdit;
class QPushButton;

namespace column {

class TrendWindow;

// The chart with the bands, the marks and the cursor drawn over it.
class TrendView : public QChartView {
 public:
  TrendView(QChart* chart, TrendWindow& window);

 protected:
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TrendWindow& window_;
  bool dragging_ = false;
  QPointF drag_from_;
};

class TrendWindow : public QWidget {
 public:
  static constexpr std::int64_t kDefaultSpanMs = 30 * 60 * 1000;

  explicit TrendWindow(const TrendData& data, QWidget* parent = nullptr);

  // Redraws when the data changed since the last drawing (or at once with `force`).
  void refresh(bool force = false);
  // The whole run, and the newest 30 minutes, followed as the data grows.
  void show_whole_run();
  void follow_newest();
  // Moves the shown span by `fraction` of its width, and zooms it by `factor` around `at_ms`.
  void pan(double fraction);
  void zoom(double factor, std::int64_t at_ms);

  // The box and the button for the operator's notes on the run, shown from now on; `add` gets
  // each note's text (the live trend posts it to the controller).
  void allow_notes(std::function<void(const std::string&)> add);

  // The values at the point nearest to `wall_ms`, as the line below the chart shows them.
  QString values_at(std::int64_t wall_ms) const;
  void show_values_at(std::int64_t wall_ms);
  void clear_values() { values_->clear(); }

  // What is drawn, for tests and the picture: the chart and the span shown.
  QChart* chart() const { return chart_; }
  TrendView* view() const { return view_; }
  const TrendData& data() const { return data_; }
  std::int64_t span_from() const { return from_; }
  std::int64_t span_to() const { return to_; }
  bool following() const { return following_; }
  // Chart coordinates of a wall-clock time (milliseconds of the axis).
  double axis_x(std::int64_t wall_ms) const { return static_cast<double>(wall_ms + offset_ms_); }
  std::int64_t wall_of_axis(double x) const { return static_cast<std::int64_t>(x) - offset_ms_; }
  double y_low() const { return y_axis_->min(); }
  double y_high() const { return y_axis_->max(); }

 private:
  void draw();
  void set_span(std::int64_t from, std::int64_t to);

  const TrendData& data_;
  QChart* chart_;
  TrendView* view_;
  QLabel* values_;
  QLineEdit* note_;
  QPushButton* add_note_;
  std::function<void(const std::string&)> add_note_to_run_;
  QDateTimeAxis* x_axis_;
  QValueAxis* y_axis_;
  std::array<QLineSeries*, 4> temperatures_{};
  std::array<QLineSeries*, 4> thresholds_{};
  QTimer timer_;
  std::uint64_t drawn_version_ = ~0ull;
  bool following_ = true;
  std::int64_t span_ms_ = kDefaultSpanMs;
  std::int64_t from_ = 0, to_ = 0;
  std::int64_t offset_ms_ = 0;  // from the data's wall clock to the axis's local time
};

// Draws the whole of `data` in a window of `size` without showing it and saves it as a PNG
// file; false when the file cannot be written.
bool save_trend_png(const TrendData& data, const QString& path, QSize size);

// The colour of each role's lines.
QColor role_color(int role);
// The captions of the roles in the legend.
const char* role_caption(int role);

}  // namespace column
