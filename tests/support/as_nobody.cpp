/*
 * Forks a child that gives up root, runs the body there and sends its text back through a pipe.
 * The parent returns the text only when the child exited with 0.
 */
#include "as_nobody.h"

#include <sys/wait.h>
#include <unistd.h>

namespace column::testing {

std::optional<std::string> as_nobody(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    // The group goes first: once the uid is given up, setgid would be refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const std::string text = body();
    ::_exit(::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  // Reading to the end before waitpid keeps a text larger than the pipe's buffer from blocking the
  // child.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace column::testing
