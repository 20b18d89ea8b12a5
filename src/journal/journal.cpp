#include "journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "model/controller_state.h"
#include "platform/deadline_read.h"  // kNoAnswer

namespace column {

// What the event's thread and the writer share. The writer holds it too, so that a writer left
// behind in storage that hangs still has it when the write returns.
struct Journal::Writer {
  struct Row {
    std::uint64_t run;
    std::shared_ptr<const std::string> header;  // written first into an empty file
    std::string bytes;
  };

  std::mutex mutex;
  std::condition_variable wake;  // a row to write, or time to end
  std::condition_variable idle;  // nothing waiting and nothing being written
  std::deque<Row> queue;
  std::size_t capacity = 1;
  bool writing = false;
  bool quit = false;
  // Only the writer touches these two; what the others see of the file is `path`.
  std::function<std::string()> new_file;
  std::uint64_t run = 0;
  std::string path;
  std::string failure;
  std::int64_t written = 0;
  std::int64_t lost = 0;
  std::int64_t lost_untold = 0;      // lost since rows last went in
  std::vector<std::string> notices;  // for the event's thread to tell

  std::string name() const { return path.empty() ? std::string("journal") : path; }

  // On the event's thread, under the lock.
  void push(Row row) {
    if (queue.size() >= capacity) {
      queue.pop_front();
      ++lost;
      if (lost_untold++ == 0) notices.push_back(name() + ": " + kNoAnswer + ", 1 row lost");
    }
    queue.push_back(std::move(row));
  }

  // Writes one row; the lock is not held while the file is touched.
  void write(const Row& row) {
    if (row.run != run) {
      run = row.run;
      std::string file = new_file ? new_file() : std::string();
      std::lock_guard lock(mutex);
      path = std::move(file);
    }
    std::string file;
    {
      std::lock_guard lock(mutex);
      file = path;
    }
    if (file.empty()) return;
    const std::string error = append_row(file, *row.header, row.bytes);
    std::lock_guard lock(mutex);
    if (error.empty()) {
      ++written;
      if (!failure.empty()) {
        failure.clear();
        notices.push_back({});
      }
      if (lost_untold > 0) {
        notices.push_back(file + ": " + std::to_string(lost_untold) +
                          " rows lost while it did not answer");
        lost_untold = 0;
      }
    } else if (failure.empty()) {
      failure = file + ": " + error;
      notices.push_back(failure);
    }
  }

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return quit || !queue.empty(); });
      if (queue.empty()) return;
      Row row = std::move(queue.front());
      queue.pop_front();
      writing = true;
      lock.unlock();
      write(row);
      lock.lock();
      writing = false;
      if (queue.empty()) idle.notify_all();
    }
  }
};

Journal::Journal(JournalConfig config)
    : config_(std::move(config)), writer_(std::make_shared<Writer>()) {
  writer_->capacity = std::max<std::size_t>(config_.queue_rows, 1);
  writer_->new_file = config_.new_file;
  if (!config_.write_in_event) thread_ = std::thread([w = writer_] { w->serve(); });
}

Journal::~Journal() {
  if (!thread_.joinable()) return;
  const bool drained = flush(kCloseWait);
  {
    std::lock_guard lock(writer_->mutex);
    writer_->quit = true;
  }
  writer_->wake.notify_all();
  if (drained) {
    thread_.join();
  } else {
    thread_.detach();  // it ends once storage answers and the queue is written
  }
}

bool Journal::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(writer_->mutex);
  return writer_->idle.wait_for(lock, timeout,
                                [&] { return writer_->queue.empty() && !writer_->writing; });
}

std::string Journal::path() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->path;
}

std::string Journal::failure() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->failure;
}

std::int64_t Journal::rows_written() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->written;
}

std::int64_t Journal::rows_lost() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->lost;
}

void Journal::observe(const EventView& v) {
  const bool running = v.loop.enabled(Timer1);
  if (running && !running_) {
    running_ = true;
    ++run_;
    header_ = std::make_shared<const std::string>(journal_header(v.state, config_.extra_heads));
    hand_over(v, RowEvent::start);
  } else if (running_) {
    if (v.note) hand_over(v, RowEvent::note);
    if (v.source == EventSource::timer && v.timer == Timer1) hand_over(v, RowEvent::tick);
    if (!running) {
      running_ = false;
      hand_over(v, RowEvent::stop);
    }
  }
  tell_notices();
}

void Journal::hand_over(const EventView& v, RowEvent event) {
  const std::string wall = config_.wall_time ? config_.wall_time() : std::string();
  const std::vector<std::string> extra =
      config_.extra_values ? config_.extra_values() : std::vector<std::string>{};
  const std::vector<std::string> estimates =
      config_.estimates ? config_.estimates() : std::vector<std::string>{};
  Writer::Row row{run_, header_, journal_row(v, event, wall, extra, estimates)};
  if (config_.write_in_event) {
    writer_->write(row);
    return;
  }
  {
    std::lock_guard lock(writer_->mutex);
    writer_->push(std::move(row));
  }
  writer_->wake.notify_one();
}

void Journal::tell_notices() {
  std::vector<std::string> notices;
  {
    std::lock_guard lock(writer_->mutex);
    notices.swap(writer_->notices);
  }
  if (config_.notice)
    for (const std::string& text : notices) config_.notice(text);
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
