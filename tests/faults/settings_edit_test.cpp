// An outside editor caught half-way: the per-cycle check reads a marked settings file that ends
// at any byte of the edited version. It applies every line that is there, leaves the fields of
// the missing lines as they were, and never fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/text_file.h"
#include "settings/settings_file.h"
#include "system/create_window.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::crlf_lines;

// Lines as the writer writes them after the editor's version was applied in full, so that line
// n of a full read can be compared with line n of the file. Every value differs from the
// initial one; the shown thresholds agree with the bars, since a moved bar rewrites them.
std::vector<std::string> edited_version() {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.LogPath[1] = "/var/log/keeper.log";
  s.Path = "/usr/bin/keeper";
  s.opstop[1] = true;
  s.opstop[3] = false;
  for (int i = 1; i <= 8; ++i) s.ps[i] = s.zm[i] = i == 3;
  const int V[] = {0, 900, 750, 960, 300, 310};
  for (int i = 1; i <= 5; ++i) {
    assign_bar(f.c, s.V[i], V[i]);
    s.T2[i] = std::to_string(V[i] / 10);
  }
  s.Inter = "7";
  assign_bar(f.c, s.Interval, 7);
  s.da[1] = false;
  s.da[2] = s.kub[3] = s.kul[4] = true;
  s.time3_def = "2500";
  s.peregrev_def = "30";
  s.lift_speed = "800";
  assign_bar(f.c, s.hot, 950);
  s.Ch_log = 0;
  s.wait_ch = 0;
  assign_bar(f.c, s.dopusk, 40);
  s.time_error_def = "9";
  s.sound_ch = 0;
  std::vector<std::string> lines = settings_lines(f.c);
  lines[0] = " 1 ";  // the editor's mark
  return lines;
}

TEST(SettingsEdit, AFileCutAtAnyByteAppliesTheLinesItHoldsAndKeepsTheRest) {
  const std::vector<std::string> edited = edited_version();
  const std::string file = crlf_lines(edited);

  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    ControllerFixture f;
    create_window(f.c);
    const std::vector<std::string> before = settings_lines(f.c);
    f.dir.write("mytunes.log", file.substr(0, cut));

    check_settings(f.c);
    const std::vector<std::string> after = settings_lines(f.c);
    ASSERT_EQ(after.size(), edited.size());

    const std::vector<std::string> present = split_lines(file.substr(0, cut));
    // The last line present is whole when its line end is there.
    const bool last_whole = cut > 0 && (file[cut - 1] == '\r' || file[cut - 1] == '\n');
    const std::size_t whole = present.size() - (present.empty() || last_whole ? 0 : 1);
    // A mark of its own is needed: a cut inside line 1 leaves " " (no number), which is not
    // applied, or " 1", which is.
    const bool applied = !present.empty() && present[0].find('1') != std::string::npos;
    // The shown thresholds (lines 63 to 67) follow the bars, whatever their own lines hold.
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(f.c.state.T2[i], f.c.format(f.c.state.V[i].value() / 10.0)) << "T2 " << i;
    for (std::size_t n = 1; n < after.size(); ++n) {
      if (n >= 62 && n <= 66) continue;
      if (applied && n < whole) {
        EXPECT_EQ(after[n], edited[n]) << "line " << n + 1 << " was there";
      } else if (!applied || n > whole || (n == whole && whole == present.size())) {
        EXPECT_EQ(after[n], before[n]) << "line " << n + 1 << " was not there";
      }
      // The line cut in two is applied as the text it has where that converts; a test of each
      // conversion on such texts is the settings reader's own.
    }
    EXPECT_EQ(f.c.loop.interval(Timer1), f.c.state.Interval.value() * 1000);
    EXPECT_EQ(testing::TempDir::read(f.c.settings_path), file.substr(0, cut))
        << "the check wrote the file";
    if (applied) {
      EXPECT_EQ(f.c.state.News.rfind("Файл настроек изменен", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace column
