/*
 * Reads a file meant for its owner alone, refusing it by type and mode before any byte is read.
 * read_private_line takes the first line of what read_private_file returns.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace column {

std::string read_private_file(const std::string& path, const std::string& what,
                              std::size_t max_bytes) {
  // Opened first and checked through the open file, so that what is checked is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw Failure(path + ": " + std::strerror(errno));
  // The reason is built as the argument, before close can change errno.
  auto fail = [&](const std::string& why) {
    ::close(fd);
    return Failure(path + ": " + why);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
  // O_NONBLOCK lets the open of a FIFO return without a writer, so it is refused here instead of
  // hanging.
  if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
  // Mode 0640 is refused, 0600 passes.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    throw fail("others may read " + what + " (chmod 600 it)");
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < max_bytes) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::strerror(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string read_private_line(const std::string& path, const std::string& what) {
  const std::string bytes = read_private_file(path, what);
  const auto end = bytes.find_first_of("\r\n");
  // Cutting at CR or LF also handles CRLF endings.
  return end == std::string::npos ? bytes : bytes.substr(0, end);
}

}  // namespace column
