// The real-time host: a 2000 ms timer fires every 2 s, never early and never inside a running
// event, a modal box included; a timer that fell behind while a box was open fires once and
// counts on from there; whatever an event throws is shown in News; an idle controller has no
// wake-up armed. Real time: each case is bounded, and the tolerance for a late tick is wide so
// that a loaded machine passes too.
#include "qt/event_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <cstdint>
#include <new>
#include <vector>

#include "controller_fixture.h"
#include "qt/qt_platform.h"
#include "ui/startup.h"

namespace column {
namespace {

constexpr std::int64_t kLate = 500;  // ms a tick may come after its due time

// Spins Qt's loop until the condition holds or the time is up.
bool wait_until(const std::function<bool()>& done, int limit_ms) {
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(limit_ms);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || !limit.isActive()) loop.quit();
  });
  poll.start(5);
  loop.exec();
  return done();
}

// A platform whose message box keeps Qt's loop running for a while, as a real modal box does
// while the operator reads it.
class SlowBoxPlatform : public FakePlatform {
 public:
  int box_ms = 2500;
  bool box_open = false;
  std::int64_t closed_at = -1;
  const EventHost* host = nullptr;
  void message_box(const std::string& text) override {
    FakePlatform::message_box(text);
    box_open = true;
    QEventLoop modal;
    QTimer::singleShot(box_ms, &modal, &QEventLoop::quit);
    modal.exec();
    box_open = false;
    closed_at = host->elapsed();
  }
};

struct Tick {
  std::int64_t at;
  bool during_box;
};

class HostTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  SlowBoxPlatform platform;
  Controller c{platform, NumberFormat{','}, CodePage::utf8};
  EventHost host{c};
  std::vector<Tick> ticks;

  void SetUp() override {
    c.settings_path = dir.file("mytunes.log");
    platform.host = &host;
    // Only the host is under test here: Timer1 records when it fires.
    c.loop.set_handler(Timer1, [this] { ticks.push_back({host.elapsed(), platform.box_open}); });
  }
  std::int64_t start_cycle(int period_ms = 2000) {
    std::int64_t at = 0;
    host.run_event([&] {
      c.loop.set_interval(Timer1, period_ms);
      c.loop.set_enabled(Timer1, true);
      at = host.elapsed();
    });
    return at;
  }
};

TEST_F(HostTest, TimerOfTwoSecondsFiresEveryTwoSeconds) {
  const std::int64_t armed = start_cycle();
  ASSERT_TRUE(wait_until([&] { return ticks.size() >= 2; }, 4000 + 3 * kLate));
  for (std::size_t k = 0; k < 2; ++k) {
    const std::int64_t due = armed + 2000 * static_cast<std::int64_t>(k + 1);
    EXPECT_GE(ticks[k].at, due) << "tick " << k;
    EXPECT_LE(ticks[k].at, due + kLate) << "tick " << k;
  }
}

TEST_F(HostTest, NoTickInsideAModalBoxAndOneRightAfterIt) {
  const std::int64_t armed = start_cycle();
  // At about 100 ms an operator event opens a box that stays open past the tick's due time.
  QTimer::singleShot(100,
                     [&] { host.run_event([&] { c.platform.message_box("LPT driver error"); }); });
  ASSERT_TRUE(wait_until([&] { return !ticks.empty(); }, 2600 + 3 * kLate));
  ASSERT_GE(platform.closed_at, armed + 2000);
  EXPECT_FALSE(ticks.front().during_box);
  // The late tick fires once, as soon as the box has closed.
  EXPECT_GE(ticks.front().at, platform.closed_at);
  EXPECT_LE(ticks.front().at, platform.closed_at + kLate);
  ASSERT_TRUE(wait_until([&] { return ticks.size() >= 2; }, 2000 + 2 * kLate));
  EXPECT_GE(ticks[1].at, armed + 4000);
  EXPECT_EQ(host.events_refused(), 0);
}

TEST_F(HostTest, TimerTickThatOpensABoxIsNotReenteredAndTheHostGoesIdleAfter) {
  platform.box_ms = 600;
  // The indicator timer of the window's creation, whose 400 ms tick here opens a box.
  c.loop.set_handler(Timer2, [this] {
    c.loop.set_enabled(Timer2, false);
    ticks.push_back({host.elapsed(), platform.box_open});
    c.platform.message_box("box inside a tick");
  });
  host.run_event([&] { c.loop.set_enabled(Timer2, true); });
  ASSERT_TRUE(wait_until([&] { return platform.closed_at >= 0; }, 400 + 600 + 3 * kLate));
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_FALSE(ticks.front().during_box);
  // Nothing is due any more: no wake-up is armed, so an idle controller costs nothing.
  EXPECT_FALSE(c.loop.next_due().has_value());
  EXPECT_FALSE(host.armed());
}

TEST_F(HostTest, ABoxOpenForSeveralPeriodsIsFollowedByOneTickThenTheUsualPeriod) {
  platform.box_ms = 1500;
  const std::int64_t armed = start_cycle(300);
  QTimer::singleShot(100, [&] { host.run_event([&] { c.platform.message_box("Версия"); }); });
  ASSERT_TRUE(wait_until([&] { return ticks.size() >= 3; }, 1500 + 900 + 4 * kLate));
  ASSERT_GE(platform.closed_at, armed + 1500);
  // Nothing during the box, and the four periods it covered are not replayed: one tick as
  // soon as it closed, and the next a whole period after that one.
  for (const Tick& t : ticks) EXPECT_FALSE(t.during_box);
  EXPECT_GE(ticks[0].at, platform.closed_at);
  EXPECT_LE(ticks[0].at, platform.closed_at + kLate);
  for (std::size_t k = 1; k < 3; ++k) {
    const std::int64_t gap = ticks[k].at - ticks[k - 1].at;
    EXPECT_GE(gap, 300 - EventHost::kOnTimeMs) << "tick " << k;
    EXPECT_LE(gap, 300 + kLate) << "tick " << k;
  }
}

TEST_F(HostTest, AnExceptionInsideAnEventIsShownInNewsAndTheHostGoesOn) {
  host.run_event([] { throw std::bad_alloc(); });
  EXPECT_EQ(c.state.News, "std::bad_alloc");
  EXPECT_FALSE(host.busy());
  c.loop.set_handler(Timer1, [this] {
    ticks.push_back({host.elapsed(), false});
    throw std::length_error("vector::reserve");
  });
  start_cycle(300);
  ASSERT_TRUE(wait_until([&] { return ticks.size() >= 2; }, 600 + 3 * kLate));
  EXPECT_EQ(c.state.News, "vector::reserve");
  host.run_event([&] { c.state.News = "next event"; });
  EXPECT_EQ(c.state.News, "next event");
  EXPECT_EQ(host.events_run(), 3);
}

// The window's own box, held open inside a tick: the time it was open passes inside the tick,
// so a timer the tick arms after it counts from the moment the box closed.
TEST(HostWithWindowBoxes, TimeInsideAnOpenBoxPassesWithinTheEvent) {
  testing::TempDir dir;
  FakePlatform outside;
  QtPlatform boxes(outside);
  Controller c{boxes, NumberFormat{','}, CodePage::utf8};
  c.settings_path = dir.file("mytunes.log");
  EventHost host{c};
  std::int64_t closed_at = -1;
  std::vector<std::int64_t> cycle, pulse;
  c.loop.set_handler(Timer1, [&] {
    cycle.push_back(host.elapsed());
    if (cycle.size() > 1) return;
    QTimer::singleShot(1500, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    c.platform.message_box("LPT driver error");
    closed_at = host.elapsed();
    c.loop.set_interval(Timer5, 300);
    c.loop.set_enabled(Timer5, true);
  });
  c.loop.set_handler(Timer5, [&] {
    pulse.push_back(host.elapsed());
    c.loop.set_enabled(Timer5, false);
  });
  host.run_event([&] {
    c.loop.set_interval(Timer1, 300);
    c.loop.set_enabled(Timer1, true);
  });
  ASSERT_TRUE(wait_until([&] { return !pulse.empty() && cycle.size() >= 3; },
                         300 + 1500 + 600 + 4 * kLate));
  ASSERT_GE(closed_at, cycle[0] + 1400);
  EXPECT_GE(pulse[0], closed_at + 300 - EventHost::kOnTimeMs);
  EXPECT_LE(pulse[0], closed_at + 300 + kLate);
  // The cycle that fell behind while the box was open ticks once after it, then every 300 ms.
  EXPECT_LE(cycle[1], closed_at + kLate);
  EXPECT_GE(cycle[2] - cycle[1], 300 - EventHost::kOnTimeMs);
}

}  // namespace
}  // namespace column
