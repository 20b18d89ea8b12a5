#include "platform/linux_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/failure.h"
#include "temp_dir.h"

namespace column {
namespace {

using column::testing::TempDir;

using column::testing::failure_text;

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Waits for a file a started program writes; false after a generous limit.
bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string make_script(const TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir.write(name, "#!/bin/sh\n" + body);
  EXPECT_EQ(chmod(path.c_str(), 0755), 0);
  return path;
}

TEST(PpdevPort, FailsWithoutUsableDeviceAndKeepsNothingOpen) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::string devices[] = {
      dir.file("no-such-parport"),
      dir.write("plain-file", "x"),  // opens, but the claim is refused
      dir.file("fifo"),              // with nobody at the other end, opening must not wait
      "/dev/null",
  };
  const std::size_t before = open_descriptors();
  for (const auto& device : devices) {
    PpdevPort port(device);
    EXPECT_FALSE(port.write(0x55)) << device;
    EXPECT_FALSE(port.write(0x55)) << device;  // tried afresh, and refused again
    EXPECT_FALSE(port.claimed()) << device;
    LinuxPlatform platform(device);
    EXPECT_FALSE(platform.port().write_first(0x378, 0x55)) << device;
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(DirectPortWrite, FailsWithoutPortRights) {
  // Runs in a child that gives up root first, so no real port is ever written. Had the write
  // gone ahead without the right, the child would die from the trap instead of exiting.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
#if defined(__x86_64__) || defined(__i386__)
    if (ioperm(0x378, 1, 1) == 0) _exit(3);  // the right is still there
#endif
    LinuxPlatform platform;
    const bool first = direct_port_write(0x378, 0x55);
    const bool second = platform.port().write_second(0x378, 0x55);
    _exit(first || second ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) {
    GTEST_SKIP() << "cannot drop the port I/O right here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SpawnProgram, ReportsWhyItCannotStart) {
  TempDir dir;
  const auto not_executable = dir.write("data.txt", "#!/bin/sh\n");
  struct Case {
    std::string path;
    std::string text;
  };
  const Case cases[] = {
      {dir.file("missing-program"), "No such file or directory"},
      {not_executable, "Permission denied"},
      {"true", "No such file or directory"},  // a bare name is not looked up in PATH
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_text([&] { spawn_program(c.path); }), c.text) << c.path;
    LinuxPlatform platform;
    EXPECT_EQ(failure_text([&] { platform.start_program(c.path); }), c.text) << c.path;
  }
}

TEST(SpawnProgram, RunsFileItselfWithEnvironmentAndNoBlockedSignals) {
  TempDir dir;
  // A space in the name: the path is one program file, never split into arguments.
  const auto script = make_script(dir, "my program",
                                  "{ echo \"$COLUMN_TEST_VALUE\"; echo \"$#\";\n"
                                  "  grep SigBlk /proc/self/status; } > \"$0.tmp\"\n"
                                  "mv \"$0.tmp\" \"$0.ran\"\n");
  ASSERT_EQ(setenv("COLUMN_TEST_VALUE", "passed on", 1), 0);
  sigset_t block;
  sigset_t saved;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &saved), 0);

  spawn_program(script);

  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  unsetenv("COLUMN_TEST_VALUE");
  ASSERT_TRUE(wait_for_file(script + ".ran"));
  EXPECT_EQ(TempDir::read(script + ".ran"), "passed on\n0\nSigBlk:\t0000000000000000\n");
}

// Whether a process of that id still exists, a zombie included.
bool process_exists(pid_t pid) {
  return std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(SpawnProgram, CollectsTheProgramWhenItEndsAndNoOtherChild) {
  // A child of some other part of the process, ended and not yet collected.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(7);

  const pid_t started = spawn_program("/bin/true");
  ASSERT_GT(started, 0);
  for (int i = 0; i < 1000 && process_exists(started); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(process_exists(started)) << "the ended program stays behind as a zombie";

  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other) << "the other child was collected too";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

// Runs `body` in a child process that reports one line through a pipe and then waits to be
// killed; returns its pid and the line.
template <typename F>
std::pair<pid_t, std::string> child_reporting(F&& body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string line = body() + "\n";
    if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    for (;;) pause();
  }
  close(fds[1]);
  std::string line;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(fds[0]);
  return {child, line};
}

void kill_and_collect(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(LockFolderForLife, OneProcessHoldsTheFolderUntilItDies) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const auto [holder, answer] =
      child_reporting([&] { return std::string(lock_folder_for_life(folder) ? "held" : "busy"); });
  ASSERT_GT(holder, 0);
  ASSERT_EQ(answer, "held");

  EXPECT_FALSE(lock_folder_for_life(folder));
  EXPECT_FALSE(lock_folder_for_life(folder + "/."));  // the same folder by another name
  kill_and_collect(holder);  // a crash: the kernel drops the lock
  EXPECT_TRUE(lock_folder_for_life(folder));
}

TEST(LockFolderForLife, AProgramTheHolderStartedDoesNotKeepTheFolder) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const auto sleeper = make_script(dir, "sleeper", "exec sleep 30\n");
  const auto [holder, answer] = child_reporting([&] {
    if (!lock_folder_for_life(folder)) return std::string("busy");
    return std::to_string(spawn_program(sleeper));
  });
  ASSERT_GT(holder, 0);
  const pid_t started = static_cast<pid_t>(std::stol("0" + answer));
  ASSERT_GT(started, 0) << answer;

  kill_and_collect(holder);
  EXPECT_TRUE(process_exists(started));
  EXPECT_TRUE(lock_folder_for_life(folder)) << "the started program inherited the lock";
  kill(started, SIGKILL);
}

TEST(LockFolderForLife, AFolderThatCannotBeOpenedIsAFailure) {
  TempDir dir;
  const auto file = dir.write("plain-file", "x");
  EXPECT_EQ(failure_text([&] { lock_folder_for_life(dir.file("missing")); }),
            "No such file or directory");
  EXPECT_EQ(failure_text([&] { lock_folder_for_life(file); }), "Not a directory");
}

TEST(LinuxPlatform, MessageBoxWritesLineToStandardError) {
  LinuxPlatform platform;
  ::testing::internal::CaptureStderr();
  platform.message_box("Файл настроек сохранен");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Файл настроек сохранен\n");
}

}  // namespace
}  // namespace column
