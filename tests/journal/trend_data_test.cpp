// The trend's data: read back from a journal, and live from the controller's events, the same
// run gives the same temperatures, thresholds, valve bands and marks.
#include "journal/trend_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controller_fixture.h"
#include "estimates/estimates.h"
#include "journal/journal.h"
#include "journal/journal_row.h"
#include "model/numbers.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::TempDir;

TEST(TrendData, WallTimesAreReadFieldByField) {
  EXPECT_EQ(wall_ms_of("1970-01-01 00:00:00"), 0);
  EXPECT_EQ(wall_ms_of("1970-01-02 00:00:01.250"), 86401250);
  EXPECT_EQ(wall_ms_of("2000-01-01 00:00:00.000"), 946684800000);
  EXPECT_EQ(wall_ms_of("2026-12-22 14:05:31.250") - wall_ms_of("2026-12-22 14:05:30.000"), 1250);
  for (const char* bad :
       {"", "2026-12-22", "2026-13-01 00:00:00", "2026-12-22T14:05:31", "20x6-12-22 14:05:31"})
    EXPECT_EQ(wall_ms_of(bad), -1) << bad;
}

template <typename F>
void act(Controller& c, F&& event) {
  operator_event(c, [&] { event(c); });
  notify_observers(c, EventSource::operator_action);
}

TEST(TrendData, AJournalReadBackAndTheLiveObserverAgree) {
  ControllerFixture f;
  create_window(f.c);
  ControllerState& s = f.c.state;
  s.LogPath[1] = f.dir.file("keeper.log");
  s.ps[1] = s.pf[2] = true;
  s.kub[3] = true;
  save_settings(f.c);
  const std::string path = f.dir.file("run.csv");
  EstimatesConfig estimates_config;
  estimates_config.flow_ml_per_min = 60;
  Estimates estimates(estimates_config);
  f.c.observers.add(estimates.observer());
  JournalConfig config;
  config.new_file = [&] { return path; };
  config.write_in_event = true;
  config.wall_time = [&] { return virtual_wall_time(f.c.loop.now()); };
  config.estimates = [&] { return estimates.journal_fields(); };
  Journal journal(std::move(config));
  f.c.observers.add(journal.observer());
  TrendData live;
  f.c.observers.add([&](const EventView& v) {
    live.observe(v, wall_ms_of(virtual_wall_time(v.now_ms)), &estimates.values());
  });

  act(f.c, click_Start_sys_button);
  // Below the dephlegmator's threshold (88), above it, below again; then the tank's end.
  const char* dephlegmator[] = {"80,0", "80,5", "90,0", "91,0", "85,0", "84,0"};
  for (int i = 0; i < 6; ++i) {
    f.log(ControllerFixture::log_line("12:00:0" + std::to_string(i),
                                      {dephlegmator[i], "70", "60", "25"}));
    f.clock.advance(2000);
  }
  f.log(ControllerFixture::log_line("12:00:09", {"84,0", "70", "95", "25"}));
  f.clock.advance(2000);
  ASSERT_FALSE(f.c.loop.enabled(Timer1));

  TrendData read;
  for (const CsvRecord& r : parse_csv(TempDir::read(path))) read.add_record(r);
  // The start, seven ticks (the last stops the system), the stop.
  ASSERT_EQ(read.points().size(), 9u);
  ASSERT_EQ(live.points().size(), read.points().size());
  for (std::size_t i = 0; i < read.points().size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    const TrendPoint& a = read.points()[i];
    const TrendPoint& b = live.points()[i];
    EXPECT_EQ(a.wall_ms, b.wall_ms);
    for (std::size_t k = 0; k < 4; ++k) {
      if (std::isnan(a.T[k]) || std::isnan(b.T[k])) {
        EXPECT_TRUE(std::isnan(a.T[k]) && std::isnan(b.T[k])) << k << ": " << a.T[k] << " " << b.T[k];
      } else {
        EXPECT_EQ(a.T[k], b.T[k]) << k;
      }
    }
    EXPECT_EQ(a.V, b.V);
    EXPECT_EQ(a.hot, b.hot);
    EXPECT_EQ(a.valve_open, b.valve_open);
    // The estimates as the journal rounds them.
    EXPECT_EQ(std::isnan(a.strength_head), std::isnan(b.strength_head));
    if (!std::isnan(a.strength_head)) {
      EXPECT_NEAR(a.strength_head, b.strength_head, 0.05);
    }
    EXPECT_EQ(std::isnan(a.strength_tank), std::isnan(b.strength_tank));
    EXPECT_NEAR(a.volume_l, b.volume_l, 0.0005);
    // The take-off's rate: live the estimates' own, from the file the volume's growth since the
    // start, which the journal's millilitres round.
    ASSERT_TRUE(std::isfinite(a.rate_l_per_h) && std::isfinite(b.rate_l_per_h));
    const double hours = (a.time_s - read.points()[0].time_s) / 3600;
    EXPECT_NEAR(a.rate_l_per_h, b.rate_l_per_h, hours > 0 ? 0.001 / hours : 1e-6);
    EXPECT_EQ(a.run_start, i == 0);
    EXPECT_EQ(b.run_start, i == 0);
  }
  EXPECT_GT(read.points()[8].rate_l_per_h, 1.0f);  // open 8 s of 16 at 3.6 l/h
  EXPECT_TRUE(read.has_estimates());
  EXPECT_TRUE(live.has_estimates());
  // No reading at the start (the window's "55" is no temperature), and none ever for the outlet,
  // which has no sensor in use.
  for (const TrendData* data : {&read, &live}) {
    for (double t : data->points()[0].T) EXPECT_TRUE(std::isnan(t)) << t;
    for (const TrendPoint& p : data->points()) EXPECT_TRUE(std::isnan(p.T[3])) << p.T[3];
  }
  EXPECT_DOUBLE_EQ(read.points()[1].T[0], 80);
  // The head boils from the first tick on; the tank only at the end (95 °C); the valve stood
  // open 8 s.
  EXPECT_TRUE(std::isnan(read.points()[0].strength_head));
  EXPECT_FALSE(std::isnan(read.points()[1].strength_head));
  EXPECT_TRUE(std::isnan(read.points()[6].strength_tank));
  EXPECT_FALSE(std::isnan(read.points()[8].strength_tank));
  EXPECT_FLOAT_EQ(read.points()[8].volume_l, 0.008f);
  EXPECT_DOUBLE_EQ(read.points()[2].T[0], 80.5);
  EXPECT_DOUBLE_EQ(read.points()[2].V[4], 88);
  EXPECT_DOUBLE_EQ(read.points()[2].hot, 99);
  EXPECT_DOUBLE_EQ(read.points()[2].V[0], 88);
  EXPECT_DOUBLE_EQ(read.points()[2].V[2], 88);

  // Open from the first tick, closed by the readings above the threshold, open again, closed by
  // the stop.
  const std::vector<TrendBand> bands = read.bands();
  ASSERT_EQ(bands.size(), 2u);
  const std::int64_t t0 = wall_ms_of("2000-01-01 00:00:00");
  EXPECT_EQ(bands[0].from - t0, 2000);
  EXPECT_EQ(bands[0].to - t0, 6000);
  EXPECT_EQ(bands[1].from - t0, 10000);
  EXPECT_EQ(bands[1].to - t0, 14000);
  EXPECT_EQ(live.bands().size(), 2u);

  for (const TrendData* data : {&read, &live}) {
    const TrendSummary sum = data->summary();
    EXPECT_EQ(sum.start_ms, t0);
    EXPECT_EQ(sum.stop_ms - t0, 14000);
    EXPECT_EQ(sum.last_ms - sum.first_ms, 14000);
    EXPECT_EQ(sum.valve_open_ms, 8000);
    EXPECT_EQ(sum.stop_reason, "Достигнут предел температуры бака");
    EXPECT_EQ(sum.starts, 1);
    ASSERT_EQ(data->marks().size(), 2u);
    EXPECT_EQ(data->marks()[0].kind, TrendMark::Kind::start);
    EXPECT_EQ(data->marks()[0].wall_ms, t0);
    EXPECT_EQ(data->marks()[1].kind, TrendMark::Kind::stop);
    EXPECT_EQ(data->marks()[1].wall_ms - t0, 14000);
    EXPECT_EQ(data->marks()[1].reason, "Достигнут предел температуры бака");
  }
}

// The live chart takes a threshold's tenths over ten; a journal's reader takes the text the
// journal writes of them: the same number, for every value a threshold can hold.
TEST(TrendData, ThresholdsLiveAreTheNumbersTheJournalsTextReadsBackAs) {
  for (int tenths = -9999; tenths <= 9999; ++tenths) {
    const std::string text = tenths_in_degrees(tenths);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), tenths / 10.0) << text;
    ASSERT_EQ(lenient_number(text), tenths / 10.0) << text;
  }
}

TEST(TrendData, ThresholdsAreWrittenWithOneDecimalWhenTheyHaveOne) {
  const std::pair<int, const char*> cases[] = {{0, "0"},     {785, "78.5"},  {990, "99"},
                                               {-5, "-0.5"}, {-15, "-1.5"},  {-10, "-1"},
                                               {7, "0.7"},   {9999, "999.9"}, {-9999, "-999.9"}};
  for (const auto& [tenths, text] : cases) EXPECT_EQ(tenths_in_degrees(tenths), text) << tenths;
}

TEST(TrendData, DurationsInHoursMinutesAndSeconds) {
  EXPECT_EQ(duration_text(0), "0:00:00");
  EXPECT_EQ(duration_text(7540000), "2:05:40");
  EXPECT_EQ(duration_text(7 * 86400000LL + 999), "168:00:00");
  EXPECT_EQ(duration_text(-5), "0:00:00");
}

TEST(TrendData, RecordsThatDoNotFitTheHeadsAreSkipped) {
  TrendData data;
  data.add_record({"wall_time", "time_s", "event", "T(1)", "valve"});
  data.add_record({"2000-01-01 00:00:02.000", "2.000", "tick", "80.5", "open"});
  data.add_record({"cut", "short"});
  data.add_record({"not a time", "4.000", "tick", "81", "closed"});
  ASSERT_EQ(data.points().size(), 2u);
  EXPECT_DOUBLE_EQ(data.points()[0].T[0], 80.5);
  EXPECT_EQ(data.points()[1].wall_ms, 4000);  // no wall clock: the run's own time
  EXPECT_EQ(data.bands().size(), 1u);
}

// A hostile file: values no run can have are refused with their rows, the rows around them kept.
TEST(TrendData, RowsWithValuesOutOfRangeAreSkipped) {
  TrendData data;
  data.add_record({"x", "time_s", "event", "T(1)", "V(1)"});
  data.add_record({"x", "1.000", "tick", "80", "79"});
  for (const char* time : {"1e43", "-1e43", "1e400", "1e13"}) {
    data.add_record({"x", time, "tick", "80", "79"});
  }
  for (const char* degrees : {"1e43", "-1e7", "1e400"}) {
    data.add_record({"x", "2.000", "tick", degrees, "79"});
    data.add_record({"x", "2.000", "tick", "80", degrees});
  }
  data.add_record({"x", "3.000", "tick", "-55,5", "999999"});
  ASSERT_EQ(data.points().size(), 2u);
  EXPECT_EQ(data.points()[0].wall_ms, 1000);
  EXPECT_EQ(data.points()[1].wall_ms, 3000);
  EXPECT_DOUBLE_EQ(data.points()[1].T[0], -55.5);
  EXPECT_DOUBLE_EQ(data.points()[1].V[0], 999999);
}

}  // namespace
}  // namespace column
