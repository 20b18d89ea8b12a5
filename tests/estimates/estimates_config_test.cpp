/*
 * Writes small settings files into a temporary folder and reads each back through
 * read_estimates_config. A missing file yields an empty optional, a readable one yields a filled
 * config, and a bad one ends in a failure whose text is compared.
 */
#include "estimates/estimates_config.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace column {
namespace {

using testing::failure_text;
using testing::TempDir;

TEST(EstimatesConfig, NoFileGivesNothingAndAFileGivesItsValues) {
  TempDir dir;
  EXPECT_FALSE(read_estimates_config(dir.file("estimates.conf")).has_value());
  // The text mixes CRLF and LF line ends, a comment, a blank line and a decimal comma, so 98,6 has
  // to come back as 98.6.
  const auto config = read_estimates_config(dir.write("estimates.conf",
                                                      "# the column in the garage\r\n"
                                                      "head_sensor = packing\r\n"
                                                      "\n"
                                                      "pressure_kpa = 98,6\n"
                                                      "pressure_sensor = bmp280\n"
                                                      "flow_ml_per_min = 45.5\n"));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->head_sensor, HeadSensor::packing);
  EXPECT_DOUBLE_EQ(config->pressure_kpa, 98.6);
  EXPECT_EQ(config->pressure_sensor, "bmp280");
  EXPECT_DOUBLE_EQ(config->flow_ml_per_min, 45.5);
  // An empty file still counts as a config, unlike a missing one, and each key left out keeps its
  // default.
  const auto defaults = read_estimates_config(dir.write("empty.conf", ""));
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->head_sensor, HeadSensor::regulated);
  EXPECT_DOUBLE_EQ(defaults->pressure_kpa, 101.325);
  // Zero means that no flow was given; a written 0 is refused in the cases below.
  EXPECT_EQ(defaults->flow_ml_per_min, 0);
}

TEST(EstimatesConfig, AFileThatIsNotRightSaysWhereAndWhy) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* failure;
  } cases[] = {
      {"head_sensor = tank\n", "line 1: head_sensor: dephlegmator or packing, not \"tank\""},
      {"\npressure_kpa = 10\n", "line 2: pressure_kpa: a number of kPa 50..120, not \"10\""},
      {"pressure_kpa = 101.3 hPa\n", "pressure_kpa: a number of kPa 50..120"},
      {"flow_ml_per_min = 0\n", "flow_ml_per_min: a number of ml above 0, not \"0\""},
      {"flow_ml_per_min = nan\n", "flow_ml_per_min: a number of ml above 0"},
      {"pressure_sensor = ../../etc\n", "pressure_sensor: the name of an IIO device"},
      {"flow = 40\n", "line 1: unknown key \"flow\""},
      {"flow_ml_per_min 40\n", "line 1: no '=' in \"flow_ml_per_min 40\""},
      {"pressure_kpa = 99\npressure_kpa = 98\n", "line 2: pressure_kpa given twice"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("estimates.conf", c.text);
    const std::string failure = failure_text([&] { read_estimates_config(path); });
    EXPECT_NE(failure.find(c.failure), std::string::npos) << c.text << " -> " << failure;
    // rfind with position 0 matches only at the start, so the message must begin with the file's
    // path.
    EXPECT_EQ(failure.rfind(path, 0), 0u) << failure;
  }
  // A folder in the file's place is refused, never read.
  std::filesystem::create_directory(dir.file("folder.conf"));
  EXPECT_NE(failure_text([&] { read_estimates_config(dir.file("folder.conf")); }), "(no failure)");
}

}  // namespace
}  // namespace column
