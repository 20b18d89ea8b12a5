// SIGTERM, SIGINT and SIGHUP end a program in order (a running system is stopped first)
// instead of killing it with the relays as the last tick left them: they are blocked in every
// thread from the start, and one thread of their own takes them.
#pragma once

#include <functional>
#include <thread>

namespace column {

// The first thing a program's main does, before any thread starts: threads inherit the mask.
void block_end_signals();

class EndSignals {
 public:
  // `arrived` runs on the signals' own thread, once, with the first signal that came.
  explicit EndSignals(std::function<void(int signal)> arrived);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  std::thread thread_;
};

}  // namespace column
