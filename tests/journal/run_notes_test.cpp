// The operator's notes on a run: a row of their own in the journal, a mark on the chart's data
// (live, and read back from the journal), and nothing outside a run's journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "journal/trend_data.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::TempDir;

TEST(RunNotes, ARowOfTheirOwnAndAMarkOnTheChart) {
  ControllerFixture f;
  create_window(f.c);
  ControllerState& s = f.c.state;
  s.LogPath[1] = f.dir.file("keeper.log");
  save_settings(f.c);
  const std::string path = f.dir.file("run.csv");
  JournalConfig config;
  config.write_in_event = true;  // the rows are read back at once
  config.new_file = [&] { return path; };
  config.wall_time = [&] { return virtual_wall_time(f.c.loop.now()); };
  Journal journal(std::move(config));
  f.c.observers.add(journal.observer());
  TrendData live;
  f.c.observers.add(
      [&](const EventView& v) { live.observe(v, wall_ms_of(virtual_wall_time(v.now_ms))); });

  add_run_note(f.c, "before the start");  // no journal yet: a mark only
  operator_event(f.c, [&] { click_Start_sys_button(f.c); });
  notify_observers(f.c, EventSource::operator_action);
  f.log(ControllerFixture::log_line("12:00:01", {"78,4", "70", "60", "25"}));
  f.clock.advance(2000);
  f.clock.advance(500);
  add_run_note(f.c, "  головы отобраны\r\n");
  add_run_note(f.c, " \t ");  // nothing to note
  add_run_note(f.c, "смена тары, \"3 л\"\r\nвторая строка");
  add_run_note(f.c, std::string(kRunNoteMax - 1, 'x') + "ж");  // cut before the last letter

  const std::vector<CsvRecord> rows = parse_csv(TempDir::read(path));
  const int event = column_index(rows.at(0), "event"), note = column_index(rows.at(0), "note"),
            time = column_index(rows.at(0), "time_s");
  ASSERT_GE(note, 0);
  ASSERT_EQ(rows.size(), 6u);  // heads, start, a tick, three notes
  std::vector<std::string> events, notes, times;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    events.push_back(rows[i].at(static_cast<std::size_t>(event)));
    notes.push_back(rows[i].at(static_cast<std::size_t>(note)));
    times.push_back(rows[i].at(static_cast<std::size_t>(time)));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"start", "tick", "note", "note", "note"}));
  EXPECT_EQ(notes[1], "");
  EXPECT_EQ(notes[2], "головы отобраны");
  EXPECT_EQ(notes[3], "смена тары, \"3 л\"\r\nвторая строка");
  EXPECT_EQ(notes[4], std::string(kRunNoteMax - 1, 'x'));
  EXPECT_EQ(times[2], "2.500");

  // The chart's data: live and from the journal, the same notes at the same times.
  TrendData read;
  for (const CsvRecord& r : rows) read.add_record(r);
  std::vector<std::string> live_notes, read_notes;
  for (const TrendMark& m : live.marks())
    if (m.kind == TrendMark::Kind::note) live_notes.push_back(m.reason);
  for (const TrendMark& m : read.marks())
    if (m.kind == TrendMark::Kind::note) read_notes.push_back(m.reason);
  EXPECT_EQ(live_notes.size(), 4u);
  EXPECT_EQ(live_notes.front(), "before the start");
  EXPECT_EQ(std::vector<std::string>(live_notes.begin() + 1, live_notes.end()), read_notes);
  // A note's row is a mark, not a point of the lines.
  EXPECT_EQ(read.points().size(), 2u);
  EXPECT_EQ(read.marks().back().wall_ms, wall_ms_of("2000-01-01 00:00:02.500"));
}

}  // namespace
}  // namespace column
