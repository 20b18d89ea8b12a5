#include "outputs/actuators.h"

#include <gtest/gtest.h>

#include <string>

#include "controller_fixture.h"
#include "outputs/port_writer.h"
#include "platform/failure.h"

namespace column {
namespace {

using testing::ControllerFixture;

// Pin 0 comes first, so the string reads the opposite way to a binary number: "10000000" is the
// byte 1.
std::string pins(const ControllerState& s) {
  std::string out;
  for (int i = 0; i <= 7; ++i) out += s.pin[i];
  return out;
}

TEST(Valve, OpenAndCloseDriveTheirPinsAndTheStatusBox) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.ps[1] = true;  // pin 2
  s.pf[2] = true;  // pin 3
  s.News = "Ручное управление.\r\n";
  vkl(f.c);
  EXPECT_EQ(pins(s), "10000000");
  EXPECT_EQ(s.News, "Ручное управление.\r\nКлапан открыт");
  EXPECT_EQ(f.c.window.news_color, kLightGreen);
  EXPECT_EQ(f.c.window.title, "СТАРТ");
  EXPECT_EQ(s.Klapan_status, "1");
  otkl(f.c);
  EXPECT_EQ(pins(s), "01000000");
  EXPECT_EQ(s.News, "Ручное управление.\r\nКлапан открытКлапан закрыт");
  EXPECT_EQ(f.c.window.news_color, kLightPink);
  EXPECT_EQ(f.c.window.title, "СТОП");
  EXPECT_EQ(s.Klapan_status, "0");
  // Each call writes once, though otkl changes two pins: the port goes from 1 straight to 2, with
  // no byte between.
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{1, 2}));
}

TEST(Valve, TextRuleByTakeOffTypeAndWorkMode) {
  struct Case {
    bool par, shim, automatic;
    const char* after_vkl;
  } cases[] = {
      {false, false, true, "xКлапан открыт"},  // liquid: appended
      {true, false, true, "Клапан открыт"},    // automatic vapour: replaced
      {true, false, false, "xКлапан открыт"},  // manual vapour: appended
      {false, true, true, "x"},                // pulse-width: left alone
  };
  for (const Case& k : cases) {
    ControllerFixture f;
    ControllerState& s = f.c.state;
    s.liquid = !k.par && !k.shim;
    s.par = k.par;
    s.SHIM = k.shim;
    s.Auto = k.automatic;
    s.News = "x";
    vkl(f.c);
    EXPECT_EQ(s.News, k.after_vkl);
    EXPECT_EQ(f.c.window.news_color, kLightGreen);
  }
}

TEST(Valve, APinChosenForOpenAndCloseEndsLowEitherWay) {
  ControllerFixture f;
  f.c.state.ps[4] = f.c.state.pf[4] = true;
  // The pin has both roles, so each call has reason to raise it and to lower it, and lowering must
  // win.
  vkl(f.c);
  EXPECT_EQ(f.c.state.pin[3], "0");
  otkl(f.c);
  EXPECT_EQ(f.c.state.pin[3], "0");
}

TEST(Lift, PulsesEndThroughTheirTimers) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.lu[5] = true;
  s.ld[6] = true;
  lift_up(f.c);
  f.clock.advance(500);
  lift_down(f.c);
  EXPECT_EQ(pins(s), "00001100");
  // The down pulse began at 500 and ends at 1500, so this stops at 1499. The up pulse began at 0
  // and still ends at 4000, not moved by the other.
  f.clock.advance(999);
  EXPECT_EQ(pins(s), "00001100");
  f.clock.advance(1);  // down: 1000 ms
  EXPECT_EQ(pins(s), "00001000");
  f.clock.advance(2499);
  EXPECT_EQ(s.pin[4], "1");
  f.clock.advance(1);  // up: 4000 ms
  EXPECT_EQ(pins(s), "00000000");
  EXPECT_FALSE(f.c.loop.enabled(Timer5) || f.c.loop.enabled(Timer6));
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{16, 48, 16, 0}));
}

TEST(Lift, PulseLengthComesFromSpeedTimesTravel) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.lift_speed = "1500";
  s.lift_up_def = "2,5";
  lift_up(f.c);
  // 1500 times 2.5 is 3750 ms; the travel is written with a decimal comma.
  EXPECT_EQ(f.c.loop.interval(Timer5), 3750);
  // A length above what a timer holds fails before any pin moves.
  s.lu[1] = true;
  s.lift_speed = "70000";
  s.lift_up_def = "1";
  EXPECT_THROW(lift_up(f.c), Failure);
  EXPECT_EQ(s.pin[0], "0");
  // No travel, no pulse.
  s.lift_up_def = "0";
  lift_up(f.c);
  EXPECT_EQ(s.pin[0], "0");
  s.lift_up_def = "много";
  EXPECT_THROW(lift_up(f.c), Failure);
}

TEST(SystemStop, ClosesStopsAndReports) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.ps[1] = true;
  s.pf[2] = true;
  s.zm[3] = true;
  s.ss[4] = true;
  s.puls[5] = true;
  s.pin[0] = s.pin[2] = s.pin[4] = "1";
  s.Ch_pulse = 0;
  s.stop_reason = "Остановлено пользователем";
  for (TimerId t : {Timer1, Timer3, Timer4, Timer8, Timer9, Timer5}) {
    f.c.loop.set_interval(t, 1000);
    f.c.loop.set_enabled(t, true);
  }
  system_stop(f.c);
  EXPECT_EQ(pins(s), "01010000");
  EXPECT_EQ(s.News, "СИСТЕМА ОСТАНОВЛЕНА\r\nОстановлено пользователем");
  EXPECT_EQ(f.c.window.news_color, kLightPink);
  for (TimerId t : {Timer1, Timer3, Timer4, Timer8, Timer9}) EXPECT_FALSE(f.c.loop.enabled(t));
  EXPECT_TRUE(f.c.loop.enabled(Timer5));  // a lift pulse still ends through its timer
  // The starting image is 1 + 4 + 16. First the valve closes, swapping 1 for 2; then the zm pin
  // (4) falls; last, one write lowers the puls pin (16) and raises the ss pin (8).
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{2 | 4 | 16, 2 | 16, 2 | 8}));
  EXPECT_EQ(f.platform.effects.back().kind, Effect::Kind::sound);
}

TEST(SystemStop, PulsingWorkSignalIsLeftToItsTimerAndSoundCanFail) {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  s.puls[1] = true;
  s.pin[0] = "1";
  f.platform.sound_ok = false;
  system_stop(f.c);
  // The test before sets Ch_pulse to 0 and sees its puls pin fall; here Ch_pulse keeps the
  // fixture's value and the pin stays up.
  EXPECT_EQ(s.pin[0], "1");
  EXPECT_EQ(f.platform.messages(), std::vector<std::string>{
                                       "Ошибка, возможно проблемы с winmm.dll или с файлом Stop.wav"});
  // Sound would still fail, so the absence of a message shows that sound_ch = 0 keeps it from
  // being tried.
  s.sound_ch = 0;
  f.platform.effects.clear();
  system_stop(f.c);
  EXPECT_TRUE(f.platform.messages().empty());
}

// The guard's stop byte is exactly what system_stop leaves, whatever the roles and the image:
// shared pins, roles without a pin, both work-signal modes, any image before.
TEST(StopByte, IsWhatSystemStopLeaves) {
  // A fixed seed gives the same 300 rounds on every run, so the round number in a failure is
  // enough to repeat it. The high bits are used because the low ones of such a generator repeat
  // quickly.
  unsigned seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 300; ++round) {
    ControllerFixture f;
    ControllerState& s = f.c.state;
    for (Array1<bool, 8>* role : {&s.ps, &s.pf, &s.ss, &s.zm, &s.puls, &s.lu, &s.ld}) {
      // The result is 0 to 9: 1 to 8 choose a pin, 0 and 9 leave the role without one. Roles draw
      // independently, so several may land on the same pin.
      const unsigned k = next() % 10;  // 9 and 10: no pin
      if (k >= 1 && k <= 8) (*role)[static_cast<int>(k)] = true;
    }
    s.Ch_pulse = static_cast<CheckBox>(next() % 2);
    const unsigned image = next() & 0xFF;
    for (int i = 0; i <= 7; ++i) s.pin[i] = (image >> i) & 1u ? "1" : "0";
    // Must be taken before system_stop, which changes the pin image that the prediction starts
    // from.
    const std::uint8_t expected = stop_byte(s);
    system_stop(f.c);
    EXPECT_EQ(port_byte(s), expected) << "round " << round;
    EXPECT_EQ(f.platform.last_byte(), expected);
  }
}

}  // namespace
}  // namespace column
