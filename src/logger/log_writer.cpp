#include "logger/log_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "model/log_line.h"
#include "platform/failure.h"
#include "platform/text_file.h"

namespace column {

namespace {

// How many holders in a row a takeover asks to end before it gives up.
constexpr int kTakeoverRounds = 3;

std::string describe(const std::string& what) { return what + ": " + std::strerror(errno); }

bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The holder's process id as it wrote it; 0 while it has not written it yet.
pid_t written_holder(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  const long pid = std::strtol(buf, nullptr, 10);
  return pid > 0 && pid != ::getpid() ? static_cast<pid_t>(pid) : 0;
}

// The process that holds the flock on the open file, as the kernel lists it in /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 1234 08:02:131090 0 EOF", the device in hex): the file's own
// text may name a logger that has ended, or one that lost the race for the lock. 0 when no
// one holds it; nothing when the kernel's list cannot be read.
std::optional<pid_t> locking_holder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return std::nullopt;
  char line[256];
  pid_t found = 0;
  while (std::fgets(line, sizeof line, locks)) {
    char kind[16] = {}, mode[16] = {}, access[16] = {};
    int pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    // Lines of waiters begin with "->" after the number: they hold nothing.
    if (std::strstr(line, "->") != nullptr) continue;
    if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%lu", kind, mode, access, &pid, &major,
                    &minor, &inode) != 7)
      continue;
    if (std::strcmp(kind, "FLOCK") != 0 || inode != st.st_ino || major != ::major(st.st_dev) ||
        minor != ::minor(st.st_dev))
      continue;
    if (pid > 0 && pid != ::getpid()) found = static_cast<pid_t>(pid);
  }
  std::fclose(locks);
  return found;
}

// The holder to ask to end: the kernel's word where it can be had, the file's otherwise.
pid_t holder(int fd) {
  const std::optional<pid_t> locking = locking_holder(fd);
  return locking ? *locking : written_holder(fd);
}

// The time field of the log's last line: a line of the same time is not written again.
std::string last_time_of(const std::string& log) {
  try {
    const LastLine last = read_last_line(log, CodePage::utf8, kLogTimeWidth);
    return last.text.size() == kLogTimeWidth ? last.text : std::string();
  } catch (const Failure&) {
    return {};
  }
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
  // The holder may end and another logger started at the same time take the lock meanwhile:
  // each round asks the one that holds it now, and only that one.
  bool locked = try_lock(lock_fd_);
  pid_t old = 0;
  for (int round = 0; !locked && round < kTakeoverRounds; ++round) {
    old = 0;
    for (int i = 0; i < 50 && old == 0 && !locked; ++i) {
      old = holder(lock_fd_);
      if (old == 0) {
        locked = try_lock(lock_fd_);
        if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (locked || old == 0) break;
    if (took_from) took_from(old);
    ::kill(old, SIGTERM);
    // A stopped process ends on SIGTERM only once it runs again.
    ::kill(old, SIGCONT);
    locked = wait_for_lock(lock_fd_, waits.after_term_ms);
    if (!locked && holder(lock_fd_) == old) {
      ::kill(old, SIGKILL);
      locked = wait_for_lock(lock_fd_, waits.after_kill_ms);
      if (!locked && holder(lock_fd_) == old) break;
    }
  }
  if (!locked) {
    ::close(lock_fd_);
    if (old == 0) throw WriterError(lock + ": held by a process that does not say which it is");
    throw WriterError(lock + ": the logger " + std::to_string(old) +
                      " holds the log and does not end");
  }
  time_before_ = last_time_of(log_);
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock_fd_, 0) != 0 ||
      ::pwrite(lock_fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const std::string why = describe(lock);
    ::close(lock_fd_);
    throw WriterError(why);
  }
}

LogWriter::~LogWriter() {
  if (log_fd_ >= 0) ::close(log_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void LogWriter::append(const std::string& line) {
  // A line that could not be taken back stays unended: the next one starts on a line of its
  // own rather than being glued onto it.
  const std::string bytes = (tail_cut_ ? "\r\n" : "") + line + "\r\n";
  // The name is looked at for every line (a stat): the file it leads to now is the log.
  struct stat st {};
  const bool same = log_fd_ >= 0 && ::stat(log_.c_str(), &st) == 0 && st.st_dev == log_dev_ &&
                    st.st_ino == log_ino_;
  if (!same) {
    if (log_fd_ >= 0) ::close(log_fd_);
    log_fd_ = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log_fd_ < 0) throw WriterError(describe(log_));
    if (::fstat(log_fd_, &st) != 0) {
      const std::string why = describe(log_);
      ::close(log_fd_);
      log_fd_ = -1;
      throw WriterError(why);
    }
    log_dev_ = st.st_dev;
    log_ino_ = st.st_ino;
  }
  const int fd = log_fd_;
  const off_t end = st.st_size;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const int error = n < 0 ? errno : 0;
  std::string cut;
  if (n > 0 && static_cast<std::size_t>(n) != bytes.size()) {
    // A full disk took only a part: the log goes back to its last whole line, as it was.
    if (end >= 0 && ::ftruncate(fd, end) == 0) {
      cut = log_ + ": the line was written only in part and taken back (the disk is full?)";
    } else {
      tail_cut_ = true;
      cut = log_ + ": the line was written only in part";
    }
  } else if (n >= 0) {
    tail_cut_ = false;
  }
  if (n < 0) {
    // Opened anew for the next line, as after any failure.
    ::close(log_fd_);
    log_fd_ = -1;
    throw WriterError(log_ + ": " + std::strerror(error));
  }
  if (!cut.empty()) throw WriterError(cut);
}

}  // namespace column
