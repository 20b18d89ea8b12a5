#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/failure.h"

namespace column {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Windows-1251 bytes 0x80..0xFF. 0x98 has no character of its own; it maps to the C1 control
// U+0098 as Windows does, so every byte survives a round trip.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // The table holds only the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char cp1251_byte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(c - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < kCp1251High.size(); ++i) {
    if (kCp1251High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Decodes one UTF-8 sequence at `i`. Returns false for an invalid byte there (overlong forms,
// surrogates and values past U+10FFFF included); `i` then moves past that single byte only.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& c) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t extra = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07u, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (s.size() - i <= extra) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += extra + 1;
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Once the kernel has refused O_NOATIME (a file of another user), files are opened without it.
std::atomic<bool> noatime_refused{false};

// Opens a file for reading without ever waiting: O_NONBLOCK makes the open of a FIFO without a
// writer (or of a device) return at once; the callers check the file's type before anything is
// read from it. The log is read every cycle just after the logger wrote it, so each read would
// write the inode's access time back to the disk (an SD card's wear on a small board):
// O_NOATIME leaves it, where the file is the user's own. -1 and errno when it cannot be opened.
int open_without_waiting(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (;;) {
    const bool noatime = !noatime_refused.load(std::memory_order_relaxed);
    const int fd = ::open(path.c_str(), noatime ? kFlags | O_NOATIME : kFlags);
    if (fd >= 0) return fd;
    if (errno == EPERM && noatime) {
      noatime_refused.store(true, std::memory_order_relaxed);
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

// Opens a regular file for reading, without ever waiting.
Fd open_for_reading(const std::string& path, struct stat& st) {
  const int fd = open_without_waiting(path);
  if (fd < 0) throw_errno(errno);
  Fd file(fd);
  if (::fstat(file.get(), &st) != 0) throw_errno(errno);
  if (S_ISDIR(st.st_mode)) throw_errno(EISDIR);
  if (!S_ISREG(st.st_mode)) throw Failure(kNotRegularFile);
  return file;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// umask(2) can only be read by setting it; /proc shows it without the window in which another
// thread would create files with a wrong mask.
mode_t current_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// One read(2); fewer bytes than asked for do not mean the end of the file (pipes, FIFOs).
std::size_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw_errno(errno);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

CodePage system_code_page() {
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset &&
      (::strcasecmp(codeset, "CP1251") == 0 || ::strcasecmp(codeset, "WINDOWS-1251") == 0)) {
    return CodePage::cp1251;
  }
  return CodePage::utf8;
}

std::string to_utf8(std::string_view bytes, CodePage page) {
  if (page == CodePage::utf8) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      append_utf8(out, kCp1251High[b - 0x80]);
    }
  }
  return out;
}

std::string from_utf8(std::string_view text, CodePage page) {
  if (page == CodePage::utf8) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    out += next_code_point(text, i, c) ? cp1251_byte(c) : '?';
  }
  return out;
}

std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  std::size_t next = i;
  char32_t c = 0;
  return next_code_point(text, next, c) ? next - i : 0;
}

namespace {

// The length of the text's first part that is UTF-8.
std::size_t utf8_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // ASCII, which most of what is read is, a byte at a time without decoding it.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

}  // namespace

bool is_utf8(std::string_view text) { return utf8_prefix(text) == text.size(); }

std::string valid_utf8(std::string_view text) {
  std::size_t i = utf8_prefix(text);
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  while (i < text.size()) {
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes, CodePage page) {
  // Windows-1251 maps every byte to a character already.
  return page == CodePage::utf8 ? valid_utf8(bytes) : to_utf8(bytes, page);
}

void assign_valid_utf8(std::string& into, std::string_view bytes, CodePage page) {
  for (const char ch : bytes) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      into = to_valid_utf8(bytes, page);
      return;
    }
  }
  into.assign(bytes);
}

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kCr) {
      ++i;
      continue;
    }
    lines.emplace_back(bytes.substr(start, i - start));
    ++i;
    if (i < bytes.size() && bytes[i] == kLf) ++i;
    start = i;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

std::vector<std::optional<std::string>> read_lines(const std::string& path, CodePage page,
                                                   std::size_t max_lines,
                                                   std::size_t max_line_bytes,
                                                   std::size_t max_total_bytes) {
  struct stat st {};
  const Fd fd = open_for_reading(path, st);
  std::vector<std::optional<std::string>> lines;
  if (max_lines == 0) return lines;

  std::string current;
  bool too_long = false;  // the current line passed max_line_bytes: its bytes are dropped
  bool after_cr = false;  // an LF right after a CR belongs to that line end
  const auto take = [&](const char* bytes, std::size_t n) {
    if (too_long) return;
    if (current.size() + n > max_line_bytes) {
      too_long = true;
      current.clear();
      current.shrink_to_fit();
      return;
    }
    current.append(bytes, n);
  };
  const auto end_line = [&] {
    if (too_long) {
      lines.emplace_back(std::nullopt);
    } else {
      lines.emplace_back(to_utf8(current, page));
    }
    current.clear();
    too_long = false;
  };
  // Read in order, not all at once: reading stops as soon as enough lines are complete. A
  // look at the first line (the settings' change flag, every tick) starts with a small read
  // into a buffer on the stack; blocks of the full size follow only when more is needed. The
  // heap block is left uninitialised: filling it would cost more than the read.
  char small[kLastLineFirstBlock];
  std::unique_ptr<char[]> block;
  char* buffer = small;
  std::size_t buffer_size = sizeof small;
  std::size_t total = 0;
  while (total < max_total_bytes) {
    if (total > 0 && !block) {
      buffer_size = std::min(kLastLineBlock, max_total_bytes);
      block.reset(new char[buffer_size]);
      buffer = block.get();
    }
    const std::size_t n =
        read_some(fd.get(), buffer, std::min(buffer_size, max_total_bytes - total));
    if (n == 0) {
      if (!current.empty() || too_long) end_line();
      return lines;
    }
    total += n;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char ch = buffer[i];
      if (after_cr) {
        after_cr = false;
        if (ch == kLf) {
          start = i + 1;
          continue;
        }
      }
      if (ch != kCr) continue;
      take(buffer + start, i - start);
      end_line();
      if (lines.size() == max_lines) return lines;
      after_cr = true;
      start = i + 1;
    }
    take(buffer + start, n - start);
  }
  // The bound cut the file: a line that is already too long is refused, one that may have
  // gone on is left out.
  if (too_long) end_line();
  return lines;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t max_bytes,
                                           const std::string& what) {
  const auto fail = [&](const std::string& reason) { return Failure(path + ": " + reason); };
  const int fd = open_without_waiting(path);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) throw fail(std::strerror(errno));
  const Fd file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) throw fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw fail(kNotRegularFile);
  // One byte more than allowed tells a file that is too long.
  std::string text(max_bytes + 1, '\0');
  try {
    text.resize(read_at(file.get(), text.data(), text.size(), 0));
  } catch (const Failure& f) {
    throw fail(f.what());
  }
  if (text.size() > max_bytes) throw fail("too long for " + what);
  return text;
}

LastLine read_last_line(const std::string& path, CodePage page, std::size_t max_bytes) {
  struct stat st {};
  const Fd fd = open_for_reading(path, st);
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (size == 0) return {};

  // A log line is short: one small read from the end, on the stack, normally holds the line
  // end, the line and the line end before it, so that a read costs the same however long the
  // log has grown. One block more follows only for a longer line, and the search ends there.
  char first[kLastLineFirstBlock];
  const std::uint64_t first_offset = size > kLastLineFirstBlock ? size - kLastLineFirstBlock : 0;
  // A file shrinking meanwhile gives a short read: what is there is the file.
  const std::size_t first_size =
      read_at(fd.get(), first, static_cast<std::size_t>(size - first_offset), first_offset);
  if (first_size == 0) return {};

  // Where the last line ends: before a final CR LF or a final lone CR.
  std::uint64_t end = first_offset + first_size;
  if (first_size >= 2 && first[first_size - 2] == kCr && first[first_size - 1] == kLf) {
    end -= 2;
  } else if (first[first_size - 1] == kCr) {
    end -= 1;
  }

  // Where it starts: after the last CR before its end, and after the LF of a CR LF pair. The
  // search looks back at most kLastLineWindow bytes from the line's end (and two bytes more,
  // for the CR LF that ends the line before a line of exactly that length).
  std::uint64_t start = 0;
  bool found = false;
  if (const void* cr = ::memrchr(first, kCr, static_cast<std::size_t>(end - first_offset))) {
    start = first_offset + static_cast<std::size_t>(static_cast<const char*>(cr) - first) + 1;
    found = true;
  } else if (first_offset > 0) {
    const std::uint64_t limit = end > kLastLineWindow + 2 ? end - kLastLineWindow - 2 : 0;
    const std::uint64_t block_start = std::min(limit, first_offset);
    const auto wanted = static_cast<std::size_t>(first_offset - block_start);
    std::unique_ptr<char[]> block(new char[wanted]);
    const std::size_t got = read_at(fd.get(), block.get(), wanted, block_start);
    if (const void* block_cr = ::memrchr(block.get(), kCr, got)) {
      start = block_start +
              static_cast<std::size_t>(static_cast<const char*>(block_cr) - block.get()) + 1;
      found = true;
    } else if (block_start > 0) {
      // The line's start lies further back than any reading can: no reading, whatever its
      // beginning holds. A log whose lines end with a bare LF shows as such a line.
      // The window's first byte may be the LF of a CR LF just outside it.
      const bool lf =
          (got > 1 && std::memchr(block.get() + 1, kLf, got - 1) != nullptr) ||
          std::memchr(first, kLf, static_cast<std::size_t>(end - first_offset)) != nullptr;
      throw Failure(lf ? kLineTooLongBareLf : kLineTooLong);
    }
  }
  if (found && start < end) {
    // The LF of a CR LF pair belongs to the line end before, not to the line.
    char next = 0;
    if (start >= first_offset) {
      next = first[start - first_offset];
    } else {
      read_at(fd.get(), &next, 1, start);
    }
    if (next == kLf) ++start;
  }
  if (end - start > kLastLineWindow) throw Failure(kLineTooLong);

  LastLine result;
  result.length = end - start;
  const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, result.length));
  std::string bytes;
  if (start >= first_offset) {
    bytes.assign(first + (start - first_offset), keep);
  } else {
    bytes.resize(keep);
    bytes.resize(read_at(fd.get(), bytes.data(), keep, start));
  }
  result.text = page == CodePage::utf8 ? std::move(bytes) : to_utf8(bytes, page);
  return result;
}

namespace {

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) throw_errno(errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// As the kernel counts: more links than this in a row are a loop.
constexpr int kMaxLinks = 40;

// The name mkstemp gives a temporary file of `name`: ".tmp-" and six letters or digits.
bool is_temporary_of(const std::string& entry, const std::string& name) {
  static constexpr std::string_view kTmp = ".tmp-";
  if (entry.size() != name.size() + kTmp.size() + 6) return false;
  if (entry.compare(0, name.size(), name) != 0) return false;
  if (entry.compare(name.size(), kTmp.size(), kTmp) != 0) return false;
  return std::all_of(entry.end() - 6, entry.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
  });
}

void remove_temporaries_of(const std::string& path) {
  const std::string name = name_of(path);
  DIR* folder = ::opendir(folder_of(path).c_str());
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    if (!is_temporary_of(entry->d_name, name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

}  // namespace

std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;  // a new file will be made here
      throw_errno(errno);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (links == kMaxLinks) throw_errno(ELOOP);
    std::string target = read_link(current);
    if (target.empty()) throw_errno(ENOENT);
    // A relative target counts from the link's own folder.
    if (target.front() != '/' && current.find('/') != std::string::npos) {
      target = folder_of(current) + target;
    }
    current = std::move(target);
  }
}

void remove_save_leftovers(const std::string& path) {
  remove_temporaries_of(path);
  try {
    const std::string target = resolve_links(path);
    if (target != path) remove_temporaries_of(target);
  } catch (const Failure&) {
    // links that lead nowhere have no folder of their own to clean
  }
}

namespace {

// The file a save replaces: a link's target, or the link itself when its links lead nowhere
// (a loop).
std::string file_to_keep(const std::string& path) {
  try {
    return resolve_links(path);
  } catch (const Failure&) {
    return path;
  }
}

// The first of "<file>.bak", "<file>.bak.1" ... that holds nothing yet, or that already is a
// second name of the file itself (kept by a save that then failed). An earlier backup is
// never replaced: it may be the only copy of settings that no start has loaded since.
std::string free_backup_name(const std::string& file) {
  struct stat own {};
  const bool exists = ::lstat(file.c_str(), &own) == 0;
  for (int n = 0; n <= kMaxBackups; ++n) {
    const std::string name = file + ".bak" + (n == 0 ? "" : "." + std::to_string(n));
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
      if (errno == ENOENT) return name;
      throw Failure(name + ": " + std::strerror(errno));
    }
    if (exists && S_ISREG(own.st_mode) && st.st_dev == own.st_dev && st.st_ino == own.st_ino)
      return name;
  }
  throw Failure(file + ".bak." + std::to_string(kMaxBackups) +
                ": every backup name is taken; move the old backups away");
}

}  // namespace

std::string refused_target(const std::string& path) {
  struct stat st {};
  // Only a regular file is replaced: a rename over a device or a FIFO (a link to /dev/zero)
  // would put the settings in the system's place.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return path + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : kNotRegularFile);
}

std::string backup_path(const std::string& path) {
  const std::string file = file_to_keep(path);
  try {
    return free_backup_name(file);
  } catch (const Failure&) {
    return file + ".bak";
  }
}

std::string keep_beside(const std::string& path) {
  const std::string file = file_to_keep(path);
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};  // gone meanwhile: nothing to keep
    throw_errno(errno);
  }
  // Only a regular file, or a loop of links in the folder itself, is the operator's to keep: a
  // device, a FIFO or a folder (perhaps the system's own, through a link) is never moved.
  if (!S_ISLNK(st.st_mode)) {
    const std::string refusal = refused_target(file);
    if (!refusal.empty()) throw Failure(refusal);
  }
  const std::string backup = free_backup_name(file);
  if (S_ISREG(st.st_mode)) {
    // A second name keeps the old version while the save replaces the first one.
    struct stat kept {};
    if (::lstat(backup.c_str(), &kept) == 0) return backup;  // kept already
    if (::link(file.c_str(), backup.c_str()) == 0) return backup;
    // A file system without hard links: the file itself moves, the save then makes a new one.
  }
  if (::rename(file.c_str(), backup.c_str()) != 0) throw_errno(errno);
  return backup;
}

void write_lines_atomically(const std::string& path, const std::vector<std::string>& lines,
                            CodePage page) {
  // A link stays a link: its target is what is replaced, beside itself.
  const std::string file = resolve_links(path);
  struct stat old {};
  const bool exists = ::stat(file.c_str(), &old) == 0;
  const std::string refusal = refused_target(file);
  if (!refusal.empty()) throw Failure(refusal);
  // The owner can always read and write what is saved: a file of mode 000 kept as it was would
  // be unreadable at the next start, which would then load the defaults.
  const mode_t mode =
      exists ? ((old.st_mode & 07777) | S_IRUSR | S_IWUSR) : (0666 & ~current_umask());

  // Until the rename succeeds the temporary file is removed on every way out, exceptions from
  // the conversion included.
  struct Temporary {
    std::string name;
    int fd = -1;
    bool renamed = false;
    ~Temporary() {
      if (fd >= 0) ::close(fd);
      if (!renamed) ::unlink(name.c_str());
    }
  };
  Temporary temp{file + ".tmp-XXXXXX"};
  temp.fd = ::mkstemp(temp.name.data());
  if (temp.fd < 0) {
    temp.renamed = true;  // nothing was created
    throw_errno(errno);
  }

  // Written in chunks: a few syscalls for a settings file, bounded memory for a long one.
  std::string chunk;
  for (const auto& line : lines) {
    chunk += from_utf8(line, page);
    chunk += "\r\n";
    if (chunk.size() >= kLastLineBlock) {
      if (!write_all(temp.fd, chunk)) throw_errno(errno);
      chunk.clear();
    }
  }
  if (!write_all(temp.fd, chunk)) throw_errno(errno);
  // mkstemp creates the file 0600; the replaced file keeps its own bits.
  if (::fchmod(temp.fd, mode) != 0) throw_errno(errno);
  if (::fsync(temp.fd) != 0) throw_errno(errno);
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) throw_errno(errno);
  if (::rename(temp.name.c_str(), file.c_str()) != 0) throw_errno(errno);
  temp.renamed = true;
  // The rename itself reaches the disk with its folder: after a power loss the new version is
  // there, not the previous one. The file is already whole either way, so a folder that cannot
  // be synced is no failure of the save.
  const int dir = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace column
