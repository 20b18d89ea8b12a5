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

TEST(PpdevWrite, FailsWithoutUsableDeviceAndClosesIt) {
  TempDir dir;
  const std::string devices[] = {
      dir.file("no-such-parport"),
      dir.write("plain-file", "x"),  // opens, but the claim is refused
      "/dev/null",
  };
  const std::size_t before = open_descriptors();
  for (const auto& device : devices) {
    EXPECT_FALSE(ppdev_write(device, 0x55)) << device;
    LinuxPlatform platform(device);
    EXPECT_FALSE(platform.write_port_first(0x378, 0x55)) << device;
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
    const bool second = platform.write_port_second(0x378, 0x55);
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

TEST(SpawnProgram, CollectsFinishedChildren) {
  while (waitpid(-1, nullptr, 0) > 0) {  // children of earlier tests
  }
  spawn_program("/bin/true");
  // Wait, without collecting it, until the child has finished.
  siginfo_t info{};
  bool finished = false;
  for (int i = 0; i < 1000 && !finished; ++i) {
    info.si_pid = 0;
    ASSERT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), 0);
    finished = info.si_pid != 0;
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(info.si_code, CLD_EXITED);
  EXPECT_EQ(info.si_status, 0);

  // The next start collects it, even when that start fails.
  EXPECT_THROW(spawn_program("/no/such/program"), Failure);
  EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(LinuxPlatform, MessageBoxWritesLineToStandardError) {
  LinuxPlatform platform;
  ::testing::internal::CaptureStderr();
  platform.message_box("Файл настроек сохранен");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Файл настроек сохранен\n");
}

}  // namespace
}  // namespace column
