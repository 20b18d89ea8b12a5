// The controller's end of the link to the relays' guard (column-guard), a process of its own
// that writes the stop byte when the controller dies or its cycle stops beating while the
// system runs. One datagram a message over a local socket that is the guard's standard input;
// the guard sees the socket close however the controller ends. Every call is safe from any
// thread and never blocks: a message the guard has no room for is dropped (the next one
// carries the whole state again).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace column {

class GuardLink {
 public:
  // Starts `program` with `args`. A guard left behind by an earlier controller in this working
  // folder, still holding the relays at the stop byte, is asked to let go first (and given up
  // to a second). Throws Failure with the system's reason when the guard cannot be started.
  static std::unique_ptr<GuardLink> start(const std::string& program,
                                          const std::vector<std::string>& args);
  ~GuardLink();  // without orderly_end() first, the guard counts the end as not orderly
  GuardLink(const GuardLink&) = delete;
  GuardLink& operator=(const GuardLink&) = delete;

  // The byte the port was last given and the one system_stop would leave now (pin-image
  // levels), and whether the system runs.
  void tell(std::uint8_t written, std::uint8_t stop_byte, bool running);
  // One control tick has run; the next is due `period_ms` later.
  void beat(int period_ms);
  // The port opened its device (a descriptor the guard keeps a copy of), or let it go (-1).
  void hand_over(int fd);
  // The controller ends as it should: the guard ends quietly.
  void orderly_end();

  pid_t pid() const { return pid_; }

 private:
  GuardLink(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  void send(const std::string& text, int fd = -1);

  std::mutex mutex_;
  int fd_;
  pid_t pid_;
};

// The name of the socket on which a guard that has written the stop byte waits for the next
// controller of the same working folder (the current one) to take the relays over.
std::string guard_takeover_name();

}  // namespace column
