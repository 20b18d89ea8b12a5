// column-sim under a file-size limit: a save that cannot grow its file fails like any other
// failed save, and the program goes on instead of dying by SIGXFSZ.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "controller_fixture.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "temp_dir.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::TempDir;

struct SimRun {
  std::string output;
  int status = -1;  // the wait status
};

// Runs column-sim on `script` in `dir`, its standard output through a pipe (a pipe has no
// size limit), optionally under a file-size limit of `limit` bytes.
SimRun run_sim(const TempDir& dir, const std::string& script, std::optional<rlim_t> limit) {
  dir.write("script.txt", script);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(120);
    if (limit) {
      const rlimit r{*limit, *limit};
      if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(121);
    }
    ::execl(COLUMN_SIM, "column-sim", "script", "script.txt", static_cast<char*>(nullptr));
    ::_exit(122);
  }
  ::close(fds[1]);
  SimRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, &run.status, 0);
  return run;
}

TEST(FileSizeLimit, ASaveOverTheLimitIsReportedAndTheProgramGoesOn) {
  TempDir dir;
  const SimRun first = run_sim(dir, "create\n", std::nullopt);
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.output;
  const std::string settings = TempDir::read(dir.file("mytunes.log"));
  ASSERT_GT(settings.size(), 200u);

  const SimRun limited = run_sim(dir, "create\nmove V 1 905\nshow News\nshow V 1\n", rlim_t{200});
  ASSERT_FALSE(WIFSIGNALED(limited.status))
      << "ended by signal " << WTERMSIG(limited.status) << " after:\n"
      << limited.output;
  EXPECT_TRUE(WIFEXITED(limited.status) && WEXITSTATUS(limited.status) == 0);
  EXPECT_NE(limited.output.find("News = \"Файл настроек не сохранен\\r\\nFile too large\"\n"
                                "V(1) = 905\n"),
            std::string::npos)
      << limited.output;
  EXPECT_EQ(TempDir::read(dir.file("mytunes.log")), settings);
}

// Under a file-size limit the failed save is said beside the menus (the window model's
// settings_unsaved) for as long as the file holds other settings than the window shows: the
// ticks that replace the status text leave it, and the next save that succeeds clears it.
TEST(FileSizeLimit, AFailedSaveStaysSaidUntilASaveSucceeds) {
  TempDir dir;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    testing::ControllerFixture f;
    create_window(f.c);
    f.c.state.LogPath[1] = f.dir.file("keeper.log");
    save_settings(f.c);
    click_Start_sys_button(f.c);
    f.log(testing::ControllerFixture::log_line("08:00:01", {"20", "20"}));
    const rlimit limit{100, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    assign_bar(f.c, f.c.state.V[1], 792);
    if (f.c.state.News != "Файл настроек не сохранен\r\nFile too large") ::_exit(11);
    f.clock.advance(10000);
    if (f.c.state.News.find("не сохранен") != std::string::npos) ::_exit(12);
    if (f.c.window.settings_unsaved != "File too large") ::_exit(13);
    if (f.line(68) != " 880 ") ::_exit(14);  // the file holds what it held
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(15);
    assign_bar(f.c, f.c.state.V[1], 793);
    if (!f.c.window.settings_unsaved.empty() || f.line(68) != " 793 ") ::_exit(16);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

}  // namespace
}  // namespace column
