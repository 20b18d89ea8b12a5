#include "qt/trend_window.h"

#include <QAreaSeries>
#include <QCoreApplication>
#include <QImage>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace column {

namespace {

// Points of one line drawn at most per pixel column: beyond that a span keeps its lowest and
// highest, so an 8-hour run costs the drawing no more than 30 minutes.
constexpr int kPointsPerPixel = 2;

const QColor kBand(60, 200, 60, 70);
const QColor kStart(40, 90, 220);
const QColor kStop(220, 30, 30);
const QColor kNote(0, 140, 140);  // the operator's notes: a colour no role has
const QColor kHot(150, 0, 0);
const QMargins kChartMargins(4, 2, 4, 2);
// The estimates: the product's strength in the dephlegmator's red, the tank's in the tank's
// blue, the volume in a dark grey no role has.
const QColor kVolumeColour(70, 70, 70);

// The fields of a wall-clock time in the data's measure (milliseconds since 1970 of its own
// fields): plain arithmetic, no time zone.
struct Fields {
  int year, month, day, hour, minute, second;
};

Fields fields_of(std::int64_t ms) {
  const std::int64_t ms_per_day = 86400000;
  std::int64_t days = ms / ms_per_day;
  std::int64_t in_day = ms % ms_per_day;
  if (in_day < 0) in_day += ms_per_day, --days;
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const auto y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  return {y,
          static_cast<int>(m),
          static_cast<int>(d),
          static_cast<int>(in_day / 3600000),
          static_cast<int>(in_day / 60000 % 60),
          static_cast<int>(in_day / 1000 % 60)};
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString clock_of(std::int64_t ms, bool seconds) {
  const Fields f = fields_of(ms);
  QString text = two(f.hour) + ':' + two(f.minute);
  if (seconds) text += ':' + two(f.second);
  return text;
}
QString date_of(std::int64_t ms) {
  const Fields f = fields_of(ms);
  return QStringLiteral("%1-%2-%3").arg(f.year).arg(two(f.month), two(f.day));
}

// A step of 1, 2 or 5 times a power of ten that puts at most `most` ticks in `span`.
double nice_step(double span, int most) {
  const double raw = span / std::max(1, most);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

// The axis fitted to [low, high] with some room, and ticks at a round step; the range goes no
// further than [floor, ceiling].
void fit_axis(QValueAxis* axis, double low, double high, double min_span, int most_ticks,
              double floor = -std::numeric_limits<double>::infinity(),
              double ceiling = std::numeric_limits<double>::infinity()) {
  if (!(low <= high)) low = 20, high = 100;
  if (high - low < min_span) {
    const double middle = (low + high) / 2;
    low = middle - min_span / 2;
    high = middle + min_span / 2;
  }
  const double room = (high - low) * 0.04;
  low -= room;
  high += room;
  const double step = nice_step(high - low, most_ticks);
  axis->setRange(std::max(floor, std::floor(low / step) * step),
                 std::min(ceiling, std::ceil(high / step) * step));
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(step);
  axis->setLabelFormat(step < 0.1 ? QStringLiteral("%.2f")
                       : step < 1 ? QStringLiteral("%.1f")
                                  : QStringLiteral("%.0f"));
}

// How many steps an axis of the chart may have: its labels at least 24 pixels apart, or the axis
// elides them. The rounding of the range to whole steps adds up to two labels and the ends one.
int ticks_for(const QChart* c) {
  return std::clamp(static_cast<int>(c->plotArea().height() / 24) - 3, 2, 10);
}

// The lowest and the highest point of a bucket by their indexes, `none` while it has none.
struct Extremes {
  std::size_t none, lo, hi;
  explicit Extremes(std::size_t end) : none(end), lo(end), hi(end) {}
  template <typename ValueAt>
  void take(std::size_t i, double y, ValueAt value_at) {
    if (lo == none || y < value_at(lo)) lo = i;
    if (hi == none || y > value_at(hi)) hi = i;
  }
  // Both in time order, once when they are one point.
  template <typename Add>
  void add_to(Add add) const {
    if (lo == none) return;
    add(std::min(lo, hi));
    if (hi != lo) add(std::max(lo, hi));
  }
};

// The points of [first, last) of one value drawn into `line`: all of them when they fit `most`,
// else the lowest and the highest of each bucket in time order. NaN is no point.
template <typename Value>
void thin_into(QList<QPointF>& line, const std::vector<TrendPoint>& points, std::size_t first,
               std::size_t last, std::size_t most, Value value) {
  line.clear();
  const std::size_t shown = last > first ? last - first : 0;
  auto add = [&](std::size_t i) {
    line.append(QPointF(static_cast<double>(points[i].wall_ms), value(points[i])));
  };
  if (shown <= most) {
    for (std::size_t i = first; i < last; ++i)
      if (!std::isnan(value(points[i]))) add(i);
    return;
  }
  const std::size_t buckets = std::max<std::size_t>(1, most / 2);
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t i0 = first + shown * b / buckets, i1 = first + shown * (b + 1) / buckets;
    Extremes bucket(i1);
    for (std::size_t i = i0; i < i1; ++i) {
      const double y = value(points[i]);
      if (!std::isnan(y)) bucket.take(i, y, [&](std::size_t k) { return value(points[k]); });
    }
    bucket.add_to(add);
  }
}

// The points of [first, last) of one value as the pieces of a broken line: a piece ends where
// the value is missing and at every run's start. All points when they fit `most`, else per
// bucket its lowest and highest, a bucket without the value a break; a value missing within a
// bucket that has others is narrower than a pixel and draws no break.
template <typename Value>
void pieces_into(std::vector<QPolygonF>& pieces, const std::vector<TrendPoint>& points,
                 std::size_t first, std::size_t last, std::size_t most, Value value) {
  pieces.clear();
  bool open = false;  // the last piece goes on
  auto add = [&](std::size_t i) {
    if (!open) pieces.emplace_back();
    open = true;
    pieces.back().append(QPointF(static_cast<double>(points[i].wall_ms), value(points[i])));
  };
  const std::size_t shown = last > first ? last - first : 0;
  if (shown <= most) {
    for (std::size_t i = first; i < last; ++i) {
      if (points[i].run_start || std::isnan(value(points[i]))) open = false;
      if (!std::isnan(value(points[i]))) add(i);
    }
    return;
  }
  const std::size_t buckets = std::max<std::size_t>(1, most / 2);
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t i0 = first + shown * b / buckets, i1 = first + shown * (b + 1) / buckets;
    Extremes bucket(i1);
    auto flush = [&] {
      bucket.add_to(add);
      bucket = Extremes(i1);
    };
    bool any = false;
    for (std::size_t i = i0; i < i1; ++i) {
      if (points[i].run_start) {
        flush();
        open = false;
      }
      const double y = value(points[i]);
      if (std::isnan(y)) continue;
      any = true;
      bucket.take(i, y, [&](std::size_t k) { return value(points[k]); });
    }
    if (!any) open = false;
    flush();
  }
}

// A threshold as the steps it makes: its first point, the two sides of every change, its last.
// Dashed lines cost their drawing by the segment, and a threshold seldom changes.
template <typename Value>
void steps_into(QList<QPointF>& line, const std::vector<TrendPoint>& points, std::size_t first,
                std::size_t last, Value value) {
  line.clear();
  if (last <= first) return;
  auto add = [&](std::size_t i) {
    line.append(QPointF(static_cast<double>(points[i].wall_ms), value(points[i])));
  };
  add(first);
  for (std::size_t i = first + 1; i < last; ++i) {
    if (value(points[i]) == value(points[i - 1])) continue;
    if (i - 1 != first) add(i - 1);
    add(i);
  }
  if (last - 1 != first && line.back().x() != static_cast<double>(points[last - 1].wall_ms))
    add(last - 1);
}

QLineSeries* line(QChart* chart, QAbstractAxis* x, QAbstractAxis* y, const QString& name,
                  const QString& id, const QPen& pen) {
  auto* s = new QLineSeries;
  s->setName(name);
  s->setObjectName(id);
  s->setPen(pen);
  chart->addSeries(s);
  s->attachAxis(x);
  s->attachAxis(y);
  return s;
}

QCategoryAxis* time_axis() {
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  return axis;
}

void set_ticks(QCategoryAxis* axis, std::int64_t from, std::int64_t to, double width) {
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  axis->setStartValue(static_cast<double>(from));
  for (const TimeTick& t : time_ticks(from, to, width))
    axis->append(t.label, static_cast<double>(t.wall_ms));
  axis->setRange(static_cast<double>(from), static_cast<double>(to));
}

// The valve's open share of each pixel column of the plot: a band wherever the valve was open,
// as high as the share of the column's time it was. Drawn into an image of the plot's size,
// which is then laid over it at once: the cost is the plot's pixels, whatever the bands.
QImage bands_image(const QRectF& plot, const TrendWindow& window) {
  const std::int64_t from = window.span_from(), to = window.span_to();
  const int width = static_cast<int>(std::ceil(plot.width()));
  const int height = static_cast<int>(std::ceil(plot.height()));
  if (width < 1 || height < 1 || to <= from) return {};
  const auto columns = static_cast<std::size_t>(width);
  const double ms_per_px = static_cast<double>(to - from) / plot.width();
  std::vector<double> share(columns, 0.0);
  auto add = [&](const TrendBand& band) {
    const double a = std::max(0.0, static_cast<double>(band.from - from) / ms_per_px);
    const double b =
        std::min(static_cast<double>(columns), static_cast<double>(band.to - from) / ms_per_px);
    for (auto c = static_cast<std::size_t>(a); c < columns && static_cast<double>(c) < b; ++c)
      share[c] += std::min(b, static_cast<double>(c + 1)) - std::max(a, static_cast<double>(c));
  };
  const TrendData& data = window.data();
  const auto& closed = data.closed_bands();
  for (std::size_t i = data.first_band_to(from); i < closed.size() && closed[i].from <= to; ++i)
    add(closed[i]);
  const TrendBand open = data.open_band();
  if (open.from >= 0 && open.from <= to && open.to >= from) add(open);
  // The first row of each column that the band reaches, from the top.
  std::vector<int> top(columns);
  for (std::size_t c = 0; c < columns; ++c)
    top[c] = height - static_cast<int>(std::lround(height * std::min(1.0, share[c])));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  const QRgb fill = qPremultiply(kBand.rgba());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (std::size_t c = 0; c < columns; ++c) row[c] = y >= top[c] ? fill : 0;
  }
  return image;
}

}  // namespace

QColor role_color(int role) {
  switch (role) {
    case 1:
      return QColor(200, 40, 40);
    case 2:
      return QColor(230, 140, 0);
    case 3:
      return QColor(40, 90, 220);
    default:
      return QColor(120, 40, 170);
  }
}

const char* role_caption(int role) {
  static const char* const captions[] = {"Дефлегматор", "Насадка", "Бак", "Спирт на выходе"};
  return captions[std::clamp(role, 1, 4) - 1];
}

const char* role_short(int role) {
  static const char* const captions[] = {"Дефлегм", "Насадка", "Бак", "Выход"};
  return captions[std::clamp(role, 1, 4) - 1];
}

std::vector<TimeTick> time_ticks(std::int64_t from, std::int64_t to, double width_px,
                                 double min_px) {
  std::vector<TimeTick> out;
  if (to <= from || width_px <= 0) return out;
  static const std::int64_t kSteps[] = {
      1000,     2000,     5000,     10000,    15000,     30000,     60000,     120000,
      300000,   600000,   900000,   1800000,  3600000,   7200000,   10800000,  21600000,
      43200000, 86400000, 172800000, 604800000};
  const double most = std::max(1.0, width_px / min_px);
  std::int64_t step = kSteps[std::size(kSteps) - 1];
  for (std::int64_t s : kSteps) {
    if (static_cast<double>(to - from) / static_cast<double>(s) <= most) {
      step = s;
      break;
    }
  }
  // A span of more than a day names the day too, so that no two labels are alike.
  const bool days = to - from > 20 * 3600000LL;
  const bool seconds = step < 60000;
  std::int64_t t = (from / step) * step;
  if (t < from) t += step;
  for (; t <= to; t += step) {
    QString label = clock_of(t, seconds);
    if (days) {
      const Fields f = fields_of(t);
      label = two(f.day) + '.' + two(f.month) + ' ' + label;
    }
    out.push_back({t, label});
  }
  return out;
}

TrendView::TrendView(QChart* chart, TrendWindow& window, bool with_marks)
    : QChartView(chart), window_(window), with_marks_(with_marks) {
  setRenderHint(QPainter::Antialiasing);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TrendView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  QChart* c = chart();
  const QRectF plot = c->plotArea();
  // Made again only when the span, the plot or the data changed.
  const auto key = std::make_tuple(window_.span_from(), window_.span_to(), plot.size(),
                                   window_.data().version());
  if (with_bands && key != bands_key_) {
    bands_ = bands_image(plot, window_);
    bands_key_ = key;
  }
  painter->save();
  painter->setClipRect(plot);
  if (with_bands && !bands_.isNull()) painter->drawImage(plot.topLeft(), bands_);
  if (overlay) overlay(*painter, plot);
  auto x_of = [&](std::int64_t wall) {
    return c->mapToPosition(QPointF(window_.axis_x(wall), 0)).x();
  };
  // A note's text goes a line lower where it would run into the one before.
  double note_end = -std::numeric_limits<double>::infinity();
  int note_line = 0;
  for (const TrendMark& mark : window_.data().marks()) {
    if (mark.wall_ms < window_.span_from() || mark.wall_ms > window_.span_to()) continue;
    const double x = x_of(mark.wall_ms);
    const bool start = mark.kind == TrendMark::Kind::start;
    const bool note = mark.kind == TrendMark::Kind::note;
    painter->setPen(QPen(start  ? kStart
                         : note ? kNote
                                : kStop,
                         note ? 1 : 2, note ? Qt::DashLine : Qt::SolidLine));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    if (!with_marks_) continue;
    QString text = start ? QStringLiteral("старт") : note ? QString() : QStringLiteral("стоп");
    if (!start && !mark.reason.empty())
      text += (note ? QString() : QStringLiteral(": ")) +
              QString::fromStdString(mark.reason).simplified();
    // Beside the line, on its left where the plot ends; a note lower, under the run's marks.
    const double width = painter->fontMetrics().horizontalAdvance(text);
    const double left = x + 4 + width > plot.right() ? x - 4 - width : x + 4;
    if (note) {
      note_line = left < note_end + 6 ? (note_line + 1) % 4 : 0;
      note_end = left + width;
    }
    painter->drawText(QPointF(left, plot.top() + (note ? 30 + 14 * note_line : 14)), text);
  }
  painter->restore();
}

void TrendView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF value = chart()->mapToValue(event->position());
  if (dragging_) {
    const double width = chart()->plotArea().width();
    if (width > 0) window_.pan((drag_from_.x() - event->position().x()) / width);
    drag_from_ = event->position();
  }
  window_.show_values_at(window_.wall_of_axis(value.x()));
}

void TrendView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    drag_from_ = event->position();
  }
}

void TrendView::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TrendView::wheelEvent(QWheelEvent* event) {
  const QPointF value = chart()->mapToValue(event->position());
  window_.zoom(event->angleDelta().y() > 0 ? 0.8 : 1.25, window_.wall_of_axis(value.x()));
}

void TrendView::keyPressEvent(QKeyEvent* event) {
  const std::int64_t middle = (window_.span_from() + window_.span_to()) / 2;
  switch (event->key()) {
    case Qt::Key_Left:
      window_.pan(-0.2);
      break;
    case Qt::Key_Right:
      window_.pan(0.2);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      window_.zoom(0.8, middle);
      break;
    case Qt::Key_Minus:
      window_.zoom(1.25, middle);
      break;
    case Qt::Key_Home:
      window_.show_whole_run();
      break;
    case Qt::Key_End:
      window_.follow_newest();
      break;
    default:
      QChartView::keyPressEvent(event);
  }
}

void TrendView::leaveEvent(QEvent*) { window_.clear_values(); }

TrendWindow::TrendWindow(const TrendData& data, QWidget* parent)
    : QWidget(parent, Qt::Window),
      data_(data),
      chart_(new QChart),
      detail_(new QChart),
      estimates_(new QChart),
      view_(new TrendView(chart_, *this, true)),
      detail_view_(new TrendView(detail_, *this, false)),
      estimates_view_(new TrendView(estimates_, *this, false)),
      title_(new QLabel(this)),
      summary_(new QLabel(this)),
      values_(new QLabel(this)),
      buttons_(new QWidget(this)),
      note_(new QLineEdit(buttons_)),
      add_note_(new QPushButton(QStringLiteral("Добавить заметку"), buttons_)),
      detail_x_(time_axis()),
      x_axis_(time_axis()),
      y_axis_(new QValueAxis),
      detail_y_(new QValueAxis),
      estimates_x_(time_axis()),
      strength_y_(new QValueAxis),
      volume_y_(new QValueAxis) {
  setObjectName(QStringLiteral("trend"));
  setWindowTitle(QStringLiteral("График"));
  resize(1000, 800);
  view_->setObjectName(QStringLiteral("trend_view"));
  detail_view_->setObjectName(QStringLiteral("trend_detail"));
  estimates_view_->setObjectName(QStringLiteral("trend_estimates"));

  // The legends at the right, one entry a line and of one width, so that both plots span the
  // same times one above the other.
  const std::array<QChart*, 3> charts{chart_, detail_, estimates_};
  for (std::size_t i = 0; i < charts.size(); ++i) {
    QChart* c = charts[i];
    QLegend* legend = c->legend();
    legend->setAlignment(Qt::AlignRight);
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    QFont font = legend->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    legend->setFont(font);
    legend->setMinimumWidth(190);
    legend->setMaximumWidth(190);
    // The background's drop shadow is a blur of the whole chart at every redraw.
    c->setDropShadowEnabled(false);
    c->setMargins(kChartMargins);
    // Each layout says where the chart's own axes and legend put the plot, the margins it was
    // laid out with taken away.
    connect(c, &QChart::plotAreaChanged, this, [this, c, i](const QRectF& plot) {
      const QMargins shift = c->margins() - kChartMargins;
      own_plot_[i] = plot.adjusted(-shift.left(), 0, shift.right(), 0);
      align_plots();
    });
  }
  chart_->addAxis(x_axis_, Qt::AlignBottom);
  chart_->addAxis(y_axis_, Qt::AlignLeft);
  y_axis_->setTitleText(QStringLiteral("°C"));
  detail_->addAxis(detail_x_, Qt::AlignBottom);
  detail_->addAxis(detail_y_, Qt::AlignLeft);
  detail_y_->setTitleText(QStringLiteral("°C"));

  for (int role = 1; role <= 4; ++role) {
    const auto k = static_cast<std::size_t>(role - 1);
    temperatures_[k] = line(chart_, x_axis_, y_axis_, QString::fromUtf8(role_caption(role)),
                            QStringLiteral("T(%1)").arg(role), QPen(role_color(role), 2));
  }
  for (int role = 1; role <= 4; ++role) {
    const auto k = static_cast<std::size_t>(role - 1);
    thresholds_[k] = line(chart_, x_axis_, y_axis_,
                          QStringLiteral("порог ") + QString::fromUtf8(role_short(role)),
                          QStringLiteral("V(%1)").arg(role),
                          QPen(role_color(role), 1.5, Qt::DashLine));
  }
  // The outlet's second threshold, where its cooling starts.
  thresholds_[4] = line(chart_, x_axis_, y_axis_, QStringLiteral("охлаждение Выход"),
                        QStringLiteral("V(5)"), QPen(role_color(4), 1.5, Qt::DotLine));
  hot_ = line(chart_, x_axis_, y_axis_, QStringLiteral("аварийный предел"), QStringLiteral("hot"),
              QPen(kHot, 1.5, Qt::DashDotLine));
  // The band has its entry in the legend: an empty area in the band's colour.
  auto* band = new QAreaSeries(new QLineSeries(chart_));
  band->setName(QStringLiteral("клапан открыт"));
  band->setObjectName(QStringLiteral("valve"));
  chart_->addSeries(band);
  band->setColor(QColor(kBand.red(), kBand.green(), kBand.blue()).lighter(150));
  band->setBorderColor(kBand.darker(130));
  band->attachAxis(x_axis_);
  band->attachAxis(y_axis_);
  for (QLegendMarker* marker : chart_->legend()->markers(band)) {
    marker->setShape(QLegend::MarkerShapeRectangle);
  }

  for (int role = 1; role <= 2; ++role) {
    const auto k = static_cast<std::size_t>(role - 1);
    head_[k] = line(detail_, detail_x_, detail_y_, QString::fromUtf8(role_caption(role)),
                    QStringLiteral("head T(%1)").arg(role), QPen(role_color(role), 2));
    head_thresholds_[k] = line(detail_, detail_x_, detail_y_,
                               QStringLiteral("порог ") + QString::fromUtf8(role_short(role)),
                               QStringLiteral("head V(%1)").arg(role),
                               QPen(role_color(role), 1.5, Qt::DashLine));
  }

  // The estimates: strengths on the left axis, the volume on the right, each entry saying that
  // it is an estimate. The curves are drawn over the plot (a series cannot break); the series
  // give the legend its entries and the curves their pens.
  estimates_->addAxis(estimates_x_, Qt::AlignBottom);
  estimates_->addAxis(strength_y_, Qt::AlignLeft);
  estimates_->addAxis(volume_y_, Qt::AlignRight);
  strength_y_->setTitleText(QStringLiteral("% об."));
  volume_y_->setTitleText(QStringLiteral("л"));
  const struct {
    const char* name;
    const char* id;
    QValueAxis* axis;
    QColor colour;
  } estimates[] = {{"отбор, % (оценка)", "strength_head", strength_y_, role_color(1)},
                   {"куб, % (оценка)", "strength_tank", strength_y_, role_color(3)},
                   {"отобрано, л (оценка)", "volume_l", volume_y_, kVolumeColour}};
  for (std::size_t k = 0; k < estimate_series_.size(); ++k)
    estimate_series_[k] =
        line(estimates_, estimates_x_, estimates[k].axis, QString::fromUtf8(estimates[k].name),
             QString::fromUtf8(estimates[k].id), QPen(estimates[k].colour, 2));
  estimates_view_->overlay = [this](QPainter& painter, const QRectF& plot) {
    paint_estimates(painter, plot);
  };
  // The valve's band is in the panes above; here the volume's slope shows it.
  estimates_view_->with_bands = false;
  estimates_view_->hide();

  auto* whole = new QPushButton(QStringLiteral("Весь прогон"), buttons_);
  auto* last = new QPushButton(QStringLiteral("Последние 30 минут"), buttons_);
  connect(whole, &QPushButton::clicked, this, [this] { show_whole_run(); });
  connect(last, &QPushButton::clicked, this, [this] { follow_newest(); });
  auto* buttons = new QHBoxLayout(buttons_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(whole);
  buttons->addWidget(last);
  buttons->addStretch();
  // The notes: only where a run takes them (the live trend), hidden otherwise.
  note_->setObjectName(QStringLiteral("note"));
  note_->setPlaceholderText(QStringLiteral("Заметка к прогону"));
  note_->setMaxLength(static_cast<int>(kRunNoteMax / 2));
  add_note_->setObjectName(QStringLiteral("add_note"));
  note_->hide();
  add_note_->hide();
  auto add = [this] {
    const std::string text = note_->text().trimmed().toStdString();
    if (text.empty() || !add_note_to_run_) return;
    add_note_to_run_(text);
    note_->clear();
  };
  connect(add_note_, &QPushButton::clicked, this, add);
  connect(note_, &QLineEdit::returnPressed, this, add);
  buttons->addWidget(note_, 1);
  buttons->addWidget(add_note_);
  title_->setObjectName(QStringLiteral("title"));
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setWordWrap(true);
  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  title_->setFont(bold);
  title_->setWordWrap(true);
  title_->hide();
  summary_->hide();
  values_->setObjectName(QStringLiteral("values"));
  values_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // With the estimates the line is longer than the window is wide: two lines, always, so that
  // the panes keep their heights as the cursor moves.
  values_->setWordWrap(true);
  values_->setMinimumHeight(2 * values_->fontMetrics().lineSpacing());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(buttons_);
  layout->addWidget(view_, 3);
  layout->addWidget(detail_view_, 2);
  layout->addWidget(estimates_view_, 2);
  layout->addWidget(summary_);
  layout->addWidget(values_);

  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) refresh();
  });
  timer_.start();
  refresh(true);
}

void TrendWindow::refresh(bool force) {
  if (before_refresh_) before_refresh_();
  if (!force && data_.version() == drawn_version_) return;
  drawn_version_ = data_.version();
  const auto& points = data_.points();
  if (following_ && !points.empty()) {
    to_ = points.back().wall_ms;
    from_ = to_ - span_ms_;
  } else if (points.empty()) {
    from_ = 0;
    to_ = span_ms_;
  }
  draw();
}

void TrendWindow::set_span(std::int64_t from, std::int64_t to) {
  if (to - from < 10000) {  // ten seconds at the closest
    const std::int64_t middle = (from + to) / 2;
    from = middle - 5000;
    to = middle + 5000;
  }
  from_ = from;
  to_ = to;
  span_ms_ = to - from;
  const auto& points = data_.points();
  following_ = !points.empty() && to_ >= points.back().wall_ms;
  draw();
}

void TrendWindow::show_whole_run() {
  if (before_refresh_) before_refresh_();
  const auto& points = data_.points();
  if (points.empty()) return;
  // A little room at both ends, so that a mark there shows whole.
  const std::int64_t room =
      std::max<std::int64_t>(1000, (points.back().wall_ms - points.front().wall_ms) / 50);
  set_span(points.front().wall_ms - room, points.back().wall_ms + room);
}

void TrendWindow::follow_newest() {
  span_ms_ = kDefaultSpanMs;
  following_ = true;
  refresh(true);
}

void TrendWindow::pan(double fraction) {
  const auto shift = static_cast<std::int64_t>(fraction * static_cast<double>(to_ - from_));
  set_span(from_ + shift, to_ + shift);
}

void TrendWindow::zoom(double factor, std::int64_t at_ms) {
  const auto left = static_cast<std::int64_t>(static_cast<double>(at_ms - from_) * factor);
  const auto right = static_cast<std::int64_t>(static_cast<double>(to_ - at_ms) * factor);
  set_span(at_ms - left, at_ms + right);
}

void TrendWindow::draw() {
  ++drawings_;
  const auto& points = data_.points();
  std::size_t first = data_.lower_bound(from_);
  if (first > 0) --first;  // the line enters the view from the left
  // Up to the first point after the span, so the line leaves the view at the right.
  const std::size_t last = std::min(points.size(), data_.lower_bound(to_ + 1) + 1);
  const double width = std::max(100.0, chart_->plotArea().width());
  const std::size_t most = static_cast<std::size_t>(width) * kPointsPerPixel;

  double low = std::numeric_limits<double>::infinity(), high = -low;
  auto span_of = [&](const QList<QPointF>& line, double& lo, double& hi) {
    for (const QPointF& p : line) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
  };
  QList<QPointF> buffer;
  std::array<QList<QPointF>, 2> head_lines, head_limits;
  for (std::size_t k = 0; k < 4; ++k) {
    thin_into(buffer, points, first, last, most, [k](const TrendPoint& p) { return p.T[k]; });
    span_of(buffer, low, high);
    if (k < 2) head_lines[k] = buffer;
    temperatures_[k]->replace(buffer);
  }
  for (std::size_t k = 0; k < 5; ++k) {
    steps_into(buffer, points, first, last, [k](const TrendPoint& p) { return p.V[k]; });
    span_of(buffer, low, high);
    if (k < 2) head_limits[k] = buffer;
    thresholds_[k]->replace(buffer);
  }
  steps_into(buffer, points, first, last, [](const TrendPoint& p) { return p.hot; });
  span_of(buffer, low, high);
  hot_->replace(buffer);
  fit_axis(y_axis_, low, high, 2.0, ticks_for(chart_));

  // The head's detail: around its thresholds, where the regulation holds the temperatures
  // within tenths of a degree; readings far from them (the heating up) stay outside.
  double limit_lo = std::numeric_limits<double>::infinity(), limit_hi = -limit_lo;
  for (const auto& l : head_limits) span_of(l, limit_lo, limit_hi);
  double head_lo = limit_lo, head_hi = limit_hi;
  for (const auto& l : head_lines) {
    for (const QPointF& p : l) {
      if (p.y() < limit_lo - 1.5 || p.y() > limit_hi + 1.5) continue;
      head_lo = std::min(head_lo, p.y());
      head_hi = std::max(head_hi, p.y());
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    head_[k]->replace(head_lines[k]);
    head_thresholds_[k]->replace(head_limits[k]);
  }
  fit_axis(detail_y_, head_lo, head_hi, 0.4, ticks_for(detail_));

  set_ticks(x_axis_, from_, to_, width);
  set_ticks(detail_x_, from_, to_, std::max(100.0, detail_->plotArea().width()));
  view_->viewport()->update();
  detail_view_->viewport()->update();
  draw_estimates();
}

void TrendWindow::draw_estimates() {
  if (!data_.has_estimates()) {
    if (!estimates_view_->isHidden()) {
      estimates_view_->hide();
      align_plots();
    }
    for (auto& pieces : estimate_pieces_) pieces.clear();
    return;
  }
  if (estimates_view_->isHidden()) estimates_view_->show();
  const auto& points = data_.points();
  std::size_t first = data_.lower_bound(from_);
  if (first > 0) --first;
  const std::size_t last = std::min(points.size(), data_.lower_bound(to_ + 1) + 1);
  const double width = std::max(100.0, estimates_->plotArea().width());
  const std::size_t most = static_cast<std::size_t>(width) * kPointsPerPixel;
  float TrendPoint::*const values[] = {&TrendPoint::strength_head, &TrendPoint::strength_tank,
                                       &TrendPoint::volume_l};
  std::array<double, 3> low, high;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto member = values[k];
    pieces_into(estimate_pieces_[k], points, first, last, most,
                [member](const TrendPoint& p) { return static_cast<double>(p.*member); });
    low[k] = std::numeric_limits<double>::infinity();
    high[k] = -low[k];
    for (const QPolygonF& piece : estimate_pieces_[k])
      for (const QPointF& p : piece)
        low[k] = std::min(low[k], p.y()), high[k] = std::max(high[k], p.y());
  }
  const int ticks = ticks_for(estimates_);
  // Strengths as they are, within 0..100 % and at least 10 % wide; the volume from none.
  double s_low = std::min(low[0], low[1]), s_high = std::max(high[0], high[1]);
  if (!(s_low <= s_high)) s_low = 0, s_high = 100;
  fit_axis(strength_y_, s_low, s_high, 10.0, ticks, 0, 100);
  fit_axis(volume_y_, 0, std::max(high[2], 0.1), 0.1, ticks, 0);
  set_ticks(estimates_x_, from_, to_, width);
  estimates_view_->viewport()->update();
}

void TrendWindow::paint_estimates(QPainter& painter, const QRectF& plot) const {
  if (to_ <= from_) return;
  // Whole pixels: a blended line of one pixel would be two pale ones.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double ms = static_cast<double>(to_ - from_);
  const double from = static_cast<double>(from_);
  QPolygonF line;
  for (std::size_t k = 0; k < 3; ++k) {
    const QValueAxis* axis = k == static_cast<std::size_t>(kVolume) ? volume_y_ : strength_y_;
    const double low = axis->min(), span = axis->max() - axis->min();
    if (!(span > 0)) continue;
    // Two lines of one pixel a pixel apart: as wide as the temperatures' lines, at a fraction
    // of what stroking a wide pen along a noisy curve costs every second a run is followed.
    painter.setPen(QPen(estimate_series_[k]->pen().color(), 1));
    for (const QPolygonF& piece : estimate_pieces_[k]) {
      line.clear();
      for (const QPointF& p : piece)
        line.append(QPointF(plot.left() + (p.x() - from) / ms * plot.width(),
                            plot.bottom() - (p.y() - low) / span * plot.height()));
      for (const double dy : {0.0, 1.0}) {
        if (line.size() == 1) {
          painter.drawPoint(line.front() + QPointF(0, dy));
        } else {
          painter.drawPolyline(line.translated(0, dy));
        }
      }
    }
  }
  painter.restore();
}

void TrendWindow::align_plots() {
  // Every plot takes the innermost edges of those shown.
  const std::array<QChart*, 3> charts{chart_, detail_, estimates_};
  const std::array<QWidget*, 3> views{view_, detail_view_, estimates_view_};
  double left = -std::numeric_limits<double>::infinity(), right = -left;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    if (views[i]->isHidden() || !own_plot_[i].isValid()) continue;
    left = std::max(left, own_plot_[i].left());
    right = std::min(right, own_plot_[i].right());
  }
  if (!(left < right)) return;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    if (views[i]->isHidden() || !own_plot_[i].isValid()) continue;
    const QMargins margins =
        kChartMargins + QMargins(static_cast<int>(std::lround(left - own_plot_[i].left())), 0,
                                 static_cast<int>(std::lround(own_plot_[i].right() - right)), 0);
    if (margins != charts[i]->margins()) charts[i]->setMargins(margins);
  }
}

QString TrendWindow::values_at(std::int64_t wall_ms) const {
  const auto& points = data_.points();
  if (points.empty()) return {};
  std::size_t i = data_.lower_bound(wall_ms);
  if (i == points.size() ||
      (i > 0 && wall_ms - points[i - 1].wall_ms <= points[i].wall_ms - wall_ms))
    i = i == 0 ? 0 : i - 1;
  const TrendPoint& p = points[i];
  QString text = date_of(p.wall_ms) + ' ' + clock_of(p.wall_ms, true);
  for (int role = 1; role <= 4; ++role) {
    const auto k = static_cast<std::size_t>(role - 1);
    text += QStringLiteral("   %1 %2 (порог %3)")
                .arg(QString::fromUtf8(role_caption(role)))
                .arg(std::isnan(p.T[k]) ? QStringLiteral("—") : QString::number(p.T[k], 'f', 2))
                .arg(p.V[k], 0, 'f', 1);
  }
  text += p.valve_open ? QStringLiteral("   клапан открыт") : QStringLiteral("   клапан закрыт");
  // The estimates, with their word, where the run has them; the take-off's rate beside the
  // volume.
  auto number = [](float value, int decimals) {
    return QString::number(static_cast<double>(value), 'f', decimals);
  };
  if (std::isfinite(p.strength_head))
    text += QStringLiteral("   отбор %1 % (оценка)").arg(number(p.strength_head, 1));
  if (std::isfinite(p.strength_tank))
    text += QStringLiteral("   куб %1 % (оценка)").arg(number(p.strength_tank, 1));
  if (std::isfinite(p.volume_l)) {
    text += QStringLiteral("   отобрано %1 л").arg(number(p.volume_l, 2));
    if (std::isfinite(p.rate_l_per_h))
      text += QStringLiteral(", %1 л/ч").arg(number(p.rate_l_per_h, 2));
    text += QStringLiteral(" (оценка)");
  }
  return text;
}

void TrendWindow::show_values_at(std::int64_t wall_ms) { values_->setText(values_at(wall_ms)); }

void TrendWindow::allow_notes(std::function<void(const std::string&)> add) {
  add_note_to_run_ = std::move(add);
  note_->show();
  add_note_->show();
}

void TrendWindow::show_as_picture(const TrendCaption& caption) {
  const TrendSummary s = data_.summary();
  QStringList title;
  if (!caption.column.isEmpty()) title << caption.column;
  if (!caption.file.isEmpty()) title << caption.file;
  if (!data_.points().empty()) title << date_of(s.first_ms);
  QString run;
  if (s.start_ms >= 0) run = QStringLiteral("старт ") + clock_of(s.start_ms, true);
  if (s.stop_ms >= 0) {
    run += (run.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("стоп ") +
           clock_of(s.stop_ms, true);
    if (!s.stop_reason.empty())
      run += QStringLiteral(": ") + QString::fromStdString(s.stop_reason).simplified();
  }
  if (!run.isEmpty()) title << run;
  title_->setText(title.join(QStringLiteral(" · ")));

  const std::int64_t run_ms = s.last_ms - (s.start_ms >= 0 ? s.start_ms : s.first_ms);
  QString summary = QStringLiteral("Прогон ") + QString::fromStdString(duration_text(run_ms));
  summary += QStringLiteral(" · клапан открыт ") +
             QString::fromStdString(duration_text(s.valve_open_ms));
  if (run_ms > 0) {
    summary += QStringLiteral(" (%1 %)").arg(
        100.0 * static_cast<double>(s.valve_open_ms) / static_cast<double>(run_ms), 0, 'f', 1);
  }
  summary += s.stop_ms >= 0 && !s.stop_reason.empty()
                 ? QStringLiteral(" · останов: ") +
                       QString::fromStdString(s.stop_reason).simplified()
                 : QStringLiteral(" · не остановлен");
  // The operator's notes with their times, the first few of them.
  constexpr int kNotesListed = 4;
  QStringList notes;
  int more = 0;
  for (const TrendMark& m : data_.marks()) {
    if (m.kind != TrendMark::Kind::note) continue;
    if (notes.size() == kNotesListed) {
      ++more;
      continue;
    }
    notes << clock_of(m.wall_ms, false) + ' ' + QString::fromStdString(m.reason).simplified();
  }
  if (!notes.isEmpty()) {
    summary += QStringLiteral(" · заметки: ") + notes.join(QStringLiteral("; "));
    if (more > 0) summary += QStringLiteral(" и ещё %1").arg(more);
  }
  summary_->setText(summary);
  buttons_->hide();
  values_->hide();
  title_->show();
  summary_->show();
}

bool save_trend_png(const TrendData& data, const QString& path, QSize size,
                    const TrendCaption& caption) {
  TrendWindow window(data);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show_as_picture(caption);
  window.resize(size);
  window.show();
  QCoreApplication::processEvents();
  window.show_whole_run();  // with the plot area laid out
  // The new ranges' layouts, then the panes' plots aligned to them.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return window.grab().save(path, "PNG");
}

}  // namespace column
