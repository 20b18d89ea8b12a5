// What the web page adds to a cycle period on the controller's thread, with ten clients on the
// live stream: nine that read everything and one that never reads (its socket's buffers full,
// its connection's thread stuck in a write). Against a period with no page at all. The server,
// the feed's thread and the clients run on their own threads, as in the programs; observe_only
// is the look alone, with no cycle around it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_column.h"
#include "web/web_feed.h"
#include "web/web_server.h"

namespace column::bench {
namespace {

// A client of the stream on a plain socket: the request, then reading (or not) until closed.
class StreamClient {
 public:
  StreamClient(int port, bool reads) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (!reads) {
      const int small = 1024;
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    const std::string request =
        "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    if (send(fd_, request.data(), request.size(), 0) < 0) return;
    if (reads) {
      reader_ = std::thread([this] {
        char buffer[65536];
        for (;;) {
          const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
          if (n <= 0) return;
          bytes_ += static_cast<std::uint64_t>(n);
        }
      });
    }
  }
  ~StreamClient() {
    shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(fd_);
  }
  std::uint64_t bytes() const { return bytes_; }

 private:
  int fd_ = -1;
  std::thread reader_;
  std::atomic<std::uint64_t> bytes_{0};
};

struct Column : BenchColumn {
  // The estimates the program's page shows, as they stand mid-run.
  EstimateValues estimates{78.4, 30.5, 1.25, 1.8, {}};
  std::unique_ptr<WebFeed> feed;
  std::unique_ptr<WebServer> server;
  std::vector<std::unique_ptr<StreamClient>> clients;

  // With the page: its feed, its server unless `serve` is false, and ten clients on the
  // stream, or none.
  explicit Column(bool web, int nclients = 10, bool serve = true) {
    if (web) {
      WebConfig config;
      config.port = 0;
      feed = std::make_unique<WebFeed>(true, &estimates);
      if (serve) server = std::make_unique<WebServer>(config, "", *feed, [] {});
      c.observers.add([this](const EventView& v) { feed->observe(v); });
    }
    click_Start_sys_button(c);
    notify_observers(c, EventSource::operator_action);
    click_Auto(c);
    // An hour of the run on the chart before the measured periods.
    for (int i = 0; i < 1800; ++i) period();
    if (web && nclients == 10) {
      for (int i = 0; i < 9; ++i)
        clients.push_back(std::make_unique<StreamClient>(server->port(), true));
      clients.push_back(std::make_unique<StreamClient>(server->port(), false));
    }
  }
};

// The look alone, after a tick, as fast as it can go: its copy and the chart's point, the
// feed's thread taking them meanwhile.
void observe_only(benchmark::State& state) {
  Column column(true, 0, false);
  LogReading reading;
  reading.read = true;
  const EventView v{column.s, column.c.window,    column.c.loop, 0,
                    reading,  EventSource::timer, Timer1};
  for (auto _ : state) column.feed->observe(v);
}
BENCHMARK(observe_only)->Unit(benchmark::kMicrosecond);

void cycle(benchmark::State& state, bool web) {
  Column column(web);
  for (auto _ : state) column.period();
  if (!column.c.loop.enabled(Timer1)) state.SkipWithError("the system stopped during the run");
  if (web) {
    // A short run may end before the clients' first message: they get a moment after it.
    std::uint64_t least = 0;
    for (int wait = 0; wait < 200 && least == 0; ++wait) {
      least = ~std::uint64_t{0};
      for (std::size_t i = 0; i + 1 < column.clients.size(); ++i)
        least = std::min(least, column.clients[i]->bytes());
      if (least == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.counters["least_read_kb"] = static_cast<double>(least) / 1024.0;
    state.counters["states"] = static_cast<double>(column.feed->published());
    if (least == 0) state.SkipWithError("a reading client got nothing");
  }
}

BENCHMARK_CAPTURE(cycle, no_page, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cycle, ten_clients, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace column::bench

int main(int argc, char** argv) {
  return column::bench::run_and_summarise(argc, argv, [](const column::bench::Collector& c) {
    double plain = 0, web = 0;
    for (const auto& [name, micros] : c.micros) {
      std::printf("  %s: %.2f us\n", name.c_str(), micros);
      if (name.find("no_page") != std::string::npos) plain = micros;
      if (name.find("ten_clients") != std::string::npos) web = micros;
    }
    if (plain > 0 && web > 0) {
      column::bench::print_goal(
          "cycle with ten clients of the page (one never reading), "
          "against none",
          web / plain, "x", 1.2);
    }
  });
}
