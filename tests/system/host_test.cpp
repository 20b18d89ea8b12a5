// The one host: in virtual time the world goes first at each instant; in real time the loop
// runs on its own thread, posted events run there in order, a stall (an event that ran long,
// a machine that was stopped) fires each late timer once and brings the world to the real
// time in one step, and the program's end stops a running system before it ends.
#include "system/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "platform/event_loop.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using namespace std::chrono_literals;

// A world that steps once a second and records when it was brought where.
struct Seconds : Host::World {
  std::int64_t at = 0;
  std::vector<std::int64_t> steps;
  std::int64_t next_time() const override { return (at / 1000 + 1) * 1000; }
  void advance_to(std::int64_t ms) override {
    if (ms <= at) return;
    at = ms;
    steps.push_back(ms);
  }
};

TEST(Host, InVirtualTimeTheWorldGoesFirstAtEachInstant) {
  testing::ControllerFixture f;
  Host host(f.c);
  Seconds world;
  host.set_world(&world);
  std::vector<std::string> order;
  f.c.loop.set_handler(Timer1, [&] {
    order.push_back("tick@" + std::to_string(f.c.loop.now()) + " world@" +
                    std::to_string(world.at));
  });
  f.c.loop.set_interval(Timer1, 1500);
  f.c.loop.set_enabled(Timer1, true);
  host.run_until(3200);
  EXPECT_EQ(order, (std::vector<std::string>{"tick@1500 world@1000", "tick@3000 world@3000"}));
  EXPECT_EQ(world.steps, (std::vector<std::int64_t>{1000, 2000, 3000, 3200}));
}

TEST(Host, PostedEventsRunInOrderOnTheLoopsThreadAndAtOnceBeforeItStarts) {
  testing::ControllerFixture f;
  Host host(f.c);
  std::vector<int> seen;
  std::thread::id inline_on;
  host.post([&](Controller&) {
    seen.push_back(0);
    inline_on = std::this_thread::get_id();
  });
  EXPECT_EQ(inline_on, std::this_thread::get_id());
  const std::thread::id test_thread = std::this_thread::get_id();
  std::atomic<int> on_loop_thread{0};
  host.start();
  for (int k = 1; k <= 50; ++k)
    host.post([&seen, &on_loop_thread, test_thread, k](Controller&) {
      seen.push_back(k);
      if (std::this_thread::get_id() != test_thread) ++on_loop_thread;
    });
  host.stop();  // after every event posted before
  EXPECT_EQ(on_loop_thread, 50);
  ASSERT_EQ(seen.size(), 51u);
  for (int k = 0; k <= 50; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)], k);
  EXPECT_EQ(host.events_run(), 51);
}

TEST(Host, AStallFiresEachLateTimerOnceAndBringsTheWorldToNowInOneStep) {
  testing::ControllerFixture f;
  Host host(f.c);
  Seconds world;
  host.set_world(&world);
  std::vector<std::int64_t> ticks;
  f.c.loop.set_handler(Timer1, [&] { ticks.push_back(f.c.loop.now()); });
  host.post([](Controller& c) {
    c.loop.set_interval(Timer1, 1000);
    c.loop.set_enabled(Timer1, true);
  });
  host.start(10);  // 1 s of the controller every 100 ms
  std::this_thread::sleep_for(250ms);
  // An event that holds the loop for 0.6 s of real time: six periods.
  std::int64_t stalled_from = 0, stalled_to = 0;
  host.post([&](Controller& c) {
    stalled_from = c.loop.now();
    std::this_thread::sleep_for(600ms);
  });
  std::this_thread::sleep_for(400ms);
  host.post([&](Controller& c) { stalled_to = c.loop.now(); });
  host.stop();

  ASSERT_GE(ticks.size(), 3u);
  EXPECT_GE(stalled_to - stalled_from, 6000);
  // The periods the stall covered are not replayed: no tick stands inside it, the late one
  // fires once at its end, and the ticks stand at least most of a period apart.
  for (std::int64_t t : ticks) EXPECT_FALSE(t > stalled_from && t < stalled_from + 5000) << t;
  for (std::size_t k = 1; k < ticks.size(); ++k)
    EXPECT_GE(ticks[k] - ticks[k - 1], 1000 - Host::kOnTimeMs * 10) << "tick " << k;
  // The world's seconds the stall covered passed in one step, not one by one.
  bool one_step = false;
  for (std::size_t k = 1; k < world.steps.size(); ++k)
    one_step = one_step || world.steps[k] - world.steps[k - 1] >= 5000;
  EXPECT_TRUE(one_step);
}

TEST(Host, TheProgramsEndStopsARunningSystemFirstAndOnlyOnce) {
  testing::ControllerFixture f;
  Host host(f.c);
  host.post([](Controller& c) {
    create_window(c);
    click_Start_sys_button(c);
  });
  host.start();
  std::atomic<int> ended{0};
  host.stop_system_and_end("Программа закрыта", [&] { ++ended; });
  host.stop_system_and_end("again", [&] { ++ended; });
  host.stop();
  EXPECT_EQ(ended, 1);
  // Once the loop's thread has ended, another thread's event runs nowhere.
  bool ran = false;
  host.post([&ran](Controller&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_FALSE(f.c.loop.enabled(Timer1));
  EXPECT_EQ(f.c.state.stop_reason, "Программа закрыта");
  EXPECT_EQ(f.c.state.News, "СИСТЕМА ОСТАНОВЛЕНА\r\nПрограмма закрыта");
}

TEST(Host, TheEndOfAStoppedSystemWritesNothing) {
  testing::ControllerFixture f;
  Host host(f.c);
  host.post([](Controller& c) { create_window(c); });
  f.take_port_writes();
  host.start();
  bool ended = false;
  host.stop_system_and_end("Программа закрыта", [&] { ended = true; });
  host.stop();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(f.take_port_writes().empty());
  EXPECT_NE(f.c.state.stop_reason, "Программа закрыта");
}

}  // namespace
}  // namespace column
