// The time from starting column-controller to its first window on the screen, against a minimal
// Qt Widgets program's (bench/first_window_floor.cpp), both on an X server of the benchmark's own
// (Xvfb), started alternately in one run so both figures come from the same moment of the
// machine. Each controller starts in a fresh working folder with the settings file of a first
// start. The programs report the moment their first window was exposed and painted
// (qt/first_window.h) and quit. Goal: the controller within 1.3 times the floor.
// start_bench [ROUNDS [CONTROLLER]]  (default 9 rounds; CONTROLLER: another build's
// column-controller, timed in the same rounds for a figure from the same moment)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts `argv` with `env` added to this environment and its standard output on a pipe.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& out,
            bool quiet) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all(env);
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (error != 0) {
    ::close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  out = pipe_fds[0];
  return pid;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

// An X server of its own; the display's number comes back on a pipe once it takes clients.
class VirtualScreen {
 public:
  VirtualScreen() {
    int out = -1;
    pid_ = spawn(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        {}, out, true);
    std::string number;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') number += c;
    out_ = out;
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
  }
  ~VirtualScreen() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_;
  int out_;
  std::string display_;
};

// Milliseconds from the start of `argv` to its first window; nothing when it does not say.
std::optional<double> first_window_ms(const std::vector<std::string>& argv,
                                      const std::string& display) {
  int out = -1;
  const std::int64_t start = monotonic_ns();
  const pid_t pid = spawn(
      argv, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "COLUMN_FIRST_WINDOW_EXIT=1"}, out, true);
  const std::string text = read_all(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto at = text.find("first window ");
  if (at == std::string::npos) return std::nullopt;
  return static_cast<double>(std::stoll(text.substr(at + 13)) - start) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  column::bench::TempFolder temp;
  VirtualScreen screen;
  const std::string floor = COLUMN_FLOOR_PROGRAM;
  const std::string controller = COLUMN_CONTROLLER_PROGRAM;
  const std::string other = argc > 2 ? argv[2] : "";
  // A first start makes the settings file every later folder starts from; both programs once
  // more so that the file system's caches hold them.
  const std::string first = temp.file("first");
  const auto controller_in = [&](const std::string& folder, const std::string& program = "") {
    return std::vector<std::string>{program.empty() ? controller : program, "--dir", folder};
  };
  if (!first_window_ms(controller_in(first), screen.display()) ||
      !first_window_ms({floor}, screen.display())) {
    std::fprintf(stderr, "start_bench: a program did not report its first window\n");
    return 1;
  }
  std::vector<double> floors, controllers, others;
  for (int round = 0; round < rounds; ++round) {
    const std::string folder = temp.file("round" + std::to_string(round));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(first + "/mytunes.log", folder + "/mytunes.log");
    const auto f = first_window_ms({floor}, screen.display());
    const auto c = first_window_ms(controller_in(folder), screen.display());
    if (!f || !c) {
      std::fprintf(stderr, "start_bench: a program did not report its first window\n");
      return 1;
    }
    floors.push_back(*f);
    controllers.push_back(*c);
    if (other.empty()) continue;
    const std::string again = folder + "-other";
    std::filesystem::create_directories(again);
    std::filesystem::copy_file(first + "/mytunes.log", again + "/mytunes.log");
    const auto o = first_window_ms(controller_in(again, other), screen.display());
    if (!o) {
      std::fprintf(stderr, "start_bench: %s did not report its first window\n", other.c_str());
      return 1;
    }
    others.push_back(*o);
  }
  const double f = median(floors), c = median(controllers);
  std::printf("first window on an X server (Xvfb), median of %d starts each, taken alternately:\n",
              rounds);
  std::printf("  minimal Qt Widgets program: %.1f ms\n", f);
  std::printf("  column-controller:          %.1f ms\n", c);
  if (!others.empty()) {
    std::printf("  %s: %.1f ms (%.3f times the minimal program's)\n", other.c_str(), median(others),
                median(others) / f);
  }
  std::printf("summary\n");
  column::bench::print_goal("column-controller's start against the minimal program's", c / f,
                            "times", 1.3);
  return 0;
}
