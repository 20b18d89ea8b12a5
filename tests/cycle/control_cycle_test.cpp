/*
 * Runs whole ticks of the control cycle on a started system and checks what they leave in the
 * state, the window, the timers and the port. A test writes a log line, picks a mode or a command,
 * then lets the tick come by advancing the fixture's clock or calls tick_Timer1 itself. The clock
 * is needed where the timing matters; the direct call tests one tick's decisions.
 */
#include "cycle/control_cycle.h"

#include <gtest/gtest.h>

#include <string>

#include "controller_fixture.h"
#include "cycle/acquisition.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;

// A started system reading keeper.log from the test folder; no pins assigned but the ones a
// test ticks.
struct Cycle : ::testing::Test {
  ControllerFixture f;
  // Refers into `f`, so it must stay declared after it.
  ControllerState& s = f.c.state;
  void SetUp() override {
    create_window(f.c);
    // Set before saving and starting, since the settings file holds the log's path too.
    s.LogPath[1] = f.dir.file("keeper.log");
    save_settings(f.c);
    click_Start_sys_button(f.c);
  }
  // Only the first two readings vary. The others are never 0, so a `t1` of "0" is the one cause of
  // a read error.
  void log(const std::string& time, const std::string& t1, const std::string& t2 = "70") {
    f.log(ControllerFixture::log_line(time, {t1, t2, "95", "30"}));
  }
  void take(bool liquid, bool par, bool shim) {
    s.liquid = liquid;
    s.par = par;
    s.SHIM = shim;
  }
};

TEST_F(Cycle, TicksEveryIntervalAndBlinksTheIndicator) {
  log("12:00:01", "50");
  f.clock.advance(1999);
  EXPECT_EQ(s.time_log2, "");
  // The 2000th millisecond brings the tick; 400 ms later Timer2 has put the indicator's colour
  // back, turned itself off and moved the title by 11 spaces.
  f.clock.advance(1);
  EXPECT_EQ(s.time_log2, "12:00:01");
  EXPECT_EQ(f.c.window.shape1_color, kRed);
  f.c.window.title = "СТОП";
  f.clock.advance(400);
  EXPECT_EQ(f.c.window.shape1_color, kMenuColor);
  EXPECT_FALSE(f.c.loop.enabled(Timer2));
  EXPECT_EQ(f.c.window.title, std::string(11, ' ') + "СТОП");
}

TEST_F(Cycle, PulsingWorkSignalReachesThePortWithTheTicksFirstWrite) {
  s.puls[3] = true;
  s.pulse_time = "700";
  log("12:00:01", "0");  // a read error: otkl writes the port
  // Drops the writes made so far, so that the next check sees the tick's own.
  f.take_port_writes();
  f.clock.advance(2000);
  // Signal 3 is pin[2], bit 2 of the port, hence the value 4; after 700 ms the pin and the port go
  // back to 0.
  EXPECT_EQ(s.pin[2], "1");
  EXPECT_EQ(f.take_port_writes(),
            (std::vector<int>{4, 4}));  // otkl, then the tail's cooling switch
  f.clock.advance(700);
  EXPECT_EQ(s.pin[2], "0");
  EXPECT_EQ(f.take_port_writes(), std::vector<int>{0});
}

TEST_F(Cycle, SteadyWorkSignalIsWrittenAtOnce) {
  s.puls[1] = true;
  s.Ch_pulse = 0;
  log("12:00:01", "0");
  f.take_port_writes();
  f.clock.advance(2000);
  // One write more than for a pulsing signal, which waits for otkl's write. Timer7 stays off, so
  // nothing ends the signal.
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{1, 1, 1}));  // step 2, otkl, the cooling switch
  EXPECT_FALSE(f.c.loop.enabled(Timer7));
}

TEST_F(Cycle, AWorkSignalLengthThatIsNoNumberIsShownAndTheTickGoesOn) {
  s.puls[1] = true;
  s.pulse_time = "долго";
  log("12:00:01", "50");
  f.clock.advance(2000);
  EXPECT_EQ(s.time_log2, "12:00:01");
  EXPECT_FALSE(f.c.loop.enabled(Timer7));
}

TEST_F(Cycle, ReadErrorOverridesEveryWorkCommand) {
  struct Case {
    bool liquid, par, shim;
    void (*command)(Controller&);
    const char* news;
    const char* klapan;
  } cases[] = {
      // The read error names the role that read 0 and its sensor.
      {true, false, false, click_Auto,
       "Ошибка чтения температуры\r\nДефлегм (датчик 1): 0\r\nКлапан закрыт", "0"},
      {true, false, false, click_stp,
       "Ошибка чтения температуры\r\nДефлегм (датчик 1): 0\r\nКлапан закрыт", "0"},
      {true, false, false, click_Start,
       "Ошибка чтения температуры\r\nДефлегм (датчик 1): 0\r\nКлапан закрыт", "0"},
      // In automatic vapour take-off the valve text replaces the box.
      {false, true, false, click_Auto, "Клапан открыт", "1"},
      {false, true, false, click_stp,
       "Ошибка чтения температуры\r\nДефлегм (датчик 1): 0\r\nКлапан открыт", "1"},
      {false, false, true, click_Auto, "Ошибка чтения температуры\r\nДефлегм (датчик 1): 0\r\n",
       "0"},
      {false, false, true, click_Start, "Ошибка чтения температуры\r\nДефлегм (датчик 1): 0\r\n",
       "0"},
  };
  int second = 1;
  for (const Case& k : cases) {
    take(k.liquid, k.par, k.shim);
    k.command(f.c);
    for (TimerId t : {Timer3, Timer4, Timer8, Timer9}) {
      // All four timers are turned on first, so that finding a pair off below shows that the tick
      // stopped it.
      f.c.loop.set_interval(t, 0);
      f.c.loop.set_enabled(t, true);
    }
    // Each row gets a new time, so no reading is stale. A tenth row would make the time nine
    // characters long.
    log("12:00:0" + std::to_string(second++), "0");
    tick_Timer1(f.c);
    EXPECT_EQ(s.News, k.news);
    EXPECT_EQ(s.Klapan_status, k.klapan);
    if (k.par) {
      EXPECT_FALSE(f.c.loop.enabled(Timer3) || f.c.loop.enabled(Timer4));
    }
    if (k.shim) {
      EXPECT_FALSE(f.c.loop.enabled(Timer8) || f.c.loop.enabled(Timer9));
    }
  }
}

TEST_F(Cycle, ManualCommandsActEveryTick) {
  log("12:00:01", "50");
  click_Start(f.c);
  tick_Timer1(f.c);
  EXPECT_EQ(s.News, "Ручное управление.\r\nКлапан открыт");
  EXPECT_EQ(s.Klapan_status, "1");
  take(false, false, true);
  click_stp(f.c);
  // The log still holds the same line: a manual command acts on a reading whose time stands still
  // too.
  tick_Timer1(f.c);
  EXPECT_EQ(s.News, "Ручное управление\r\nКлапан закрыт");
  EXPECT_EQ(s.Klapan_status, "0");
}

TEST_F(Cycle, AMissingLogTakesTheErrorPathAndMovesNoValve) {
  s.LogPath[1] = f.dir.file("nowhere.log");
  click_Start(f.c);
  // A mark that is neither "0" nor "1": if it is still there after the tick, no valve was moved,
  // though click_Start asks for an open one.
  s.Klapan_status = "x";
  tick_Timer1(f.c);
  EXPECT_EQ(s.News, s.LogPath[1] + ": No such file or directory");
  EXPECT_EQ(s.Klapan_status, "x");
  EXPECT_EQ(s.time_error, "1");
}

// Readings that are the log's first, not its newest: the tick shows why and does not
// regulate on them.
TEST_F(Cycle, ALogWithBareLfLineEndsTakesTheErrorPathAndSaysWhy) {
  const std::string line = ControllerFixture::log_line("12:00:01", {"50", "70", "95", "30"});
  f.dir.write("keeper.log", line + "\n" + line + "\n" + line + "\n");
  take(true, false, false);
  s.Klapan_status = "x";
  tick_Timer1(f.c);
  EXPECT_EQ(s.News, s.LogPath[1] + ": " + kBareLfText);
  EXPECT_EQ(s.Klapan_status, "x");
  // The reading is stored before the failure comes; only the regulating is skipped.
  EXPECT_EQ(s.T[1], "50");
}

TEST_F(Cycle, AMarkedSettingsFileIsAppliedBeforeTheLogIsRead) {
  std::vector<std::string> lines = f.settings_file();
  // The mark that has the tick apply the file; the spaces around it do no harm.
  lines[0] = " 1 ";
  lines[1] = f.dir.file("other.log");
  f.dir.write("mytunes.log", testing::crlf_lines(lines));
  f.log(ControllerFixture::log_line("12:00:01", {"50", "70", "95", "30"}));
  // Changed only so that f.log writes the second log there. It is then set back to keeper.log, so
  // 12:00:09 can be read only if the settings are applied first; otherwise the tick would show
  // 12:00:01.
  s.LogPath[1] = f.dir.file("other.log");
  f.log(ControllerFixture::log_line("12:00:09", {"50", "70", "95", "30"}));
  s.LogPath[1] = f.dir.file("keeper.log");
  tick_Timer1(f.c);
  EXPECT_EQ(s.time_log2, "12:00:09");
}

}  // namespace
}  // namespace column
