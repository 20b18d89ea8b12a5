#include "platform/end_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace column {

namespace {

sigset_t end_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// Set before the thread is woken to end: the signal that wakes it is not an ending.
std::atomic<bool> g_closing{false};

}  // namespace

void block_end_signals() {
  const sigset_t set = end_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals(std::function<void(int)> arrived) {
  block_end_signals();
  g_closing = false;
  thread_ = std::thread([arrived = std::move(arrived)] {
    const sigset_t set = end_signals();
    bool told = false;
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (g_closing) return;
      if (!told && arrived) arrived(signal);
      told = true;
    }
  });
}

EndSignals::~EndSignals() {
  g_closing = true;
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

}  // namespace column
