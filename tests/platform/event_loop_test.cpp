#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"

namespace column {
namespace {

struct Recorder {
  EventLoop loop;
  VirtualClock clock{loop};
  std::vector<std::string> fired;

  Recorder() {
    for (int i = 1; i <= kTimerCount; ++i) {
      loop.set_handler(static_cast<TimerId>(i), [this, i] {
        fired.push_back("T" + std::to_string(i) + "@" + std::to_string(loop.now()));
      });
    }
  }
};

TEST(EventLoop, PeriodicTimerFiresEveryIntervalFromEnabling) {
  Recorder r;
  r.clock.advance(500);
  r.loop.set_interval(Timer1, 2000);
  r.loop.set_enabled(Timer1, true);
  r.clock.advance(6000);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@2500", "T1@4500", "T1@6500"}));
  EXPECT_EQ(r.loop.now(), 6500);
}

TEST(EventLoop, IntervalZeroNeverFiresButCountsAsEnabled) {
  Recorder r;
  r.loop.set_interval(Timer3, 0);
  r.loop.set_enabled(Timer3, true);
  r.clock.advance(100000);
  EXPECT_TRUE(r.fired.empty());
  EXPECT_TRUE(r.loop.enabled(Timer3));
  EXPECT_FALSE(r.loop.next_due().has_value());
}

TEST(EventLoop, SettingTheIntervalRestartsARunningTimer) {
  Recorder r;
  r.loop.set_interval(Timer1, 1000);
  r.loop.set_enabled(Timer1, true);
  r.clock.advance(700);
  r.loop.set_interval(Timer1, 1000);  // same value: still a restart
  r.clock.advance(900);
  EXPECT_TRUE(r.fired.empty());
  r.clock.advance(100);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@1700"}));
}

TEST(EventLoop, EnablingARunningTimerKeepsItsCountdown) {
  Recorder r;
  r.loop.set_interval(Timer1, 1000);
  r.loop.set_enabled(Timer1, true);
  r.clock.advance(600);
  r.loop.set_enabled(Timer1, true);
  r.clock.advance(400);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@1000"}));
}

TEST(EventLoop, RefusesIntervalsOutsideSixteenBitsUnsigned) {
  Recorder r;
  r.loop.set_interval(Timer4, 500);
  EXPECT_THROW(r.loop.set_interval(Timer4, 65536), Failure);
  EXPECT_THROW(r.loop.set_interval(Timer4, -1), Failure);
  EXPECT_EQ(r.loop.interval(Timer4), 500);
  r.loop.set_interval(Timer4, 65535);
  EXPECT_EQ(r.loop.interval(Timer4), 65535);
}

TEST(EventLoop, TimersDueTogetherFireInTheOrderTheyWereArmed) {
  Recorder r;
  r.loop.set_interval(Timer9, 1000);
  r.loop.set_interval(Timer2, 1000);
  r.loop.set_enabled(Timer9, true);
  r.loop.set_enabled(Timer2, true);
  r.clock.advance(1000);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T9@1000", "T2@1000"}));
}

TEST(EventLoop, ATimerThatFellBehindFiresOnce) {
  Recorder r;
  r.loop.set_interval(Timer1, 100);
  r.loop.set_enabled(Timer1, true);
  // A host that woke up late passes a time far past several periods.
  r.loop.run_until(1050);
  EXPECT_EQ(r.fired.size(), 10u);  // virtual time steps through each due time
  EventLoop late;
  int count = 0;
  late.set_handler(Timer1, [&] { ++count; });
  late.set_interval(Timer1, 100);
  late.set_enabled(Timer1, true);
  // A handler that takes long (a modal box): the loop's clock cannot move inside it, so the
  // next firing counts from the moment it fired.
  late.run_until(100);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(late.next_due(), 200);
}

TEST(EventLoop, NoTimerFiresInsideARunningEvent) {
  EventLoop loop;
  std::vector<int> order;
  loop.set_interval(Timer1, 100);
  loop.set_interval(Timer2, 50);
  loop.set_handler(Timer2, [&] { order.push_back(2); });
  loop.set_handler(Timer1, [&] {
    order.push_back(1);
    // Timer2 falls due while this event runs; a nested run does nothing.
    loop.set_enabled(Timer2, true);
    loop.run_until(loop.now() + 1000);
    order.push_back(-1);
  });
  loop.set_enabled(Timer1, true);
  loop.run_until(150);
  EXPECT_EQ(order, (std::vector<int>{1, -1, 2}));
}

TEST(EventLoop, AHandlerCanStopItself) {
  Recorder r;
  r.loop.set_interval(Timer5, 300);
  r.loop.set_handler(Timer5, [&] {
    r.fired.push_back("end");
    r.loop.set_enabled(Timer5, false);
  });
  r.loop.set_enabled(Timer5, true);
  r.clock.advance(2000);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"end"}));
}

}  // namespace
}  // namespace column
