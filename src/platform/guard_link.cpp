#include "platform/guard_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/failure.h"
#include "platform/linux_platform.h"

namespace column {

namespace {

// Asks a guard that holds the relays for this folder to let go, and waits for it to end.
void take_over_from_earlier_guard() {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = guard_takeover_name();
  // An abstract name (leading NUL): nothing left in the file system, gone with its holder.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 &&
      ::send(fd, "release", 7, MSG_NOSIGNAL) == 7) {
    // The guard closes the socket once it has let go of every device.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char buffer[16];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
  }
  ::close(fd);
}

}  // namespace

std::string guard_takeover_name() {
  std::error_code error;
  const std::string folder = std::filesystem::current_path(error).string();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(folder));
  return "column-guard-" + std::to_string(::getuid()) + "-" + hex;
}

std::unique_ptr<GuardLink> GuardLink::start(const std::string& program,
                                            const std::vector<std::string>& args) {
  take_over_from_earlier_guard();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) throw_errno(errno);
  pid_t pid = 0;
  try {
    pid = spawn_program(program, args, pair[1]);
  } catch (...) {
    ::close(pair[0]);
    ::close(pair[1]);
    throw;
  }
  ::close(pair[1]);
  return std::unique_ptr<GuardLink>(new GuardLink(pair[0], pid));
}

GuardLink::~GuardLink() { ::close(fd_); }

void GuardLink::send(const std::string& text, int fd) {
  std::lock_guard lock(mutex_);
  iovec data{const_cast<char*>(text.data()), text.size()};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  // Never waits: a guard that does not read (stopped, gone) costs the message, not the tick.
  while (::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void GuardLink::tell(std::uint8_t written, std::uint8_t stop_byte, bool running) {
  send("tell " + std::to_string(written) + " " + std::to_string(stop_byte) + " " +
       (running ? "1" : "0"));
}

void GuardLink::beat(int period_ms) { send("beat " + std::to_string(period_ms)); }

void GuardLink::hand_over(int fd) {
  if (fd >= 0) {
    send("handle", fd);
  } else {
    send("drop");
  }
}

void GuardLink::orderly_end() { send("end"); }

}  // namespace column
