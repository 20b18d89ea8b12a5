// Reads of files that may never answer (a network share, a file system that hangs): the read
// runs on a worker thread of its own and the caller waits for it at most a deadline. At most one
// read of each file is outstanding, so a file system that stays hung costs one thread, however
// many ticks ask.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/failure.h"

namespace column {

// The failure text of a read that missed its deadline, after the file's path and ": ".
inline constexpr const char* kNoAnswer = "no answer";

// How long a control tick waits for each of its file reads: an eighth of the cycle period,
// at least 100 ms and at most 500 ms, so that the two reads of a tick together never hold it
// longer than a quarter of its period (or a second).
std::chrono::milliseconds read_deadline(std::int64_t period_ms);

class DeadlineRead {
 public:
  DeadlineRead() = default;
  // An idle worker is joined; one still caught in a read is left to finish on its own.
  ~DeadlineRead();
  DeadlineRead(const DeadlineRead&) = delete;
  DeadlineRead& operator=(const DeadlineRead&) = delete;

  // Reads on the caller's thread with no deadline: the hosts in virtual time, where the files
  // are local and what a run does must not depend on how threads are scheduled.
  void set_inline(bool on) { inline_ = on; }
  bool is_inline() const { return inline_; }

  // True while a read that missed its deadline has not returned.
  bool outstanding() const;

  // Runs `read` (a read of the file `path`; it must own what it uses) and returns its result, or
  // rethrows what it threw. Throws Failure(kNoAnswer) when it misses the deadline, and at once,
  // without starting another, while an earlier read of the same file has not returned; the
  // result of that one is dropped when it comes. A read of another path (the operator chose
  // another file) gets a fresh worker.
  template <typename Read>
  std::invoke_result_t<Read&> run(const std::string& path, std::chrono::milliseconds deadline,
                                  Read read) {
    using T = std::invoke_result_t<Read&>;
    if (inline_) return read();
    struct Outcome {
      std::optional<T> value;
      std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    const bool answered = run_job(path, deadline, [outcome, read = std::move(read)]() mutable {
      try {
        outcome->value.emplace(read());
      } catch (...) {
        outcome->error = std::current_exception();
      }
    });
    if (!answered) throw Failure(kNoAnswer);
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
  }

 private:
  struct Worker;
  // True when the job ran to its end within the deadline (its effects are then visible here).
  bool run_job(const std::string& path, std::chrono::milliseconds deadline,
               std::function<void()> job);
  void retire();

  bool inline_ = false;
  std::shared_ptr<Worker> worker_;
  std::thread thread_;
};

// The two files a control tick reads.
struct TickReads {
  DeadlineRead log;
  DeadlineRead settings;
  void set_inline(bool on) {
    log.set_inline(on);
    settings.set_inline(on);
  }
};

}  // namespace column
