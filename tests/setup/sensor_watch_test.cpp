// A sensor read live for the calibration step, against a tree laid out as the kernel's.
#include "setup/sensor_watch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "sensor_tree.h"
#include "temp_dir.h"

namespace column {
namespace {

using namespace std::chrono_literals;
using testing::FakeSensorTree;
using testing::TempDir;

// Waits up to five seconds for `done`.
template <typename F>
bool within_seconds(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(SensorWatch, FollowsTheSensorAndAveragesOnlyWhatWasReadSince) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 21000);
  const SensorWatch watch(SensorTree(dir.path().string()), *parse_sensor("w1 28-000000000001"),
                          5ms);
  ASSERT_TRUE(within_seconds([&] { return watch.latest() && watch.latest()->celsius; }));
  EXPECT_EQ(watch.latest()->celsius, 21.0);

  // Into ice water: what was read before does not count.
  fake.set_w1("28-000000000001", 250);
  ASSERT_TRUE(within_seconds([&] { return watch.latest()->celsius == 0.25; }));
  const auto since = SensorWatch::Clock::now();
  ASSERT_TRUE(within_seconds([&] { return watch.average_since(since).readings >= 3; }));
  fake.set_w1("28-000000000001", 375);
  ASSERT_TRUE(within_seconds([&] { return watch.latest()->celsius == 0.375; }));
  fake.set_w1("28-000000000001", 0, false);  // a CRC error among them
  ASSERT_TRUE(within_seconds([&] { return watch.average_since(since).failed >= 1; }));
  const SensorWatch::Average a = watch.average_since(since);
  ASSERT_TRUE(a.celsius);
  EXPECT_GT(*a.celsius, 0.25);
  EXPECT_LT(*a.celsius, 0.375);
  EXPECT_EQ(a.low, 0.25);
  EXPECT_EQ(a.high, 0.375);
  EXPECT_EQ(a.error, "CRC error");

  const SensorWatch::Average none = watch.average_since(SensorWatch::Clock::now() + 1h);
  EXPECT_FALSE(none.celsius);
  EXPECT_EQ(none.readings, 0);
}

TEST(SensorWatch, AReadThatHangsHoldsNeitherTheReaderNorItsEnd) {
  // The sensor's file answers only when the test lets it: a 1-Wire bus that hangs.
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 20000);
  auto answer = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = answer->get_future().share();
  const SensorTree tree(dir.path().string(), [released](const std::string&) {
    released.wait();
    return FileText{FakeSensorTree::w1_slave_text(20000, true), {}};
  });
  const auto before = SensorWatch::Clock::now();
  {
    const SensorWatch watch(tree, *parse_sensor("w1 28-000000000001"), 5ms);
    ASSERT_TRUE(within_seconds([&] { return watch.read_under_way() > 50ms; }));
    EXPECT_FALSE(watch.latest());
  }  // gone while its read hangs
  EXPECT_LT(SensorWatch::Clock::now() - before, 2s);
  answer->set_value();
}

}  // namespace
}  // namespace column
