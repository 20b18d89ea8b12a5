// column-guard: the relays' last line of defence. column-controller starts it before its first
// port write, with a local socket as its standard input, and keeps it told of the byte the
// port holds, the byte a system stop would leave and whether the system runs, with a beat
// after every control tick. When the controller's end is not orderly (the socket closes while
// the system runs) or its beats stop for three periods while the system runs, the guard writes
// the stop byte, says why on standard error and in the system log, and keeps the relays so
// until the next controller in the same folder takes them over. It never acts while the system
// is stopped, and an orderly end ends it quietly.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "programs/options.h"
#include "guard/guard_state.h"
#include "guard/stop_writer.h"
#include "platform/failure.h"
#include "platform/guard_link.h"
#include "platform/relays/output_config.h"

namespace {

const column::cli::Program kProgram{
    "column-guard",
    "",
    "The relays' guard, started by column-controller (and column-demo) with its link as\n"
    "standard input: writes the stop byte when the controller ends without an orderly end or\n"
    "its control cycle stops for three periods while the system runs.",
    {{"outputs", "FILE", "the controller's outputs file (the parallel port when missing)"},
     {"simulated", "", "the demo's simulated column: only say what would be written"}},
    ""};

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void report(const std::string& text, int priority) {
  std::fprintf(stderr, "column-guard: %s\n", text.c_str());
  std::fflush(stderr);
  ::syslog(priority, "%s", text.c_str());
}

void act(column::StopWriter& writer, const column::GuardState& state, const std::string& why) {
  std::string done;
  const bool ok = writer.write(state.stop_byte(), done);
  report(why + " (port at " + std::to_string(state.written()) + "): " + done,
         ok ? LOG_WARNING : LOG_ERR);
}

// One message of the controller, with a descriptor it hands over; false once the link closed.
bool receive(int link, std::string& text, int& fd) {
  char buffer[256];
  iovec data{buffer, sizeof buffer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(link, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  text.assign(buffer, static_cast<std::size_t>(n));
  fd = -1;
  for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
    if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS)
      std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
  }
  return true;
}

// Holds the relays at the stop byte until a controller of the same folder asks for them.
void hold_until_taken_over(column::StopWriter& writer) {
  const int server = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = column::guard_takeover_name();
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  // Another guard may still hold the name for a moment: try again until it is free.
  while (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
         ::listen(server, 1) != 0) {
    if (server < 0) return;  // no socket at all: hold for good
    ::sleep(1);
  }
  for (;;) {
    const int peer = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    char buffer[16];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n == 7 && std::memcmp(buffer, "release", 7) == 0) {
      writer.drop();
      report("a new controller takes the relays over", LOG_INFO);
      ::close(peer);  // the new controller waits for this
      ::close(server);
      return;
    }
    ::close(peer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  column::cli::Parsed parsed;
  if (auto status = column::cli::parse(kProgram, std::vector<std::string>(argv + 1, argv + argc),
                                       parsed, std::cout, std::cerr)) {
    return *status;
  }
  std::string outputs_file = column::kOutputsFile;
  bool simulated = false;
  for (const column::cli::Given& given : parsed.options) {
    if (given.name == "outputs") outputs_file = given.value;
    if (given.name == "simulated") simulated = true;
  }
  // Out of the controller's session: a Ctrl-C or a hang-up meant for the controller must not
  // end its guard too.
  ::setsid();
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  ::openlog("column-guard", LOG_PID, LOG_USER);

  std::optional<column::OutputConfig> config;
  std::string problem;
  if (!simulated) {
    try {
      config = column::read_output_config(outputs_file);
    } catch (const column::Failure& failure) {
      problem = failure.what();
    }
  }
  column::StopWriter writer(config, problem, simulated);
  column::GuardState state;
  const int link = 0;

  for (;;) {
    int timeout = -1;
    if (const auto due = state.deadline()) {
      const std::int64_t left = *due - now_ms();
      timeout = left <= 0 ? 0 : static_cast<int>(left < 60000 ? left : 60000);
    }
    pollfd p{link, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      std::string text;
      int fd = -1;
      if (!receive(link, text, fd)) break;
      if (text == "handle" && fd >= 0) {
        writer.hold(fd);
      } else {
        if (fd >= 0) ::close(fd);
        if (text == "drop") {
          writer.drop();
        } else {
          const bool was_acted = state.acted();
          state.take(text, now_ms());
          if (was_acted && !state.acted() && state.running())
            report("the control cycle runs again", LOG_INFO);
        }
      }
    }
    if (const auto why = state.expired(now_ms())) act(writer, state, *why);
  }
  if (const auto why = state.closed()) {
    act(writer, state, *why);
    hold_until_taken_over(writer);
  }
  return 0;
}
