// The alerts' carrier: a thread of its own sends each alert to every target through libcurl,
// trying again with a growing pause when a target cannot be reached or answers with an error.
// The controller's thread only hands alerts over (a bounded queue: the oldest goes when full),
// so a network that is slow or down never holds up a tick.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notify/alert_watch.h"
#include "notify/notify_config.h"

namespace column {

struct AlertTiming {
  int attempts = 5;           // to each target, for each alert
  int first_pause_ms = 2000;  // doubled after each failed attempt
  int max_pause_ms = 60000;
  long timeout_ms = 15000;  // of one attempt, connecting included
};

class AlertSender {
 public:
  static constexpr std::size_t kMaxWaiting = 32;

  // `on_failure` gets, on the sender's thread, why a target could not be reached after its last
  // attempt, once until a send works again, which it is told with an empty text.
  AlertSender(NotifyConfig config, std::function<void(const std::string&)> on_failure = {},
              AlertTiming timing = {});
  ~AlertSender();
  AlertSender(const AlertSender&) = delete;
  AlertSender& operator=(const AlertSender&) = delete;

  // Returns at once.
  void offer(std::vector<Alert> alerts);

  // For tests: alerts sent to every target or given up, and those dropped unsent.
  std::uint64_t done() const;
  std::uint64_t dropped() const;

  // What goes to each kind of target, for tests of the messages themselves.
  static std::string webhook_json(const Alert& alert, const std::string& column);
  static std::string telegram_json(const Alert& alert, const std::string& column,
                                   const std::string& chat);

 private:
  void run();
  // One attempt; empty when it worked, else why not.
  std::string attempt(const NotifyTarget& target, const Alert& alert);
  // Waits `ms` or until closing; true when closing.
  bool pause(int ms);

  const NotifyConfig config_;
  const std::function<void(const std::string&)> on_failure_;
  const AlertTiming timing_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Alert> waiting_;
  bool closing_ = false;
  std::uint64_t done_ = 0, dropped_ = 0;
  bool failing_ = false;
  std::thread thread_;
};

// The sender as an observer of the controller: looks after every event, hands alerts over.
class AlertLink {
 public:
  AlertLink(AlertSender& sender) : sender_(sender) {}
  void observe(const EventView& v) noexcept;

 private:
  AlertSender& sender_;
  AlertWatch watch_;
};

}  // namespace column
