#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/text_file.h"
#include "system/create_window.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::crlf_lines;
using testing::TempDir;

// The defaults in file order. The groups add up to 6 + 56 + 5 + 7 + 5 + 5 + 10 + 17 = 111 lines,
// and tests here address lines by number, so adding or dropping one entry shifts the meaning of
// those after it.
std::vector<std::string> first_start_file() {
  std::vector<std::string> l{" 0 ",
                             "C:\\Program Files\\Temp. Keeper\\Logs\\keeper.log",
                             "C:\\Program Files\\Temp. Keeper\\TempKeeper.exe",
                             "False",
                             "False",
                             "True"};
  l.insert(l.end(), 56, "False");
  // The shown thresholds: each bar's value divided by 10.
  for (const char* v : {"88", "77", "88", "88", "88"}) l.push_back(v);
  for (const char* v : {" 880 ", " 770 ", " 880 ", " 880 ", " 880 ", "2", " 2 "}) l.push_back(v);
  for (const char* v : {"True", "False", "False", "False", "False"}) l.push_back(v);
  for (const char* v : {"False", "True", "False", "False", "False"}) l.push_back(v);
  l.insert(l.end(), 10, "False");
  for (const char* v : {"2000", "60", "1000", "1000", "4000", " 990 ", " 1 ", "4", "1", "1000",
                        "60", "10", " 1 ", " 1 ", " 1 ", "5", " 1 "})
    l.push_back(v);
  return l;
}

// With no settings file present, create_window writes one itself. Comparing the raw bytes also
// pins down the CR LF line ends, which a comparison of split lines could miss.
TEST(SettingsFile, FirstStartWritesTheDefaultFile) {
  ControllerFixture f;
  create_window(f.c);
  std::string bytes = TempDir::read(f.c.settings_path);
  EXPECT_EQ(bytes, crlf_lines(first_start_file()));
  EXPECT_EQ(split_lines(bytes).size(), 111u);
}

TEST(SettingsFile, WritesNegativeNumbersWithTheSignInTheBlanksPlace) {
  ControllerFixture f;
  f.c.state.Ch_log = 0;
  std::vector<std::string> lines = settings_lines(f.c);
  EXPECT_EQ(lines[100], " 0 ");
}

// A file as the writer makes it, with some lines replaced.
std::string edited_file(std::initializer_list<std::pair<int, std::string>> changes) {
  // Line numbers in the changes count from 1 and must lie within 1 to 111, as nothing checks them
  // before they index the vector. If a number is given twice, the later text wins.
  std::vector<std::string> lines = first_start_file();
  for (const auto& [line, text] : changes) lines[static_cast<std::size_t>(line - 1)] = text;
  return crlf_lines(lines);
}

// One changed line for each kind of encoding: plain text, flags as words or numbers, and numbers
// with or without blanks. Values differ from the defaults, so a line that was skipped would show.
TEST(SettingsFile, ReaderAppliesEachLineInItsEncoding) {
  ControllerFixture f;
  f.dir.write("mytunes.log", edited_file({{2, "/var/log/keeper.log"},
                                          {25, "true"},  // F in any letter case
                                          {26, "1"},     // a number for a flag
                                          {75, "0"},
                                          {70, " 901 "},
                                          {74, "45"},
                                          {98, "шаг"},  // S: any text
                                          {109, " 50 "},
                                          {111, " 0 "}}));
  create_window(f.c);
  const ControllerState& s = f.c.state;
  EXPECT_EQ(s.LogPath[1], "/var/log/keeper.log");
  EXPECT_TRUE(s.ss[3]);
  EXPECT_TRUE(s.ss[4]);
  EXPECT_FALSE(s.da[1]);
  EXPECT_EQ(s.V[3].value(), 901);
  // The V reaction does nothing while loading; the start-up then shows what the bar holds.
  EXPECT_EQ(s.T2[3], "90,1");
  EXPECT_EQ(s.Interval.value(), 45);
  // The file holds seconds and the timer runs in milliseconds: 45 becomes 45000.
  EXPECT_EQ(f.c.loop.interval(Timer1), 45000);
  EXPECT_EQ(s.step_up, "шаг");
  EXPECT_EQ(s.dopusk.value(), 50);
  EXPECT_EQ(s.dopusk1, "5");  // the dopusk reaction runs while loading
  EXPECT_EQ(s.sound_ch, 0);
  // The dopusk reaction's save found the file open for reading and wrote nothing.
  EXPECT_EQ(f.settings_file()[69], " 901 ");
}

// A line that cannot be read is passed over by itself: its field keeps the default, and reading
// goes on with the next line. Each replacement breaks a different rule, and each expected value
// below is the default of first_start_file.
TEST(SettingsFile, ReaderSkipsBadLinesAndKeepsTheirFields) {
  ControllerFixture f;
  f.dir.write("mytunes.log", edited_file({{4, "yes"},         // not a flag
                                          {68, " 1500 "},     // outside 200..1000
                                          {69, "abc"},        // not a number
                                          {74, " 0 "},        // outside 1..60
                                          {101, " 2 "},       // not a check-box state
                                          {100, "99999"}}));  // beyond 16 bits
  create_window(f.c);
  const ControllerState& s = f.c.state;
  EXPECT_FALSE(s.opstop[1]);
  EXPECT_EQ(s.V[1].value(), 880);
  EXPECT_EQ(s.V[2].value(), 770);
  EXPECT_EQ(s.Interval.value(), 2);
  EXPECT_EQ(f.c.loop.interval(Timer1), 2000);
  EXPECT_EQ(s.Ch_log, 1);
  // 99999 does not fit into a signed 16-bit number, whose largest value is 32767, so hot keeps its
  // 990.
  EXPECT_EQ(s.hot.value(), 990);
}

TEST(SettingsFile, AShortFileLeavesTheFieldsOfItsMissingLinesAsTheyAre) {
  ControllerFixture f;
  std::vector<std::string> lines = first_start_file();
  lines.resize(70);
  lines[67] = " 700 ";
  lines[69] = " 950 ";
  f.dir.write("mytunes.log", crlf_lines(lines));
  create_window(f.c);
  const ControllerState& s = f.c.state;
  EXPECT_EQ(s.V[1].value(), 700);
  EXPECT_EQ(s.V[3].value(), 950);
  EXPECT_EQ(s.V[4].value(), 880);
  EXPECT_EQ(s.Inter, "2");
  EXPECT_EQ(s.time3_def, "2000");
  EXPECT_EQ(s.sound_ch, 1);
}

TEST(SettingsFile, BareLineFeedsMakeOneLine) {
  ControllerFixture f;
  std::vector<std::string> lines = first_start_file();
  lines[67] = " 300 ";
  std::string lf;
  for (const auto& l : lines) lf += l + "\n";
  f.dir.write("mytunes.log", lf);
  create_window(f.c);
  EXPECT_EQ(f.c.state.V[1].value(), 880);
  EXPECT_EQ(f.c.state.LogPath[1], "C:\\Program Files\\Temp. Keeper\\Logs\\keeper.log");
}

TEST(SettingsCheck, AppliesAMarkedFileOnEveryCheckUntilASave) {
  ControllerFixture f;
  create_window(f.c);
  f.dir.write("mytunes.log", edited_file({{1, " 1 "}, {68, " 900 "}, {74, " 10 "}}));
  check_settings(f.c);
  const ControllerState& s = f.c.state;
  EXPECT_EQ(s.V[1].value(), 900);
  EXPECT_EQ(s.T2[1], "90");
  EXPECT_EQ(s.Inter, "10");
  EXPECT_EQ(f.c.loop.interval(Timer1), 10000);
  EXPECT_EQ(s.News,
            "Файл настроек изменен из внешнего источника.\r\nИспользуются измененные настройки.");
  // The reactions' saves found the file open: it still carries its mark.
  EXPECT_EQ(f.settings_file()[0], " 1 ");
  // A save made while the file is closed clears the mark.
  save_settings(f.c);
  EXPECT_EQ(f.settings_file()[0], " 0 ");
  // Emptied first, so that text left by the save cannot pass for a report of the second check.
  f.c.state.News.clear();
  check_settings(f.c);
  EXPECT_EQ(s.News, "");
}

TEST(SettingsCheck, ShownThresholdsFollowTheBarsNotTheirLines) {
  ControllerFixture f;
  create_window(f.c);
  f.dir.write("mytunes.log", edited_file({{1, " 1 "}, {63, "55"}, {64, "55"}, {69, " 905 "}}));
  check_settings(f.c);
  EXPECT_EQ(f.c.state.T2[1], "88");
  EXPECT_EQ(f.c.state.T2[2], "90,5");
}

TEST(SettingsCheck, AnUnmarkedFileIsNotApplied) {
  ControllerFixture f;
  create_window(f.c);
  // The blanks before the 0 differ from what the writer makes, but the line still reads as zero,
  // so the 900 is left alone.
  f.dir.write("mytunes.log", edited_file({{1, "  0"}, {68, " 900 "}}));
  check_settings(f.c);
  EXPECT_EQ(f.c.state.V[1].value(), 880);
}

TEST(SettingsCheck, AMissingFileOrAFlagThatIsNoNumberChangesNothing) {
  ControllerFixture f;
  create_window(f.c);
  f.dir.write("mytunes.log", edited_file({{1, "x"}, {68, " 900 "}}));
  check_settings(f.c);
  EXPECT_EQ(f.c.state.V[1].value(), 880);
  std::remove(f.c.settings_path.c_str());
  check_settings(f.c);
  EXPECT_EQ(f.c.state.V[1].value(), 880);
}

TEST(SettingsWriter, ReturnsToTheMainPanelAndReportsTheSave) {
  ControllerFixture f;
  create_window(f.c);
  // Puts the window into a state unlike the main panel's: another panel open, the menu off and
  // another size. The save has to undo all of these.
  f.c.window.set_visible(PanelId::F5, true);
  f.c.window.menu_Tunes = false;
  f.c.window.size(5640, 5805);
  save_settings(f.c);
  EXPECT_EQ(f.c.window.width, 4185);
  EXPECT_EQ(f.c.window.height, 5605);
  EXPECT_FALSE(f.c.window.is_visible(PanelId::F5));
  EXPECT_TRUE(f.c.window.menu_Tunes);
  EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
}

TEST(SettingsWriter, AFailedSaveSaysWhy) {
  ControllerFixture f;
  create_window(f.c);
  // The folder does not exist, so the file cannot be created. The message joins a fixed first line
  // with the system's own reason.
  f.c.settings_path = f.dir.file("missing-folder/mytunes.log");
  save_settings(f.c);
  EXPECT_EQ(f.c.state.News, "Файл настроек не сохранен\r\nNo such file or directory");
}

}  // namespace
}  // namespace column
