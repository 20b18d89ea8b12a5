// Changes to "key = value" files that keep the rest of the file as the user wrote it.
#include "setup/config_edit.h"

#include <gtest/gtest.h>

namespace column {
namespace {

// An edit holds the keys it stands for, the new line, and the key it should follow. The first line
// with one of the keys is replaced and later ones are removed; an empty new line removes them all.
// A key not found is added after its anchor, behind lines added there before, or at the end if the
// anchor is missing too.
TEST(EditLines, ReplacesInPlaceRemovesAndAddsAfterItsAnchor) {
  const std::string text =
      "# head\n"
      "log = a.log\n"
      "\n"
      "sensor1 = w1 x\n"
      "  offset1 = 0.4  \n"
      "# keep me\n"
      "sensor2 = none\n"
      "calibration1 = 0 0 100 100\n"
      "other = 1";  // no final line feed
  struct Case {
    const char* what;
    std::vector<LineEdit> edits;
    std::string expected;
  } cases[] = {
      {"nothing changed", {}, text + "\n"},
      {"the first of either key replaced, the second removed",
       {{{"offset1", "calibration1"}, "calibration1 = 1 0 99 100", "sensor1"}},
       "# head\nlog = a.log\n\nsensor1 = w1 x\ncalibration1 = 1 0 99 100\n# keep me\n"
       "sensor2 = none\nother = 1\n"},
      {"removed",
       {{{"offset1", "calibration1"}, "", "sensor1"}},
       "# head\nlog = a.log\n\nsensor1 = w1 x\n# keep me\nsensor2 = none\nother = 1\n"},
      {"added after its anchor, in the order of the edits",
       {{{"offset2"}, "offset2 = 1", "sensor2"}, {{"x"}, "x = 2", "sensor2"}},
       "# head\nlog = a.log\n\nsensor1 = w1 x\n  offset1 = 0.4  \n# keep me\n"
       "sensor2 = none\noffset2 = 1\nx = 2\ncalibration1 = 0 0 100 100\nother = 1\n"},
      {"an anchor replaced itself, and a key without anchor at the end",
       {{{"sensor2"}, "sensor2 = w1 y", ""},
        {{"offset2"}, "offset2 = 1", "sensor2"},
        {{"period"}, "period = 1", "missing"}},
       "# head\nlog = a.log\n\nsensor1 = w1 x\n  offset1 = 0.4  \n# keep me\n"
       "sensor2 = w1 y\noffset2 = 1\ncalibration1 = 0 0 100 100\nother = 1\nperiod = 1\n"},
      {"a comment that names a key is no line of it",
       {{{"keep me"}, "", ""}, {{"# head"}, "", ""}},
       text + "\n"},
  };
  // Each case starts from the same text, so none depends on another's edits. The text lacks a
  // final line feed and every expected result has one, even where no edit applies.
  for (const Case& c : cases) EXPECT_EQ(edit_lines(text, c.edits), c.expected) << c.what;
}

}  // namespace
}  // namespace column
