// The log's one writer: whole lines with one write each, and the takeover from a logger that
// still holds the log, in processes of their own.
#include "logger/log_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "temp_dir.h"

namespace column {
namespace {

using testing::TempDir;

TEST(LogWriter, AppendsWholeLinesEndedByCrLf) {
  TempDir dir;
  const std::string log = dir.write("keeper.log", "old line\r\n");
  LogWriter writer(log);
  writer.append("12:00:00      1.00");
  writer.append("12:00:01      2.00");
  EXPECT_EQ(TempDir::read(log), "old line\r\n12:00:00      1.00\r\n12:00:01      2.00\r\n");
  // The lock file names the writer.
  EXPECT_EQ(TempDir::read(LogWriter::lock_path(log)), std::to_string(::getpid()) + "\n");
  // A log removed under the writer is started again.
  std::filesystem::remove(log);
  writer.append("12:00:02      3.00");
  EXPECT_EQ(TempDir::read(log), "12:00:02      3.00\r\n");
}

TEST(LogWriter, ALogInAFolderThatIsNotThereFails) {
  TempDir dir;
  EXPECT_THROW(LogWriter(dir.file("no/keeper.log")), WriterError);
}

// A child that takes the log, says so through a pipe, and then hangs: stopped, or ignoring
// SIGTERM while it sleeps.
pid_t start_hung_writer(const std::string& log, bool ignores_term) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (ignores_term) ::signal(SIGTERM, SIG_IGN);
    LogWriter writer(log);
    writer.append("old writer");
    (void)::write(ready[1], "x", 1);
    if (ignores_term) {
      for (;;) ::pause();
    }
    ::raise(SIGSTOP);
    for (;;) ::pause();
  }
  char c;
  (void)::read(ready[0], &c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return pid;
}

TEST(LogWriter, TakesTheLogOverFromAHungWriter) {
  for (bool ignores_term : {false, true}) {
    TempDir dir;
    const std::string log = dir.file("keeper.log");
    const pid_t old = start_hung_writer(log, ignores_term);
    ASSERT_GT(old, 0);
    pid_t told = 0;
    LogWriter writer(log, {200, 2000}, [&](pid_t p) { told = p; });
    EXPECT_EQ(told, old);
    int status = 0;
    ASSERT_EQ(::waitpid(old, &status, 0), old);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), ignores_term ? SIGKILL : SIGTERM);
    writer.append("new writer");
    EXPECT_EQ(TempDir::read(log), "old writer\r\nnew writer\r\n");
    EXPECT_EQ(TempDir::read(LogWriter::lock_path(log)), std::to_string(::getpid()) + "\n");
  }
}

TEST(LogWriter, AWriterThatCannotBeEndedKeepsTheLogAndTheNewOneFails) {
  TempDir dir;
  const std::string log = dir.file("keeper.log");
  // This process holds the lock through another open file; signals to itself are not sent
  // since the holder's id is its own, so the new writer can only wait and give up.
  LogWriter first(log);
  EXPECT_THROW(LogWriter(log, {50, 50}), WriterError);
  first.append("still the first");
  EXPECT_EQ(TempDir::read(log), "still the first\r\n");
}

}  // namespace
}  // namespace column
