/*
 * Checks how eight pin texts become one port byte and how LPT_set falls back between two port
 * drivers. The LptSet tests switch the platform's two driver flags, call LPT_set on one
 * controller, and compare driver_state, the bytes written and the messages shown. driver_state
 * carries the outcome of one call into the next, so the order of calls matters: 1 means the first
 * driver served, 2 the second, 3 neither.
 */
#include "outputs/port_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"

namespace column {
namespace {

using testing::ControllerFixture;

TEST(PortByte, BitIIsPinI) {
  struct Case {
    const char* pins;
    int byte;
  } cases[] = {{"00000000", 0},   {"10000000", 1}, {"00000001", 128},
               {"01010000", 10},  {"11111111", 255}, {"00100000", 4}};
  for (const Case& k : cases) {
    ControllerState s;
    // Character i goes to pin i, so the leftmost character is the lowest bit: "01010000" raises
    // pins 1 and 3, giving 2 + 8 = 10.
    for (int i = 0; i <= 7; ++i) s.pin[i] = std::string(1, k.pins[i]);
    EXPECT_EQ(port_byte(s), k.byte) << k.pins;
  }
  // Only the text "1" is high.
  for (const char* text : {"10", "1 ", " 1", "", "01", "l"}) {
    ControllerState s;
    s.pin[3] = text;
    EXPECT_EQ(port_byte(s), 0) << '"' << text << '"';
  }
}

const std::string kFirst = "LPT driver error\r\ndlportio.dll";
const std::string kSecond = "LPT driver error\r\ninpout32.dll";
const std::string kNone = "LPT driver error\r\nIstall dlportio.dll or inpout32.dll";

TEST(LptSet, TheSecondDriverKeepsServingWhileItWorks) {
  ControllerFixture f;
  f.platform.first_driver_ok = false;
  f.platform.second_driver_ok = true;
  f.c.state.pin[1] = "1";
  LPT_set(f.c);
  EXPECT_EQ(f.c.state.driver_state, 2);
  EXPECT_EQ(f.platform.effects.back().kind, Effect::Kind::port_second);
  // Every later write goes out through the second driver, without a box.
  f.c.state.pin[2] = "1";
  LPT_set(f.c);
  LPT_set(f.c);
  EXPECT_EQ(f.c.state.driver_state, 2);
  // Pin 1 alone gives 2; with pin 2 it is 2 + 4 = 6, written twice. Taking the writes also empties
  // the list, so the later checks see only newer ones.
  EXPECT_EQ(f.take_port_writes(), (std::vector<int>{2, 6, 6}));
  EXPECT_EQ(f.platform.messages(), std::vector<std::string>{kFirst});
  // Only the second driver's own failure is reported, and leaves no driver.
  f.platform.second_driver_ok = false;
  LPT_set(f.c);
  EXPECT_EQ(f.c.state.driver_state, 3);
  LPT_set(f.c);
  EXPECT_EQ(f.c.state.driver_state, 3);
  // kFirst is not repeated when the second driver fails, and a call that starts in state 3 shows
  // the single kNone.
  EXPECT_EQ(f.platform.messages(), (std::vector<std::string>{kFirst, kSecond, kNone}));
  EXPECT_TRUE(f.take_port_writes().empty());
  // A first driver that becomes usable serves the next write silently.
  f.platform.first_driver_ok = true;
  LPT_set(f.c);
  EXPECT_EQ(f.c.state.driver_state, 1);
  EXPECT_EQ(f.platform.messages().size(), 3u);
  EXPECT_EQ(f.take_port_writes(), std::vector<int>{6});
  EXPECT_EQ(f.c.state.pin[1], "1");  // the image is never changed
}

TEST(LptSet, NeitherDriverShowsBothMessagesInOrder) {
  ControllerFixture f;
  f.platform.first_driver_ok = false;
  LPT_set(f.c);
  EXPECT_EQ(f.platform.messages(), (std::vector<std::string>{kFirst, kSecond}));
  EXPECT_EQ(f.c.state.driver_state, 3);
  LPT_set(f.c);
  EXPECT_EQ(f.platform.messages().back(), kNone);
}

TEST(LptSet, AWorkingFirstDriverNeverShowsAMessage) {
  ControllerFixture f;
  for (int i = 0; i < 3; ++i) LPT_set(f.c);
  EXPECT_TRUE(f.platform.messages().empty());
  EXPECT_EQ(f.c.state.driver_state, 1);
}

}  // namespace
}  // namespace column
