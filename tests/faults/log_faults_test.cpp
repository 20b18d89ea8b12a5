// The logger's file changing under the controller between ticks: rotated, truncated, replaced,
// deleted, cut in the middle of a line; and a last line of 1 GiB without a line end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "controller_fixture.h"
#include "cycle/acquisition.h"
#include "platform/text_file.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::TempDir;

const std::string kFirst = ControllerFixture::log_line("12:00:01", {"50", "70", "40", "30"});
const std::string kSecond = ControllerFixture::log_line("12:00:03", {"51", "71", "41", "31"});

// A started system in manual work (valve closed), with sensors in all four roles, reading
// keeper.log in the test's folder.
struct Running {
  ControllerFixture f;
  ControllerState& s = f.c.state;
  std::string log;

  Running() {
    s.kub[3] = s.kul[4] = true;
    create_window(f.c);
    log = s.LogPath[1] = f.dir.file("keeper.log");
    save_settings(f.c);
    click_Start_sys_button(f.c);
    click_stp(f.c);
  }
  void tick() { f.clock.advance(f.c.loop.interval(Timer1)); }
  void append(const std::string& line) const { f.log(line); }
};

struct BetweenTicks {
  const char* name;
  std::function<void(Running&)> change;
  // What the next tick shows.
  std::string T1, time_log2, time_error;
  std::string news;  // the system's description of a failure, or the start of the tick's message
  bool failure = false;
};

const std::string kManual = "Ручное управление.\r\n";
const std::string kReadError = "Ошибка чтения температуры\r\n";

void rename_over(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << std::strerror(errno);
}

const BetweenTicks kChanges[] = {
    {"rotated, new file started",
     [](Running& r) {
       rename_over(r.log, r.log + ".1");
       r.append(kSecond);
     },
     "51", "12:00:03", "0", kManual},
    {"rotated, new file not yet there", [](Running& r) { rename_over(r.log, r.log + ".1"); }, "50",
     "12:00:01", "1", std::strerror(ENOENT), true},
    {"deleted", [](Running& r) { std::filesystem::remove(r.log); }, "50", "12:00:01", "1",
     std::strerror(ENOENT), true},
    {"truncated to nothing", [](Running& r) { std::filesystem::resize_file(r.log, 0); }, "", "",
     "1", kReadError},
    {"truncated, then a new line",
     [](Running& r) {
       std::filesystem::resize_file(r.log, 0);
       r.append(kSecond);
     },
     "51", "12:00:03", "0", kManual},
    {"replaced by another file",
     [](Running& r) {
       const std::string other = r.f.dir.write("other.log", kFirst + "\r\n" + kSecond + "\r\n");
       rename_over(other, r.log);
     },
     "51", "12:00:03", "0", kManual},
    // The reading of sensor 1 cut after its first digit; sensors 2 to 4 not yet written.
    {"the newest line written only in part",
     [](Running& r) {
       const std::string bytes = TempDir::read(r.log) + kSecond.substr(0, 17);
       r.f.dir.write("keeper.log", bytes);
     },
     "5", "12:00:03", "1", kReadError},
    {"not readable: a folder in its place",
     [](Running& r) {
       std::filesystem::remove(r.log);
       std::filesystem::create_directory(r.log);
     },
     "50", "12:00:01", "1", std::strerror(EISDIR), true},
};

TEST(LogFaults, EveryChangeBetweenTicksIsReadOrReportedAndTheCycleGoesOn) {
  for (const BetweenTicks& change : kChanges) {
    SCOPED_TRACE(change.name);
    Running r;
    r.append(kFirst);
    r.tick();
    ASSERT_EQ(r.s.T[1], "50");
    ASSERT_EQ(r.s.time_error, "0");

    change.change(r);
    r.s.time_log1 = "";  // only the change itself may make this tick stale
    r.tick();
    EXPECT_EQ(r.s.T[1], change.T1);
    EXPECT_EQ(r.s.time_log2, change.time_log2);
    EXPECT_EQ(r.s.time_error, change.time_error);
    if (change.failure) {
      EXPECT_EQ(r.s.News, r.log + ": " + change.news);  // the log as LogPath(1) names it
    } else {
      EXPECT_EQ(r.s.News.rfind(change.news, 0), 0u) << r.s.News;
    }
    EXPECT_TRUE(r.f.c.loop.enabled(Timer1)) << "the cycle stopped";

    // Whatever happened, a fresh line is read on the next tick once the logger writes again
    // (ending first a line it left unfinished).
    if (std::filesystem::is_directory(r.log)) std::filesystem::remove(r.log);
    const std::string left = std::filesystem::exists(r.log) ? TempDir::read(r.log) : "";
    if (!left.empty() && left.back() != '\n') r.f.dir.write("keeper.log", left + "\r\n");
    r.append(ControllerFixture::log_line("12:00:09", {"52", "72", "42", "32"}));
    r.tick();
    EXPECT_EQ(r.s.T[1], "52");
    EXPECT_EQ(r.s.time_log2, "12:00:09");
    EXPECT_EQ(r.s.time_error, "0");
  }
}

// A last line of 1 GiB without a line end (a sparse file, so it costs no disk): the search
// looks back no further than its window, and the line is refused as too long, like a log that
// cannot be read: the tick names it, keeps the last readings and counts as stale. Once the
// logger ends the line and writes a fresh one, that one is read.
TEST(LogFaults, AGigabyteLastLineIsRefusedAsTooLong) {
  Running r;
  r.append(kFirst);
  r.tick();
  ASSERT_EQ(r.s.T[1], "50");
  constexpr std::uint64_t kSize = 1ull << 30;
  {
    const int fd = ::open(r.log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, kSecond.data(), kSecond.size()), static_cast<ssize_t>(kSecond.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0) << std::strerror(errno);
    ::close(fd);
  }
  r.tick();
  EXPECT_EQ(r.s.News, r.log + ": " + kLineTooLong);
  EXPECT_EQ(r.s.T[1], "50");
  EXPECT_EQ(r.s.time_error, "1");
  EXPECT_TRUE(r.f.c.loop.enabled(Timer1)) << "the cycle stopped";

  r.f.log("");  // the logger ends the line it left
  r.append(ControllerFixture::log_line("12:00:09", {"52", "72", "42", "32"}));
  r.tick();
  EXPECT_EQ(r.s.time_log2, "12:00:09");
  EXPECT_EQ(r.s.T[1], "52");
  EXPECT_EQ(r.s.time_error, "0");
}

// A last line as long as the window is still read, its readings from its first bytes.
TEST(LogFaults, ALastLineOfTheWindowsLengthIsRead) {
  Running r;
  r.append(kFirst);
  r.append(kSecond + std::string(kLastLineWindow - kSecond.size(), ' '));
  r.tick();
  EXPECT_EQ(r.s.time_log2, "12:00:03");
  EXPECT_EQ(r.s.T[1], "51");
  EXPECT_EQ(r.s.T[4], "31");
}

}  // namespace
}  // namespace column
