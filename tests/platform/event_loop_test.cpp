/*
 * Checks the timer rules of the event loop on virtual time, so no test waits for a real clock.
 * Recorder ties a loop to a virtual clock and logs each firing as a label with its time, such as
 * T1@2500, which lets a test compare order and timing in one list. Tests arm timers, then move
 * time either by running the loop, which fires what falls due, or with pass_time(), which moves
 * the clock alone and so imitates a host that was held up.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace column {
namespace {

struct Recorder {
  EventLoop loop;
  // Must stay declared after loop: members are built in declaration order, and the clock is
  // constructed from the loop.
  VirtualClock clock{loop};
  std::vector<std::string> fired;

  Recorder() {
    for (int i = 1; i <= kTimerCount; ++i) {
      // The handler captures this, so a Recorder has to stay where it was built; copied handlers
      // would still write to the first object. Some tests replace a handler with their own.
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
  // Enabled at 500, so the first firing is at 500 + 2000 = 2500, not at a multiple of the
  // interval.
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
  // A timer with interval 0 has no due time, so it must not appear as the next one either.
  EXPECT_FALSE(r.loop.next_due().has_value());
}

TEST(EventLoop, SettingTheIntervalRestartsARunningTimer) {
  Recorder r;
  r.loop.set_interval(Timer1, 1000);
  r.loop.set_enabled(Timer1, true);
  r.clock.advance(700);
  r.loop.set_interval(Timer1, 1000);  // same value: still a restart
  // Time is now 1600. The first countdown would have ended at 1000, but the restart at 700 moved
  // the due time to 1700.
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
  // Unlike setting the interval, this must not move the due time: it stays 1000 rather than
  // becoming 1600.
  r.loop.set_enabled(Timer1, true);
  r.clock.advance(400);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@1000"}));
}

TEST(EventLoop, RefusesIntervalsOutsideSixteenBitsUnsigned) {
  Recorder r;
  r.loop.set_interval(Timer4, 500);
  EXPECT_THROW(r.loop.set_interval(Timer4, 65536), Failure);
  EXPECT_THROW(r.loop.set_interval(Timer4, -1), Failure);
  // A refused interval leaves the previous one in force.
  EXPECT_EQ(r.loop.interval(Timer4), 500);
  r.loop.set_interval(Timer4, 65535);
  EXPECT_EQ(r.loop.interval(Timer4), 65535);
}

TEST(EventLoop, TimersDueTogetherFireInTheOrderTheyWereArmed) {
  Recorder r;
  // Timer9 comes first so that firing by timer number would give the wrong order.
  r.loop.set_interval(Timer9, 1000);
  r.loop.set_interval(Timer2, 1000);
  r.loop.set_enabled(Timer9, true);
  r.loop.set_enabled(Timer2, true);
  r.clock.advance(1000);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T9@1000", "T2@1000"}));
}

TEST(EventLoop, VirtualTimeStepsThroughEveryDueTime) {
  Recorder r;
  r.loop.set_interval(Timer1, 100);
  r.loop.set_enabled(Timer1, true);
  // Nothing holds the clock up: each due time passes in turn.
  r.loop.run_until(350);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@100", "T1@200", "T1@300"}));
  EXPECT_EQ(r.loop.now(), 350);
}

TEST(EventLoop, ATimerThatFellBehindFiresOnceAndCountsOnFromThatFiring) {
  Recorder r;
  r.loop.set_interval(Timer1, 100);
  r.loop.set_enabled(Timer1, true);
  // The host could not run timers for ten periods.
  r.loop.pass_time(1050);
  r.loop.pass_time(500);  // the clock never goes back
  EXPECT_EQ(r.loop.now(), 1050);
  EXPECT_TRUE(r.fired.empty());
  // The due time 100 is long past, yet the timer fires once, not ten times. The next due time
  // counts from the firing, 1050 + 100 = 1150, so the old grid of hundreds is given up.
  r.loop.run_until(1050);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@1050"}));
  EXPECT_EQ(r.loop.next_due(), 1150);
  r.clock.advance(200);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@1050", "T1@1150", "T1@1250"}));
}

TEST(EventLoop, TimersThatFellBehindInsideAHandlerFireOnceRightAfterItInOrder) {
  Recorder r;
  bool held = false;
  r.loop.set_handler(Timer1, [&] {
    r.fired.push_back("T1@" + std::to_string(r.loop.now()));
    // Only the first firing holds the loop up; otherwise each later one would push the clock on by
    // another second.
    if (held) return;
    held = true;
    r.loop.pass_time(r.loop.now() + 1000);  // a box held open for a second
  });
  r.loop.set_interval(Timer1, 100);
  r.loop.set_interval(Timer9, 250);
  r.loop.set_interval(Timer2, 250);
  r.loop.set_enabled(Timer1, true);
  r.loop.set_enabled(Timer9, true);
  r.loop.set_enabled(Timer2, true);
  // Asked to run up to 100 only: what fell due during the box still fires after it, once
  // each, in the order it fell due, and due together in the order armed.
  r.loop.run_until(100);
  // Timer1 was due again at 200, counted from its firing at 100 and not from the end of its
  // handler, so it comes before Timer9 and Timer2, both due at 250.
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@100", "T1@1100", "T9@1100", "T2@1100"}));
  EXPECT_EQ(r.loop.now(), 1100);
  r.clock.advance(250);
  // All three count on from 1100: Timer1 is due at 1200 and 1300, the other two at 1350, still in
  // the order armed.
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T1@100", "T1@1100", "T9@1100", "T2@1100", "T1@1200",
                                               "T1@1300", "T9@1350", "T2@1350"}));
}

TEST(EventLoop, WhateverEscapesAHandlerIsReportedAndTheLoopGoesOn) {
  Recorder r;
  std::vector<std::string> reports;
  r.loop.set_report([&](const char* text) { reports.emplace_back(text); });
  int throws = 0;
  // Throws a different type on each of the first three calls, at 100, 200 and 300, to show that
  // standard exceptions and Failure alike reach the report as their what() text.
  r.loop.set_handler(Timer3, [&] {
    ++throws;
    if (throws == 1) throw std::bad_alloc();
    if (throws == 2) throw std::length_error("basic_string::_M_create");
    throw Failure("Недопустимый интервал таймера: 70000 мс");
  });
  r.loop.set_interval(Timer3, 100);
  r.loop.set_interval(Timer4, 150);
  r.loop.set_enabled(Timer3, true);
  r.loop.set_enabled(Timer4, true);
  r.clock.advance(300);
  EXPECT_EQ(reports, (std::vector<std::string>{"std::bad_alloc", "basic_string::_M_create",
                                               "Недопустимый интервал таймера: 70000 мс"}));
  // The other timer kept its ticks, and the throwing one stays armed.
  EXPECT_EQ(r.fired, (std::vector<std::string>{"T4@150", "T4@300"}));
  EXPECT_EQ(r.loop.next_due(), 400);
  // Without a report the text is dropped, never thrown on.
  r.loop.set_report(nullptr);
  EXPECT_NO_THROW(r.clock.advance(100));
  // The fourth call, at 400, did run and throw, so the silence comes from the missing report and
  // not from a stopped timer.
  EXPECT_EQ(throws, 4);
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
  // Timer1 fires at 100 and arms Timer2 for 150. Had the nested run fired it, 2 would stand
  // between 1 and -1; instead the outer run reaches it after the handler has returned. Timer1's
  // own next turn, at 200, lies beyond this run.
  loop.run_until(150);
  EXPECT_EQ(order, (std::vector<int>{1, -1, 2}));
}

TEST(EventLoop, AHandlerCanStopItself) {
  Recorder r;
  r.loop.set_interval(Timer5, 300);
  r.loop.set_handler(Timer5, [&] {
    r.fired.push_back("end");
    // Disabling from inside the handler must also cancel the next period; otherwise 2000 ms would
    // hold six firings, from 300 to 1800.
    r.loop.set_enabled(Timer5, false);
  });
  r.loop.set_enabled(Timer5, true);
  r.clock.advance(2000);
  EXPECT_EQ(r.fired, (std::vector<std::string>{"end"}));
}

}  // namespace
}  // namespace column
