/*
 * Sends alerts over HTTP without holding up the controller's events. AlertLink asks the watch for
 * alerts after an event, stamps them and gives them to offer, which queues them. On the sender's
 * thread, run takes one alert at a time through the targets in order, retrying each before the
 * next, and attempt makes one POST and returns an empty text for success. The mutex guards the
 * queue, the counters and closing_; failing_ belongs to the sender's thread alone.
 */
#include "notify/alert_sender.h"

#include <curl/curl.h>

#include <algorithm>

#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_watch.h"

namespace column {

namespace {

std::string kind_name(NotifyTarget::Kind kind) {
  switch (kind) {
    case NotifyTarget::Kind::ntfy:
      return "ntfy";
    case NotifyTarget::Kind::telegram:
      return "telegram";
    case NotifyTarget::Kind::webhook:
      break;
  }
  return "webhook";
}

// Claims every byte as taken: a smaller count would make libcurl fail the transfer, and with no
// callback the answer would go to stdout.
std::size_t ignore_body(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// libcurl's global state, set up once for the program.
void init_curl_once() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

}  // namespace

std::string AlertSender::webhook_json(const Alert& alert, const std::string& column) {
  return "{\"event\":" + json_string(alert.event) + ",\"reason\":" + json_string(alert.reason) +
         ",\"time\":" + json_string(alert.time) + ",\"column\":" + json_string(column) +
         ",\"text\":" + json_string(alert_text(alert, column)) + "}";
}

std::string AlertSender::telegram_json(const Alert& alert, const std::string& column,
                                       const std::string& chat) {
  return "{\"chat_id\":" + json_string(chat) +
         ",\"text\":" + json_string(alert_text(alert, column)) + "}";
}

AlertSender::AlertSender(NotifyConfig config, std::function<void(const std::string&)> on_failure,
                         AlertTiming timing)
    : config_(std::move(config)), on_failure_(std::move(on_failure)), timing_(timing) {
  init_curl_once();
  thread_ = std::thread([this] { run(); });
}

AlertSender::~AlertSender() {
  {
    // Set under the lock, so the thread cannot test the flag, miss the change and sleep through
    // the notify. The flag is looked at between alerts and in pauses, not during a transfer, so
    // join may wait for the current alert's remaining targets; alerts still queued are discarded.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AlertSender::offer(std::vector<Alert> alerts) {
  if (alerts.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (Alert& a : alerts) {
      // With 32 waiting, a 33rd pushes out the oldest and dropped_ grows by one.
      if (waiting_.size() >= kMaxWaiting) {
        waiting_.pop_front();
        ++dropped_;
      }
      waiting_.push_back(std::move(a));
    }
  }
  wake_.notify_all();
}

std::uint64_t AlertSender::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

std::uint64_t AlertSender::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool AlertSender::pause(int ms) {
  std::unique_lock lock(mutex_);
  // offer notifies wake_ too; the predicate keeps a new alert from cutting the pause short.
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return closing_; });
}

void AlertSender::run() {
  for (;;) {
    Alert alert;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      if (closing_) return;
      alert = std::move(waiting_.front());
      waiting_.pop_front();
    }
    for (const NotifyTarget& target : config_.targets) {
      std::string why;
      int wait = timing_.first_pause_ms;
      // With the default timing a dead target gets five attempts, with pauses of 2000, 4000, 8000
      // and 16000 ms between them and none after the last. Later targets and queued alerts wait
      // meanwhile.
      for (int n = 1; n <= timing_.attempts; ++n) {
        why = attempt(target, alert);
        if (why.empty() || n == timing_.attempts) break;
        if (pause(wait)) return;
        wait = std::min(wait * 2, timing_.max_pause_ms);
      }
      // Only a change is told: the first target given up sets the flag, and the next success, at
      // whichever target, clears it.
      if (!why.empty() && !failing_) {
        failing_ = true;
        if (on_failure_)
          on_failure_("Оповещение не отправлено: " + kind_name(target.kind) + ": " + why);
      } else if (why.empty() && failing_) {
        failing_ = false;
        if (on_failure_) on_failure_("");
      }
    }
    std::lock_guard lock(mutex_);
    ++done_;
  }
}

std::string AlertSender::attempt(const NotifyTarget& target, const Alert& alert) {
  CURL* curl = curl_easy_init();
  if (!curl) return "libcurl does not start";
  std::string url = target.url, body, auth;
  curl_slist* headers = nullptr;
  switch (target.kind) {
    case NotifyTarget::Kind::ntfy:
      body = alert_text(alert, config_.column);
      headers = curl_slist_append(headers, "Content-Type: text/plain; charset=utf-8");
      headers =
          curl_slist_append(headers, alert.event == "stop" ? "Priority: urgent" : "Priority: high");
      headers = curl_slist_append(headers, "Tags: warning");
      if (!target.token.empty()) auth = "Authorization: Bearer " + target.token;
      break;
    case NotifyTarget::Kind::telegram:
      // read_notify_config strips trailing slashes from the base, so just one stands before "bot".
      url += "/bot" + target.token + "/sendMessage";
      body = telegram_json(alert, config_.column, target.chat);
      headers = curl_slist_append(headers, "Content-Type: application/json");
      break;
    case NotifyTarget::Kind::webhook:
      body = webhook_json(alert, config_.column);
      headers = curl_slist_append(headers, "Content-Type: application/json");
      break;
  }
  if (!auth.empty()) headers = curl_slist_append(headers, auth.c_str());
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only the web's own schemes, also after a redirect, which is not followed anyway.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timing_.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timing_.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so body must live until the transfer ends, as must the header
  // list, which is freed after it.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignore_body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // The URL is never part of the reason: a bot's token stands in it.
  if (code != CURLE_OK) return error[0] ? error : curl_easy_strerror(code);
  // A redirect such as 302 counts as a failure, since it is not followed.
  if (status < 200 || status > 299) return "the server answered " + std::to_string(status);
  return {};
}

void AlertLink::observe(const EventView& v) noexcept {
  try {
    // The time stays empty here and is filled in below, so the clock is read only when there is an
    // alert.
    std::vector<Alert> alerts = watch_.after_event(v, {});
    if (alerts.empty()) return;
    const std::string now = local_iso_time();
    for (Alert& a : alerts) a.time = now;
    sender_.offer(std::move(alerts));
  } catch (...) {
    // Out of memory at worst: one alert is missed, the event goes on.
  }
}

}  // namespace column
