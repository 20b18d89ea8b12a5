/*
 * Checks how configuration text is split into numbered entries and how whitespace is trimmed.
 * Comment and blank lines yield no entry but still count, so an entry's number is its position in
 * the original text.
 */
#include "platform/key_value_lines.h"

#include <gtest/gtest.h>

namespace column {
namespace {

TEST(KeyValueLines, CommentsAndBlanksSayNothingAndLinesKeepTheirNumbers) {
  const auto lines = key_value_lines(
      "# outputs\r\n\r\n  kind = gpio \r\n\tlines=17 27 22\n"
      "no equals here\nurl = a=b\n   # indented comment\nempty =\n=bare value");
  ASSERT_EQ(lines.size(), 6u);
  struct Want {
    int number;
    bool has_equals;
    const char *key, *value, *text;
  } const want[] = {
      {3, true, "kind", "gpio", "kind = gpio"},
      {4, true, "lines", "17 27 22", "lines=17 27 22"},
      {5, false, "", "", "no equals here"},
      {6, true, "url", "a=b", "url = a=b"},  // the first '=' divides
      {8, true, "empty", "", "empty ="},
      {9, true, "", "bare value", "=bare value"},  // the last line needs no line end
  };
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].number, want[i].number);
    EXPECT_EQ(lines[i].has_equals, want[i].has_equals);
    EXPECT_EQ(lines[i].key, want[i].key);
    EXPECT_EQ(lines[i].value, want[i].value);
    EXPECT_EQ(lines[i].text, want[i].text);
  }
}

TEST(KeyValueLines, EmptyTextAndTrimming) {
  EXPECT_TRUE(key_value_lines("").empty());
  EXPECT_TRUE(key_value_lines("\n\n# only a comment\n").empty());
  EXPECT_EQ(trimmed(" \t 21.5\n"), "21.5");
  EXPECT_EQ(trimmed(" \r\n"), "");
}

}  // namespace
}  // namespace column
