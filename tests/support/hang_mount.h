// hang_fs (tests/faults/hang_fs) mounted for the length of a test: a real FUSE file system over a
// folder whose every file operation waits while the test holds it.
#pragma once

#include <sys/types.h>

#include <string>

namespace column::testing {

class HangMount {
 public:
  // Why no FUSE file system can be mounted here (no /dev/fuse), or an empty text.
  static std::string unavailable();

  // Serves `source` at `mountpoint` (both made when missing); the hold file and the record of
  // waits lie beside the mount point. Fails the test (and mounted() is false) when it cannot.
  HangMount(const std::string& program, const std::string& source, const std::string& mountpoint);
  // Lets every request go, unmounts (lazily, so that nothing still open can keep it) and ends
  // the file system, whatever the test did.
  ~HangMount();
  HangMount(const HangMount&) = delete;
  HangMount& operator=(const HangMount&) = delete;

  bool mounted() const { return mounted_; }
  // Every file operation waits from now on, until release().
  void hold();
  void release();

  // The requests for `path` (as the file system sees it: "/keeper.log") that have waited,
  // and those still waiting now.
  int waits(const std::string& path) const;
  int waiting(const std::string& path) const;
  // The writes to `path` that went in.
  int writes(const std::string& path) const;
  // Waits (up to `ms`) until no request for `path` is waiting.
  bool wait_until_answered(const std::string& path, int ms) const;

 private:
  int count(const std::string& what, const std::string& path) const;

  std::string mountpoint_, hold_file_, events_file_;
  pid_t pid_ = -1;
  bool mounted_ = false;
};

}  // namespace column::testing
