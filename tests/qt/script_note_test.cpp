// The scripted operator's `note TEXT`, through the programs themselves: column-sim script keeps
// a run's journal with the note as a row of its own at the virtual time it was made, and
// column-trend --png draws it as a mark and lists it under the picture.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures.h"
#include "journal/csv.h"
#include "journal/journal_row.h"
#include "journal/trend_data.h"
#include "qt/trend_window.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::note_pixels;

using testing::TempDir;

// Runs a command line in `dir`; its exit status.
int run_in(const TempDir& dir, const std::string& command) {
  const int status = std::system(("cd '" + dir.path().string() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


TEST(ScriptNote, ANoteLandsInTheJournalAsItsOwnRowAndOnThePicture) {
  TempDir dir;
  // Two minutes of a run, the log written every tick; the note after the first minute. A note
  // before the start has no journal to go into.
  std::string script =
      "locale point\ncreate\njournal run.csv\nnote до старта\n"
      "click Start_sys_button\n";
  for (int i = 1; i <= 60; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "log 12:%02d:%02d     78.%d      70.0\nadvance 2000\n",
                  i * 2 / 60, i * 2 % 60, i % 10);
    script += line;
    if (i == 30) script += "note  головы отобраны \n";
  }
  script += "click Stop_sys_button\n";
  dir.write("script.txt", script);
  ASSERT_EQ(run_in(dir, std::string(COLUMN_SIM) + " script script.txt > out.txt"), 0)
      << TempDir::read(dir.file("out.txt"));

  const std::vector<CsvRecord> rows = parse_csv(TempDir::read(dir.file("run.csv")));
  ASSERT_GT(rows.size(), 3u);
  const int event = column_index(rows[0], "event"), note = column_index(rows[0], "note"),
            time = column_index(rows[0], "time_s"), wall = column_index(rows[0], "wall_time");
  ASSERT_GE(note, 0);
  std::vector<CsvRecord> notes;
  for (const CsvRecord& r : rows)
    if (r.at(static_cast<std::size_t>(event)) == "note") notes.push_back(r);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].at(static_cast<std::size_t>(note)), "головы отобраны");
  EXPECT_EQ(notes[0].at(static_cast<std::size_t>(time)), "60.000");
  EXPECT_EQ(notes[0].at(static_cast<std::size_t>(wall)), "2000-01-01 00:01:00.000");
  EXPECT_EQ(rows.back().at(static_cast<std::size_t>(event)), "stop");

  ASSERT_EQ(run_in(dir, std::string(COLUMN_TREND) + " run.csv --png run.png --size 900x600"), 0);
  EXPECT_GT(note_pixels(QImage(QString::fromStdString(dir.file("run.png")))), 20);
  // Under the picture, with its time.
  TrendData data;
  for (const CsvRecord& r : rows) data.add_record(r);
  TrendWindow picture(data);
  picture.show_as_picture({});
  EXPECT_TRUE(picture.summary_text().endsWith(QStringLiteral(" · заметки: 00:01 головы отобраны")))
      << picture.summary_text().toStdString();

  // A note needs a text, and a window to note on.
  dir.write("blank.txt", "create\nnote   \n");
  EXPECT_EQ(run_in(dir, std::string(COLUMN_SIM) + " script blank.txt 2> err.txt"), 2);
  EXPECT_EQ(TempDir::read(dir.file("err.txt")), "error: line 2: note text missing\n");
  dir.write("early.txt", "note головы\n");
  EXPECT_EQ(run_in(dir, std::string(COLUMN_SIM) + " script early.txt 2> err.txt"), 2);
  EXPECT_EQ(TempDir::read(dir.file("err.txt")),
            "error: line 1: no window yet: create comes first\n");
}

}  // namespace
}  // namespace column
