/*
 * Checks the simulated sensor log from both ends: the fixed-width lines and the clock text, and
 * the Logger that turns true temperatures into noisy readings and appends them to a file. Lines
 * passed to write wait in memory until flush, a full buffer or the logger's destruction puts them
 * in the file, so most tests flush before they read it back. The field checks use log_field and
 * read_last_line from the acquisition and text file headers, which ties the written layout to the
 * reading side.
 */
#include "plant/logger.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "cycle/acquisition.h"
#include "platform/text_file.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::TempDir;

// The last sensor is truly zero, so the layout test also covers the shortest number, "0.00".
const std::array<double, kSensors> kTruth{21.5, 78.3, 95.1, 30, 0};

TEST(LoggerLine, TheControllerCutsTheReadingsFromTheirColumns) {
  const std::string line = log_line(12 * 3600 + 5, kTruth);
  // Eight characters of clock plus five fields of a blank and nine characters: 8 + 5 * 10 = 58.
  // Field positions count from 1, hence 10, 20, 30, 40 and 50 below.
  EXPECT_EQ(line.size(), 58u);
  EXPECT_EQ(log_field(line, 1, 8), "12:00:05");
  EXPECT_EQ(log_field(line, 10, 9), "21.50");
  EXPECT_EQ(log_field(line, 20, 9), "78.30");
  EXPECT_EQ(log_field(line, 30, 9), "95.10");
  EXPECT_EQ(log_field(line, 40, 9), "30.00");
  EXPECT_EQ(log_field(line, 50, 9), "0.00");
  // The separators between the fields are blanks, so nothing runs into a neighbour.
  for (std::size_t pos : {9u, 19u, 29u, 39u, 49u}) EXPECT_EQ(line[pos - 1], ' ') << pos;
}

TEST(LoggerLine, ClockWrapsAtMidnight) {
  EXPECT_EQ(clock_text(0), "00:00:00");
  EXPECT_EQ(clock_text(23 * 3600 + 59 * 60 + 59), "23:59:59");
  // 86461 s less one day of 86400 s leaves 61 s, one minute and one second past midnight.
  EXPECT_EQ(clock_text(24 * 3600 + 61), "00:01:01");
}

TEST(Logger, AppendsOneLineASecondEndedByCrLf) {
  TempDir dir;
  const std::string path = dir.write("keeper.log", "old line\r\n");
  // The arguments after the path are the noise bound and the seed; a bound of 0 makes the logged
  // values equal kTruth, so whole lines can be compared.
  Logger logger(path, 0, 1);
  EXPECT_TRUE(logger.write(100, kTruth));
  EXPECT_TRUE(logger.write(101, kTruth));
  EXPECT_EQ(TempDir::read(path), "old line\r\n");  // not before the flush
  logger.flush();
  const std::string bytes = TempDir::read(path);
  EXPECT_EQ(bytes,
            "old line\r\n" + log_line(100, kTruth) + "\r\n" + log_line(101, kTruth) + "\r\n");
  EXPECT_EQ(read_last_line(path, CodePage::utf8, 58).text, log_line(101, kTruth));
}

TEST(Logger, NoiseStaysWithinItsBoundAndRepeatsForTheSameSeed) {
  TempDir dir;
  Logger a(dir.file("a.log"), 0.05, 7), b(dir.file("b.log"), 0.05, 7),
      c(dir.file("c.log"), 0.05, 8);
  // Gathered over all 200 steps, because a single reading from two seeds, or one with noise, may
  // happen to coincide.
  bool differs = false, moves = false;
  for (int i = 0; i < 200; ++i) {
    a.write(i, kTruth);
    b.write(i, kTruth);
    c.write(i, kTruth);
    for (std::size_t s = 0; s < kSensors; ++s) {
      EXPECT_LE(std::abs(a.readings()[s] - kTruth[s]), 0.05);
      EXPECT_DOUBLE_EQ(a.readings()[s], b.readings()[s]);
      if (a.readings()[s] != c.readings()[s]) differs = true;
      if (a.readings()[s] != kTruth[s]) moves = true;
    }
  }
  EXPECT_TRUE(differs);
  EXPECT_TRUE(moves);
  a.flush();
  b.flush();
  EXPECT_EQ(TempDir::read(dir.file("a.log")), TempDir::read(dir.file("b.log")));
}

TEST(Logger, AHungLoggerWritesNothingAndResumesOnlyWhenItMerelyHung) {
  TempDir dir;
  const std::string path = dir.file("keeper.log");
  Logger logger(path, 0, 1);
  logger.write(1, kTruth);
  logger.hang(true);
  EXPECT_FALSE(logger.write(2, kTruth));
  logger.started_again();
  EXPECT_TRUE(logger.write(3, kTruth));

  // hang(true) was a hang that a restart cures; after hang(false) the logger stays hung even when
  // started again.
  logger.hang(false);
  EXPECT_FALSE(logger.write(4, kTruth));
  logger.started_again();
  EXPECT_FALSE(logger.write(5, kTruth));
  EXPECT_TRUE(logger.hung());
  logger.flush();
  EXPECT_EQ(TempDir::read(path), log_line(1, kTruth) + "\r\n" + log_line(3, kTruth) + "\r\n");
}

TEST(Logger, AFailedSensorReadsZero) {
  TempDir dir;
  Logger logger(dir.file("keeper.log"), 0.05, 1);
  // Sensors are numbered from 1 here, so sensor 2 is readings()[1] and the field at position 20.
  logger.fail_sensor(2);
  logger.write(1, kTruth);
  logger.flush();
  // Exactly zero despite the 0.05 bound: a failed sensor gets no noise.
  EXPECT_EQ(logger.readings()[1], 0.0);
  EXPECT_EQ(log_field(read_last_line(dir.file("keeper.log"), CodePage::utf8, 58).text, 20, 9),
            "0.00");
  EXPECT_NE(logger.readings()[0], 0.0);
}

TEST(Logger, ALogThatCannotBeWrittenIsAnError) {
  TempDir dir;
  Logger logger(dir.file("no such folder/keeper.log"), 0, 1);
  logger.write(1, kTruth);
  EXPECT_THROW(logger.flush(), std::runtime_error);
}

// The log stays open between flushes; a log that an editor or a script replaced or deleted
// meanwhile is started again under its path, not written into a file nobody can see.
TEST(Logger, ALogRemovedOrReplacedUnderItIsStartedAgain) {
  TempDir dir;
  const std::string path = dir.file("keeper.log");
  Logger logger(path, 0, 1);
  logger.write(1, kTruth);
  logger.flush();

  ASSERT_EQ(::unlink(path.c_str()), 0);
  logger.write(2, kTruth);
  logger.flush();
  EXPECT_EQ(TempDir::read(path), log_line(2, kTruth) + "\r\n");

  const std::string other = dir.write("other.log", "replaced\r\n");
  ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
  logger.write(3, kTruth);
  logger.flush();
  EXPECT_EQ(TempDir::read(path), "replaced\r\n" + log_line(3, kTruth) + "\r\n");
}

// Lines between two flushes wait in memory only up to a bound: a long run in which the
// controller never looks still reaches the log as it goes.
TEST(Logger, ManyWaitingLinesReachTheLogWithoutAFlush) {
  TempDir dir;
  const std::string path = dir.file("keeper.log");
  Logger logger(path, 0, 1);
  for (int s = 0; s < 3600; ++s) logger.write(s, kTruth);
  // The logger is still alive and was never flushed, so whatever is here was written by write
  // itself. Each line takes 58 + 2 = 60 bytes, and the newest may still be waiting, hence an upper
  // bound instead of an exact size.
  const std::string bytes = TempDir::read(path);
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_LE(bytes.size(), 3600u * 60);
  EXPECT_EQ(bytes.size() % 60, 0u);  // whole lines only
}

TEST(Logger, LinesNotFlushedReachTheLogWhenTheLoggerEnds) {
  TempDir dir;
  const std::string path = dir.file("keeper.log");
  {
    // The inner scope destroys the logger before the file is read.
    Logger logger(path, 0, 1);
    logger.write(7, kTruth);
  }
  EXPECT_EQ(TempDir::read(path), log_line(7, kTruth) + "\r\n");
}

}  // namespace
}  // namespace column
