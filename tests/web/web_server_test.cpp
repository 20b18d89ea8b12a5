#include "web/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "estimates/estimates.h"
#include "http_client.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "platform/failure.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "ui/commands.h"
#include "web/web_feed.h"
#include "web/web_token.h"

namespace column {
namespace {

using testing::Ask;
using testing::http;
using testing::Reply;
using testing::TempDir;

constexpr const char* kToken = "tok-0123456789abcdefghijklmnopqrstuvwxyzABCDEF";

// A server on a free port of 127.0.0.1 (or of every address, which needs the token), fed by a
// controller on the fake platform.
struct Served : ::testing::Test {
  testing::ControllerFixture f;
  std::unique_ptr<WebFeed> feed;
  std::unique_ptr<WebServer> server;
  int stops = 0;
  int observer = 0;

  // Notes from the page, as the server's threads hand them over, for the loop to take.
  std::mutex notes_mutex;
  std::vector<std::string> notes_posted;

  void serve(WebConfig config, const std::string& token = "", bool notes = false,
             const EstimateValues* estimates = nullptr) {
    feed = std::make_unique<WebFeed>(config.allow_stop, estimates);
    std::function<void(const std::string&)> note;
    if (notes) {
      note = [this](const std::string& text) {
        std::lock_guard lock(notes_mutex);
        notes_posted.push_back(text);
      };
    }
    server = std::make_unique<WebServer>(
        config, token, *feed, [this] { ++stops; }, note);
    observer = f.c.observers.add([this](const EventView& v) { feed->observe(v); });
  }
  // The notes handed over since the last call, added to the run as the program's loop does
  // with what it is posted.
  std::vector<std::string> take_notes() {
    std::vector<std::string> taken;
    {
      std::lock_guard lock(notes_mutex);
      taken.swap(notes_posted);
    }
    for (const std::string& text : taken) add_run_note(f.c, text);
    return taken;
  }
  ~Served() override {
    if (observer) f.c.observers.remove(observer);
  }
  static WebConfig on(const std::string& host, bool allow_stop = false) {
    WebConfig c;
    c.host = host;
    c.port = 0;
    c.allow_stop = allow_stop;
    return c;
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + path;
  }
  // A started column on its log, the cycle ticking every 2 s.
  void start_column() {
    create_window(f.c);
    f.c.state.LogPath[1] = f.dir.file("keeper.log");
    f.c.state.kub[3] = f.c.state.kul[4] = true;
    f.c.state.ps[1] = f.c.state.pf[2] = true;
    save_settings(f.c);
    click_Start_sys_button(f.c);
    notify_observers(f.c, EventSource::operator_action);
  }
  int second = 0;
  void tick(const std::string& tank) {
    const std::string time =
        "12:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
    ++second;
    f.log(testing::ControllerFixture::log_line(time, {"78.5", "70", tank, "20"}));
    f.clock.advance(2000);
  }
  // Waits until the feed's newest state holds `text`.
  void published(const std::string& text) {
    for (int i = 0; i < 1000 && feed->state().find(text) == std::string::npos; ++i) usleep(2000);
    ASSERT_NE(feed->state().find(text), std::string::npos) << feed->state();
  }
};

// Nothing but the page's own resources: no path of a request reaches the files beside it.
TEST_F(Served, OnlyItsOwnResourcesAreServed) {
  f.dir.write("secret.txt", "do not serve");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(f.dir.path());
  serve(on("127.0.0.1"));
  struct Case {
    const char* path;
    long status;
    const char* type;
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/app.js", 200, "text/javascript; charset=utf-8"},
      {"/style.css", 200, "text/css; charset=utf-8"},
      {"/chart.js", 200, "text/javascript; charset=utf-8"},
      {"/state", 200, "application/json"},
      {"/secret.txt", 404, nullptr},
      {"/../secret.txt", 404, nullptr},
      {"/%2e%2e/secret.txt", 404, nullptr},
      {"/app.js/../secret.txt", 404, nullptr},
      {"//etc/passwd", 404, nullptr},
      {"/index.html", 404, nullptr},
      {"/mytunes.log", 404, nullptr},
      {"/chart.js?x=/../../secret.txt", 200, nullptr},
  };
  for (const Case& c : cases) {
    const Reply r = http(url(c.path));
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body.find("do not serve"), std::string::npos) << c.path;
    if (c.type) {
      EXPECT_NE(r.headers.find(std::string("Content-Type: ") + c.type), std::string::npos)
          << c.path << "\n"
          << r.headers;
    }
  }
  const Reply page = http(url("/"));
  EXPECT_NE(page.body.find("<script src=\"/chart.js\""), std::string::npos);
  EXPECT_NE(page.headers.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_NE(http(url("/chart.js")).body.find("Chart.js v3"), std::string::npos);
  EXPECT_EQ(http(url("/"), Ask{"DELETE"}).status, 405);
  std::filesystem::current_path(was);
}

// On a loopback address no token is asked, but only a loopback host name is answered: a page
// of another site that points its own name at 127.0.0.1 reads nothing.
TEST_F(Served, LoopbackAnswersLoopbackNamesOnly) {
  serve(on("127.0.0.1"));
  const std::string port = std::to_string(server->port());
  for (const std::string& host :
       std::vector<std::string>{"127.0.0.1:" + port, "localhost:" + port, "localhost"})
    EXPECT_EQ(http(url("/state"), Ask{"GET", {"Host: " + host}}).status, 200) << host;
  for (const std::string& host : std::vector<std::string>{
           "evil.example:" + port, "127.0.0.1.evil.example", "10.0.0.1:" + port})
    EXPECT_EQ(http(url("/state"), Ask{"GET", {"Host: " + host}}).status, 403) << host;
}

TEST(WebServer, AnAddressButLoopbackNeedsAToken) {
  WebFeed feed(false);
  WebConfig config;
  config.host = "0.0.0.0";
  EXPECT_THROW(WebServer(config, "", feed, {}), Failure);
}

// Every address but loopback: nothing without the token, in the cookie, as a bearer token, or
// once in the page's address, which sets the cookie and takes the token out of the address.
TEST_F(Served, ElsewhereEveryRequestNeedsTheToken) {
  serve(on("0.0.0.0", true), kToken);
  const std::string good = kToken;
  std::string wrong = kToken;
  wrong.back() = 'G';
  for (const char* path : {"/", "/state", "/events", "/chart.js", "/stop"}) {
    Ask ask{path == std::string("/stop") ? "POST" : "GET", {"X-Column-Command: stop"}};
    EXPECT_EQ(http(url(path), ask).status, 401) << path;
    ask.headers.push_back("Cookie: column_token=" + wrong);
    EXPECT_EQ(http(url(path), ask).status, 401) << path;
    ask.headers.back() = "Authorization: Bearer " + good.substr(0, good.size() - 1);
    EXPECT_EQ(http(url(path), ask).status, 401) << path;
    EXPECT_EQ(http(url(std::string(path) + "?token=" + wrong), ask).status, 401) << path;
  }
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(http(url("/state"), Ask{"GET", {"Cookie: column_token=" + good}}).status, 200);
  EXPECT_EQ(http(url("/state"), Ask{"GET", {"Authorization: Bearer " + good}}).status, 200);
  const Reply entry = http(url("/?token=" + good));
  EXPECT_EQ(entry.status, 303);
  EXPECT_NE(entry.headers.find("Location: /\r\n"), std::string::npos) << entry.headers;
  EXPECT_NE(entry.headers.find("Set-Cookie: column_token=" + good +
                               "; Path=/; HttpOnly; SameSite=Strict"),
            std::string::npos)
      << entry.headers;
  EXPECT_EQ(
      http(url("/stop"), Ask{"POST", {"Cookie: column_token=" + good, "X-Column-Command: stop"}})
          .status,
      202);
  EXPECT_EQ(stops, 1);
}

TEST(SameToken, ComparesEveryByte) {
  EXPECT_TRUE(same_token("abcdef", "abcdef"));
  EXPECT_FALSE(same_token("abcdeg", "abcdef"));
  EXPECT_FALSE(same_token("bbcdef", "abcdef"));
  EXPECT_FALSE(same_token("abcde", "abcdef"));
  EXPECT_FALSE(same_token("abcdefg", "abcdef"));
  EXPECT_FALSE(same_token("", "abcdef"));
  EXPECT_FALSE(same_token(std::string("abc\0ef", 6), "abcdef"));
}

// The one command: only where web.conf allows it, only as a POST that carries the page's own
// header (which a form of another site cannot send), and it only calls the composition's stop.
TEST_F(Served, TheStopOnlyWhereAllowedAndOnlyFromThePage) {
  serve(on("127.0.0.1", false));
  EXPECT_EQ(http(url("/stop"), Ask{"POST", {"X-Column-Command: stop"}}).status, 404);
  EXPECT_EQ(stops, 0);
  server.reset();
  f.c.observers.remove(observer);
  observer = 0;
  serve(on("127.0.0.1", true));
  EXPECT_EQ(http(url("/stop"), Ask{"POST"}).status, 403);
  EXPECT_EQ(http(url("/stop"), Ask{"POST", {"X-Column-Command: start"}}).status, 403);
  EXPECT_EQ(http(url("/stop"), Ask{"GET", {"X-Column-Command: stop"}}).status, 405);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(http(url("/stop"), Ask{"POST", {"X-Column-Command: stop"}}).status, 202);
  EXPECT_EQ(stops, 1);
}

// A request is bounded: a head beyond the connection's memory and a body beyond a few bytes
// are refused, and the server answers the next request as before.
TEST_F(Served, RequestsAreBounded) {
  serve(on("127.0.0.1", true));
  const Reply big_head =
      http(url("/state"), Ask{"GET", {"X-Filler: " + std::string(64 * 1024, 'x')}});
  EXPECT_TRUE(big_head.status == 431 || big_head.status == 413 || big_head.status == 0)
      << big_head.status;
  EXPECT_NE(big_head.status, 200);
  const Reply big_body =
      http(url("/stop"),
           Ask{"POST", {"X-Column-Command: stop"}, std::string(WebServer::kMaxBody + 1, 'x')});
  EXPECT_EQ(big_body.status, 413);
  // Sent in chunks, with no length announced: counted as it comes.
  const Reply chunked =
      http(url("/stop"), Ask{"POST",
                             {"X-Column-Command: stop", "Transfer-Encoding: chunked"},
                             std::string(4 * WebServer::kMaxBody, 'x')});
  EXPECT_EQ(chunked.status, 413);
  // Announced as a gigabyte, refused before a byte of it is read.
  const Reply announced =
      http(url("/stop"),
           Ask{"POST", {"X-Column-Command: stop", "Content-Length: 1000000000"}, "", "", 3000});
  EXPECT_EQ(announced.status, 413);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(http(url("/state")).status, 200);
}

int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Closed by the server within a second (read gives 0 or an error), rather than kept waiting.
bool closed_by_server(int fd) {
  timeval tv{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char ch;
  const ssize_t n = recv(fd, &ch, 1, 0);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Connections from one address are limited: the one beyond the limit is closed at once, and
// once the others go a new one is served.
TEST_F(Served, ConnectionsFromOneAddressAreLimited) {
  serve(on("127.0.0.1"));
  std::vector<int> held;
  for (unsigned i = 0; i < WebServer::kMaxPerAddress; ++i) {
    held.push_back(connect_to(server->port()));
    ASSERT_GE(held.back(), 0);
  }
  usleep(200000);
  const int extra = connect_to(server->port());
  ASSERT_GE(extra, 0);  // the kernel accepts; the server closes it
  EXPECT_TRUE(closed_by_server(extra));
  close(extra);
  EXPECT_FALSE(closed_by_server(held.front()));
  for (int fd : held) close(fd);
  usleep(300000);
  EXPECT_EQ(http(url("/state")).status, 200);
}

std::vector<std::string> data_lines(const std::string& stream) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = stream.find("data: ", at)) != std::string::npos) {
    const std::size_t end = stream.find("\n\n", at);
    if (end == std::string::npos) break;
    out.push_back(stream.substr(at + 6, end - at - 6));
    at = end;
  }
  return out;
}

// The stream: the first message holds the whole run's chart, each later one the newest state
// and only the points since; readings change tick by tick, and the stop comes with its reason
// and where it came from.
TEST_F(Served, TheStreamCarriesTheRunTickByTick) {
  serve(on("127.0.0.1", true));
  start_column();
  tick("80.25");
  tick("81.5");
  published("\"t\":\"81.5\"");
  const Reply first = http(url("/events"), Ask{"GET", {}, "", "", 1000, 1});
  EXPECT_EQ(first.status, 200);
  EXPECT_NE(first.headers.find("Content-Type: text/event-stream"), std::string::npos);

  // A client that reads the stream while the column runs.
  std::string stream;
  std::thread reader([&] {
    stream = http(url("/events"), Ask{"GET", {}, "", "", 3000, 1 << 20}).body;
  });
  usleep(300000);
  tick("82.75");
  usleep(200000);
  web_Stop_sys_button(f.c);
  notify_observers(f.c, EventSource::operator_action);
  reader.join();

  const std::vector<std::string> data = data_lines(stream);
  ASSERT_GE(data.size(), 3u) << stream;
  EXPECT_EQ(stream.rfind("retry: 2000\n\n", 0), 0u);
  EXPECT_NE(data[0].find("\"reset\":true"), std::string::npos);
  // The start's point and two ticks', each with the tank's reading and the valve open.
  EXPECT_NE(data[0].find("\"points\":[[0,null,null,null,null,88,77,88,88,0],"
                         "[2,78.5,70,80.25,20,88,77,88,88,1],[4,78.5,70,81.5,20,88,77,88,88,1]]"),
            std::string::npos)
      << data[0];
  EXPECT_NE(data[0].find("\"t\":\"81.5\""), std::string::npos) << data[0];
  // The tick's own message (the timers between ticks may bring states of their own before it).
  std::size_t third = 1;
  while (third < data.size() && data[third].find("\"t\":\"82.75\"") == std::string::npos) ++third;
  ASSERT_LT(third, data.size()) << stream;
  EXPECT_NE(data[third].find("\"reset\":false"), std::string::npos) << data[third];
  EXPECT_NE(data[third].find("[6,78.5,70,82.75,20,88,77,88,88,1]]"), std::string::npos)
      << data[third];
  for (std::size_t i = 1; i < data.size(); ++i)
    EXPECT_EQ(data[i].find("[4,78.5,70,81.5"), std::string::npos) << "sent twice: " << data[i];
  const std::string& last = data.back();
  EXPECT_NE(last.find("\"running\":false"), std::string::npos) << last;
  EXPECT_NE(last.find("\"stop\":{\"reason\":\"Остановлено пользователем\",\"from\":\"web\"}"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("\"news\":\"СИСТЕМА ОСТАНОВЛЕНА\\r\\nОстановлено пользователем\""),
            std::string::npos);
}

// A client that reads slowly only misses states: it gets the newest one and every point it
// has not had, and a new run starts its chart anew.
TEST_F(Served, ASlowClientGetsTheNewestStateAndEveryPoint) {
  serve(on("127.0.0.1"));
  start_column();
  published("\"running\":true");
  WebFeed::Cursor cursor;
  ASSERT_NE(feed->next(cursor, 1000), "");
  for (int i = 0; i < 5; ++i) tick(std::to_string(81 + i));
  published("\"t\":\"85\"");
  const std::string later = feed->next(cursor, 1000);
  EXPECT_NE(later.find("\"reset\":false"), std::string::npos);
  EXPECT_NE(later.find("\"t\":\"85\""), std::string::npos) << later;
  EXPECT_EQ(later.find("\"t\":\"84\""), std::string::npos) << later;
  EXPECT_NE(later.find("\"points\":[[2,78.5,70,81,"), std::string::npos) << later;
  EXPECT_NE(later.find(",[10,78.5,70,85,"), std::string::npos) << later;
  EXPECT_EQ(feed->next(cursor, 50), "");  // nothing newer

  click_Stop_sys_button(f.c);
  notify_observers(f.c, EventSource::operator_action);
  click_Start_sys_button(f.c);
  notify_observers(f.c, EventSource::operator_action);
  published("\"run_s\":0");
  const std::string again = feed->next(cursor, 1000);
  EXPECT_NE(again.find("\"reset\":true"), std::string::npos) << again;
  EXPECT_NE(again.find("\"points\":[[0,"), std::string::npos) << again;
  EXPECT_EQ(again.find(",[10,"), std::string::npos) << again;
}

// The operator's notes from the page: behind the token, only as a POST with the page's own
// header, refused when empty, too long, not UTF-8 or holding a control character, and a good
// one goes to the run like the window's notes: a row of the journal, and the page's list.
TEST_F(Served, NotesComeFromThePageBehindTheTokenAndReachTheJournal) {
  const std::string path = f.dir.file("run.csv");
  JournalConfig journal_config;
  journal_config.write_in_event = true;  // the rows are read back at once
  journal_config.new_file = [&] { return path; };
  journal_config.wall_time = [&] { return virtual_wall_time(f.c.loop.now()); };
  Journal journal(std::move(journal_config));
  f.c.observers.add(journal.observer());
  serve(on("0.0.0.0"), kToken, true);
  start_column();
  for (int i = 0; i < 5; ++i) tick("80");

  const std::string token = std::string("Cookie: column_token=") + kToken;
  const std::string page = "X-Column-Command: note";
  std::string wrong = kToken;
  wrong.back() = 'G';
  struct Case {
    const char* what;
    std::string method;
    std::vector<std::string> headers;
    std::string body;
    long status;
    const char* answer;  // the start of the answer's text, or nothing to look at
  };
  const Case refused[] = {
      {"no token", "POST", {page}, "головы", 401, nullptr},
      {"a wrong token", "POST", {page, "Cookie: column_token=" + wrong}, "головы", 401, nullptr},
      {"no header", "POST", {token}, "головы", 403, "no command"},
      {"the stop's header", "POST", {token, "X-Column-Command: stop"}, "головы", 403, nullptr},
      {"a GET", "GET", {token, page}, "", 405, nullptr},
      {"nothing", "POST", {token, page}, "", 400, "Заметка пуста"},
      {"blanks", "POST", {token, page}, " \t\r\n ", 400, "Заметка пуста"},
      {"a byte too long",
       "POST",
       {token, page},
       std::string(kRunNoteMax - 1, 'x') + "ж",
       413,
       "Заметка длиннее 500 байт"},
      {"beyond a body",
       "POST",
       {token, page},
       std::string(WebServer::kMaxBody + 1, 'x'),
       413,
       "too large"},
      {"not UTF-8", "POST", {token, page}, "смена \xff тары", 400, "Заметка не в UTF-8"},
      {"a surrogate", "POST", {token, page}, "\xed\xa0\x80", 400, "Заметка не в UTF-8"},
      {"a line break", "POST", {token, page}, "смена\nтары", 400, "В заметке управляющий"},
      {"a tab", "POST", {token, page}, "смена\tтары", 400, "В заметке управляющий"},
      {"DEL", "POST", {token, page}, "смена\x7f", 400, "В заметке управляющий"},
      {"a C1 control", "POST", {token, page}, "смена\xc2\x85тары", 400, "В заметке управляющий"},
  };
  for (const Case& c : refused) {
    const Reply r = http(url("/note"), Ask{c.method, c.headers, c.body});
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.answer) {
      EXPECT_EQ(r.body.rfind(c.answer, 0), 0u) << c.what << ": " << r.body;
    }
  }
  EXPECT_TRUE(take_notes().empty());
  EXPECT_EQ(server->notes(), 0u);

  // Good ones: trimmed, a note of exactly the limit in two-byte letters, a quote and a comma.
  std::string cyrillic;
  for (std::size_t i = 0; i < kRunNoteMax / 2; ++i) cyrillic += "ж";
  for (const std::string& body :
       {std::string("  головы отобраны \r\n"), cyrillic, std::string("смена тары, \"3 л\"")}) {
    const Reply r = http(url("/note"), Ask{"POST", {token, page}, body});
    EXPECT_EQ(r.status, 202) << r.body;
  }
  EXPECT_EQ(take_notes(),
            (std::vector<std::string>{"головы отобраны", cyrillic, "смена тары, \"3 л\""}));
  EXPECT_EQ(server->notes(), 3u);

  const std::vector<CsvRecord> rows = parse_csv(TempDir::read(path));
  const int event = column_index(rows.at(0), "event"), note = column_index(rows.at(0), "note");
  ASSERT_GE(note, 0) << TempDir::read(path);
  std::vector<std::string> notes;
  for (const CsvRecord& row : rows)
    if (row.at(static_cast<std::size_t>(event)) == "note")
      notes.push_back(row.at(static_cast<std::size_t>(note)));
  EXPECT_EQ(notes, (std::vector<std::string>{"головы отобраны", cyrillic, "смена тары, \"3 л\""}))
      << TempDir::read(path);
  // The page's list: the newest with their time in the run.
  published("\"text\":\"смена тары, \\\"3 л\\\"\"");
  EXPECT_NE(feed->state().find("\"notes\":[{\"t\":10,\"text\":\"головы отобраны\"},"),
            std::string::npos)
      << feed->state();
  // Only the newest few, and a new run begins with none.
  for (int i = 1; i <= 5; ++i) add_run_note(f.c, "n" + std::to_string(i));
  published("\"text\":\"n5\"");
  EXPECT_NE(feed->state().find("\"notes\":[{\"t\":10,\"text\":\"n1\"},"), std::string::npos)
      << feed->state();
  click_Stop_sys_button(f.c);
  notify_observers(f.c, EventSource::operator_action);
  click_Start_sys_button(f.c);
  notify_observers(f.c, EventSource::operator_action);
  published("\"notes\":[]");
}

// A page that takes no notes has none to take.
TEST_F(Served, WithoutANoteTakerThereIsNoNote) {
  serve(on("127.0.0.1"));
  EXPECT_EQ(http(url("/note"), Ask{"POST", {"X-Column-Command: note"}, "головы"}).status, 404);
}

// The page shows the estimates as they stand after the event, null where there is none; and
// none at all where the program has no estimates.
TEST_F(Served, TheStateCarriesTheEstimates) {
  EstimatesConfig config;
  config.flow_ml_per_min = 60;
  config.pressure_kpa = 98.2;
  Estimates estimates(config);
  f.c.observers.add(estimates.observer());
  serve(on("127.0.0.1"), "", false, &estimates.values());
  start_column();
  tick("70");  // the head's 78.5 °C on the curve; the tank's 70 °C below water's boiling
  published("\"t\":\"70\"");
  const std::string state = feed->state();
  const EstimateValues& e = estimates.values();
  ASSERT_TRUE(e.strength_head.has_value());
  EXPECT_NE(state.find("\"estimates\":{\"strength_head\":\"" + estimate_text(e.strength_head) +
                       "\",\"strength_tank\":null,\"volume_l\":\"" + estimate_text(e.volume_l, 2) +
                       "\",\"rate_l_per_h\":\"" + estimate_text(e.rate_l_per_h, 2) +
                       "\",\"pressure_kpa\":\"98.2\",\"pressure_measured\":false,"
                       "\"pressure_problem\":\"\"}"),
            std::string::npos)
      << state;

  f.c.observers.remove(observer);
  observer = 0;
  server.reset();
  serve(on("127.0.0.1"));
  tick("71");
  published("\"t\":\"71\"");
  EXPECT_NE(feed->state().find("\"estimates\":null"), std::string::npos) << feed->state();
}

// The pressure says where it comes from: a sensor's reading is a measurement, and one that
// fails gives the fixed value with why.
TEST_F(Served, ThePressureSaysWhetherItIsMeasured) {
  std::filesystem::create_directories(f.dir.file("iio/bus/iio/devices/iio:device0"));
  f.dir.write("iio/bus/iio/devices/iio:device0/name", "bmp280\n");
  f.dir.write("iio/bus/iio/devices/iio:device0/in_pressure_input", "99.87\n");
  EstimatesConfig config;
  config.pressure_sensor = "bmp280";
  Estimates estimates(config, f.dir.file("iio"), std::chrono::milliseconds(10));
  f.c.observers.add(estimates.observer());
  serve(on("127.0.0.1"), "", false, &estimates.values());
  start_column();
  auto until_state = [&](const std::string& text) {
    for (int i = 0; i < 200 && feed->state().find(text) == std::string::npos; ++i) {
      tick("70");
      usleep(10000);
    }
    EXPECT_NE(feed->state().find(text), std::string::npos) << feed->state();
  };
  until_state("\"pressure_kpa\":\"99.9\",\"pressure_measured\":true,\"pressure_problem\":\"\"");
  std::filesystem::remove(f.dir.file("iio/bus/iio/devices/iio:device0/in_pressure_input"));
  until_state("\"pressure_kpa\":\"101.3\",\"pressure_measured\":false,\"pressure_problem\":\"");
  EXPECT_EQ(feed->state().find("\"pressure_problem\":\"\""), std::string::npos) << feed->state();
}

// A self-signed certificate for 127.0.0.1 and its key, made by openssl in the folder.
bool make_certificate(const testing::TempDir& dir, bool key_private = true) {
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      dir.file("key.pem") + "' -out '" + dir.file("cert.pem") + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  return chmod(dir.file("key.pem").c_str(), key_private ? 0600 : 0644) == 0;
}

// With a certificate and its key the page is served over TLS only, and a key that others may
// read is refused.
TEST_F(Served, TlsWithTheCertificateAndKeyNamed) {
  ASSERT_TRUE(make_certificate(f.dir));
  WebConfig config = on("127.0.0.1");
  config.cert_file = f.dir.file("cert.pem");
  config.key_file = f.dir.file("key.pem");
  serve(config);
  const std::string https = "https://127.0.0.1:" + std::to_string(server->port());
  EXPECT_EQ(server->url(), https + "/");
  const Reply r = http(https + "/state", Ask{"GET", {}, "", f.dir.file("cert.pem")});
  EXPECT_EQ(r.status, 200) << r.error;
  EXPECT_NE(r.headers.find("Strict-Transport-Security"), std::string::npos);
  // Without trusting the certificate, and in the clear: no answer.
  EXPECT_EQ(http(https + "/state").status, 0);
  EXPECT_NE(http(url("/state")).status, 200);

  chmod(config.key_file.c_str(), 0644);
  WebFeed other(false);
  try {
    WebServer refused(config, "", other, {});
    ADD_FAILURE() << "a key others may read was used";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              config.key_file + ": others may read the private key (chmod 600 it)");
  }
}

}  // namespace
}  // namespace column
