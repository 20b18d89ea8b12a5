// column-sim under a file-size limit: a save that cannot grow its file fails like any other
// failed save, and the program goes on instead of dying by SIGXFSZ.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "temp_dir.h"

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

  const SimRun limited =
      run_sim(dir, "create\nmove V 1 905\nshow News\nshow V 1\n", rlim_t{200});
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

}  // namespace
}  // namespace column
