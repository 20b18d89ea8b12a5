// The logger's periods: five sensors read at once into one line, failed sensors written 0.00
// and reported once, the DS18B20's power-on value read again, and the lines in the log.
#include "logger/sensor_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "sensor_tree.h"
#include "temp_dir.h"

namespace column {
namespace {

using namespace std::chrono_literals;
using testing::FakeSensorTree;
using testing::TempDir;

struct RecordingReporter : Reporter {
  std::vector<std::string> said;
  void error(const std::string& text) override { said.push_back("error: " + text); }
  void notice(const std::string& text) override { said.push_back("notice: " + text); }
};

SensorRef w1(const std::string& device) { return {SensorRef::Kind::w1, device, {}}; }

std::chrono::steady_clock::time_point soon() { return std::chrono::steady_clock::now() + 5s; }

TEST(SensorLogger, ReadsEveryFieldAndReportsAFailureOnceUntilItEnds) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 21500);
  fake.add_w1("28-000000000002", 78312);
  fake.add_hwmon(3, "d5next", {{"Coolant temp", 30000}});
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string()),
                      {w1("28-000000000001"), w1("28-000000000002"),
                       SensorRef{SensorRef::Kind::hwmon, "d5next", "Coolant temp"}, SensorRef{},
                       w1("28-000000000001")},
                      reporter);

  EXPECT_EQ(logger.read_all(soon()), (Readings{21.5, 78.312, 30.0, std::nullopt, 21.5}));
  EXPECT_TRUE(reporter.said.empty());  // a field without a sensor is no failure

  fake.set_w1("28-000000000002", 78400, false);
  EXPECT_EQ(logger.read_all(soon())[1], std::nullopt);
  EXPECT_EQ(logger.read_all(soon())[1], std::nullopt);
  // The sensor vanishes from the bus in the middle of the run, and comes back.
  fake.remove_w1("28-000000000002");
  EXPECT_EQ(logger.read_all(soon())[1], std::nullopt);
  fake.add_w1("28-000000000002", 79000);
  EXPECT_EQ(logger.read_all(soon())[1], 79.0);
  EXPECT_EQ(reporter.said,
            (std::vector<std::string>{
                "error: sensor2 (w1 28-000000000002): CRC error; the log shows 0.00",
                "error: sensor2 (w1 28-000000000002): gone from the 1-Wire bus; the log shows 0.00",
                "notice: sensor2 (w1 28-000000000002): reading again"}));
}

// The sensors' answers, in place of the kernel's: each read of a w1_slave is one conversion,
// answered from a script. Reads may wait at a gate that the test opens.
class ScriptedAnswers {
 public:
  // -1 stands for an answer whose CRC fails.
  void add(const std::string& device, std::vector<long> millidegrees) {
    std::lock_guard lock(m_);
    for (long v : millidegrees) script_[device].push_back(v);
  }
  // The device's last answer stands for every read after it.
  void keep_last(const std::string& device) { kept_.push_back(device); }
  // Reads wait until `count` of them have begun (or give up after 5 s and note it).
  void gather(int count) { gather_ = count; }
  // Reads of this device wait until open_gate().
  void close_gate(const std::string& device) { gated_ = device; }
  void open_gate() {
    std::lock_guard lock(m_);
    gated_.clear();
    changed_.notify_all();
  }
  bool gathered_in_time() const { return !gave_up_; }
  std::size_t left(const std::string& device) {
    std::lock_guard lock(m_);
    return script_[device].size();
  }

  AttributeReader reader() {
    return [this](const std::string& path) -> FileText {
      const std::string folder = path.substr(0, path.rfind('/'));
      const std::string device = folder.substr(folder.rfind('/') + 1);
      std::unique_lock lock(m_);
      ++arrived_;
      changed_.notify_all();
      if (!changed_.wait_for(lock, 5s, [&] { return arrived_ >= gather_; })) gave_up_ = true;
      changed_.wait_for(lock, 5s, [&] { return gated_ != device; });
      auto& answers = script_[device];
      if (answers.empty()) return {std::nullopt, "read more often than scripted"};
      const long v = answers.front();
      if (v == -1) {  // a CRC error
        answers.pop_front();
        return {FakeSensorTree::w1_slave_text(20000, false), {}};
      }
      if (answers.size() > 1 || std::find(kept_.begin(), kept_.end(), device) == kept_.end())
        answers.pop_front();
      return {FakeSensorTree::w1_slave_text(v, true), {}};
    };
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::map<std::string, std::deque<long>> script_;
  int arrived_ = 0, gather_ = 0;  // reads begun so far; reads to wait for
  std::string gated_;
  std::vector<std::string> kept_;
  bool gave_up_ = false;
};

TEST(SensorLogger, ThePowerOnValueIsReadAgainUnlessTheColumnIsNearIt) {
  struct Case {
    std::vector<long> answers;  // every conversion the sensor is asked for, in order
    std::vector<std::optional<double>> logged;
  } cases[] = {
      {{85000, 21000}, {21.0}},                                 // after power-on: read again
      {{85000, 85000}, {85.0}},                                 // a second 85.000 is a temperature
      {{84500, 85000}, {84.5, 85.0}},                           // near 85 already: no second read
      {{20000, 85000, 20500}, {20.0, 20.5}},                    // a reset in the middle of the run
      {{84500, -1, 85000, 21000}, {84.5, std::nullopt, 21.0}},  // back after a failure
  };
  for (const Case& c : cases) {
    TempDir dir;
    FakeSensorTree fake(dir.path().string());
    fake.add_w1("28-000000000001", 0);
    ScriptedAnswers sensor;
    sensor.add("28-000000000001", c.answers);
    RecordingReporter reporter;
    SensorLogger logger(SensorTree(dir.path().string(), sensor.reader()), {w1("28-000000000001")},
                        reporter);
    std::vector<std::optional<double>> logged;
    for (std::size_t i = 0; i < c.logged.size(); ++i) logged.push_back(logger.read_all(soon())[0]);
    EXPECT_EQ(logged, c.logged) << c.answers.size();
    EXPECT_EQ(sensor.left("28-000000000001"), 0u) << c.answers.size();
  }
}

TEST(SensorLogger, TheFiveSensorsAreReadAtOnce) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  ScriptedAnswers answers;
  std::array<SensorRef, kLogSensors> sensors;
  for (int i = 0; i < 5; ++i) {
    const std::string device = "28-00000000000" + std::to_string(i);
    fake.add_w1(device, 0);
    answers.add(device, {20000 + 1000 * i});
    sensors[static_cast<std::size_t>(i)] = w1(device);
  }
  // No sensor answers before all five are converting: read one after another, the first read
  // would wait for the other four (here: until the script gives up after 5 s).
  answers.gather(5);
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string(), answers.reader()), sensors, reporter);
  EXPECT_EQ(logger.read_all(std::chrono::steady_clock::now() + 20s),
            (Readings{20.0, 21.0, 22.0, 23.0, 24.0}));
  EXPECT_TRUE(answers.gathered_in_time());
}

TEST(SensorLogger, ASensorThatDoesNotAnswerInThePeriodWritesZeroAndIsNotAskedTwice) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 0);
  fake.add_w1("28-000000000002", 0);
  ScriptedAnswers answers;
  answers.add("28-000000000001", {30000, 31000});
  answers.add("28-000000000002", {22000});
  answers.keep_last("28-000000000002");
  answers.close_gate("28-000000000001");
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string(), answers.reader()),
                      {w1("28-000000000001"), w1("28-000000000002")}, reporter);
  const auto now = std::chrono::steady_clock::now;
  EXPECT_EQ(logger.read_all(now() + 50ms), (Readings{std::nullopt, 22.0}));
  EXPECT_EQ(logger.read_all(now() + 50ms), (Readings{std::nullopt, 22.0}));
  // The first read ends at last; its reading is too old for a line. Until the thread has
  // taken it in, the sensor is still reading.
  answers.open_gate();
  std::optional<double> reading;
  for (int tries = 0; tries < 5000 && !reading; ++tries) {
    reading = logger.read_all(soon())[0];
    if (!reading) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(reading, 31.0);
  EXPECT_EQ(reporter.said,
            (std::vector<std::string>{
                "error: sensor1 (w1 28-000000000001): no reading within the period; the log "
                "shows 0.00",
                "error: sensor1 (w1 28-000000000001): still reading (the last read has not "
                "ended); the log shows 0.00",
                "notice: sensor1 (w1 28-000000000001): reading again"}));
}

TEST(SensorLogger, ABulkConversionComesFirstWhereTheBusOffersIt) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 20000);
  fake.offer_bulk_read();
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string()), {w1("28-000000000001")}, reporter);
  EXPECT_EQ(logger.read_all(soon())[0], 20.0);
  EXPECT_EQ(TempDir::read(fake.bulk_read_file()), "trigger\n");
  // Plugged in again on another bus between lines: read there, and converted with that bus.
  fake.remove_w1("28-000000000001");
  EXPECT_EQ(logger.read_all(soon())[0], std::nullopt);
  fake.add_w1("28-000000000001", 21000, 2);
  fake.offer_bulk_read(2);
  EXPECT_EQ(logger.read_all(soon())[0], 21.0);
  EXPECT_EQ(logger.read_all(soon())[0], 21.0);
  EXPECT_EQ(TempDir::read(fake.bulk_read_file(2)), "trigger\n");
}

TEST(SensorLogger, RunWritesALineAPeriodInTheControllersLayout) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", -1500);
  fake.add_hwmon(0, "acpitz", {{"", 105250}});
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string()),
                      {w1("28-000000000001"), SensorRef{SensorRef::Kind::hwmon, "acpitz", "temp1"},
                       w1("28-00000000000f"), SensorRef{}, SensorRef{}},
                      reporter);
  LogWriter writer(dir.file("keeper.log"));
  std::vector<std::chrono::steady_clock::time_point> waited_until;
  int written = 0;
  run_logger(logger, writer, 100, reporter,
             periodic_clock(100,
                            [&](auto until) {
                              waited_until.push_back(until);
                              return true;
                            }),
             3, [&] { ++written; });
  // The first line at once, then one a period, the periods counted from the first.
  ASSERT_EQ(waited_until.size(), 2u);
  EXPECT_EQ(waited_until[1] - waited_until[0], 100ms);
  EXPECT_EQ(written, 3);
  const std::string log = TempDir::read(dir.file("keeper.log"));
  ASSERT_EQ(log.size(), 3 * 60u) << log;
  for (int i = 0; i < 3; ++i) {
    const std::string line = log.substr(static_cast<std::size_t>(i) * 60, 60);
    EXPECT_EQ(line.substr(8), "     -1.50    105.25      0.00      0.00      0.00\r\n");
    EXPECT_EQ(line[2], ':');
    EXPECT_EQ(line[5], ':');
  }
  // The missing sensor is reported once for the three lines.
  EXPECT_EQ(reporter.said, (std::vector<std::string>{
                               "error: sensor3 (w1 28-00000000000f): gone from the 1-Wire bus; "
                               "the log shows 0.00"}));
}

TEST(SensorLogger, AnOrderToEndEndsTheRun) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string()), {}, reporter);
  LogWriter writer(dir.file("keeper.log"));
  run_logger(logger, writer, 1000, reporter, periodic_clock(1000, [](auto) { return false; }));
  EXPECT_EQ(TempDir::read(dir.file("keeper.log")).size(), 60u);
}

// The zone is read once, at the start, and its rules give summer time: the times of the lines
// stay local across the change (here the last Sunday of March, 01:00 UTC, in central Europe).
TEST(SensorLogger, LineTimesStayLocalAcrossTheChangeToSummerTime) {
  const char* before = std::getenv("TZ");
  const std::string kept = before ? before : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  const auto at = [](std::time_t utc) {
    return line_time(std::chrono::system_clock::from_time_t(utc));
  };
  const std::time_t change = 1774746000;  // 2026-03-29 01:00:00 UTC
  EXPECT_EQ(at(change - 1), "01:59:59");
  EXPECT_EQ(at(change), "03:00:00");
  EXPECT_EQ(at(change + 3600), "04:00:00");
  if (before) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// A simulator steps the logger: each line has the time it is given, and the run ends when the
// times do.
TEST(SensorLogger, LinesTakeTheTimesTheirClockGives) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 20000);
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string()), {w1("28-000000000001")}, reporter);
  LogWriter writer(dir.file("keeper.log"));
  std::vector<std::string> times = {"08:00:01", "08:00:02"};
  std::size_t next = 0;
  run_logger(logger, writer, 1000, reporter, [&]() -> std::optional<std::string> {
    if (next == times.size()) return std::nullopt;
    if (next == 1) fake.set_w1("28-000000000001", 20500);
    return times[next++];
  });
  EXPECT_EQ(TempDir::read(dir.file("keeper.log")),
            "08:00:01     20.00      0.00      0.00      0.00      0.00\r\n"
            "08:00:02     20.50      0.00      0.00      0.00      0.00\r\n");
}

// A logger that took the log over may be given the time the one before it wrote last: that
// time is not written a second time, the next one is.
TEST(SensorLogger, ATimeTheLogEndsWithIsNotWrittenAgain) {
  TempDir dir;
  FakeSensorTree fake(dir.path().string());
  fake.add_w1("28-000000000001", 20000);
  const std::string before = "08:00:01     19.50      0.00      0.00      0.00      0.00\r\n";
  dir.write("keeper.log", before);
  RecordingReporter reporter;
  SensorLogger logger(SensorTree(dir.path().string()), {w1("28-000000000001")}, reporter);
  LogWriter writer(dir.file("keeper.log"));
  EXPECT_EQ(writer.time_before(), "08:00:01");
  std::vector<std::string> times = {"08:00:01", "08:00:02", "08:00:02"};
  std::size_t next = 0;
  int written = 0;
  run_logger(
      logger, writer, 1000, reporter,
      [&]() -> std::optional<std::string> {
        if (next == times.size()) return std::nullopt;
        return times[next++];
      },
      0, [&] { ++written; });
  EXPECT_EQ(written, 3);  // told of each period, the one without a line too
  // Later periods of the same second are the period's own, as before.
  EXPECT_EQ(TempDir::read(dir.file("keeper.log")),
            before + "08:00:02     20.00      0.00      0.00      0.00      0.00\r\n" +
                "08:00:02     20.00      0.00      0.00      0.00      0.00\r\n");
}

}  // namespace
}  // namespace column
