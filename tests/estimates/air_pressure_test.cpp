#include "estimates/air_pressure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "temp_dir.h"

namespace column {
namespace {

using namespace std::chrono_literals;
using testing::failure_text;
using testing::TempDir;

// A sysfs tree with IIO devices as the kernel shows them: bus/iio/devices/iio:deviceN/name and
// the pressure in kPa.
struct FakeIio {
  TempDir dir;
  std::string device(int n, const std::string& name, const std::string* pressure) {
    const auto folder = dir.path() / "bus/iio/devices" / ("iio:device" + std::to_string(n));
    std::filesystem::create_directories(folder);
    dir.write((folder / "name").lexically_relative(dir.path()).string(), name + "\n");
    if (pressure) set(n, *pressure);
    return (folder / "in_pressure_input").string();
  }
  void set(int n, const std::string& pressure) {
    dir.write("bus/iio/devices/iio:device" + std::to_string(n) + "/in_pressure_input",
              pressure + "\n");
  }
  std::string root() const { return dir.path().string(); }
};

// The reading once it satisfies `done`, or the last one after two seconds.
template <typename Done>
PressureReading wait_for(const AirPressure& air, Done done) {
  PressureReading r = air.latest();
  for (int i = 0; i < 400 && !done(r); ++i) {
    std::this_thread::sleep_for(5ms);
    r = air.latest();
  }
  return r;
}

TEST(AirPressure, FindsTheSensorByNameAndReadsKilopascals) {
  FakeIio iio;
  const std::string humidity = "12.5";
  iio.device(0, "hdc100x", nullptr);
  const std::string input = iio.device(1, "bme280", &humidity);
  iio.device(2, "bmp280", nullptr);
  iio.set(2, "99.871093750");
  EXPECT_EQ(find_pressure_input(iio.root(), "bme280"), input);
  EXPECT_DOUBLE_EQ(read_pressure_input(find_pressure_input(iio.root(), "bmp280")), 99.87109375);
  EXPECT_EQ(failure_text([&] { find_pressure_input(iio.root(), "hdc100x"); }),
            "the IIO device hdc100x gives no in_pressure_input");
  EXPECT_EQ(failure_text([&] { find_pressure_input(iio.root(), "dps310"); }),
            "no IIO device named dps310");
  // 12.5 kPa is no air pressure; nor is a text.
  EXPECT_NE(failure_text([&] { read_pressure_input(input); }).find("is no air pressure"),
            std::string::npos);
  iio.set(1, "busy");
  EXPECT_NE(failure_text([&] { read_pressure_input(input); }).find("not a number"),
            std::string::npos);
}

TEST(AirPressure, TheThreadFollowsTheSensorAndFallsBackToTheFixedValue) {
  FakeIio iio;
  const std::string first = "98.500";
  iio.device(3, "bmp280", &first);
  AirPressure air(101.0, "bmp280", iio.root(), 10ms);
  PressureReading r = wait_for(air, [](const PressureReading& p) { return p.measured; });
  EXPECT_TRUE(r.measured);
  EXPECT_DOUBLE_EQ(r.kpa, 98.5);
  EXPECT_EQ(r.problem, "");

  iio.set(3, "97.25");
  r = wait_for(air, [](const PressureReading& p) { return p.kpa == 97.25; });
  EXPECT_DOUBLE_EQ(r.kpa, 97.25);

  // The sensor goes away: the fixed value, and why.
  std::filesystem::remove_all(iio.dir.path() / "bus/iio/devices/iio:device3");
  // (The first read after it fails on its file; the next look finds no device.)
  r = wait_for(air, [](const PressureReading& p) { return !p.measured; });
  EXPECT_FALSE(r.measured);
  EXPECT_DOUBLE_EQ(r.kpa, 101.0);
  r = wait_for(air, [](const PressureReading& p) { return p.problem.rfind("no IIO", 0) == 0; });
  EXPECT_EQ(r.problem, "no IIO device named bmp280; the fixed pressure stands in");

  // It comes back under another number.
  const std::string again = "99.0";
  iio.device(7, "bmp280", &again);
  r = wait_for(air, [](const PressureReading& p) { return p.measured; });
  EXPECT_DOUBLE_EQ(r.kpa, 99.0);
  EXPECT_EQ(r.problem, "");
}

TEST(AirPressure, WithoutASensorTheFixedValueHolds) {
  const AirPressure air(97.0, "");
  const PressureReading r = air.latest();
  EXPECT_FALSE(r.measured);
  EXPECT_DOUBLE_EQ(r.kpa, 97.0);
  EXPECT_EQ(r.problem, "");
}

}  // namespace
}  // namespace column
