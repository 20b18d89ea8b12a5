/*
 * Loads the page's token from its file, or draws one and writes it there. Creating the file
 * exclusively decides which: success means this call makes the token, EEXIST means the text
 * already there is read and checked. same_token compares a given text with the token.
 */
#include "web/web_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/key_value_lines.h"
#include "platform/private_file.h"

namespace column {

namespace {

constexpr std::size_t kRandomBytes = 32;

// Digits are cut off as soon as 6 bits are held. 32 bytes are 256 bits: 42 digits take 252, and
// the last 4, moved up by 2, make the 43rd. No '=' is added, as is_token_text would refuse it.
std::string base64url(const unsigned char* bytes, std::size_t n) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bits = (bits << 8) | bytes[i];
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kDigits[(bits >> held) & 63];
    }
  }
  if (held > 0) out += kDigits[(bits << (6 - held)) & 63];
  return out;
}

bool is_token_text(const std::string& text) {
  if (text.size() < 16) return false;
  for (unsigned char ch : text) {
    if (!(std::isalnum(ch) || ch == '-' || ch == '_')) return false;
  }
  return true;
}

std::string fresh_token() {
  unsigned char bytes[kRandomBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // May return fewer bytes than asked, or be interrupted by a signal, so the loop goes on from
    // `got`.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(std::string("no random bytes for the token: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  return base64url(bytes, sizeof bytes);
}

}  // namespace

WebToken load_or_make_token(const std::string& path) {
  // Made only where nothing is: an existing file (or a link) is never replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    WebToken token{fresh_token(), true};
    const std::string line = token.value + "\n";
    const ssize_t n = ::write(fd, line.data(), line.size());
    // Kept before close and unlink can change errno; a short write or a failed fsync is reported
    // as EIO.
    const int error = errno;
    const bool synced = n == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
      ::unlink(path.c_str());
      throw Failure(path + ": " + std::strerror(n < 0 ? error : EIO));
    }
    return token;
  }
  if (errno != EEXIST) throw Failure(path + ": " + std::strerror(errno));
  WebToken token{trimmed(read_private_line(path, "the token file")), false};
  if (!is_token_text(token.value))
    throw Failure(path + ": no token in it (16 or more letters, digits, '-' or '_')");
  return token;
}

bool same_token(std::string_view given, std::string_view token) {
  // Every byte of the token is looked at whatever the given text is, so that the time says
  // nothing of where they differ.
  unsigned char diff = given.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < token.size(); ++i) {
    // Past the end of `given` a 0 stands in; the differing length has already set `diff`.
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(token[i]));
  }
  return diff == 0;
}

}  // namespace column
