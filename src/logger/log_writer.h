// The one writer of a log: it holds an exclusive lock (flock) on "<log>.lock" for as long as it
// lives, with its process id in the file. A new writer takes over from one that still holds
// the lock (a logger that hung): it asks that process to end (SIGTERM, then SIGKILL) and waits
// for the lock, so two loggers never write the same log.
#pragma once

#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace column {

class WriterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long a takeover waits for the holder to end after each signal.
struct TakeoverWaits {
  int after_term_ms = 3000;
  int after_kill_ms = 2000;
};

class LogWriter {
 public:
  // Takes the log over. Throws WriterError when the lock file cannot be made or the holder
  // does not end. `took_from` tells of a holder that was asked to end.
  explicit LogWriter(std::string log, TakeoverWaits waits = {},
                     const std::function<void(pid_t holder)>& took_from = {});
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Appends the line and CR LF with one write, so a reader never sees two lines mixed. The
  // log is opened anew for each line: a log moved away or removed is started again. Throws
  // WriterError with the system's description.
  void append(const std::string& line);

  const std::string& log() const { return log_; }
  static std::string lock_path(const std::string& log) { return log + ".lock"; }

 private:
  std::string log_;
  int lock_fd_ = -1;
};

}  // namespace column
