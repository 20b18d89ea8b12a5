#include "mqtt/mqtt_publisher.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace column {

namespace {

std::once_flag library_once;

std::string error_text(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

// Publishers made in this process: a second one in the same process (a test) is another client.
std::atomic<int> publishers_made{0};

// "<host> pid <pid> since <local time>": enough for the operator to find the other one.
std::string this_instance(int number) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "?");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char since[32];
  std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(host) + " pid " + std::to_string(static_cast<long>(::getpid())) +
         (number > 1 ? "/" + std::to_string(number) : "") + " since " + since;
}

}  // namespace

MqttPublisher::MqttPublisher(MqttConfig config, std::function<void(const Status&)> on_status,
                             Timing timing)
    : config_(std::move(config)),
      on_status_(std::move(on_status)),
      number_(++publishers_made),
      instance_(this_instance(number_)),
      timing_(timing) {
  std::call_once(library_once, [] { mosquitto_lib_init(); });
  const std::string id = "column-controller-" + config_.column + "-" +
                         std::to_string(static_cast<long>(::getpid())) +
                         (number_ > 1 ? "-" + std::to_string(number_) : "");
  mosq_ = mosquitto_new(id.c_str(), true, this);
  if (!mosq_) {
    status_ = {Link::lost, std::strerror(errno)};
    return;
  }
  mosquitto_log_callback_set(mosq_, &MqttPublisher::on_log);
  mosquitto_connect_callback_set(mosq_, &MqttPublisher::on_connect);
  mosquitto_message_callback_set(mosq_, &MqttPublisher::on_message);
  mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::on_disconnect);
  mosquitto_publish_callback_set(mosq_, &MqttPublisher::on_publish);
  mosquitto_reconnect_delay_set(mosq_, timing_.retry_min, timing_.retry_max, true);
  const std::string will = availability_topic(config_);
  int rc = mosquitto_will_set(mosq_, will.c_str(), static_cast<int>(std::strlen(kOffline)),
                              kOffline, 1, true);
  if (rc == MOSQ_ERR_SUCCESS && !config_.user.empty()) {
    rc = mosquitto_username_pw_set(mosq_, config_.user.c_str(),
                                   config_.password.empty() ? nullptr : config_.password.c_str());
  }
  if (rc == MOSQ_ERR_SUCCESS && config_.tls()) {
    rc = mosquitto_tls_set(mosq_, config_.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc == MOSQ_ERR_INVAL) {
      status_ = {Link::lost, config_.ca_file + ": cannot be read"};
      return;
    }
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    status_ = {Link::lost, error_text(rc)};
    return;
  }
  // The name lookup and a TLS handshake may take a while: never on the caller's thread.
  keeper_ = std::thread([this] { keep(); });
}

bool MqttPublisher::wait_or_close(unsigned seconds) {
  std::unique_lock lock(mutex_);
  return closed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return closing_; });
}

void MqttPublisher::keep() {
  unsigned delay = timing_.retry_min;
  for (;;) {
    if (wait_or_close(0)) return;
    // libmosquitto's loop retries a lost connection, but not a first connect that failed.
    const int rc =
        mosquitto_connect_async(mosq_, config_.host.c_str(), config_.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
      report(Link::lost, error_text(rc));
      if (wait_or_close(delay)) return;
      delay = std::min(delay * 2, timing_.retry_max);
      continue;
    }
    delay = timing_.retry_min;
    const int loop = mosquitto_loop_start(mosq_);
    if (loop != MOSQ_ERR_SUCCESS) {
      report(Link::lost, error_text(loop));
      return;
    }
    {
      std::unique_lock lock(mutex_);
      loop_started_ = true;
      down_since_ = std::chrono::steady_clock::now();
      // The loop gives up for good on some errors (a broker's certificate that does not check
      // out): down that long, it is stopped and started afresh.
      const auto too_long = std::chrono::seconds(timing_.restart_after);
      while (!closing_ && (connected_ || std::chrono::steady_clock::now() - down_since_ < too_long)) {
        closed_.wait_for(lock, std::chrono::milliseconds(kStateLookMs));
        pump_locked();
        std::string failure;
        {
          std::lock_guard tls(tls_mutex_);
          if (tls_failure_new_ && !connected_) failure = tls_failure_;
          tls_failure_new_ = false;
        }
        if (!failure.empty()) {
          lock.unlock();
          report(Link::lost, failure);
          lock.lock();
        }
      }
      if (closing_) return;
      loop_started_ = false;
    }
    mosquitto_disconnect(mosq_);  // ends the loop's retries
    mosquitto_loop_stop(mosq_, false);
  }
}

MqttPublisher::~MqttPublisher() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  closed_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  if (!mosq_) return;
  bool connected = false;
  bool loop_started = false;
  {
    std::lock_guard lock(mutex_);
    connected = connected_;
    loop_started = loop_started_;
    disconnected_ = false;  // from here on: the goodbye's own
    if (connected) {
      // A controller closed by the operator is offline too; the last will covers the rest.
      mosquitto_publish(mosq_, nullptr, availability_topic(config_).c_str(),
                        static_cast<int>(std::strlen(kOffline)), kOffline, 1, true);
    }
  }
  mosquitto_disconnect(mosq_);
  bool clean = false;
  if (connected) {
    std::unique_lock lock(mutex_);
    clean = closed_.wait_for(lock, std::chrono::seconds(1), [this] { return disconnected_; });
  }
  // A broker that stopped reading never takes the goodbye: the thread is cancelled then.
  if (loop_started) mosquitto_loop_stop(mosq_, !clean);
  mosquitto_destroy(mosq_);
}

void MqttPublisher::offer(std::vector<MqttMessage> messages) {
  std::lock_guard lock(mutex_);
  bool events = false;
  for (MqttMessage& m : messages) {
    if (m.kind == MqttMessage::Kind::state) {
      take_state_locked(m.topic, m.payload);
    } else {
      events = true;
      events_.push_back({std::move(m), std::nullopt});
      if (events_.size() > kMaxEvents) {
        // The oldest one that libmosquitto does not hold yet goes.
        auto oldest =
            std::find_if(events_.begin(), events_.end(), [](const Queued& q) { return !q.mid; });
        events_.erase(oldest);
        ++events_dropped_;
      }
    }
  }
  // An event goes at once. A state waits for the keeper's next look (a few times a second) or
  // the last one's write: handing one to libmosquitto wakes its thread, which would cost every
  // event of the cycle a switch of threads.
  if (events) pump_locked();
}

void MqttPublisher::offer_state(std::string_view topic, std::string_view payload) {
  std::lock_guard lock(mutex_);
  take_state_locked(topic, payload);
}

void MqttPublisher::take_state_locked(std::string_view topic, std::string_view payload) {
  // The state the broker has or is about to get, again: nothing to send (the events of a cycle
  // that change nothing a watcher sees).
  if (state_ && state_->payload == payload) return;
  if (state_waits_) ++states_replaced_;
  if (!state_) state_ = MqttMessage{{}, {}, true, MqttMessage::Kind::state};
  // libmosquitto copied the last one when it took it: the room can be written over.
  state_->topic.assign(topic);
  state_->payload.assign(payload);
  state_waits_ = true;
}

std::optional<int> MqttPublisher::send_locked(const MqttMessage& m) {
  int mid = 0;
  const int rc = mosquitto_publish(mosq_, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                   m.payload.data(), 0, m.retained);
  if (rc != MOSQ_ERR_SUCCESS) return std::nullopt;
  return mid;
}

void MqttPublisher::pump_locked() {
  if (!connected_ || closing_) return;
  // Events first: a watcher hears of a stop before it sees the stopped state.
  std::size_t in_flight = std::count_if(events_.begin(), events_.end(),
                                        [](const Queued& q) { return q.mid.has_value(); });
  for (Queued& q : events_) {
    if (in_flight >= kMaxEventsInFlight) break;
    if (q.mid) continue;
    q.mid = send_locked(q.message);
    if (!q.mid) break;
    ++in_flight;
  }
  if (state_waits_ && !state_mid_ && state_) {
    state_mid_ = send_locked(*state_);
    if (state_mid_) state_waits_ = false;
  }
}

void MqttPublisher::report(Link link, std::string detail) {
  Status copy;
  {
    std::lock_guard lock(mutex_);
    status_ = {link, std::move(detail)};
    copy = status_;
  }
  if (on_status_) on_status_(copy);
}

std::string tls_failure_text(const std::string& text, long verify, const MqttConfig& config) {
  if (text.find("host name verification failed") != std::string::npos)
    return "TLS: the broker's certificate is not for " + config.host;
  if (text.find("OpenSSL Error") == std::string::npos) return {};
  switch (verify) {
    case X509_V_OK:
      break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "TLS: the broker's certificate is not signed by the CA in " + config.ca_file + " (" +
             X509_verify_cert_error_string(verify) + ")";
    default:
      return std::string("TLS: the broker's certificate: ") + X509_verify_cert_error_string(verify);
  }
  // OpenSSL's own words after its codes: "error:0A000086:SSL routines::certificate verify failed".
  const std::size_t words = text.rfind(':');
  return "TLS: " + (words == std::string::npos ? text : text.substr(words + 1));
}

void MqttPublisher::on_log(mosquitto* mosq, void* self, int level, const char* text) {
  if (level != MOSQ_LOG_ERR || !text) return;
  auto* p = static_cast<MqttPublisher*>(self);
  const SSL* ssl = static_cast<const SSL*>(mosquitto_ssl_get(mosq));
  const std::string failure =
      tls_failure_text(text, ssl ? SSL_get_verify_result(ssl) : X509_V_OK, p->config_);
  if (failure.empty()) return;
  std::lock_guard lock(p->tls_mutex_);
  // The host name's line comes first and says more than OpenSSL's unspecified failure after it.
  const bool unspecified = ssl && SSL_get_verify_result(ssl) == X509_V_ERR_UNSPECIFIED;
  if (unspecified && p->tls_failure_.rfind("TLS: the broker's certificate is not for", 0) == 0)
    return;
  p->tls_failure_ = failure;
  p->tls_failure_new_ = true;
}

void MqttPublisher::on_connect(mosquitto* mosq, void* self, int rc) {
  auto* p = static_cast<MqttPublisher*>(self);
  if (rc != 0) {
    p->report(Link::lost, mosquitto_connack_string(rc));
    return;
  }
  {
    std::lock_guard lock(p->mutex_);
    p->connected_ = true;
    // Whatever libmosquitto held for the last connection is gone with it.
    p->state_mid_.reset();
    for (Queued& q : p->events_) q.mid.reset();
    p->state_waits_ = p->state_.has_value();
    const std::string online = availability_topic(p->config_);
    mosquitto_publish(mosq, nullptr, online.c_str(), static_cast<int>(std::strlen(kOnline)),
                      kOnline, 1, true);
    // Subscribed before saying who this is: another one under the same id hears it live.
    const std::string controller = controller_topic(p->config_);
    mosquitto_subscribe(mosq, nullptr, controller.c_str(), 1);
    mosquitto_publish(mosq, nullptr, controller.c_str(), static_cast<int>(p->instance_.size()),
                      p->instance_.data(), 1, true);
    for (const MqttMessage& m : discovery_messages(p->config_)) p->send_locked(m);
    p->pump_locked();
  }
  p->report(Link::connected, "");
}

void MqttPublisher::on_message(mosquitto* mosq, void* self, const mosquitto_message* m) {
  auto* p = static_cast<MqttPublisher*>(self);
  // A retained one is from before this connection: this controller's last life, or one that
  // answers once it hears this one live.
  if (!m || m->retain || !m->topic || controller_topic(p->config_) != m->topic) return;
  const std::string other(static_cast<const char*>(m->payload),
                          static_cast<std::size_t>(std::max(0, m->payloadlen)));
  if (other.empty() || other == p->instance_) return;
  bool answer = false;
  {
    std::lock_guard lock(p->mutex_);
    if (std::find(p->answered_.begin(), p->answered_.end(), other) == p->answered_.end()) {
      p->answered_.push_back(other);
      answer = true;
    }
  }
  if (answer) {
    const std::string controller = controller_topic(p->config_);
    mosquitto_publish(mosq, nullptr, controller.c_str(), static_cast<int>(p->instance_.size()),
                      p->instance_.data(), 1, true);
  }
  p->report(Link::conflict, "another controller publishes as column " + p->config_.column +
                                " on this broker (" + other +
                                "): give each controller its own column in mqtt.conf");
}

void MqttPublisher::on_disconnect(mosquitto*, void* self, int rc) {
  auto* p = static_cast<MqttPublisher*>(self);
  bool closing = false;
  {
    std::lock_guard lock(p->mutex_);
    p->connected_ = false;
    p->disconnected_ = true;
    p->down_since_ = std::chrono::steady_clock::now();
    closing = p->closing_;
  }
  p->closed_.notify_all();
  if (!closing) p->report(Link::lost, rc == 0 ? "" : error_text(rc));
}

void MqttPublisher::on_publish(mosquitto*, void* self, int mid) {
  auto* p = static_cast<MqttPublisher*>(self);
  std::lock_guard lock(p->mutex_);
  if (p->state_mid_ == mid) {
    p->state_mid_.reset();
  } else {
    std::erase_if(p->events_, [mid](const Queued& q) { return q.mid == mid; });
  }
  p->pump_locked();
}

MqttPublisher::Status MqttPublisher::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::size_t MqttPublisher::waiting_events() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::uint64_t MqttPublisher::states_replaced() const {
  std::lock_guard lock(mutex_);
  return states_replaced_;
}

std::uint64_t MqttPublisher::events_dropped() const {
  std::lock_guard lock(mutex_);
  return events_dropped_;
}

bool MqttPublisher::state_waiting() const {
  std::lock_guard lock(mutex_);
  return state_waits_;
}

std::size_t MqttPublisher::in_flight() const {
  std::lock_guard lock(mutex_);
  return (state_mid_ ? 1 : 0) + std::count_if(events_.begin(), events_.end(),
                                              [](const Queued& q) { return q.mid.has_value(); });
}

std::string MqttPublisher::describe(const Status& status) {
  switch (status.link) {
    case Link::connected:
      return "MQTT: связь есть";
    case Link::conflict:
      return "MQTT: связь есть (" + status.detail + ")";
    case Link::connecting:
      return "MQTT: соединение...";
    case Link::lost:
      break;
  }
  if (status.detail.empty()) return "MQTT: нет связи";
  return "MQTT: нет связи (" + status.detail + ")";
}

}  // namespace column
