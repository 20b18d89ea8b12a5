/*
 * Follows alerts from the controller state to the wire: the watch turns state changes into alerts,
 * the config reader turns a text file into targets, and the sender posts over real HTTP to a child
 * process that records each request. The delivery tests poll done() before they look at the record
 * or the notices, since sending goes on after offer() returns. The watch test depends on the order
 * of its steps, as each look builds on what was reported before.
 */
#include "notify/alert_sender.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "notify/alert_watch.h"
#include "notify/notify_config.h"
#include "platform/failure.h"

namespace column {
namespace {

using testing::TempDir;

// python3's own HTTP server, recording what it gets into a file, on a free port of 127.0.0.1.
class RecordingServer {
 public:
  // The child's standard output is a pipe, and its first line must be the port number. Reading
  // that line also holds the constructor back until the child has a port to give.
  explicit RecordingServer(const TempDir& dir, int failures = 0) : record_(dir.file("got.jsonl")) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execlp("python3", "python3", RECORDING_SERVER, record_.c_str(),
             std::to_string(failures).c_str(), nullptr);
      _exit(127);
    }
    // The parent must drop its own write end before it reads, or fgets would never see end of file
    // and would hang if the child died without printing a port.
    close(out[1]);
    char line[32] = "";
    FILE* in = fdopen(out[0], "r");
    if (!fgets(line, sizeof line, in)) ADD_FAILURE() << "the recording server did not start";
    fclose(in);
    port_ = std::atoi(line);
  }
  ~RecordingServer() { stop(); }
  void stop() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
    // reach. 0 means already stopped, so the destructor can follow an explicit stop().
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() const {
    std::ifstream in(record_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::string record_;
  pid_t pid_ = 0;
  int port_ = 0;
};

// Polls every 10 ms up to 1000 times, so a condition that never comes true costs about ten
// seconds.
bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

constexpr AlertTiming kQuick{3, 50, 200, 2000};

// Mode 0600 matters, because the config reader refuses a token file that others may read. The
// newline added here must not reach the target: the expected header ends right after tk_ntfy.
std::string secret(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.write(name, text + "\n");
  chmod(path.c_str(), 0600);
  return path;
}

// One stop to each kind of target, as each expects it: the webhook's JSON, ntfy's text with
// its token, and the bot's message to its chat at the bot's own path.
TEST(AlertSender, EachTargetGetsTheAlertInItsForm) {
  TempDir dir;
  RecordingServer server(dir);
  secret(dir, "ntfy.token", "tk_ntfy");
  secret(dir, "bot.token", "123:ABC");
  // Order counts in this text: ntfy_token_file needs an ntfy line before it, and telegram_chat a
  // telegram_token_file. The token files are bare names that lie beside notify.conf.
  const std::string conf = dir.write("notify.conf",
                                     "column = still1\n"
                                     "webhook = " +
                                         server.url("/hook") +
                                         "\n"
                                         "ntfy = " +
                                         server.url("/still-alerts") +
                                         "\n"
                                         "ntfy_token_file = ntfy.token\n"
                                         "telegram_api = " +
                                         server.url("/") +
                                         "\n"
                                         "telegram_token_file = bot.token\n"
                                         "telegram_chat = -1001\n");
  const std::optional<NotifyConfig> config = read_notify_config(conf);
  ASSERT_TRUE(config);
  ASSERT_EQ(config->targets.size(), 3u);
  std::vector<std::string> failures;
  AlertSender sender(
      *config, [&](const std::string& t) { failures.push_back(t); }, kQuick);
  sender.offer({{"stop", "Перегрев \"холодильника\"", "2026-12-25T10:00:00+00:00"}});
  // done() counts alerts, not requests: one alert to three targets makes it 1.
  ASSERT_TRUE(wait_for([&] { return sender.done() == 1; }));
  const std::vector<std::string> got = server.requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(got[0].find(R"("path": "/hook")"), std::string::npos) << got[0];
  EXPECT_NE(got[0].find(R"("Content-Type": "application/json")"), std::string::npos) << got[0];
  // The record holds the body as a JSON string, so its quotes are escaped once more: a quote in
  // the reason is \" in the body and \\\" in the record.
  EXPECT_NE(got[0].find(R"({\"event\":\"stop\",\"reason\":\"Перегрев \\\"холодильника\\\"\",)"
                        R"(\"time\":\"2026-12-25T10:00:00+00:00\",\"column\":\"still1\",)"),
            std::string::npos)
      << got[0];
  EXPECT_NE(got[1].find(R"("path": "/still-alerts")"), std::string::npos) << got[1];
  EXPECT_NE(got[1].find(R"("Authorization": "Bearer tk_ntfy")"), std::string::npos) << got[1];
  EXPECT_NE(got[1].find(R"("Priority": "urgent")"), std::string::npos) << got[1];
  EXPECT_NE(
      got[1].find(R"("body": "Колонна still1: система остановлена: Перегрев \"холодильника\"")"),
      std::string::npos)
      << got[1];
  // url("/") already ends in a slash, and the expected path has just one before bot, so joining
  // the two must not double it.
  EXPECT_NE(got[2].find(R"("path": "/bot123:ABC/sendMessage")"), std::string::npos) << got[2];
  EXPECT_NE(got[2].find(R"({\"chat_id\":\"-1001\",\"text\":\"Колонна still1: система остановлена)"),
            std::string::npos)
      << got[2];
  EXPECT_TRUE(failures.empty());
}

// A server that fails the first attempts gets the alert on a later one; one that is gone is
// said once beside the menus, not again for the next alert, and cleared when a send works.
TEST(AlertSender, RetriesAndSaysAFailureOnce) {
  TempDir dir;
  RecordingServer flaky(dir, 2);
  NotifyConfig config;
  config.targets.push_back({NotifyTarget::Kind::webhook, flaky.url("/hook"), "", ""});
  std::mutex m;
  std::vector<std::string> said;
  auto notice = [&](const std::string& t) {
    std::lock_guard lock(m);
    said.push_back(t);
  };
  {
    AlertSender sender(config, notice, kQuick);
    sender.offer({{"countdown", "Максимум охлаждения!", "t"}});
    ASSERT_TRUE(wait_for([&] { return sender.done() == 1; }));
    // Two failed attempts and the one that worked make 3 requests, and failures that a retry
    // overcomes give no notice.
    EXPECT_EQ(flaky.requests().size(), 3u);
    EXPECT_TRUE(said.empty());
  }
  flaky.stop();
  {
    AlertSender sender(config, notice, kQuick);
    sender.offer({{"stop", "a", "t"}, {"stop", "b", "t"}});
    // done() also counts alerts that were given up on, so it reaches 2 though the server is gone
    // and neither was delivered.
    ASSERT_TRUE(wait_for([&] { return sender.done() == 2; }));
    std::lock_guard lock(m);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Оповещение не отправлено: webhook: ", 0), 0u) << said[0];
    EXPECT_EQ(said[0].find("/hook"), std::string::npos);  // no URL: a token may stand in one
  }
}

TEST(AlertSender, AFullQueueDropsTheOldest) {
  NotifyConfig config;
  config.targets.push_back({NotifyTarget::Kind::webhook, "http://127.0.0.1:9/", "", ""});
  AlertSender sender(config, {}, AlertTiming{1, 10, 10, 200});
  std::vector<Alert> many(AlertSender::kMaxWaiting + 10, Alert{"stop", "x", "t"});
  sender.offer(many);
  // Ten alerts more than kMaxWaiting arrive in one call. The bound is 9 and not 10, which allows
  // for one alert that is no longer waiting.
  EXPECT_GE(sender.dropped(), 9u);
}

// The record after events, as the watch sees it: a stop, the start of each countdown and a
// stale log give one alert each, at the event where they begin.
TEST(AlertWatch, OneAlertWhereEachThingBegins) {
  testing::ControllerFixture f;
  ControllerState& s = f.c.state;
  AlertWatch watch;
  LogReading reading;
  // s refers into the fixture, so each call shows the watch the state as just edited, while watch
  // itself carries the memory from one call to the next.
  auto look = [&] {
    const EventView v{s, f.c.window, f.c.loop, 0, reading, EventSource::timer, Timer1};
    return watch.after_event(v, "t");
  };
  EXPECT_TRUE(look().empty());
  f.c.loop.set_enabled(Timer1, true);
  EXPECT_TRUE(look().empty());
  // The line break becomes one space in the alert's reason, and the space at the end is cut.
  s.News = "Максимум охлаждения!\r\nДо остановки 60 циклов ";
  auto alerts = look();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].event, "countdown");
  EXPECT_EQ(alerts[0].reason, "Максимум охлаждения! До остановки 60 циклов");
  // Only the count has moved, from 60 to 59, so this is still the same countdown.
  s.News = "Максимум охлаждения!\r\nДо остановки 59 циклов ";
  EXPECT_TRUE(look().empty());
  // A second countdown begins while the first still stands in News, and its reason is built around
  // the number in net_vodi.
  s.net_vodi = "59";
  alerts = look();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].reason, "Перегрев спирта на выходе: до остановки 59 циклов");
  s.restart_done = true;
  alerts = look();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].event, "stale");
  EXPECT_TRUE(look().empty());
  s.stop_reason = "Аварийный перегрев\r\nБак";
  f.c.loop.set_enabled(Timer1, false);
  alerts = look();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].event, "stop");
  EXPECT_EQ(alerts[0].reason, "Аварийный перегрев Бак");
  EXPECT_EQ(alert_text(alerts[0], "still1"),
            "Колонна still1: система остановлена: Аварийный перегрев Бак");
  EXPECT_TRUE(look().empty());
}

TEST(NotifyConfig, WhatIsWrongIsSaidWithItsLine) {
  TempDir dir;
  // The cases that name this file need it present and private, so that they fail for the expected
  // reason and not over the token file.
  secret(dir, "bot.token", "123:ABC");
  dir.write("open.token", "x\n");
  chmod(dir.file("open.token").c_str(), 0644);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"webhook = file:///etc/passwd\n", "line 1: webhook: an http:// or https:// URL"},
      {"ntfy = https://\n", "line 1: ntfy: an http:// or https:// URL"},
      {"webhook = http://a/ b\n", "line 1: webhook: an http:// or https:// URL"},
      {"ntfy_token_file = bot.token\n", "line 1: ntfy_token_file: no ntfy before it"},
      {"ntfy = http://a/t\nntfy_token_file = open.token\n", "others may read the token file"},
      {"telegram_chat = 1\n", "line 1: telegram_chat: no telegram_token_file before it"},
      {"telegram_token_file = bot.token\n", "the last telegram_token_file has no telegram_chat"},
      {"sms = 123\n", "line 1: unknown key \"sms\""},
  };
  for (const Case& c : cases) {
    try {
      read_notify_config(dir.write("notify.conf", c.text));
      // Getting here means the bad text was accepted. The failure is recorded without leaving the
      // loop, so the later cases still run.
      ADD_FAILURE() << c.text;
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
    }
  }
  // A missing file is no error but gives an empty result.
  EXPECT_FALSE(read_notify_config(dir.file("none.conf")));
}

}  // namespace
}  // namespace column
