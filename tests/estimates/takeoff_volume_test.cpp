#include "estimates/takeoff_volume.h"

#include <gtest/gtest.h>

namespace column {
namespace {

TEST(TakeOffVolume, CountsTheTimeTheProductFlowsFromEachEventToTheNext) {
  TakeOffVolume volume(60);  // 60 ml a minute: a litre in 1000 s
  volume.observe(0, true, false);
  volume.observe(10000, true, true);   // opens at 10 s
  volume.observe(10400, true, false);  // a pulse of 0.4 s
  volume.observe(20000, true, true);
  volume.observe(20000, true, true);    // a second event at the same instant adds nothing
  volume.observe(120000, true, true);   // still open: 100 s
  volume.observe(130000, false, true);  // the stop ends the count
  volume.observe(500000, false, true);
  EXPECT_EQ(volume.flowing_ms(), 400 + 110000);
  EXPECT_NEAR(volume.litres(), 0.1104, 1e-9);
  // A new run starts from nothing.
  volume.observe(600000, true, true);
  EXPECT_EQ(volume.litres(), 0);
  volume.observe(630000, true, false);
  EXPECT_NEAR(volume.litres(), 0.03, 1e-9);
}

TEST(TakeOffVolume, TheRateIsTheShareOfTheLastMinutesTheProductFlowed) {
  TakeOffVolume volume(50);  // 3 l/h when it flows all the time
  volume.observe(0, true, false);
  // Open a quarter of every 8-second cycle, for an hour.
  for (std::int64_t t = 0; t < 3600000; t += 8000) {
    volume.observe(t, true, true);
    volume.observe(t + 2000, true, false);
  }
  volume.observe(3600000, true, false);
  EXPECT_NEAR(volume.litres(), 0.75, 1e-9);
  EXPECT_NEAR(volume.litres_per_hour(), 0.75, 0.02);
  // Then wide open: after the rate's window it says the full flow.
  volume.observe(3600000, true, true);
  volume.observe(3600000 + TakeOffVolume::kRateWindowMs + 5000, true, true);
  EXPECT_NEAR(volume.litres_per_hour(), 3.0, 0.05);
}

}  // namespace
}  // namespace column
