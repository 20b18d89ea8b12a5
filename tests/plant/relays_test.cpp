#include "plant/relays.h"

#include <gtest/gtest.h>

#include <vector>

namespace column {
namespace {

// Bit of connector pin p in the port byte.
int bit(int pin) { return 1 << (pin - 2); }

TEST(Relays, PinsAreTheBitsOfThePortByte) {
  EXPECT_TRUE(pin_high(0b0000'0001, 2));
  EXPECT_TRUE(pin_high(0b1000'0000, 9));
  EXPECT_FALSE(pin_high(0b0111'1111, 9));
  EXPECT_FALSE(pin_high(0xFF, 0));  // not wired
}

TEST(Relays, TheValveFollowsItsWiring) {
  struct Case {
    const char* wiring;
    int ps, pf;
    std::vector<int> bytes;
    std::vector<bool> open;
  } cases[] = {
      // Two lines: a motor valve that stays where it was left.
      {"open and close",
       2,
       3,
       {bit(2), 0, bit(3), 0, bit(2) | bit(3)},
       {true, true, false, false, false}},
      // One opening line: a solenoid, closed without power.
      {"open only", 2, 0, {bit(2), 0, bit(3)}, {true, false, false}},
      // One closing line: open without power.
      {"close only", 0, 3, {bit(3), 0, bit(2)}, {false, true, true}},
      {"nothing", 0, 0, {0xFF, 0}, {false, false}},
  };
  for (const Case& c : cases) {
    Relays r(Wiring{c.ps, c.pf}, 0, 30, 1000);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      r.set_byte(c.bytes[i]);
      EXPECT_EQ(r.valve_open(), c.open[i]) << c.wiring << " byte " << i;
    }
  }
}

TEST(Relays, TheLiftMovesOneCentimetrePerLiftSpeedAndStopsAtItsEnds) {
  Wiring w;
  w.lu = 4;
  w.ld = 5;
  Relays r(w, 10, 30, 1000);
  r.set_byte(bit(4));
  r.run(4000);
  EXPECT_DOUBLE_EQ(r.lift_cm(), 14);
  r.set_byte(bit(4) | bit(5));  // both lines: the motor does not turn
  r.run(1000);
  EXPECT_DOUBLE_EQ(r.lift_cm(), 14);
  r.set_byte(bit(5));
  r.run(1500);
  EXPECT_DOUBLE_EQ(r.lift_cm(), 12.5);
  r.run(60000);
  EXPECT_DOUBLE_EQ(r.lift_cm(), 0);
  r.set_byte(bit(4));
  r.run(60000);
  EXPECT_DOUBLE_EQ(r.lift_cm(), 30);
}

TEST(Relays, AStepReportsSharesOfTimeAndTheMeanLiftPosition) {
  Wiring w;
  w.ps = 2;
  w.zm = 6;
  w.lu = 4;
  w.ss = 7;
  Relays r(w, 0, 30, 1000);
  r.set_byte(bit(2) | bit(4));
  r.run(250);
  r.set_byte(bit(6) | bit(4));
  r.run(650);
  r.set_byte(bit(6) | bit(4) | bit(7));
  r.run(100);
  const StepInputs in = r.take_step();
  EXPECT_DOUBLE_EQ(in.valve_open, 0.25);
  EXPECT_DOUBLE_EQ(in.coil_cooling, 0.75);
  EXPECT_DOUBLE_EQ(in.system_stop, 0.1);
  EXPECT_DOUBLE_EQ(in.lift_cm, 0.5);  // from 0 to 1 cm at a steady speed
  // The next step starts afresh.
  r.set_byte(bit(6) | bit(4));
  r.run(1000);
  const StepInputs next = r.take_step();
  EXPECT_DOUBLE_EQ(next.valve_open, 0);
  EXPECT_DOUBLE_EQ(next.coil_cooling, 1);
  EXPECT_DOUBLE_EQ(next.system_stop, 0);
  EXPECT_DOUBLE_EQ(next.lift_cm, 1.5);
}

TEST(Relays, TheLiftsMeanCountsTheTimeAtRestAtAnEnd) {
  Wiring w;
  w.ld = 5;
  Relays r(w, 0.5, 30, 1000);
  r.set_byte(bit(5));
  r.run(1000);  // half a second down to the bottom at 0.25 cm on average, half a second at 0
  EXPECT_DOUBLE_EQ(r.take_step().lift_cm, 0.125);
}

}  // namespace
}  // namespace column
