/*
 * Starts the file system program as a child process and waits until its mount shows up. The test
 * steers it through a hold file, which hold() creates and release() removes, and learns what
 * happened from the events file, which count() reads afresh on each call. The destructor releases,
 * unmounts and ends the child, in that order.
 */
#include "hang_mount.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace column::testing {

namespace {

using namespace std::chrono_literals;

// Runs a program and returns its exit status (-1 when it could not be run).
int run(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A mounted file system has another device number than the folder above it. A path that cannot be
// read counts as not mounted.
bool is_mount_point(const std::string& path) {
  struct stat here {
  }, parent{};
  if (::stat(path.c_str(), &here) != 0) return false;
  if (::stat((path + "/..").c_str(), &parent) != 0) return false;
  return here.st_dev != parent.st_dev;
}

}  // namespace

std::string HangMount::unavailable() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here: no FUSE file system";
  return {};
}

// The two control files get their names by appending to the mount point: /tmp/m gives /tmp/m.hold,
// outside the mount, so using them never goes through the file system being held. A trailing slash
// would put them inside it.
HangMount::HangMount(const std::string& program, const std::string& source,
                     const std::string& mountpoint)
    : mountpoint_(mountpoint),
      hold_file_(mountpoint + ".hold"),
      events_file_(mountpoint + ".events") {
  std::filesystem::create_directories(source);
  std::filesystem::create_directories(mountpoint);
  pid_ = ::fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    // A test that dies leaves no file system behind: it ends with the test, and its mount
    // with it (auto_unmount).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(program.c_str(), program.c_str(), source.c_str(), hold_file_.c_str(),
            events_file_.c_str(), mountpoint.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Looks every 10 ms for up to ten seconds, and stops early when the child has ended.
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < 10s; std::this_thread::sleep_for(10ms)) {
    if (is_mount_point(mountpoint_)) {
      mounted_ = true;
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped here, so its pid may be given to another process; -1 keeps the
      // destructor from signalling it.
      pid_ = -1;
      break;
    }
  }
  // After a timeout pid_ is still set, so the destructor ends the child even though nothing was
  // mounted.
  ADD_FAILURE() << program << " did not mount " << mountpoint_;
}

HangMount::~HangMount() {
  // Requests are let go first, so that none is still held when the unmount and SIGTERM come.
  release();
  if (mounted_) run({"fusermount3", "-u", "-z", mountpoint_});
  // The test for a positive pid matters: kill with -1 would signal every process the account may
  // reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    // Gives the child about three seconds (300 times 10 ms) to end by itself before SIGKILL.
    for (int i = 0; i < 300 && !ended; ++i) {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(10ms);
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
}

void HangMount::hold() { std::ofstream(hold_file_).put('1'); }

void HangMount::release() { std::filesystem::remove(hold_file_); }

int HangMount::count(const std::string& what, const std::string& path) const {
  // A missing events file gives no lines and so a count of 0.
  std::ifstream in(events_file_);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, op, file;
    // A line is read as three words split at blanks, the kind first and the path third; a path
    // with a blank in it would not match.
    words >> kind >> op >> file;
    if (kind == what && file == path) ++n;
  }
  return n;
}

int HangMount::waits(const std::string& path) const { return count("wait", path); }

int HangMount::writes(const std::string& path) const { return count("wrote", path); }

int HangMount::waiting(const std::string& path) const {
  // Three "wait" lines and two "done" lines for a path leave one request waiting.
  return count("wait", path) - count("done", path);
}

bool HangMount::wait_until_answered(const std::string& path, int ms) const {
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms);
       std::this_thread::sleep_for(5ms)) {
    if (waiting(path) == 0) return true;
  }
  // One last look after the deadline, so even 0 ms gets an answer.
  return waiting(path) == 0;
}

}  // namespace column::testing
