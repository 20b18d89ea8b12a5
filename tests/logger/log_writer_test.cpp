// The log's one writer: whole lines with one write each, and the takeover from a logger that
// still holds the log, in processes of their own.
#include "logger/log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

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

// The log stays open from line to line, but each line goes to the file the log's name leads to
// now: a log moved away (rotated), replaced by another file or emptied in place.
TEST(LogWriter, EachLineGoesWhereTheLogsNameLeads) {
  TempDir dir;
  const std::string log = dir.file("keeper.log");
  LogWriter writer(log);
  writer.append("12:00:00      1.00");
  std::filesystem::rename(log, dir.file("keeper.log.1"));
  writer.append("12:00:01      2.00");
  EXPECT_EQ(TempDir::read(dir.file("keeper.log.1")), "12:00:00      1.00\r\n");
  EXPECT_EQ(TempDir::read(log), "12:00:01      2.00\r\n");
  dir.write("keeper.log.new", "other\r\n");
  std::filesystem::rename(dir.file("keeper.log.new"), log);
  writer.append("12:00:02      3.00");
  EXPECT_EQ(TempDir::read(log), "other\r\n12:00:02      3.00\r\n");
  dir.write("keeper.log", "");
  writer.append("12:00:03      4.00");
  EXPECT_EQ(TempDir::read(log), "12:00:03      4.00\r\n");
  EXPECT_EQ(TempDir::read(dir.file("keeper.log.1")), "12:00:00      1.00\r\n");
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

// A full disk (here a file-size limit) takes only a part of a line: the part is taken back, so
// that the next line starts on a line of its own instead of being glued onto the cut one.
TEST(LogWriter, ALineTheDiskTookOnlyInPartIsTakenBack) {
  TempDir dir;
  const std::string old = "08:58:05     21.00     22.00\r\n";
  const std::string log = dir.write("keeper.log", old);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    LogWriter writer(log);
    const rlimit limit{old.size() + 10, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    bool refused = false;
    try {
      writer.append("08:58:06     21.08     22.00");
    } catch (const WriterError&) {
      refused = true;
    }
    if (!refused) ::_exit(11);
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(12);
    writer.append("08:58:18     21.00     22.00");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TempDir::read(log), old + "08:58:18     21.00     22.00\r\n");
}

// A child that holds the log's lock without saying so in the lock file (a logger that has just
// taken it), and one that holds nothing: the processes of two loggers started at once while
// the file still names one that has ended, whose number is now another's.
pid_t start_silent_holder(const std::string& lock) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    (void)::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char c;
  (void)::read(ready[0], &c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return pid;
}

TEST(LogWriter, TheHolderAskedToEndIsTheOneThatHoldsTheLock) {
  TempDir dir;
  const std::string log = dir.file("keeper.log");
  const std::string lock = LogWriter::lock_path(log);
  // Not a holder: the number the lock file names.
  const pid_t bystander = ::fork();
  ASSERT_GE(bystander, 0);
  if (bystander == 0) {
    for (;;) ::pause();
  }
  dir.write("keeper.log.lock", std::to_string(bystander) + "\n");
  const pid_t holder = start_silent_holder(lock);
  ASSERT_GT(holder, 0);

  std::vector<pid_t> told;
  std::string failure;
  try {
    LogWriter writer(log, {1000, 1000}, [&](pid_t p) { told.push_back(p); });
  } catch (const WriterError& e) {
    failure = e.what();
  }
  EXPECT_EQ(failure, "");
  EXPECT_EQ(told, std::vector<pid_t>{holder});
  // The holder was asked to end; whatever happened, neither child is left behind.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 200 && ended == 0; ++i) {
    ended = ::waitpid(holder, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ::kill(holder, SIGKILL);
    ::waitpid(holder, &status, 0);
    ADD_FAILURE() << "the holder was not asked to end";
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  }
  // The bystander got no signal: it is still there to be ended here.
  EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0);
  ::kill(bystander, SIGKILL);
  ::waitpid(bystander, nullptr, 0);
}

}  // namespace
}  // namespace column
