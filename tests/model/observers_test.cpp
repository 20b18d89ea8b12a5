// Observers after every event: what they see, in which order, and that one that throws
// disturbs neither the event nor the others.
#include "model/observers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;

TEST(Observers, SeeEveryTimerEventAndEveryOperatorEventAHostAnnounces) {
  ControllerFixture f;
  create_window(f.c);
  std::vector<std::string> seen;
  f.c.observers.add([&](const EventView& v) {
    if (v.source == EventSource::operator_action) {
      seen.push_back("operator@" + std::to_string(v.loop.now()) +
                     (v.loop.enabled(Timer1) ? " running" : ""));
    } else {
      seen.push_back("Timer" + std::to_string(v.timer) + "@" + std::to_string(v.loop.now()));
    }
  });
  click_Start_sys_button(f.c);
  notify_observers(f.c, EventSource::operator_action);
  f.clock.advance(2400);
  // The window's start-up leaves the indicator's Timer2 running (it fires at 400 and stops
  // itself); the tick at 2000 blinks the indicator again, and Timer2 ends it 400 ms later.
  const std::vector<std::string> expected = {"operator@0 running", "Timer2@400", "Timer1@2000",
                                             "Timer2@2400"};
  EXPECT_EQ(seen, expected);
}

TEST(Observers, OneThatThrowsDisturbsNeitherTheEventNorTheOthers) {
  ControllerFixture f;
  create_window(f.c);
  click_Start_sys_button(f.c);
  int before = 0, after = 0;
  f.c.observers.add([&](const EventView&) { ++before; });
  const Observers::Id thrower =
      f.c.observers.add([](const EventView&) { throw std::runtime_error("observer broke"); });
  f.c.observers.add([&](const EventView&) { ++after; });
  const std::string news_without = [&] {
    ControllerFixture plain;
    create_window(plain.c);
    click_Start_sys_button(plain.c);
    plain.clock.advance(2000);
    return plain.c.state.News;
  }();
  f.clock.advance(2000);
  EXPECT_EQ(before, 2);  // Timer2 at 400, Timer1 at 2000
  EXPECT_EQ(after, before);
  EXPECT_EQ(f.c.state.News, news_without);  // nothing of the observer's reached the record
  EXPECT_TRUE(f.c.loop.enabled(Timer1));
  f.c.observers.remove(thrower);
  EXPECT_EQ(f.c.observers.size(), 2u);
}

}  // namespace
}  // namespace column
