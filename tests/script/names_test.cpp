/*
 * Checks the captions, the printed list and the spelling suggestions that go with the script names
 * of the controls. The tests read one shared control table, so a row added there is covered by the
 * loops over its rows without a change here. Fixed cases pin exact texts, so rewording a caption
 * in the window means editing them too.
 */
#include "script/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace column {
namespace {

const ControlTable& table() {
  // Built on the first call and const afterwards, so no test can alter the rows another one reads.
  static const ControlTable t = make_control_table();
  return t;
}

// A control the operator acts on that the list shows without a caption is a name a reader
// of the window cannot find.
TEST(Names, EveryControlTheOperatorActsOnHasACaption) {
  for (const auto& [name, row] : table().rows()) {
    if (row.click || row.move) {
      // An unknown name also yields an empty caption, as the no_such_name case below pins, so a
      // control without a caption fails here under its own name.
      EXPECT_FALSE(caption_of(name).empty()) << name;
    }
  }
}

TEST(Names, CaptionsNameTheMenuAndTheItem) {
  struct Case {
    const char* name;
    int k;
    const char* caption;
  } cases[] = {
      {"Start", 0, "Work › Открыть клапан"},
      {"stp", 0, "Work › Закрыть клапан"},
      {"Start_sys_button", 0, "Старт системы"},
      {"ps", 3, "Tunes › Состояния LPT › Для старта клапана подать напряжения на : › Ножку № 4"},
      {"kub", 5, "Tunes › Расположение датчиков › В баке › пятый датчик"},
      {"opstop", 2, "Tunes › Управлять : › по насадке"},
      {"V", 3, "Пороги, row Бак: threshold scroll bar"},
      {"T", 4, "Темпер, row спирт на вых."},
      {"no_such_name", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(caption_of(c.name, c.k), c.caption) << c.name;
}

TEST(Names, TheListHasEveryNameWithWhatAScriptDoesWithItAndItsItems) {
  std::ostringstream out;
  print_names(table(), out);
  const std::string list = out.str();
  for (const char* line : {"\nStart  [click, show]  Work › Открыть клапан\n",
                           "\nV 1..5  [move, show]  Пороги: threshold scroll bar of the row K\n",
                           "\n  V 1  Пороги, row Дефлегм: threshold scroll bar\n",
                           "\n  da 2  Tunes › Расположение датчиков › В дефлегматоре › второй "
                           "датчик\n",
                           "\nDir1 K  [click, choose, show]  folder list of the log's path\n"}) {
    EXPECT_NE(list.find(line), std::string::npos) << line;
  }
  for (const auto& [name, row] : table().rows()) {
    // The first name in the list has no newline before it, hence the test at position 0. The
    // trailing space stops Start from being satisfied by Start_sys_button.
    EXPECT_TRUE(list.rfind(name + " ", 0) == 0 || list.find("\n" + name + " ") != std::string::npos)
        << name;
  }
}

TEST(Names, AMisspeltNameGetsTheNearestOnes) {
  struct Case {
    const char* name;
    std::vector<std::string> among;  // each of these is offered
    const char* first;               // the nearest, or "" for none at all
  } cases[] = {
      {"stop", {"Stop_sys_button (Стоп системы)", "stp (Work › Закрыть клапан)"}, ""},
      {"start_sys", {"Start_sys_button (Старт системы)"}, "Start_sys_button (Старт системы)"},
      {"Interval_",
       {"Interval (Периодичность (сек), scroll bar)"},
       "Interval (Периодичность (сек), scroll bar)"},
      {"zzzzzzzzzzzz", {}, ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> near = nearest_names(table(), c.name);
    EXPECT_LE(near.size(), 6u);
    for (const std::string& n : c.among)
      EXPECT_NE(std::find(near.begin(), near.end(), n), near.end()) << c.name << ": " << n;
    // An empty first with a filled among, as for stop, leaves the order open; with both empty, as
    // for zzzzzzzzzzzz, nothing may be offered.
    if (std::string(c.first).empty() && c.among.empty()) {
      EXPECT_TRUE(near.empty()) << c.name;
    }
    if (!std::string(c.first).empty()) {
      // Must be fatal, since front() on an empty vector is undefined.
      ASSERT_FALSE(near.empty()) << c.name;
      EXPECT_EQ(near.front(), c.first);
    }
  }
}

}  // namespace
}  // namespace column
