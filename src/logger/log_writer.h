// The one writer of a log: it holds an exclusive lock (flock) on "<log>.lock" for as long as it
// lives, with its process id in the file. A new writer takes over from one that still holds
// the lock (a logger that hung): it asks that process to end (SIGTERM, then SIGKILL) and waits
// for the lock, so two loggers never write the same log. The holder is the one the kernel
// lists for the lock, never a process id the lock file may still name.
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

  // Appends the line and CR LF with one write, so a reader never sees two lines mixed. The log
  // stays open from line to line while its name still leads to it: a log moved away, removed
  // or replaced by another file is opened anew (started again). A line the disk took only in
  // part is taken back (the log truncated to its last whole line), so that the next one is
  // never glued onto it. Throws WriterError with the system's description.
  void append(const std::string& line);

  const std::string& log() const { return log_; }
  // The time field of the log's last line when this writer took it (empty for none): the
  // holder before may have written the time of this writer's first line already.
  const std::string& time_before() const { return time_before_; }
  static std::string lock_path(const std::string& log) { return log + ".lock"; }

 private:
  std::string log_;
  int lock_fd_ = -1;
  std::string time_before_;
  int log_fd_ = -1;  // the log as last opened, and which file that is
  dev_t log_dev_ = 0;
  ino_t log_ino_ = 0;
  bool tail_cut_ = false;  // a part of a line stayed at the log's end
};

}  // namespace column
