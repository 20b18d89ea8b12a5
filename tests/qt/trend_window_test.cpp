// The trend window drawn offscreen from a known journal: its lines, thresholds, the valve's band
// and the marks of the start and the stop; the span it shows, zoomed, panned and followed; and
// the main window's last menu entry and the journal's notice beside the menus.
#include "pictures.h"
#include "qt/trend_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "estimates/estimates.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "journal/trend_data.h"
#include "qt/journal_notice.h"
#include "qt/live_trend.h"
#include "qt/main_window.h"
#include "qt/pressure_notice.h"
#include "qt/window_link.h"
#include "system/create_window.h"
#include "system/host.h"
#include "temp_dir.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::note_pixels;

using testing::TempDir;

std::string wall(int seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "2026-12-22 %02d:%02d:%02d.000", 10 + seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

// Ten minutes of a run from 10:00:00: a tick every two seconds, the dephlegmator warming from 70
// to 85, its threshold 88 and then 86 from 10:05, the valve open from 10:01 to 10:03, a stop at
// 10:10 for the tank's end.
std::string known_journal() {
  std::string text =
      "wall_time,time_s,event,T(1),T(2),T(3),T(4),V(1),V(2),V(3),V(4),valve,News,stop_reason\r\n";
  for (int s = 0; s <= 600; s += 2) {
    const char* event = s == 0 ? "start" : "tick";
    char row[256];
    std::snprintf(row, sizeof row, "%s,%d.000,%s,%.2f,70.5,60,25,%s,77,88,88,%s,\"a\r\nb\",\r\n",
                  wall(s).c_str(), s, event, 70.0 + 15.0 * s / 600, s < 300 ? "88" : "86",
                  s >= 60 && s < 180 ? "open" : "closed");
    text += row;
  }
  text += wall(600) +
          ",600.000,stop,85,70.5,88.5,25,86,77,88,88,closed,\"СИСТЕМА ОСТАНОВЛЕНА\","
          "\"Достигнут предел температуры бака\"\r\n";
  return text;
}

TrendData read(const std::string& text) {
  TrendData data;
  for (const CsvRecord& r : parse_csv(text)) data.add_record(r);
  return data;
}

QLineSeries* series(const TrendWindow& w, const QString& name) {
  for (QAbstractSeries* s : w.chart()->series())
    if (s->objectName() == name) return static_cast<QLineSeries*>(s);
  ADD_FAILURE() << "no series " << name.toStdString();
  return nullptr;
}

struct Shown {
  explicit Shown(const TrendData& data) : window(data) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1000, 600);
    window.show();
    QCoreApplication::processEvents();
    window.refresh(true);
  }
  // The colour drawn at a time and a temperature, in the chart's viewport.
  QColor at(std::int64_t wall_ms, double y) {
    const QImage image = window.view()->viewport()->grab().toImage();
    const QPointF scene = window.chart()->mapToPosition(QPointF(window.axis_x(wall_ms), y));
    const QPoint p = window.view()->mapFromScene(scene);
    return image.pixelColor(p);
  }
  TrendWindow window;
};

TEST(TrendWindow, DrawsTheLinesThresholdsBandAndMarksOfAKnownJournal) {
  const TrendData data = read(known_journal());
  ASSERT_EQ(data.points().size(), 302u);
  Shown shown(data);
  TrendWindow& w = shown.window;

  // Ten minutes fit the default half hour: every point is drawn.
  QLineSeries* t1 = series(w, "T(1)");
  ASSERT_TRUE(t1);
  ASSERT_EQ(t1->count(), 302);
  EXPECT_DOUBLE_EQ(t1->at(0).y(), 70.0);
  EXPECT_DOUBLE_EQ(t1->at(301).y(), 85.0);
  EXPECT_EQ(t1->name(), QStringLiteral("Дефлегматор"));
  QLineSeries* v1 = series(w, "V(1)");
  ASSERT_TRUE(v1);
  // A threshold is drawn as the steps it makes: 88 until 10:05, then 86 to the end.
  ASSERT_EQ(v1->count(), 4);
  EXPECT_DOUBLE_EQ(v1->at(0).y(), 88.0);
  EXPECT_DOUBLE_EQ(v1->at(1).y(), 88.0);
  EXPECT_EQ(v1->at(2).x(), w.axis_x(wall_ms_of(wall(300))));
  EXPECT_DOUBLE_EQ(v1->at(3).y(), 86.0);
  EXPECT_EQ(v1->at(3).x(), w.axis_x(wall_ms_of(wall(600))));
  EXPECT_EQ(w.chart()->series().size(), 11);
  for (const char* name : {"T(2)", "T(3)", "T(4)", "V(2)", "V(3)", "V(4)"})
    EXPECT_GT(series(w, name)->count(), 0) << name;
  EXPECT_LE(w.y_low(), 25.0);
  EXPECT_GE(w.y_high(), 88.5);

  // The band: green inside the valve's open time, not outside it; the marks in their colours.
  const std::int64_t t0 = wall_ms_of(wall(0));
  const double middle = (w.y_low() + w.y_high()) / 2 + 3;  // between the lines
  const QColor inside = shown.at(t0 + 120000, middle);
  EXPECT_GT(inside.green(), inside.red() + 20) << inside.name().toStdString();
  const QColor outside = shown.at(t0 + 240000, middle);
  EXPECT_LT(std::abs(outside.green() - outside.red()), 10) << outside.name().toStdString();
  ASSERT_EQ(data.marks().size(), 2u);
  const QColor start = shown.at(data.marks()[0].wall_ms, middle);
  EXPECT_GT(start.blue(), 150) << start.name().toStdString();
  EXPECT_LT(start.red(), 100) << start.name().toStdString();
  // The stop stands at the newest edge; a little pan brings it inside.
  w.pan(0.1);
  const QColor stop = shown.at(data.marks()[1].wall_ms, middle);
  EXPECT_GT(stop.red(), 150) << stop.name().toStdString();
  EXPECT_LT(stop.green(), 100) << stop.name().toStdString();

  // The values under the cursor.
  const QString values = w.values_at(t0 + 121000);
  EXPECT_TRUE(values.startsWith(QStringLiteral("2026-12-22 10:02:00"))) << values.toStdString();
  EXPECT_TRUE(values.contains(QStringLiteral("Дефлегматор 73.00 (порог 88.0)")))
      << values.toStdString();
  EXPECT_TRUE(values.contains(QStringLiteral("клапан открыт")));
}

TEST(TrendWindow, TheValuesSayTheEstimatesWithTheirWordAndTheTakeOffsRate) {
  const TrendData data = read(
      "wall_time,time_s,event,T(1),valve,strength_head,strength_tank,volume_l\r\n"
      "2026-12-22 10:00:00.000,0.000,start,55,closed,,,0.000\r\n"
      "2026-12-22 10:00:02.000,2.000,tick,78.3,open,96.2,12.5,1.250\r\n");
  const TrendWindow w(data);
  const QString cold = w.values_at(wall_ms_of("2026-12-22 10:00:00"));
  EXPECT_FALSE(cold.contains(QStringLiteral("отбор"))) << cold.toStdString();
  EXPECT_TRUE(cold.contains(QStringLiteral("отобрано 0.00 л, 0.00 л/ч (оценка)")))
      << cold.toStdString();
  const QString boiling = w.values_at(wall_ms_of("2026-12-22 10:00:02"));
  EXPECT_TRUE(boiling.endsWith(QStringLiteral(
      "отбор 96.2 % (оценка)   куб 12.5 % (оценка)   отобрано 1.25 л, 2250.00 л/ч (оценка)")))
      << boiling.toStdString();

  // A file's rate is the volume's growth over the last five minutes of its run: 0.6 l/h for
  // five minutes from 10:01, nothing more after 10:06; a second run counts from its own start.
  std::string text = "wall_time,time_s,event,valve,volume_l\r\n";
  auto row = [&text](int s, const char* event, double litres) {
    char line[128];
    std::snprintf(line, sizeof line, "%s,%d,%s,closed,%.3f\r\n", wall(s).c_str(), s, event, litres);
    text += line;
  };
  for (int s = 0; s <= 900; s += 30)
    row(s, s == 0 ? "start" : s == 900 ? "stop" : "tick", 0.6 * std::clamp(s - 60, 0, 300) / 3600);
  row(960, "start", 0);
  row(1020, "tick", 0.02);
  const TrendData runs = read(text);
  const TrendWindow file(runs);
  const struct {
    int at;
    const char* rate;
  } rates[] = {{0, "0.00"},   {60, "0.00"},  {210, "0.43"}, {360, "0.60"},
               {480, "0.36"}, {720, "0.00"}, {960, "0.00"}, {1020, "1.20"}};
  for (const auto& r : rates) {
    const QString values = file.values_at(wall_ms_of(wall(r.at)));
    EXPECT_TRUE(values.contains(QStringLiteral(" л, %1 л/ч (оценка)").arg(r.rate)))
        << r.at << ": " << values.toStdString();
  }
  // Without a volume, no rate.
  const TrendData without = read(known_journal());
  EXPECT_FALSE(TrendWindow(without).values_at(wall_ms_of(wall(60))).contains("л/ч"));

  // Live, the rate is the take-off's own, as the estimates reckon it.
  testing::ControllerFixture f;
  EstimateValues estimates;
  estimates.volume_l = 0.75;
  estimates.rate_l_per_h = 0.48;
  TrendData live;
  f.c.loop.set_enabled(Timer1, true);  // a run going on
  live.observe(EventView{f.c.state, f.c.window, f.c.loop, 0, f.c.last_reading,
                         EventSource::operator_action, Timer1},
               wall_ms_of(wall(0)), &estimates);
  EXPECT_TRUE(TrendWindow(live)
                  .values_at(wall_ms_of(wall(0)))
                  .endsWith(QStringLiteral("отобрано 0.75 л, 0.48 л/ч (оценка)")));
}

// A run with the estimates: the product's strength missing while the column heats (to 10:02)
// and again from 10:05 to 10:06 (a sensor's read error), the tank's throughout, the volume from
// 0 to 1.2 l; a second run from 10:12 whose volume starts anew.
std::string journal_with_estimates() {
  std::string text =
      "wall_time,time_s,event,T(1),V(1),valve,strength_head,strength_tank,volume_l\r\n";
  auto row = [&text](int s, const char* event, bool head, double litres) {
    char line[200];
    std::snprintf(line, sizeof line, "%s,%d,%s,78.4,88,closed,%s,%.1f,%.3f\r\n", wall(s).c_str(), s,
                  event, head ? "93.0" : "", 40.0 - s / 60.0, litres);
    text += line;
  };
  for (int s = 0; s <= 600; s += 2)
    row(s,
        s == 0     ? "start"
        : s == 600 ? "stop"
                   : "tick",
        s >= 120 && (s < 300 || s >= 360), 1.2 * s / 600);
  for (int s = 720; s <= 840; s += 2)
    row(s, s == 720 ? "start" : "tick", true, 0.5 * (s - 720) / 120);
  return text;
}

int pixels_like(const QImage& image, const QColor& colour, int from_x = 0, int to_x = INT_MAX) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(0, from_x); x < std::min(image.width(), to_x); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40)
        ++n;
    }
  return n;
}

TEST(TrendWindow, TheEstimatesHaveAPaneOfTheirOwnBrokenWhereThereAreNone) {
  // A journal without estimates has no such pane.
  const TrendData without = read(known_journal());
  Shown plain(without);
  EXPECT_FALSE(plain.window.estimates_shown());

  const TrendData data = read(journal_with_estimates());
  Shown shown(data);
  TrendWindow& w = shown.window;
  w.show_whole_run();
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.estimates_shown());
  EXPECT_TRUE(w.estimates_view()->isVisible());
  // The temperatures' panes keep only theirs.
  EXPECT_EQ(w.chart()->series().size(), 11);
  EXPECT_EQ(w.detail()->series().size(), 4);
  // Each entry says that it is an estimate.
  QStringList names;
  for (QAbstractSeries* s : w.estimates()->series()) names << s->name();
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("отбор, % (оценка)"), QStringLiteral("куб, % (оценка)"),
                         QStringLiteral("отобрано, л (оценка)")}));

  // The product's strength: from 10:02 to the gap, after it to the stop, and the second run:
  // three pieces, and never a point where there was no estimate.
  const auto& head = w.estimate_pieces(TrendWindow::kStrengthHead);
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ(head[0].front().x(), w.axis_x(wall_ms_of(wall(120))));
  EXPECT_EQ(head[0].back().x(), w.axis_x(wall_ms_of(wall(298))));
  EXPECT_EQ(head[1].front().x(), w.axis_x(wall_ms_of(wall(360))));
  EXPECT_EQ(head[2].front().x(), w.axis_x(wall_ms_of(wall(720))));
  for (const QPolygonF& piece : head)
    for (const QPointF& p : piece) EXPECT_EQ(p.y(), 93.0);
  // The tank's and the volume break only where the second run starts.
  ASSERT_EQ(w.estimate_pieces(TrendWindow::kStrengthTank).size(), 2u);
  const auto& volume = w.estimate_pieces(TrendWindow::kVolume);
  ASSERT_EQ(volume.size(), 2u);
  EXPECT_NEAR(volume[0].back().y(), 1.2, 1e-6);
  EXPECT_EQ(volume[1].front().y(), 0.0);

  // The axes: strengths within 0..100 % around 26..40 and 93 %; litres from 0 to a round step
  // above 1.2.
  EXPECT_GE(w.strength_low(), 0);
  EXPECT_LE(w.strength_low(), 26);
  EXPECT_GE(w.strength_high(), 93);
  EXPECT_LE(w.strength_high(), 100);
  EXPECT_EQ(w.volume_low(), 0);
  EXPECT_GE(w.volume_high(), 1.2);
  EXPECT_LE(w.volume_high(), 2.0);

  // Drawn in their colours, and nothing of the product's strength within its gap.
  const QImage image = w.estimates_view()->viewport()->grab().toImage();
  auto x_of = [&](int s) {
    const QPointF scene = w.estimates()->mapToPosition(QPointF(w.axis_x(wall_ms_of(wall(s))), 0));
    return w.estimates_view()->mapFromScene(scene).x();
  };
  EXPECT_GT(pixels_like(image, role_color(1), x_of(130), x_of(290)), 50);
  EXPECT_EQ(pixels_like(image, role_color(1), x_of(302) + 2, x_of(358) - 2), 0);
  EXPECT_GT(pixels_like(image, role_color(1), x_of(370), x_of(590)), 50);
  EXPECT_GT(pixels_like(image, role_color(3), x_of(10), x_of(590)), 50);
  EXPECT_GT(pixels_like(image, QColor(70, 70, 70), x_of(10), x_of(590)), 50);

  // The three plots one above the other, whatever their axes' widths, once the layouts that
  // the new ranges asked for are done.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  for (QChart* c : {w.detail(), w.estimates()}) {
    EXPECT_NEAR(c->plotArea().left(), w.chart()->plotArea().left(), 1.0);
    EXPECT_NEAR(c->plotArea().right(), w.chart()->plotArea().right(), 1.0);
  }
}

TEST(TrendWindow, TheEstimatesAreThinnedToThePixelsAndKeepAGapOfAnHour) {
  // Eight hours of ticks every 2 s; no strength in the fourth hour.
  std::string text = "wall_time,time_s,event,T(1),V(1),valve,strength_head,volume_l\r\n";
  char row[160];
  for (int s = 0; s <= 8 * 3600; s += 2) {
    std::snprintf(row, sizeof row, "2026-12-22 %02d:%02d:%02d.000,%d,tick,78,88,closed,%s,%.3f\r\n",
                  8 + s / 3600, s / 60 % 60, s % 60, s,
                  s >= 3 * 3600 && s < 4 * 3600 ? "" : (s % 4 ? "92.5" : "93.5"), s / 3600.0);
    text += row;
  }
  const TrendData data = read(text);
  Shown shown(data);
  TrendWindow& w = shown.window;
  w.show_whole_run();
  const auto most = static_cast<qsizetype>(2 * w.estimates()->plotArea().width() + 4);
  const auto& head = w.estimate_pieces(TrendWindow::kStrengthHead);
  ASSERT_EQ(head.size(), 2u);
  EXPECT_LE(head[0].size() + head[1].size(), most);
  // Each pixel's lowest and highest.
  for (const QPolygonF& piece : head)
    for (const QPointF& p : piece) EXPECT_TRUE(p.y() == 92.5 || p.y() == 93.5) << p.y();
  EXPECT_LE(w.estimate_pieces(TrendWindow::kVolume).front().size(), most);
}

// A journal of ten minutes with the operator's note at 10:05.
std::string journal_with_a_note(bool note) {
  std::string text = "wall_time,time_s,event,T(1),V(1),valve,note\r\n";
  for (int s = 0; s <= 600; s += 2) {
    char row[160];
    std::snprintf(row, sizeof row, "2026-12-22 10:%02d:%02d.000,%d.000,%s,78.4,88,closed,\r\n",
                  s / 60, s % 60, s, s == 0 ? "start" : "tick");
    text += row;
    if (note && s == 300)
      text += "2026-12-22 10:05:00.500,300.500,note,78.4,88,closed,головы отобраны\r\n";
  }
  return text;
}


TEST(TrendWindow, TheOperatorsNotesAreTakenFromTheBoxAndDrawnAsMarks) {
  const TrendData data = read(journal_with_a_note(true));
  ASSERT_EQ(data.marks().size(), 2u);
  EXPECT_EQ(data.marks()[1].kind, TrendMark::Kind::note);
  EXPECT_EQ(data.marks()[1].reason, "головы отобраны");
  Shown shown(data);
  TrendWindow& w = shown.window;
  // The mark and its text at the note's time, in the notes' colour; none in a run without.
  const QImage with = w.view()->viewport()->grab().toImage();
  EXPECT_GT(note_pixels(with), 20);
  const TrendData plain = read(journal_with_a_note(false));
  Shown without(plain);
  EXPECT_EQ(note_pixels(without.window.view()->viewport()->grab().toImage()), 0);
  // And in the picture of the whole run (column-trend --png).
  testing::TempDir dir;
  ASSERT_TRUE(save_trend_png(data, QString::fromStdString(dir.file("run.png")), QSize(900, 500)));
  EXPECT_GT(note_pixels(QImage(QString::fromStdString(dir.file("run.png")))), 20);

  // The box takes notes only where a run takes them.
  auto* box = w.findChild<QLineEdit*>(QStringLiteral("note"));
  auto* button = w.findChild<QPushButton*>(QStringLiteral("add_note"));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(box->isVisible());
  std::vector<std::string> taken;
  w.allow_notes([&](const std::string& text) { taken.push_back(text); });
  EXPECT_TRUE(box->isVisible());
  box->setText(QStringLiteral("  смена тары "));
  button->click();
  EXPECT_EQ(box->text(), QString());
  button->click();  // nothing to note
  box->setText(QStringLiteral("хвосты"));
  emit box->returnPressed();
  EXPECT_EQ(taken, (std::vector<std::string>{"смена тары", "хвосты"}));
}

TEST(TrendWindow, ShowsTheLastHalfHourFollowsTheDataAndZoomsAndPansOverTheWholeRun) {
  // Eight hours of ticks.
  std::string text = "wall_time,time_s,event,T(1),V(1),valve\r\n";
  for (int s = 0; s <= 8 * 3600; s += 2) {
    char row[128];
    std::snprintf(row, sizeof row, "2026-12-22 %02d:%02d:%02d.000,%d,tick,%d,88,%s\r\n",
                  8 + s / 3600, s / 60 % 60, s % 60, s, 70 + s % 7,
                  s % 600 < 300 ? "open" : "closed");
    text += row;
  }
  TrendData data = read(text);
  Shown shown(data);
  TrendWindow& w = shown.window;
  const std::int64_t end = data.points().back().wall_ms;
  EXPECT_EQ(w.span_to(), end);
  EXPECT_EQ(w.span_to() - w.span_from(), TrendWindow::kDefaultSpanMs);
  EXPECT_TRUE(w.following());

  // The whole run: its points are thinned to what the plot can show, its extremes kept.
  w.show_whole_run();
  EXPECT_LE(w.span_from(), data.points().front().wall_ms);
  EXPECT_GE(w.span_to(), end);
  EXPECT_LT(w.span_to() - w.span_from(), 8 * 3600e3 * 1.1);
  EXPECT_TRUE(w.following());
  QLineSeries* t1 = series(w, "T(1)");
  EXPECT_LE(t1->count(), 2 * static_cast<int>(w.chart()->plotArea().width()) + 2);
  EXPECT_GT(t1->count(), 100);
  double lo = 1e9, hi = -1e9;
  for (const QPointF& p : t1->points()) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
  EXPECT_EQ(lo, 70);
  EXPECT_EQ(hi, 76);

  // Zoomed around the middle, then panned back by half the span: no longer following.
  const std::int64_t middle = (w.span_from() + w.span_to()) / 2;
  const std::int64_t whole = w.span_to() - w.span_from();
  w.zoom(0.25, middle);
  EXPECT_NEAR(static_cast<double>(w.span_to() - w.span_from()), static_cast<double>(whole) / 4, 2);
  const std::int64_t from = w.span_from();
  w.pan(-0.5);
  EXPECT_EQ(w.span_from(), from - (w.span_to() - w.span_from()) / 2);
  EXPECT_FALSE(w.following());
  // More data does not move a span the operator chose; End follows the newest again.
  data.add_record({"2026-12-22 16:00:02.000", "28802", "tick", "71", "88", "open"});
  w.refresh();
  EXPECT_EQ(w.span_from(), from - (w.span_to() - w.span_from()) / 2);
  w.follow_newest();
  EXPECT_EQ(w.span_to(), data.points().back().wall_ms);
  EXPECT_TRUE(w.following());
}

TEST(TrendWindow, TimeTicksFallOnRoundMinutesAndHours) {
  const std::int64_t day = wall_ms_of("2026-12-22 00:00:00");
  auto at = [day](const char* clock) { return wall_ms_of(std::string("2026-12-22 ") + clock) - day; };
  const struct {
    std::int64_t from, to;
    std::int64_t step;
    std::vector<std::string> first_labels;
  } cases[] = {
      // The last half hour from an odd second: every five minutes.
      {at("10:03:17"), at("10:33:17"), 300000, {"10:05", "10:10", "10:15"}},
      // Eight hours: every hour.
      {at("07:51:00"), at("15:51:00"), 3600000, {"08:00", "09:00", "10:00"}},
      // Under a minute: seconds.
      {at("10:00:01"), at("10:00:46"), 5000, {"10:00:05", "10:00:10"}},
      // A week: every day, with its date.
      {at("07:51:00"), at("07:51:00") + 7 * 86400000LL, 86400000, {"23.12 00:00", "24.12 00:00"}},
  };
  for (const auto& c : cases) {
    const auto ticks = time_ticks(day + c.from, day + c.to, 900);
    ASSERT_GE(ticks.size(), c.first_labels.size());
    EXPECT_LE(ticks.size(), 900u / 80u);
    for (const TimeTick& t : ticks) EXPECT_EQ((t.wall_ms - day) % c.step, 0) << t.label.toStdString();
    for (std::size_t i = 0; i < c.first_labels.size(); ++i)
      EXPECT_EQ(ticks[i].label.toStdString(), c.first_labels[i]);
  }
}

TEST(TrendWindow, EachThresholdIsDashedInItsSensorsColourWithAnEntryOfItsOwn) {
  const TrendData data = read(known_journal());
  Shown shown(data);
  TrendWindow& w = shown.window;
  const char* names[] = {"порог Дефлегм", "порог Насадка", "порог Бак", "порог Выход"};
  for (int role = 1; role <= 4; ++role) {
    QLineSeries* v = series(w, QStringLiteral("V(%1)").arg(role));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name().toStdString(), names[role - 1]);
    EXPECT_EQ(v->pen().style(), Qt::DashLine);
    EXPECT_EQ(v->pen().color(), role_color(role));
    EXPECT_EQ(series(w, QStringLiteral("T(%1)").arg(role))->pen().style(), Qt::SolidLine);
  }
  // The outlet's cooling threshold and the emergency limit are drawn too, and the valve's band
  // has its entry.
  EXPECT_GT(series(w, "V(5)")->count(), 0);
  EXPECT_GT(series(w, "hot")->count(), 0);
  QStringList entries;
  for (QLegendMarker* m : w.chart()->legend()->markers()) entries << m->label();
  EXPECT_TRUE(entries.contains(QStringLiteral("клапан открыт"))) << entries.join(", ").toStdString();
  EXPECT_TRUE(entries.contains(QStringLiteral("аварийный предел")));
  EXPECT_EQ(entries.removeDuplicates(), 0);

  // The head's detail: the dephlegmator and the packing near their thresholds, tenths apart.
  EXPECT_LE(w.detail_high() - w.detail_low(), 25.0);
  EXPECT_EQ(w.detail()->series().size(), 4);
}

TEST(TrendWindow, TheHeadsDetailZoomsIntoTheTenthsTheRegulationHolds) {
  // Heating up from 20, then the dephlegmator held at 78.3 ± 0.05 under its threshold 78.4.
  std::string text = "wall_time,time_s,event,T(1),T(2),V(1),V(2),valve\r\n";
  for (int s = 0; s <= 3600; s += 2) {
    const double t1 = s < 600 ? 20 + 58.3 * s / 600 : 78.3 + (s % 4 == 0 ? 0.05 : -0.05);
    char row[160];
    std::snprintf(row, sizeof row, "%s,%d,tick,%.2f,%.2f,78.4,79,closed\r\n", wall(s).c_str(), s,
                  t1, t1 + 0.4);
    text += row;
  }
  const TrendData data = read(text);
  Shown shown(data);
  TrendWindow& w = shown.window;
  w.show_whole_run();
  EXPECT_GE(w.y_high() - w.y_low(), 50);  // the whole heating up above
  EXPECT_LE(w.detail_low(), 78.25);
  EXPECT_GE(w.detail_high(), 79.0);
  EXPECT_LE(w.detail_high() - w.detail_low(), 4.0);
}

TEST(TrendWindow, NothingIsDrawnOfARoleBeforeItsFirstReading) {
  std::string text = "wall_time,time_s,event,log_time,T(1),T(2),V(1),valve\r\n";
  text += wall(0) + ",0,start,,,,88,closed\r\n";
  text += wall(2) + ",2,tick,10:00:02,,70,88,closed\r\n";  // the log, no dephlegmator yet
  text += wall(4) + ",4,tick,10:00:04,80,70,88,closed\r\n";
  text += wall(6) + ",6,tick,10:00:06,81,0,88,closed\r\n";  // 0: a read error
  const TrendData data = read(text);
  Shown shown(data);
  QLineSeries* t1 = series(shown.window, "T(1)");
  ASSERT_EQ(t1->count(), 2);
  EXPECT_EQ(t1->at(0).x(), shown.window.axis_x(wall_ms_of(wall(4))));
  QLineSeries* t2 = series(shown.window, "T(2)");
  ASSERT_EQ(t2->count(), 2);
  EXPECT_EQ(t2->at(1).x(), shown.window.axis_x(wall_ms_of(wall(4))));
  EXPECT_TRUE(shown.window.values_at(wall_ms_of(wall(0))).contains(QStringLiteral("Дефлегматор — ")));
}

TEST(TrendWindow, AWeeksBandsAreThinnedToTheirShareOfEachPixel) {
  // A week of ticks every 10 s, the valve open one minute in four.
  std::string text = "wall_time,time_s,event,T(1),V(1),valve\r\n";
  char row[128];
  for (int s = 0; s <= 7 * 86400; s += 10) {
    std::snprintf(row, sizeof row, "2026-12-%02d %02d:%02d:%02d.000,%d,tick,78,88,%s\r\n",
                  14 + s / 86400, s / 3600 % 24, s / 60 % 60, s % 60, s,
                  s % 240 < 60 ? "open" : "closed");
    text += row;
  }
  const TrendData data = read(text);
  ASSERT_GT(data.closed_bands().size(), 2500u);
  Shown shown(data);
  TrendWindow& w = shown.window;
  w.show_whole_run();
  const std::int64_t middle = (w.span_from() + w.span_to()) / 2;
  const double span = w.y_high() - w.y_low();
  // A quarter of each column's time: green low in the plot, none high up.
  const QColor low = shown.at(middle, w.y_low() + span * 0.1);
  EXPECT_GT(low.green(), low.red() + 20) << low.name().toStdString();
  const QColor high = shown.at(middle, w.y_low() + span * 0.6);
  EXPECT_LT(std::abs(high.green() - high.red()), 10) << high.name().toStdString();
  // Zoomed in to one opening: the band is the whole height.
  const std::int64_t open = wall_ms_of("2026-12-17 12:00:30");
  w.zoom(1e-3, open);
  const QColor inside = shown.at(open, w.y_low() + span * 0.6);
  EXPECT_GT(inside.green(), inside.red() + 20) << inside.name().toStdString();

  // No new data, no new drawing.
  const std::uint64_t drawn = w.drawings();
  w.refresh();
  w.refresh();
  EXPECT_EQ(w.drawings(), drawn);
}

TEST(TrendWindow, APictureIsTheChartAloneWithTheRunsTitleAndSummary) {
  const TrendData data = read(known_journal());
  TempDir dir;
  const QString png = QString::fromStdString(dir.file("run.png"));
  ASSERT_TRUE(save_trend_png(data, png, QSize(1200, 700), {QStringLiteral("Колонна"), "run.csv"}));
  const QImage image(png);
  EXPECT_EQ(image.size(), QSize(1200, 700));

  TrendWindow w(data);
  w.show_as_picture({QStringLiteral("Колонна"), QStringLiteral("run.csv")});
  EXPECT_EQ(w.title_text(),
            QStringLiteral("Колонна · run.csv · 2026-12-22 · старт 10:00:00, стоп 10:10:00: "
                           "Достигнут предел температуры бака"));
  EXPECT_EQ(w.summary_text(),
            QStringLiteral("Прогон 0:10:00 · клапан открыт 0:02:00 (20.0 %) · останов: "
                           "Достигнут предел температуры бака"));
  for (QPushButton* b : w.findChildren<QPushButton*>())
    EXPECT_FALSE(b->isVisibleTo(&w)) << b->text().toStdString();
}

TEST(TrendWindow, TheMainWindowsLastMenuEntryOpensTheLiveTrend) {
  testing::ControllerFixture f;
  Host host(f.c);
  WindowLink link(host);
  MainWindow window(link);
  const QList<QAction*> before = window.menuBar()->actions();
  LiveTrend trend(f.c, window.menuBar(), [&f] { return 1000000 + f.c.loop.now(); });
  link.post([](Controller& ctl) { create_window(ctl); });
  window.show();
  const QList<QAction*> after = window.menuBar()->actions();
  ASSERT_EQ(after.size(), before.size() + 1);
  for (qsizetype i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
  EXPECT_EQ(after.back()->text(), QStringLiteral("График"));

  link.post(click_Start_sys_button);
  f.c.loop.run_until(f.c.loop.now() + 6000);  // three ticks
  EXPECT_EQ(trend.data().points().size(), 4u);  // and the start
  after.back()->trigger();
  // The window came from the build tree's trend module.
  ASSERT_TRUE(trend.window());
  const auto& window_of_trend = static_cast<const TrendWindow&>(trend.window()->widget());
  EXPECT_TRUE(window_of_trend.isVisible());
  EXPECT_EQ(window_of_trend.span_to(), 1000000 + f.c.loop.now());
}

TEST(TrendWindow, AJournalThatCannotBeWrittenShowsBesideTheMenusAndLeavesTheWindowAsItIs) {
  testing::ControllerFixture f;
  f.dir.write("journal", "in the way");
  Host host(f.c);
  WindowLink link(host);
  MainWindow window(link);
  JournalNotice notice(window.menuBar());
  JournalConfig config;
  config.new_file = [&f] { return f.dir.file("journal/run.csv"); };
  config.write_in_event = true;  // the notice within the same event
  config.notice = [&notice](const std::string& text) { notice.show(text); };
  Journal journal(std::move(config));
  f.c.observers.add(journal.observer());
  link.post([](Controller& ctl) { create_window(ctl); });
  window.show();
  const QSize size = window.size();
  EXPECT_FALSE(notice.label()->isVisible());

  link.post(click_Start_sys_button);
  f.c.loop.run_until(2000);
  EXPECT_TRUE(notice.label()->isVisible());
  EXPECT_EQ(notice.label()->text(), QStringLiteral("Журнал не пишется"));
  QCoreApplication::processEvents();  // the bar lays its corner out again
  EXPECT_GT(notice.label()->width(), 0);
  EXPECT_EQ(notice.label()->toolTip().toStdString(),
            f.dir.file("journal/run.csv") + ": Not a directory");
  EXPECT_EQ(window.size(), size);
  EXPECT_EQ(f.c.state.News.find("Журнал"), std::string::npos);

  std::filesystem::remove(f.dir.file("journal"));
  f.c.loop.run_until(4000);
  EXPECT_FALSE(notice.label()->isVisible());
}

// The pressure sensor in a fake IIO tree: read, no notice; gone, the notice beside the menus with
// the reason (standard error has it once, however many events see it); back, the notice says so
// and goes.
TEST(TrendWindow, APressureSensorThatFailsShowsBesideTheMenusUntilItReadsAgain) {
  TempDir sys;
  const std::filesystem::path device = sys.path() / "bus/iio/devices/iio:device0";
  auto plug_in = [&] {
    std::filesystem::create_directories(device);
    sys.write("bus/iio/devices/iio:device0/name", "bmp280\n");
    sys.write("bus/iio/devices/iio:device0/in_pressure_input", "98.5\n");
  };
  plug_in();
  testing::ControllerFixture f;
  Host host(f.c);
  WindowLink link(host);
  MainWindow window(link);
  JournalNotice journal(window.menuBar());
  auto* notice = new PressureNotice(window.menuBar(), 1);  // the bar's
  EstimatesConfig config;
  config.pressure_sensor = "bmp280";
  Estimates estimates(config, sys.path().string(), std::chrono::milliseconds(5));
  estimates.notice = notice->teller();
  f.c.observers.add(estimates.observer());
  link.post([](Controller& ctl) { create_window(ctl); });
  window.show();
  // Events of the controller until the estimates see the sensor as `done` asks, the window's
  // events between them.
  auto settle = [&](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      notify_observers(f.c, EventSource::operator_action);
      QCoreApplication::processEvents();
    }
    for (int i = 0; i < 20; ++i) notify_observers(f.c, EventSource::operator_action);
    QCoreApplication::processEvents();
  };
  auto measured = [&] { return estimates.values().pressure.measured; };
  ::testing::internal::CaptureStderr();
  settle(measured);
  ASSERT_TRUE(measured());
  EXPECT_FALSE(notice->label()->isVisible());

  // The device's file goes first, then the device is not found.
  std::filesystem::remove_all(device);
  settle([&] { return estimates.values().pressure.problem.rfind("no IIO device", 0) == 0; });
  EXPECT_TRUE(notice->label()->isVisible());
  EXPECT_EQ(notice->label()->text(), QStringLiteral("Давление ✗"));
  // With room in the bar: drawn, not only shown.
  EXPECT_GT(notice->label()->width(), 0);
  EXPECT_EQ(notice->label()->toolTip(),
            QStringLiteral("no IIO device named bmp280; the fixed pressure stands in"));
  EXPECT_FALSE(journal.label()->isVisible());

  plug_in();
  settle(measured);
  EXPECT_EQ(notice->label()->text(), QStringLiteral("Давление ✓"));
  EXPECT_EQ(notice->label()->toolTip(), QStringLiteral("Датчик давления читается снова"));
  for (int i = 0; i < 200 && notice->label()->isVisible(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(notice->label()->isVisible());
  // The failure's first reason (the device's file, or the device when the sensor's thread saw
  // both before an event did), and the return.
  const QStringList told =
      QString::fromStdString(::testing::internal::GetCapturedStderr()).split('\n');
  ASSERT_EQ(told.size(), 3) << told.join('|').toStdString();
  const QString program = QString::fromUtf8(program_invocation_short_name);
  EXPECT_TRUE(told[0].startsWith(program + ": ")) << told[0].toStdString();
  EXPECT_TRUE(told[0].endsWith(QStringLiteral("; the fixed pressure stands in")))
      << told[0].toStdString();
  EXPECT_EQ(told[1], program + QStringLiteral(": the pressure sensor reads again"));
  EXPECT_EQ(told[2], QString());
}

}  // namespace
}  // namespace column
