// The settings file under a writer that dies: a saving process killed at random instants, and
// a save that the system refuses to let grow (a file-size limit). The file on disk is always
// one whole version, never a short or a mixed one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "controller_fixture.h"
#include "model/controller.h"
#include "platform/fake_platform.h"
#include "settings/settings_file.h"
#include "system/wiring.h"

namespace column {
namespace {

using testing::crlf_lines;
using testing::TempDir;

// Two versions of the settings that differ in almost every line and in length: the long one
// takes several write calls, so a kill can land between them.
void make_version(ControllerState& s, bool long_one) {
  s.Path = long_one ? std::string(150 * 1024, 'p') : "keeper.exe";
  s.LogPath[1] = long_one ? "/var/log/keeper/keeper.log" : "keeper.log";
  for (int i = 1; i <= 8; ++i) s.ps[i] = long_one == (i % 2 == 0);
  s.time3_def = long_one ? "2500" : "1500";
  s.wait_def = long_one ? std::string(70 * 1024, 'w') : "10";
}

std::string version_bytes(bool long_one) {
  FakePlatform platform;
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  make_version(c.state, long_one);
  return crlf_lines(settings_lines(c));
}

// Temporary files the writer left beside the settings file; removed as they are counted.
int remove_leftovers(const TempDir& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename() != "mytunes.log") {
      std::filesystem::remove(entry.path());
      ++count;
    }
  }
  return count;
}

// A child process that saves the two versions in turn until it is killed.
[[noreturn]] void save_forever(const std::string& path) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a failed test
  FakePlatform platform;
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.settings_path = path;
  for (bool long_one = false;; long_one = !long_one) {
    make_version(c.state, long_one);
    save_settings(c);
  }
}

TEST(SettingsCrash, AKilledSaveLeavesOneWholeVersion) {
  TempDir dir;
  const std::string path = dir.file("mytunes.log");
  const std::string short_version = version_bytes(false);
  const std::string long_version = version_bytes(true);

  // How long a save takes here, so that the kills spread over whole saves.
  FakePlatform platform;
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  c.settings_path = path;
  make_version(c.state, true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) save_settings(c);
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count() /
                       10;
  ASSERT_EQ(TempDir::read(path), long_version);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, 3 * save_us + 500);
  constexpr int kKills = 300;
  int mid_save = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) save_forever(path);
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string bytes = TempDir::read(path);
    ASSERT_TRUE(bytes == short_version || bytes == long_version)
        << "kill " << kill << " after a save of about " << save_us << " us left " << bytes.size()
        << " bytes";
    if (remove_leftovers(dir) > 0) ++mid_save;
  }
  // Most instants fall inside a save (between creating the temporary file and the rename);
  // without any such kill the test would have proved nothing.
  EXPECT_GT(mid_save, 0);
}

// The outcome of a save made in a child process under a file-size limit.
struct LimitedSave {
  std::string news;
  int exit_status = -1;
};

LimitedSave save_under_size_limit(const std::string& path, rlim_t limit) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The limit holds for root too; ignored SIGXFSZ turns the excess into EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(3);
    FakePlatform platform;
    Controller c(platform, NumberFormat{','}, CodePage::utf8);
    wire_controller(c);
    c.settings_path = path;
    make_version(c.state, true);
    save_settings(c);
    const ssize_t n = ::write(pipe_fds[1], c.state.News.data(), c.state.News.size());
    ::_exit(n == static_cast<ssize_t>(c.state.News.size()) ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  LimitedSave result;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    result.news.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(SettingsCrash, ASaveThatCannotBeWrittenKeepsThePreviousFileAndSaysWhy) {
  // Nothing, part of one write call, and more than one whole write call fit under the limit.
  for (rlim_t limit : {rlim_t{0}, rlim_t{1000}, rlim_t{100 * 1024}}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    TempDir dir;
    const std::string path = dir.file("mytunes.log");
    const std::string previous = version_bytes(false);
    dir.write("mytunes.log", previous);

    const LimitedSave save = save_under_size_limit(path, limit);
    ASSERT_EQ(save.exit_status, 0);
    EXPECT_EQ(save.news, std::string("Файл настроек не сохранен\r\n") + std::strerror(EFBIG));
    EXPECT_EQ(TempDir::read(path), previous);
    EXPECT_EQ(remove_leftovers(dir), 0) << "the failed save left its temporary file";
  }
}

}  // namespace
}  // namespace column
