// column-guard itself at the other end of a real link, for the demo's simulated port: it says
// on standard error what it writes, which this test reads from a file.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/guard_link.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::TempDir;

// Runs in a folder of its own (the takeover socket is named after it), with the guards'
// standard error in a file.
class ColumnGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    if (::fchdir(old_dir_) != 0) ADD_FAILURE() << "cannot go back";
    ::close(old_dir_);
  }

  std::unique_ptr<GuardLink> start() {
    // The guard inherits standard error: ours goes to the file meanwhile.
    const int log = ::open(dir_.file("guard.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int saved = ::dup(2);
    ::dup2(log, 2);
    auto link = GuardLink::start(COLUMN_GUARD, {"--simulated"});
    ::dup2(saved, 2);
    ::close(saved);
    ::close(log);
    return link;
  }
  // The guards' standard error once it holds `text` (or after five seconds).
  std::string said(const std::string& text) {
    std::string now;
    for (int i = 0; i < 500; ++i) {
      now = TempDir::read(dir_.file("guard.err"));
      if (now.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return now;
  }
  static bool ends(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir dir_;
  int old_dir_ = -1;
};

const std::string kDied =
    "column-guard: the controller ended while the system runs (port at 9): the simulated "
    "column's port would get the stop byte 6\n";

TEST_F(ColumnGuard, AControllerThatEndsWhileRunningLeavesTheStopByteUntilTheNextTakesOver) {
  auto link = start();
  link->tell(9, 6, true);
  const pid_t first = link->pid();
  link.reset();  // the controller's end of the link closes without an orderly end
  EXPECT_EQ(said(kDied), kDied);
  // The guard holds the relays until the next controller of this folder asks for them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::kill(first, 0), 0);
  link = start();
  EXPECT_TRUE(ends(first));
  EXPECT_EQ(said("over"), kDied + "column-guard: a new controller takes the relays over\n");
  link->orderly_end();
  const pid_t second = link->pid();
  link.reset();
  EXPECT_TRUE(ends(second));
}

TEST_F(ColumnGuard, AnOrderlyEndOrAStoppedSystemEndsItQuietly) {
  for (bool running : {true, false}) {
    auto link = start();
    link->tell(9, 6, running);
    if (running) link->orderly_end();
    const pid_t pid = link->pid();
    link.reset();
    EXPECT_TRUE(ends(pid)) << running;
  }
  // Both have ended: whatever they had to say is in the file.
  EXPECT_EQ(TempDir::read(dir_.file("guard.err")), "");
}

TEST_F(ColumnGuard, BeatsThatStopForThreePeriodsWhileRunningWriteTheStopByte) {
  auto link = start();
  link->tell(9, 6, true);
  link->beat(100);
  const std::string stopped =
      "(3 periods of 100 ms) while the system runs (port at 9): the simulated column's port "
      "would get the stop byte 6\n";
  const std::string text = said(stopped);
  EXPECT_EQ(text.rfind("column-guard: the control cycle has not run for ", 0), 0u) << text;
  EXPECT_NE(text.find(stopped), std::string::npos) << text;
  link->beat(100);
  EXPECT_NE(said("again").find("column-guard: the control cycle runs again\n"), std::string::npos);
  link->tell(6, 6, false);  // stopped: no beats are missed any more
  link->orderly_end();
  const pid_t pid = link->pid();
  link.reset();
  EXPECT_TRUE(ends(pid));
}

}  // namespace
}  // namespace column
