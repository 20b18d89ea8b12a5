/*
 * Runs a separate program as a child process and has it write one log line per request. The
 * constructor lays out five sensor files and a configuration, then spawns the program with one end
 * of a socket pair as both its input and its output. Each step() rewrites the files before it
 * sends the time, then blocks until a full answer line is back, so the files stay unchanged while
 * a request is being served.
 */
#include "plant/logger_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "logger/sensors.h"

extern char** environ;

namespace column {

namespace {

namespace fs = std::filesystem;

// How long a step may take before the program counts as gone.
constexpr int kAnswerMs = 10000;

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write '" + path + "'");
}

}  // namespace

std::string LoggerProgram::device(int sensor) { return "28-00000000000" + std::to_string(sensor); }

LoggerProgram::LoggerProgram(const std::string& program, const std::string& folder,
                             const std::string& log_path)
    : folder_(folder) {
  std::string config = "log = " + fs::absolute(log_path).string() + "\n";
  for (int s = 1; s <= 5; ++s) {
    fs::create_directories(folder_ + "/sys/bus/w1/devices/" + device(s));
    // Every sensor has a readable file before the program starts, even though no step has supplied
    // a reading yet.
    write_file(folder_ + "/sys/bus/w1/devices/" + device(s) + "/w1_slave", w1_slave_text(0, true));
    config += "sensor" + std::to_string(s) + " = w1 " + device(s) + "\n";
  }
  write_file(folder_ + "/column-logger.conf", config);

  // One socket for the program's standard input and output: a send to a program that has
  // ended fails instead of raising SIGPIPE.
  int ends[2];
  // Close-on-exec keeps both original descriptors out of the program; the copies that dup2 makes
  // at 0 and 1 do not carry the flag and survive. If the program inherited this side's end,
  // closing it here would not give the program an end of input.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  std::vector<std::string> args = {program,  "--config", folder_ + "/column-logger.conf",
                                   "--root", folder_,    "--step"};
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn has
  // returned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  socket_ = ends[0];
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start '" + program + "': " + std::strerror(error));
  }
}

LoggerProgram::~LoggerProgram() {
  // The order matters: the close is what gives the program its end of input, and waiting first
  // could block for good.
  if (socket_ >= 0) ::close(socket_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void LoggerProgram::step(const std::string& time,
                         const std::array<std::optional<double>, 5>& readings) {
  for (int s = 1; s <= 5; ++s) {
    const auto& r = readings[static_cast<std::size_t>(s - 1)];
    // Rounded, not cut off: 78.15 becomes 78150 even if the product falls just below it.
    const long millidegrees = r ? std::lround(*r * 1000) : 0;
    write_file(folder_ + "/sys/bus/w1/devices/" + device(s) + "/w1_slave",
               w1_slave_text(millidegrees, r.has_value()));
  }
  const std::string line = time + "\n";
  if (::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("column-logger has ended");
  // Its answer: "written" once the line is in the log.
  std::string answer;
  // A stream socket may deliver the answer in pieces, so they are gathered until the newline
  // arrives.
  while (answer.find('\n') == std::string::npos) {
    pollfd p{socket_, POLLIN, 0};
    if (::poll(&p, 1, kAnswerMs) <= 0) throw std::runtime_error("column-logger does not answer");
    char buf[64];
    const ssize_t n = ::read(socket_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("column-logger has ended");
    answer.append(buf, static_cast<std::size_t>(n));
  }
  if (answer != "written\n") throw std::runtime_error("column-logger answered '" + answer + "'");
}

}  // namespace column
