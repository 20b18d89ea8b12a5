// A real Mosquitto broker for one test, on 127.0.0.1 on a free port, in the test's temporary
// folder; and a client that records every message it receives. Header-only: the broker tests
// include it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace column::testing {

// A port nobody listens on now.
inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

inline bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Polls `condition` every 10 ms until it holds or `seconds` have passed.
inline bool eventually(const std::function<bool()>& condition, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class Broker {
 public:
  // `settings` go at the end of the configuration (a TLS listener, a password file); the plain
  // listener on port() comes first.
  explicit Broker(const std::string& folder, std::string settings = "", int port = 0)
      : folder_(folder), port_(port ? port : free_port()), settings_(std::move(settings)) {
    start();
  }
  ~Broker() { kill(); }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  int port() const { return port_; }

  // Starts it again on the same ports after a kill.
  void start() {
    const std::string conf = folder_ + "/mosquitto.conf";
    std::ofstream(conf) << "per_listener_settings false\n"
                        << "persistence false\n"
                        << "user root\n"  // a broker started by root stays root
                        << "log_dest stderr\n"
                        << "listener " << port_ << " 127.0.0.1\n"
                        << (settings_.find("allow_anonymous") == std::string::npos
                                ? "allow_anonymous true\n"
                                : "")
                        << settings_;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int log =
          ::open((folder_ + "/mosquitto.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (!eventually([this] { return accepts(port_); }, 10))
      throw std::runtime_error("the broker did not come up; see " + folder_ + "/mosquitto.log");
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The broker stays connected but reads nothing until resumed.
  void freeze() { ::kill(pid_, SIGSTOP); }
  void resume() { ::kill(pid_, SIGCONT); }

 private:
  std::string folder_;
  int port_;
  std::string settings_;
  pid_t pid_ = -1;
};

struct Received {
  std::string topic, payload;
  bool retained;
};

// Subscribes to every topic and records what comes, reconnecting as the broker comes and goes.
class Recorder {
 public:
  explicit Recorder(int port, const std::string& user = "", const std::string& password = "") {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!user.empty()) mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void*, int rc) {
      if (rc == 0) mosquitto_subscribe(m, nullptr, "#", 1);
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* r = static_cast<Recorder*>(self);
      std::lock_guard lock(r->mutex_);
      r->received_.push_back({m->topic,
                              std::string(static_cast<const char*>(m->payload),
                                          static_cast<std::size_t>(m->payloadlen)),
                              m->retain});
    });
    mosquitto_connect(mosq_, "127.0.0.1", port, 5);
    mosquitto_loop_start(mosq_);
  }
  ~Recorder() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // The payloads received on `topic`, in order.
  std::vector<std::string> on(const std::string& topic) const {
    std::vector<std::string> out;
    for (const Received& r : received())
      if (r.topic == topic) out.push_back(r.payload);
    return out;
  }
  bool saw(const std::string& topic, const std::string& payload) const {
    for (const std::string& p : on(topic))
      if (p == payload) return true;
    return false;
  }
  std::string last(const std::string& topic) const {
    auto all = on(topic);
    return all.empty() ? "" : all.back();
  }

 private:
  mosquitto* mosq_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

}  // namespace column::testing
