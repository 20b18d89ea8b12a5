#include "logger/log_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace column {

namespace {

std::string describe(const std::string& what) { return what + ": " + std::strerror(errno); }

bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The holder's process id as it wrote it; 0 while it has not written it yet.
pid_t holder(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  const long pid = std::strtol(buf, nullptr, 10);
  return pid > 0 && pid != ::getpid() ? static_cast<pid_t>(pid) : 0;
}

bool wait_for_lock(int fd, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (try_lock(fd)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

LogWriter::LogWriter(std::string log, TakeoverWaits waits,
                     const std::function<void(pid_t holder)>& took_from)
    : log_(std::move(log)) {
  const std::string lock = lock_path(log_);
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) throw WriterError(describe(lock));
  if (!try_lock(lock_fd_)) {
    pid_t old = 0;
    for (int i = 0; i < 50 && old == 0; ++i) {
      old = holder(lock_fd_);
      if (old == 0) {
        if (try_lock(lock_fd_)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (old != 0) {
      if (took_from) took_from(old);
      ::kill(old, SIGTERM);
      // A stopped process ends on SIGTERM only once it runs again.
      ::kill(old, SIGCONT);
      if (!wait_for_lock(lock_fd_, waits.after_term_ms)) {
        ::kill(old, SIGKILL);
        if (!wait_for_lock(lock_fd_, waits.after_kill_ms)) {
          ::close(lock_fd_);
          throw WriterError(lock + ": the logger " + std::to_string(old) +
                            " holds the log and does not end");
        }
      }
    } else if (!try_lock(lock_fd_)) {
      ::close(lock_fd_);
      throw WriterError(lock + ": held by a process that does not say which it is");
    }
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock_fd_, 0) != 0 ||
      ::pwrite(lock_fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const std::string why = describe(lock);
    ::close(lock_fd_);
    throw WriterError(why);
  }
}

LogWriter::~LogWriter() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void LogWriter::append(const std::string& line) {
  const std::string bytes = line + "\r\n";
  const int fd = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw WriterError(describe(log_));
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const int error = n < 0 ? errno : 0;
  ::close(fd);
  if (n < 0) throw WriterError(log_ + ": " + std::strerror(error));
  if (static_cast<std::size_t>(n) != bytes.size())
    throw WriterError(log_ + ": the line was written only in part");
}

}  // namespace column
