#include "mqtt/mqtt_publisher.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The address sanitizer's count of live heap bytes (its runtime has it; GCC ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "broker.h"
#include "controller_fixture.h"
#include "mqtt/mqtt_watch.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "temp_dir.h"
#include "ui/commands.h"

namespace column {
namespace {

using namespace std::chrono_literals;
using testing::accepts;
using testing::Broker;
using testing::eventually;
using testing::Recorder;
using testing::TempDir;

MqttConfig config_for(int port) {
  MqttConfig c;
  c.host = "127.0.0.1";
  c.port = port;
  c.column = "c1";
  c.name = "c1";
  return c;
}

MqttMessage state(int n, std::size_t size = 100) {
  std::string payload =
      "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(size, 'x') + "\"}";
  return {"column/c1/state", std::move(payload), true, MqttMessage::Kind::state};
}

bool connected(const MqttPublisher& p) { return p.status().link == MqttPublisher::Link::connected; }

// The heap bytes in use now, on every thread (libmosquitto's included).
long heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>(m.uordblks + m.hblkhd);
#endif
}

// The longest time one hand-over took, over at most `count` ticks `period` apart, ending early
// once `done` holds.
template <typename Tick>
std::chrono::steady_clock::duration run_ticks(
    int count, std::chrono::milliseconds period, Tick tick,
    const std::function<bool()>& done = [] { return false; }) {
  std::chrono::steady_clock::duration longest{};
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count && !done(); ++i) {
    const auto begin = std::chrono::steady_clock::now();
    tick(i);
    longest = std::max(longest, std::chrono::steady_clock::now() - begin);
    next += period;
    std::this_thread::sleep_until(next);
  }
  return longest;
}

// A scripted run watched through the broker: what a subscriber such as mosquitto_sub sees.
TEST(MqttBroker, StateAndEventsOfARunReachTheSubscriber) {
  TempDir dir;
  Broker broker(dir.path().string());
  Recorder sub(broker.port());
  testing::ControllerFixture f;
  const MqttConfig config = config_for(broker.port());
  MqttPublisher publisher(config);
  MqttWatch watch(publisher, config);
  ASSERT_TRUE(eventually([&] { return connected(publisher); }));

  ControllerState& s = f.c.state;
  create_window(f.c);
  s.LogPath[1] = f.dir.file("keeper.log");
  s.kub[3] = s.kul[4] = true;
  save_settings(f.c);
  watch.observe(s, f.c.loop, f.c.last_reading);
  click_Start_sys_button(f.c);
  watch.observe(s, f.c.loop, f.c.last_reading);
  f.log(testing::ControllerFixture::log_line("12:00:01", {"70", "60", "80", "20"}));
  f.clock.advance(2000);
  watch.observe(s, f.c.loop, f.c.last_reading);
  f.log(testing::ControllerFixture::log_line("12:00:03", {"70", "60", "88.5", "20"}));
  f.clock.advance(2000);
  watch.observe(s, f.c.loop, f.c.last_reading);
  ASSERT_FALSE(f.c.loop.enabled(Timer1));

  ASSERT_TRUE(eventually([&] { return sub.on("column/c1/event").size() == 2; }));
  const auto events = sub.on("column/c1/event");
  EXPECT_EQ(events[0].rfind(R"({"event":"start","reason":null,"time":")", 0), 0u) << events[0];
  EXPECT_EQ(events[1].rfind(R"({"event":"stop","reason":"Достигнут предел температуры бака",)", 0),
            0u)
      << events[1];
  ASSERT_TRUE(eventually([&] {
    return sub.last("column/c1/state").rfind(R"({"running":false,"stop_reason":"Достигнут)", 0) ==
           0;
  }));
  EXPECT_TRUE(sub.saw("column/c1/availability", "online"));
  EXPECT_EQ(sub.on("homeassistant/sensor/c1/tank/config").size(), 1u);

  // Someone who looks later gets the newest state and the availability from the broker.
  Recorder later(broker.port());
  ASSERT_TRUE(eventually([&] { return !later.last("column/c1/state").empty(); }));
  for (const auto& r : later.received()) {
    if (r.topic == "column/c1/state" || r.topic == "column/c1/availability") {
      EXPECT_TRUE(r.retained) << r.topic;
    }
    EXPECT_NE(r.topic, "column/c1/event") << "events are not retained";
  }
  EXPECT_EQ(later.last("column/c1/state"), sub.last("column/c1/state"));
  EXPECT_EQ(later.last("column/c1/availability"), "online");
}

// The events of a cycle that change nothing a watcher sees send nothing: a state goes once.
TEST(MqttBroker, AStateLikeTheLastOneIsNotSentAgain) {
  TempDir dir;
  Broker broker(dir.path().string());
  Recorder sub(broker.port());
  MqttPublisher publisher(config_for(broker.port()));
  ASSERT_TRUE(eventually([&] { return connected(publisher); }));
  publisher.offer({state(1)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(1).payload; }));
  for (int i = 0; i < 10; ++i) publisher.offer({state(1)});
  // Long enough for the publisher to look twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * MqttPublisher::kStateLookMs));
  publisher.offer({state(2)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(2).payload; }));
  EXPECT_EQ(sub.on("column/c1/state"),
            (std::vector<std::string>{state(1).payload, state(2).payload}));
}

TEST(MqttBroker, ClosingSaysOfflineAndAKilledControllerLeavesItsLastWill) {
  TempDir dir;
  Broker broker(dir.path().string());
  {
    MqttPublisher closed(config_for(broker.port()));
    ASSERT_TRUE(eventually([&] { return connected(closed); }));
  }
  Recorder sub(broker.port());
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/availability") == "offline"; }));

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    MqttConfig c = config_for(broker.port());
    MqttPublisher p(c);
    while (!connected(p)) std::this_thread::sleep_for(5ms);
    p.offer({state(1)});
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/availability") == "online"; }));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/availability") == "offline"; }));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(MqttBroker, DownAtStartKilledAndRestartedTheTicksGoOnAndTheNewestStateArrives) {
  TempDir dir;
  const int port = testing::free_port();
  std::string status_seen;
  std::mutex status_mutex;
  MqttPublisher publisher(config_for(port),
                          [&](const MqttPublisher::Status& s) {
                            std::lock_guard lock(status_mutex);
                            status_seen += MqttPublisher::describe(s) + "\n";
                          },
                          {1, 2, 60});
  // Nobody listens yet: the hand-over goes on as if nothing were wrong.
  auto longest = run_ticks(20, 20ms, [&](int i) { publisher.offer({state(i)}); });
  EXPECT_LT(longest, 100ms);
  EXPECT_FALSE(connected(publisher));

  // The broker comes up on that port; the publisher finds it by its retries.
  auto broker = std::make_unique<Broker>(dir.path().string(), "", port);
  Recorder sub(port);
  ASSERT_TRUE(eventually([&] { return connected(publisher); }, 20));
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(19).payload; }));

  // Killed mid-run: the ticks keep their period while it is gone.
  int n = 100;
  broker->kill();
  longest = run_ticks(50, 20ms, [&](int) { publisher.offer({state(++n)}); });
  EXPECT_LT(longest, 100ms);
  EXPECT_TRUE(eventually([&] { return !connected(publisher); }));
  broker->start();
  // Ticks go on while it reconnects; the broker lost its retained messages with its life, and
  // gets the newest state again.
  longest = run_ticks(
      1000, 20ms, [&](int) { publisher.offer({state(++n)}); },
      [&] { return connected(publisher); });
  EXPECT_LT(longest, 100ms);
  ASSERT_TRUE(connected(publisher));
  publisher.offer({state(++n)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(n).payload; }));
  EXPECT_EQ(sub.last("column/c1/availability"), "online");
  std::lock_guard lock(status_mutex);
  EXPECT_NE(status_seen.find("MQTT: связь есть\nMQTT: нет связи"), std::string::npos)
      << status_seen;
}

// A broker that takes the connection and then reads nothing (here: stopped by a signal, so its
// socket still accepts bytes until the buffers are full). Nothing piles up on our side.
TEST(MqttBroker, ABrokerThatStopsReadingCostsNoMemoryAndNoTime) {
  TempDir dir;
  Broker broker(dir.path().string());
  Recorder sub(broker.port());
  MqttPublisher publisher(config_for(broker.port()));
  ASSERT_TRUE(eventually([&] { return connected(publisher); }));
  publisher.offer({state(0)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(0).payload; }));

  broker.freeze();
  // Until the socket's buffers are full, the states still go into them (each one handed over at
  // the publisher's next look).
  int filled = 0;
  bool full = false;
  while (!full && filled < 2000) {
    publisher.offer({state(++filled, 64 * 1024)});
    full = !eventually([&] { return !publisher.state_waiting() && publisher.in_flight() == 0; },
                       3.0 * MqttPublisher::kStateLookMs / 1000);
  }
  ASSERT_TRUE(full) << "the socket took " << filled << " states of 64 KiB";

  const long before = heap_bytes();
  constexpr int kStates = 20000;
  constexpr std::size_t kSize = 4000;  // 80 MB in all: far beyond every socket buffer
  std::chrono::steady_clock::duration longest{};
  for (int i = 1; i <= kStates; ++i) {
    std::vector<MqttMessage> messages{state(i, kSize)};
    if (i % 100 == 0)
      messages.push_back({"column/c1/event", "{\"n\":" + std::to_string(i) + "}", false,
                          MqttMessage::Kind::event});
    const auto begin = std::chrono::steady_clock::now();
    publisher.offer(std::move(messages));
    longest = std::max(longest, std::chrono::steady_clock::now() - begin);
    ASSERT_LE(publisher.in_flight(), 1 + MqttPublisher::kMaxEventsInFlight);
    ASSERT_LE(publisher.waiting_events(), MqttPublisher::kMaxEvents);
  }
  const long grown = heap_bytes() - before;
  EXPECT_LT(longest, 100ms);
  EXPECT_LT(grown, 1L << 20) << "grew by " << grown << " bytes";
  EXPECT_GT(publisher.states_replaced(), kStates / 2u);
  EXPECT_GT(publisher.events_dropped(), 0u);

  // Reading again, it gets the newest state, and the newest events that were kept.
  broker.resume();
  ASSERT_TRUE(
      eventually([&] { return sub.last("column/c1/state") == state(kStates, kSize).payload; }, 20));
  ASSERT_TRUE(eventually(
      [&] { return sub.last("column/c1/event") == "{\"n\":" + std::to_string(kStates) + "}"; }));
}

// Something that accepts the connection and never answers or reads: no connection comes about,
// and what is offered meanwhile waits in its bounded place.
TEST(MqttBroker, AListenerThatNeverReadsNeverHoldsUpATick) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
  std::vector<int> taken;
  std::atomic<bool> done = false;
  std::thread acceptor([&] {
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) == 1) taken.push_back(::accept(fd, nullptr, nullptr));
    }
  });
  {
    MqttPublisher publisher(config_for(ntohs(a.sin_port)));
    const long before = heap_bytes();
    const auto longest = run_ticks(100, 10ms, [&](int i) {
      publisher.offer({state(i, 4000), {"column/c1/event", "{}", false, MqttMessage::Kind::event}});
    });
    EXPECT_LT(longest, 100ms);
    EXPECT_FALSE(connected(publisher));
    EXPECT_EQ(publisher.in_flight(), 0u);
    EXPECT_EQ(publisher.waiting_events(), MqttPublisher::kMaxEvents);
    EXPECT_LT(heap_bytes() - before, 1L << 20);
  }  // closing does not hang on a connection that never came about
  done = true;
  acceptor.join();
  EXPECT_FALSE(taken.empty()) << "the publisher never tried to connect";
  for (int t : taken) ::close(t);
  ::close(fd);
}

void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A CA of the test's own and a certificate of the broker for 127.0.0.1 signed by it.
void make_ca(const std::string& d, const std::string& name) {
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=" +
      name + " -keyout " + d + "/" + name + ".key -out " + d + "/" + name + ".pem");
}

// A certificate of the broker for `san` (127.0.0.1 by default), NAME.pem and NAME.key, signed by
// the CA.
void make_server_certificate(const std::string& d, const std::string& ca, const std::string& name,
                             const std::string& san = "IP:127.0.0.1") {
  std::ofstream(d + "/san.ext") << "subjectAltName=" << san << "\n";
  run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1"
      " -keyout " +
      d + "/" + name + ".key -out " + d + "/" + name + ".csr");
  run("openssl x509 -req -days 2 -in " + d + "/" + name + ".csr -CA " + d + "/" + ca +
      ".pem -CAkey " + d + "/" + ca + ".key -CAcreateserial -extfile " + d + "/san.ext -out " + d +
      "/" + name + ".pem");
}

TEST(MqttBroker, TlsWithTheBrokersCaConnectsAndWithAnotherCaDoesNot) {
  TempDir dir;
  const std::string d = dir.path().string();
  make_ca(d, "ca");
  make_ca(d, "stranger");
  make_server_certificate(d, "ca", "server");
  const int tls_port = testing::free_port();
  Broker broker(d, "listener " + std::to_string(tls_port) + " 127.0.0.1\ncafile " + d +
                       "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d + "/server.key\n");
  Recorder sub(broker.port());

  MqttConfig trusted = config_for(tls_port);
  trusted.ca_file = d + "/ca.pem";
  MqttPublisher publisher(trusted);
  ASSERT_TRUE(eventually([&] { return connected(publisher); }));
  publisher.offer({state(7)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(7).payload; }));

  MqttConfig other = config_for(tls_port);
  other.column = "c2";
  other.ca_file = d + "/stranger.pem";
  MqttPublisher refused(other);
  EXPECT_FALSE(eventually([&] { return connected(refused); }, 2));
  EXPECT_TRUE(sub.on("column/c2/availability").empty());
  // Said, not left at "connecting": the operator sees "MQTT ✗" and why.
  const std::string not_signed = "MQTT: нет связи (TLS: the broker's certificate is not signed by "
                                 "the CA in " + d + "/stranger.pem";
  EXPECT_TRUE(eventually([&] {
    return MqttPublisher::describe(refused.status()).rfind(not_signed, 0) == 0;
  })) << MqttPublisher::describe(refused.status());
  EXPECT_EQ(refused.status().link, MqttPublisher::Link::lost);

  MqttConfig missing = config_for(tls_port);
  missing.ca_file = d + "/none.pem";
  MqttPublisher unread(missing);
  EXPECT_EQ(unread.status().link, MqttPublisher::Link::lost);
  EXPECT_EQ(MqttPublisher::describe(unread.status()),
            "MQTT: нет связи (" + d + "/none.pem: cannot be read)");
}

TEST(MqttBroker, ACertificateForAnotherNameIsToldAsSuch) {
  TempDir dir;
  const std::string d = dir.path().string();
  make_ca(d, "ca");
  make_server_certificate(d, "ca", "server", "DNS:broker.example");
  const int tls_port = testing::free_port();
  Broker broker(d, "listener " + std::to_string(tls_port) + " 127.0.0.1\ncafile " + d +
                       "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d + "/server.key\n");
  MqttConfig config = config_for(tls_port);
  config.ca_file = d + "/ca.pem";
  MqttPublisher publisher(config);
  EXPECT_TRUE(eventually([&] {
    return MqttPublisher::describe(publisher.status()) ==
           "MQTT: нет связи (TLS: the broker's certificate is not for 127.0.0.1)";
  })) << MqttPublisher::describe(publisher.status());
  EXPECT_FALSE(connected(publisher));
}

// libmosquitto's loop gives up for good when a broker's certificate fails the check; the
// publisher starts it again, so that the right certificate is taken once it is back.
TEST(MqttBroker, ACertificateThatFailedOnceIsTriedAgain) {
  TempDir dir;
  const std::string d = dir.path().string();
  make_ca(d, "ca");
  make_ca(d, "stranger");
  make_server_certificate(d, "ca", "good");
  make_server_certificate(d, "stranger", "bad");
  auto use = [&](const std::string& which) {
    std::filesystem::copy_file(d + "/" + which + ".pem", d + "/server.pem",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(d + "/" + which + ".key", d + "/server.key",
                               std::filesystem::copy_options::overwrite_existing);
  };
  use("good");
  const int tls_port = testing::free_port();
  Broker broker(d, "listener " + std::to_string(tls_port) + " 127.0.0.1\ncafile " + d +
                       "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d + "/server.key\n");
  MqttConfig config = config_for(tls_port);
  config.ca_file = d + "/ca.pem";
  MqttPublisher publisher(config, {}, {1, 1, 3});
  ASSERT_TRUE(eventually([&] { return connected(publisher); }));

  broker.kill();
  use("bad");
  broker.start();
  EXPECT_FALSE(eventually([&] { return connected(publisher); }, 3));
  broker.kill();
  use("good");
  broker.start();
  Recorder sub(broker.port());
  ASSERT_TRUE(eventually([&] { return connected(publisher); }, 20));
  publisher.offer({state(5)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(5).payload; }));
}

// Two controllers left on the same column id would mix their states in one topic and one Home
// Assistant device: each is told of the other. A controller started again is not another one.
TEST(MqttBroker, TwoControllersUnderOneColumnIdAreToldOfEachOther) {
  TempDir dir;
  Broker broker(dir.path().string());
  const MqttConfig config = config_for(broker.port());
  auto conflict = [](const MqttPublisher& p) {
    return p.status().link == MqttPublisher::Link::conflict;
  };
  {
    MqttPublisher first(config);
    ASSERT_TRUE(eventually([&] { return connected(first); }));
  }
  MqttPublisher again(config);  // the broker still holds the first one's retained word
  ASSERT_TRUE(eventually([&] { return connected(again); }));
  EXPECT_FALSE(eventually([&] { return conflict(again); }, 1.5));

  MqttConfig other_column = config;
  other_column.column = "c2";
  MqttPublisher neighbour(other_column);
  ASSERT_TRUE(eventually([&] { return connected(neighbour); }));
  EXPECT_FALSE(eventually([&] { return conflict(again) || conflict(neighbour); }, 1.5));

  MqttPublisher second(config);
  ASSERT_TRUE(eventually([&] { return conflict(again) && conflict(second); }));
  const std::string said = MqttPublisher::describe(second.status());
  EXPECT_EQ(said.rfind("MQTT: связь есть (another controller publishes as column c1 on this "
                       "broker (", 0),
            0u)
      << said;
  EXPECT_NE(said.find("give each controller its own column in mqtt.conf"), std::string::npos);
  EXPECT_FALSE(conflict(neighbour));
}

TEST(MqttBroker, UserAndPasswordFileAgainstABrokerThatWantsThem) {
  TempDir dir;
  const std::string d = dir.path().string();
  run("mosquitto_passwd -b -c " + d + "/passwd still 's3cret'");
  Broker broker(d, "allow_anonymous false\npassword_file " + d + "/passwd\n");
  Recorder sub(broker.port(), "still", "s3cret");

  const std::string conf =
      dir.write("mqtt.conf", "host = 127.0.0.1\nport = " + std::to_string(broker.port()) +
                                 "\nuser = still\npassword_file = pw\n"
                                 "column = c1\n");
  const std::string pw = dir.write("pw", "s3cret\n");
  ASSERT_EQ(::chmod(pw.c_str(), 0644), 0);
  EXPECT_EQ(testing::failure_text([&] { read_mqtt_config(conf); }),
            pw + ": others may read the password file (chmod 600 it)");
  ASSERT_EQ(::chmod(pw.c_str(), 0600), 0);
  const auto config = read_mqtt_config(conf);
  ASSERT_TRUE(config);
  MqttPublisher publisher(*config);
  ASSERT_TRUE(eventually([&] { return connected(publisher); }));
  publisher.offer({state(3)});
  ASSERT_TRUE(eventually([&] { return sub.last("column/c1/state") == state(3).payload; }));

  MqttConfig wrong = *config;
  wrong.column = "c3";
  wrong.password = "guess";
  MqttPublisher refused(wrong);
  ASSERT_TRUE(eventually([&] { return refused.status().link == MqttPublisher::Link::lost; }));
  EXPECT_FALSE(connected(refused));
}

}  // namespace
}  // namespace column
