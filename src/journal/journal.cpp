#include "journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "model/controller_state.h"

namespace column {

void Journal::observe(const EventView& v) {
  const bool running = v.loop.enabled(Timer1);
  if (running && !running_) {
    running_ = true;
    path_ = config_.new_file ? config_.new_file() : std::string();
    header_ = journal_header(v.state, config_.extra_heads);
    append(v, RowEvent::start);
    return;
  }
  if (!running_) return;
  if (v.note) append(v, RowEvent::note);
  if (v.source == EventSource::timer && v.timer == Timer1) append(v, RowEvent::tick);
  if (!running) {
    running_ = false;
    append(v, RowEvent::stop);
  }
}

void Journal::append(const EventView& v, RowEvent event) {
  if (path_.empty()) return;
  const std::string wall = config_.wall_time ? config_.wall_time() : std::string();
  const std::vector<std::string> extra =
      config_.extra_values ? config_.extra_values() : std::vector<std::string>{};
  const std::vector<std::string> estimates =
      config_.estimates ? config_.estimates() : std::vector<std::string>{};
  const std::string error =
      append_row(path_, header_, journal_row(v, event, wall, extra, estimates));
  if (error.empty()) {
    ++rows_written_;
    if (!failure_.empty()) {
      failure_.clear();
      if (config_.notice) config_.notice({});
    }
  } else if (failure_.empty()) {
    failure_ = path_ + ": " + error;
    if (config_.notice) config_.notice(failure_);
  }
}

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

int open_for_append(const std::string& path) {
  // O_NONBLOCK: a FIFO in the file's place must not hold the event up.
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
}

}  // namespace

std::string append_row(const std::string& path, const std::string& header, const std::string& row) {
  int fd = open_for_append(path);
  if (fd < 0 && errno == ENOENT) {
    const std::string folder = folder_of(path);
    if (!folder.empty() && ::mkdir(folder.c_str(), 0755) == 0) fd = open_for_append(path);
  }
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return std::strerror(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  const off_t end = st.st_size;
  const std::string bytes = end == 0 ? header + row : row;
  std::string error;
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(bytes.size())) {
    // Only a disk about to fill up writes a part: the rest tells why, or goes in after all.
    ssize_t rest = -1;
    if (n > 0) {
      rest = ::write(fd, bytes.data() + n, bytes.size() - static_cast<std::size_t>(n));
      if (rest >= 0 && rest + n != static_cast<ssize_t>(bytes.size())) errno = ENOSPC;
    }
    if (rest < 0 || rest + n != static_cast<ssize_t>(bytes.size())) {
      error = std::strerror(errno);
      // A part of a row is no row: the file goes back to its last whole one.
      if (n > 0 && ::ftruncate(fd, end) != 0) error += " (and the part written stays)";
    }
  }
  ::close(fd);
  return error;
}

namespace {

std::tm local_now(int* millis) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  if (millis) {
    *millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
  }
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string local_wall_time() {
  int millis = 0;
  const std::tm tm = local_now(&millis);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

std::string virtual_wall_time(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t day = ms / 86400000, in_day = ms % 86400000;
  char text[96];
  std::snprintf(text, sizeof text, "2000-%02d-%02d %02d:%02d:%02d.%03d",
                static_cast<int>(1 + day / 31 % 12), static_cast<int>(1 + day % 31),
                static_cast<int>(in_day / 3600000), static_cast<int>(in_day / 60000 % 60),
                static_cast<int>(in_day / 1000 % 60), static_cast<int>(in_day % 1000));
  return text;
}

std::string new_journal_file(const std::string& folder) {
  const std::tm tm = local_now(nullptr);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  const std::string base = (folder.empty() ? std::string() : folder + "/") + stamp;
  std::string path = base + ".csv";
  struct stat st {};
  for (int n = 2; ::lstat(path.c_str(), &st) == 0 && n < 1000; ++n)
    path = base + "_" + std::to_string(n) + ".csv";
  return path;
}

}  // namespace column
