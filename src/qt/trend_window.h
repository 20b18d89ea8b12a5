// The trend window: the four roles' temperatures, their thresholds dashed in each sensor's
// colour, the outlet's cooling threshold and the emergency limit, the valve's open share as a
// green band, the starts and stops (with their reasons) as marks; below it a detail of the head
// (dephlegmator and packing) scaled to the tenths of a degree the regulation works in. It shows
// the last 30 minutes and follows the data as it grows; the wheel zooms, a drag or the arrow
// keys pan over the whole run, Home shows the whole run and End follows the newest again; the
// values under the cursor are written below the chart. A pane of their own, below, shows the
// operator's estimates once the run has any: the product's and the tank's strength on an axis of
// % by volume, the volume taken on one of litres; where there is no estimate the curve breaks,
// and it breaks at every start, where the volume begins anew.
//
// It draws from a TrendData that someone else fills (the controller's live observer, or a file
// read by column-trend), and redraws once a second at most, only when the data changed: the
// chart never runs inside a controller's event. Whatever a redraw costs is bounded by the plot's
// width, not by the run's length: lines keep two points a pixel column, the valve's bands one
// share a column, all filled at once. Times are the data's own wall-clock fields: no time zone
// is looked up.
#pragma once

#include <QCategoryAxis>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPolygonF>
#include <QTimer>
#include <QValueAxis>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "journal/trend_data.h"

class QLineEdit;
class QPushButton;

class QAreaSeries;

namespace column {

class TrendWindow;

// A chart with the bands, the marks and the cursor drawn over it.
class TrendView : public QChartView {
 public:
  TrendView(QChart* chart, TrendWindow& window, bool with_marks);
  // Drawn over the plot after the valve's band (the estimates' curves), or nothing.
  std::function<void(QPainter&, const QRectF& plot)> overlay;
  bool with_bands = true;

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
  bool with_marks_;
  QImage bands_;  // the valve's band over the plot, and what it was drawn for
  std::tuple<std::int64_t, std::int64_t, QSizeF, std::uint64_t> bands_key_{};
  bool dragging_ = false;
  QPointF drag_from_;
};

// What the picture's title says besides the data: the column's name and the file.
struct TrendCaption {
  QString column;
  QString file;
};

class TrendWindow : public QWidget {
 public:
  static constexpr std::int64_t kDefaultSpanMs = 30 * 60 * 1000;

  explicit TrendWindow(const TrendData& data, QWidget* parent = nullptr);

  // Called before each look at the data (a live trend moves what came in meanwhile into it).
  void set_before_refresh(std::function<void()> before) { before_refresh_ = std::move(before); }
  // Redraws when the data changed since the last drawing (or at once with `force`).
  void refresh(bool force = false);
  // The whole run, and the newest 30 minutes, followed as the data grows.
  void show_whole_run();
  void follow_newest();
  // Moves the shown span by `fraction` of its width, and zooms it by `factor` around `at_ms`.
  void pan(double fraction);
  void zoom(double factor, std::int64_t at_ms);

  // The values at the point nearest to `wall_ms`, as the line below the chart shows them.
  QString values_at(std::int64_t wall_ms) const;
  void show_values_at(std::int64_t wall_ms);

  // The box and the button for the operator's notes on the run, shown from now on; `add` gets
  // each note's text (the live trend posts it to the controller).
  void allow_notes(std::function<void(const std::string&)> add);
  void clear_values() { values_->clear(); }

  // The chart alone, with the title and the summary of the run, for a picture.
  void show_as_picture(const TrendCaption& caption);
  QString title_text() const { return title_->text(); }
  QString summary_text() const { return summary_->text(); }

  // What is drawn, for tests and the picture: the charts and the span shown.
  QChart* chart() const { return chart_; }
  QChart* detail() const { return detail_; }
  QChart* estimates() const { return estimates_; }
  TrendView* view() const { return view_; }
  TrendView* detail_view() const { return detail_view_; }
  TrendView* estimates_view() const { return estimates_view_; }
  // The estimates' pane is there once the data has an estimate.
  bool estimates_shown() const { return !estimates_view_->isHidden(); }
  // The estimates' curves as drawn, each in the pieces it breaks into (x the axis' time, y the
  // value): the product's strength, the tank's, the volume.
  enum Estimate { kStrengthHead, kStrengthTank, kVolume };
  const std::vector<QPolygonF>& estimate_pieces(Estimate e) const {
    return estimate_pieces_[static_cast<std::size_t>(e)];
  }
  const TrendData& data() const { return data_; }
  std::int64_t span_from() const { return from_; }
  std::int64_t span_to() const { return to_; }
  bool following() const { return following_; }
  // Chart coordinates of a wall-clock time: its milliseconds as they are.
  double axis_x(std::int64_t wall_ms) const { return static_cast<double>(wall_ms); }
  std::int64_t wall_of_axis(double x) const { return static_cast<std::int64_t>(x); }
  double y_low() const { return y_axis_->min(); }
  double y_high() const { return y_axis_->max(); }
  double detail_low() const { return detail_y_->min(); }
  double detail_high() const { return detail_y_->max(); }
  double strength_low() const { return strength_y_->min(); }
  double strength_high() const { return strength_y_->max(); }
  double volume_low() const { return volume_y_->min(); }
  double volume_high() const { return volume_y_->max(); }
  // The time axis' labels, left to right.
  QStringList time_labels() const { return x_axis_->categoriesLabels(); }
  // How many drawings there were (a redraw only when something changed).
  std::uint64_t drawings() const { return drawings_; }

 private:
  void draw();
  void draw_estimates();
  void paint_estimates(QPainter& painter, const QRectF& plot) const;
  // The panes' plots one above the other: each chart's margins make up for its axes' widths.
  void align_plots();
  void set_span(std::int64_t from, std::int64_t to);

  const TrendData& data_;
  std::function<void()> before_refresh_;
  QChart* chart_;
  QChart* detail_;
  QChart* estimates_;
  TrendView* view_;
  TrendView* detail_view_;
  TrendView* estimates_view_;
  QLabel* title_;
  QLabel* summary_;
  QLabel* values_;
  QWidget* buttons_;
  QLineEdit* note_;
  QPushButton* add_note_;
  std::function<void(const std::string&)> add_note_to_run_;
  QCategoryAxis* detail_x_;
  QCategoryAxis* x_axis_;
  QValueAxis* y_axis_;
  QValueAxis* detail_y_;
  QCategoryAxis* estimates_x_;
  QValueAxis* strength_y_;
  QValueAxis* volume_y_;
  std::array<QLineSeries*, 3> estimate_series_{};  // the legend's entries and the pens
  std::array<std::vector<QPolygonF>, 3> estimate_pieces_;
  // The plots of chart_, detail_ and estimates_ as their axes and legends alone would put them.
  std::array<QRectF, 3> own_plot_{};
  std::array<QLineSeries*, 4> temperatures_{};
  std::array<QLineSeries*, 5> thresholds_{};
  QLineSeries* hot_;
  std::array<QLineSeries*, 2> head_{};             // the detail's dephlegmator and packing
  std::array<QLineSeries*, 2> head_thresholds_{};  // and their thresholds
  QTimer timer_;
  std::uint64_t drawn_version_ = ~0ull;
  std::uint64_t drawings_ = 0;
  bool following_ = true;
  std::int64_t span_ms_ = kDefaultSpanMs;
  std::int64_t from_ = 0, to_ = 0;
};

// Draws the whole of `data` with its title and summary into a picture of `size` without showing
// a window and saves it as a PNG file; false when the file cannot be written.
bool save_trend_png(const TrendData& data, const QString& path, QSize size,
                    const TrendCaption& caption = {});

// The colour of each role's lines.
QColor role_color(int role);
// The captions of the roles in the legend, and their short forms in the thresholds' entries.
const char* role_caption(int role);
const char* role_short(int role);

// The time axis' ticks for a span: round minutes or hours, at least `min_px` pixels apart on a
// plot `width_px` wide. Each is its wall-clock milliseconds and its label.
struct TimeTick {
  std::int64_t wall_ms;
  QString label;
};
std::vector<TimeTick> time_ticks(std::int64_t from, std::int64_t to, double width_px,
                                 double min_px = 80);

}  // namespace column
