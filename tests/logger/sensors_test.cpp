// Reading the kernel's sensor files, against trees laid out as sysfs lays them out.
#include "logger/sensors.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sensor_tree.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::FakeSensorTree;
using testing::TempDir;

SensorRef w1(const std::string& device) { return {SensorRef::Kind::w1, device, {}}; }
SensorRef hwmon(const std::string& driver, const std::string& channel) {
  return {SensorRef::Kind::hwmon, driver, channel};
}

TEST(Sensors, ParsesTheThreeKindsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::string> parsed;  // as text() writes it back
  } cases[] = {
      {"w1 28-0316a2794bff", "w1 28-0316a2794bff"},
      {"  w1\t28-0316a2794bff  ", "w1 28-0316a2794bff"},
      {"hwmon coretemp Package id 0", "hwmon coretemp Package id 0"},
      {"hwmon d5next temp1", "hwmon d5next temp1"},
      {"none", "none"},
      {"", std::nullopt},
      {"w1", std::nullopt},
      {"w1 ../../etc", std::nullopt},
      {"w1 28-a 28-b", std::nullopt},
      {"hwmon coretemp", std::nullopt},
      {"hwmon ../x temp1", std::nullopt},
      {"ds18b20 28-0316a2794bff", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto s = parse_sensor(c.text);
    ASSERT_EQ(s.has_value(), c.parsed.has_value()) << c.text;
    if (s) {
      EXPECT_EQ(s->text(), *c.parsed) << c.text;
    }
  }
}

TEST(Sensors, OneWireReadingsAndTheirFailures) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 23125);
  fake.add_w1("28-000000000002", -10125);
  fake.add_w1("28-000000000003", 21000);
  fake.set_w1("28-000000000003", 21000, false);
  fake.add_w1("28-000000000004", 21000);
  fake.set_w1_silent("28-000000000004");
  fake.add_w1_temperature_only("28-000000000005", 125000);
  fake.add_w1("28-000000000006", 0);
  testing::replace_file(fake.w1_slave_file("28-000000000006"), "garbage\n");
  SensorTree tree(dir.path().string());

  struct Case {
    const char* device;
    std::optional<double> celsius;
    const char* error;
  } cases[] = {
      {"28-000000000001", 23.125, ""},
      {"28-000000000002", -10.125, ""},
      {"28-000000000003", std::nullopt, "CRC error"},
      {"28-000000000004", std::nullopt, "no answer (the scratchpad reads all zero)"},
      {"28-000000000005", 125.0, ""},
      {"28-000000000006", std::nullopt, "no CRC line in w1_slave"},
      {"28-00000000000f", std::nullopt, "gone from the 1-Wire bus"},
  };
  for (const Case& c : cases) {
    const Reading r = tree.read(w1(c.device));
    EXPECT_EQ(r.celsius, c.celsius) << c.device;
    EXPECT_EQ(r.error, c.error) << c.device;
  }
  EXPECT_TRUE(tree.present(w1("28-000000000005")));
  EXPECT_FALSE(tree.present(w1("28-00000000000f")));
}

// Texts as w1_therm writes them (nine scratchpad bytes, the CRC verdict, the bytes again and
// the temperature in millidegrees), typed here rather than made by the project's own writer.
TEST(Sensors, ReadsTheDriversOwnText) {
  struct Case {
    const char* text;
    std::optional<double> celsius;
    const char* error;
  } cases[] = {
      {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n", 23.125,
       ""},
      {"5e ff 4b 46 7f ff 02 10 a1 : crc=a1 YES\n5e ff 4b 46 7f ff 02 10 a1 t=-10125\n",
       -10.125, ""},
      {"d0 07 4b 46 7f ff 10 10 f6 : crc=f6 YES\nd0 07 4b 46 7f ff 10 10 f6 t=125000\n", 125.0,
       ""},
      {"72 01 4b 46 7f ff 0e 10 57 : crc=3a NO\n72 01 4b 46 7f ff 0e 10 57 t=23125\n",
       std::nullopt, "CRC error"},
      {"00 00 00 00 00 00 00 00 00 : crc=00 YES\n00 00 00 00 00 00 00 00 00 t=0\n", std::nullopt,
       "no answer (the scratchpad reads all zero)"},
      {"", std::nullopt, "empty w1_slave (the sensor could not be read)"},
      {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n", std::nullopt, "no temperature in w1_slave"},
  };
  for (const Case& c : cases) {
    const Reading r = parse_w1_slave(c.text);
    EXPECT_EQ(r.celsius, c.celsius) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
}

TEST(Sensors, AFolderThatCannotBeReadIsAFailureWithItsCause) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 20000);
  // The kernel's own refusal stands in for a read error: w1_slave is a folder here.
  std::filesystem::remove(fake.w1_slave_file("28-000000000001"));
  std::filesystem::create_directory(fake.w1_slave_file("28-000000000001"));
  const Reading r = SensorTree(dir.path().string()).read(w1("28-000000000001"));
  EXPECT_FALSE(r.celsius);
  EXPECT_EQ(r.error, "w1_slave: Is a directory");
}

TEST(Sensors, HwmonChannelsByDriverNameAndLabelOrNumber) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_hwmon(0, "acpitz", {{"", 27800}});
  fake.add_hwmon(2, "d5next", {{"Coolant temp", 31250}, {"", -5000}});
  fake.add_hwmon(10, "d5next", {{"Coolant temp", 99000}});
  SensorTree tree(dir.path().string() + "/");

  EXPECT_EQ(tree.read(hwmon("acpitz", "temp1")).celsius, 27.8);
  // Of two devices of the same driver, the one of the lower hwmon number (2 before 10).
  EXPECT_EQ(tree.read(hwmon("d5next", "Coolant temp")).celsius, 31.25);
  EXPECT_EQ(tree.read(hwmon("d5next", "temp2")).celsius, -5.0);
  EXPECT_EQ(tree.read(hwmon("d5next", "temp3")).error, "no such hwmon channel");
  EXPECT_EQ(tree.read(hwmon("nct6775", "temp1")).error, "no such hwmon channel");
  // The channel follows its device when the device comes back under another number.
  fake.remove_hwmon(2);
  EXPECT_EQ(tree.read(hwmon("d5next", "Coolant temp")).celsius, 99.0);
}

// A source finds its sensor once and reads it line after line; a sensor unplugged is looked
// for again, and read where it comes back: a 1-Wire thermometer on another bus (whose
// simultaneous conversion it then takes part in), a hwmon device under another number. The
// number it had may meanwhile be another device's, which is never read in its place.
TEST(Sensors, ASourceFollowsItsSensorOutAndBackIn) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  const SensorTree tree(dir.path().string());
  fake.add_w1("28-000000000001", 20000, 1);
  SensorSource thermometer(tree, w1("28-000000000001"));
  EXPECT_EQ(thermometer.read().celsius, 20.0);
  EXPECT_EQ(thermometer.bulk_master(), "");
  fake.remove_w1("28-000000000001");
  EXPECT_EQ(thermometer.read().error, "gone from the 1-Wire bus");
  fake.add_w1("28-000000000001", 21500, 2);
  fake.offer_bulk_read(2);
  EXPECT_EQ(thermometer.read().celsius, 21.5);
  EXPECT_EQ(std::filesystem::path(thermometer.bulk_master()).filename(), "w1_bus_master2");

  fake.add_hwmon(2, "d5next", {{"Coolant temp", 31250}});
  SensorSource channel(tree, hwmon("d5next", "Coolant temp"));
  EXPECT_EQ(channel.read().celsius, 31.25);
  fake.set_hwmon(2, 1, 31500);
  EXPECT_EQ(channel.read().celsius, 31.5);
  // Between two reads the pump is unplugged and another device takes its number.
  fake.remove_hwmon(2);
  fake.add_hwmon(2, "nvme", {{"Coolant temp", 40000}});
  EXPECT_EQ(channel.read().error, "no such hwmon channel");
  fake.add_hwmon(5, "d5next", {{"Coolant temp", 33000}});
  EXPECT_EQ(channel.read().celsius, 33.0);
  fake.set_hwmon(5, 1, 33250);
  EXPECT_EQ(channel.read().celsius, 33.25);
}

// A reading the sensor cannot give, whatever its CRC, is no reading: the log shows 0.00 and the
// cause names it. DS18B20: -55 to 125; hwmon: the channel's temp*_min and temp*_max where the
// driver has them, else -55 to 150.
TEST(Sensors, ReadingsOutsideTheSensorsRangeAreNone) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  SensorTree tree(dir.path().string());
  fake.add_w1("28-000000000001", 0);
  const struct {
    long millidegrees;
    bool taken;
  } w1_cases[] = {{-300000, false}, {-55000, true},   {-55001, false}, {125000, true},
                  {125001, false},  {2000000, false}, {21500, true}};
  for (const auto& c : w1_cases) {
    SCOPED_TRACE(c.millidegrees);
    fake.set_w1("28-000000000001", c.millidegrees);
    const Reading r = tree.read(w1("28-000000000001"));
    EXPECT_EQ(r.celsius.has_value(), c.taken);
    if (!c.taken) {
      EXPECT_NE(r.error.find("outside the sensor's range (-55 to 125)"), std::string::npos);
    }
  }
  fake.set_w1("28-000000000001", -300000);
  EXPECT_EQ(tree.read(w1("28-000000000001")).error,
            "-300.00 is outside the sensor's range (-55 to 125)");

  fake.add_hwmon(0, "acpitz", {{"", 150000}, {"", 20000}});
  EXPECT_EQ(tree.read(hwmon("acpitz", "temp1")).celsius, 150.0);
  fake.set_hwmon(0, 1, 150001);
  EXPECT_FALSE(tree.read(hwmon("acpitz", "temp1")).celsius);
  fake.set_hwmon(0, 1, -56000);
  EXPECT_FALSE(tree.read(hwmon("acpitz", "temp1")).celsius);
  // The driver's own bounds of channel 2.
  const std::string folder = dir.path().string() + "/sys/class/hwmon/hwmon0/";
  testing::replace_file(folder + "temp2_min", "10000\n");
  testing::replace_file(folder + "temp2_max", "90000\n");
  EXPECT_EQ(tree.read(hwmon("acpitz", "temp2")).celsius, 20.0);
  fake.set_hwmon(0, 2, 95000);
  EXPECT_EQ(tree.read(hwmon("acpitz", "temp2")).error,
            "95.00 is outside the sensor's range (10 to 90)");
  fake.set_hwmon(0, 2, 5000);
  EXPECT_FALSE(tree.read(hwmon("acpitz", "temp2")).celsius);
}

TEST(Sensors, FindsEverySensorInAStableOrder) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_hwmon(10, "nvme", {{"Composite", 40000}});
  fake.add_hwmon(2, "coretemp", {{"Package id 0", 45000}, {"", 44000}});
  fake.add_w1("28-00000000000b", 20000);
  fake.add_w1("28-00000000000a", 20000, 2);
  std::vector<std::string> names;
  for (const auto& f : SensorTree(dir.path().string()).find_all()) names.push_back(f.sensor.text());
  EXPECT_EQ(names, (std::vector<std::string>{"w1 28-00000000000a", "w1 28-00000000000b",
                                             "hwmon coretemp Package id 0", "hwmon coretemp temp2",
                                             "hwmon nvme Composite"}));
}

TEST(Sensors, BulkConversionOnTheBusesThatOfferIt) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 20000, 1);
  fake.add_w1("28-000000000002", 20000, 1);
  fake.add_w1("28-000000000003", 20000, 2);
  fake.offer_bulk_read(1);
  const SensorTree tree(dir.path().string());
  const auto converted =
      tree.bulk_convert({"28-000000000001", "28-000000000002", "28-000000000003", "28-gone"}, 0);
  EXPECT_EQ(converted, (std::vector<std::string>{"28-000000000001", "28-000000000002"}));
  // The trigger goes to the bus master; a bus without the file gets none.
  EXPECT_EQ(TempDir::read(fake.bulk_read_file(1)), "trigger\n");
  EXPECT_FALSE(std::filesystem::exists(fake.bulk_read_file(2)));
}

}  // namespace
}  // namespace column
