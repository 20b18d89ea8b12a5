#include "qt/trend_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace column {

namespace {

// Points of one line drawn at most per pixel column: beyond that a span keeps its lowest and
// highest, so an 8-hour run costs the drawing no more than 30 minutes.
constexpr int kPointsPerPixel = 2;

const QColor kBand(60, 200, 60, 60);
const QColor kStart(40, 90, 220);
const QColor kStop(220, 30, 30);
const QColor kNote(0, 140, 140);  // the operator's notes: a colour no role has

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

TrendView::TrendView(QChart* chart, TrendWindow& window) : QChartView(chart), window_(window) {
  setRenderHint(QPainter::Antialiasing);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("trend_view"));
}

void TrendView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  QChart* c = chart();
  const QRectF plot = c->plotArea();
  const TrendData& trend = window_.data();
  painter->save();
  painter->setClipRect(plot);
  auto x_of = [&](std::int64_t wall) {
    return c->mapToPosition(QPointF(window_.axis_x(wall), window_.y_low())).x();
  };
  for (const TrendBand& band : trend.bands()) {
    if (band.to < window_.span_from() || band.from > window_.span_to()) continue;
    const double left = std::max(plot.left(), x_of(band.from));
    const double right = std::min(plot.right(), x_of(band.to));
    painter->fillRect(QRectF(left, plot.top(), std::max(1.0, right - left), plot.height()), kBand);
  }
  for (const TrendMark& mark : trend.marks()) {
    if (mark.wall_ms < window_.span_from() || mark.wall_ms > window_.span_to()) continue;
    const double x = x_of(mark.wall_ms);
    const bool start = mark.kind == TrendMark::Kind::start;
    const bool note = mark.kind == TrendMark::Kind::note;
    painter->setPen(QPen(start  ? kStart
                         : note ? kNote
                                : kStop,
                         note ? 1 : 2, note ? Qt::DashLine : Qt::SolidLine));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    QString text = start ? QStringLiteral("старт") : note ? QString() : QStringLiteral("стоп");
    if (!start && !mark.reason.empty())
      text += (note ? QString() : QStringLiteral(": ")) +
              QString::fromStdString(mark.reason).simplified();
    // Beside the line, on its left where the plot ends; a note lower, under the run's marks.
    const double width = painter->fontMetrics().horizontalAdvance(text);
    const double left = x + 4 + width > plot.right() ? x - 4 - width : x + 4;
    painter->drawText(QPointF(left, plot.top() + (note ? 30 : 14)), text);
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
      view_(new TrendView(chart_, *this)),
      values_(new QLabel(this)),
      note_(new QLineEdit(this)),
      add_note_(new QPushButton(QStringLiteral("Добавить заметку"), this)),
      x_axis_(new QDateTimeAxis),
      y_axis_(new QValueAxis) {
  setObjectName(QStringLiteral("trend"));
  setWindowTitle(QStringLiteral("График"));
  resize(1000, 600);

  chart_->addAxis(x_axis_, Qt::AlignBottom);
  chart_->addAxis(y_axis_, Qt::AlignLeft);
  x_axis_->setFormat(QStringLiteral("HH:mm"));
  x_axis_->setTickCount(9);
  y_axis_->setTitleText(QStringLiteral("°C"));
  y_axis_->setLabelFormat(QStringLiteral("%.0f"));
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  for (int role = 1; role <= 4; ++role) {
    auto* t = new QLineSeries;
    t->setName(QString::fromUtf8(role_caption(role)));
    t->setObjectName(QStringLiteral("T(%1)").arg(role));
    t->setPen(QPen(role_color(role), 2));
    auto* v = new QLineSeries;
    v->setName(QStringLiteral("порог V(%1)").arg(role));
    v->setObjectName(QStringLiteral("V(%1)").arg(role));
    v->setPen(QPen(role_color(role), 1, Qt::DashLine));
    for (QLineSeries* s : {t, v}) {
      chart_->addSeries(s);
      s->attachAxis(x_axis_);
      s->attachAxis(y_axis_);
    }
    temperatures_[static_cast<std::size_t>(role - 1)] = t;
    thresholds_[static_cast<std::size_t>(role - 1)] = v;
  }

  auto* whole = new QPushButton(QStringLiteral("Весь прогон"), this);
  auto* last = new QPushButton(QStringLiteral("Последние 30 минут"), this);
  connect(whole, &QPushButton::clicked, this, [this] { show_whole_run(); });
  connect(last, &QPushButton::clicked, this, [this] { follow_newest(); });
  values_->setObjectName(QStringLiteral("values"));
  values_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QHBoxLayout;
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
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(view_, 1);
  layout->addWidget(values_);

  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) refresh();
  });
  timer_.start();
  refresh(true);
}

void TrendWindow::refresh(bool force) {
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
  const auto& points = data_.points();
  // The axis shows local time: the data's wall clock fields as they are.
  const QDateTime naive = QDateTime::fromMSecsSinceEpoch(from_, QTimeZone::utc());
  offset_ms_ = QDateTime(naive.date(), naive.time()).toMSecsSinceEpoch() - from_;

  std::size_t first = data_.lower_bound(from_);
  if (first > 0) --first;  // the line enters the view from the left
  // Up to the first point after the span, so the line leaves the view at the right.
  std::size_t last = std::min(points.size(), data_.lower_bound(to_ + 1) + 1);
  const std::size_t shown = last > first ? last - first : 0;
  const int columns = std::max(100, static_cast<int>(chart_->plotArea().width()));
  const std::size_t most = static_cast<std::size_t>(columns) * kPointsPerPixel;
  double low = 1e9, high = -1e9;
  for (std::size_t k = 0; k < 4; ++k) {
    QList<QPointF> t, v;
    auto add = [&](QList<QPointF>& line, std::size_t i, double y) {
      line.append(QPointF(axis_x(points[i].wall_ms), y));
    };
    if (shown <= most) {
      for (std::size_t i = first; i < last; ++i) {
        if (points[i].T[k] != 0) add(t, i, points[i].T[k]);
        add(v, i, points[i].V[k]);
      }
    } else {
      // Each bucket of points keeps its lowest and its highest temperature, in time order.
      const std::size_t buckets = most / 2;
      for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t i0 = first + shown * b / buckets, i1 = first + shown * (b + 1) / buckets;
        if (i0 >= i1) continue;
        std::size_t lo = i0, hi = i0;
        for (std::size_t i = i0; i < i1; ++i) {
          if (points[i].T[k] == 0) continue;
          if (points[lo].T[k] == 0 || points[i].T[k] < points[lo].T[k]) lo = i;
          if (points[hi].T[k] == 0 || points[i].T[k] > points[hi].T[k]) hi = i;
        }
        if (points[lo].T[k] != 0) add(t, std::min(lo, hi), points[std::min(lo, hi)].T[k]);
        if (hi != lo && points[hi].T[k] != 0)
          add(t, std::max(lo, hi), points[std::max(lo, hi)].T[k]);
        add(v, i0, points[i0].V[k]);
        add(v, i1 - 1, points[i1 - 1].V[k]);
      }
    }
    for (const QPointF& p : t) low = std::min(low, p.y()), high = std::max(high, p.y());
    for (const QPointF& p : v) low = std::min(low, p.y()), high = std::max(high, p.y());
    temperatures_[k]->replace(t);
    thresholds_[k]->replace(v);
  }
  if (low > high) low = 20, high = 100;
  x_axis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axis_x(from_))),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axis_x(to_))));
  x_axis_->setFormat(to_ - from_ <= 15 * 60 * 1000 ? QStringLiteral("HH:mm:ss")
                                                   : QStringLiteral("HH:mm"));
  y_axis_->setRange(std::floor(low - 2), std::ceil(high + 2));
  y_axis_->applyNiceNumbers();
  view_->viewport()->update();
}

QString TrendWindow::values_at(std::int64_t wall_ms) const {
  const auto& points = data_.points();
  if (points.empty()) return {};
  std::size_t i = data_.lower_bound(wall_ms);
  if (i == points.size() ||
      (i > 0 && wall_ms - points[i - 1].wall_ms <= points[i].wall_ms - wall_ms))
    i = i == 0 ? 0 : i - 1;
  const TrendPoint& p = points[i];
  QString text = QDateTime::fromMSecsSinceEpoch(p.wall_ms, QTimeZone::utc())
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  for (int role = 1; role <= 4; ++role) {
    const auto k = static_cast<std::size_t>(role - 1);
    text += QStringLiteral("   %1 %2 (порог %3)")
                .arg(QString::fromUtf8(role_caption(role)))
                .arg(p.T[k], 0, 'f', 2)
                .arg(p.V[k], 0, 'f', 1);
  }
  text += p.valve_open ? QStringLiteral("   клапан открыт") : QStringLiteral("   клапан закрыт");
  // The estimates, with their word, where the run has them.
  const struct {
    float value;
    const char* format;
    int decimals;
  } estimates[] = {{p.strength_head, "   отбор %1 % (оценка)", 1},
                   {p.strength_tank, "   куб %1 % (оценка)", 1},
                   {p.volume_l, "   отобрано %1 л (оценка)", 2}};
  for (const auto& e : estimates)
    if (std::isfinite(e.value))
      text += QString::fromUtf8(e.format).arg(static_cast<double>(e.value), 0, 'f', e.decimals);
  return text;
}

void TrendWindow::show_values_at(std::int64_t wall_ms) { values_->setText(values_at(wall_ms)); }

void TrendWindow::allow_notes(std::function<void(const std::string&)> add) {
  add_note_to_run_ = std::move(add);
  note_->show();
  add_note_->show();
}

bool save_trend_png(const TrendData& data, const QString& path, QSize size) {
  TrendWindow window(data);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(size);
  window.show();
  QCoreApplication::processEvents();
  window.show_whole_run();  // with the plot area laid out
  QCoreApplication::processEvents();
  return window.grab().save(path, "PNG");
}

}  // namespace column
