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
  // A row waiting: its bytes are the next `size` bytes of `pending`.
  struct Entry {
    std::uint64_t run;
    std::shared_ptr<const std::string> header;  // written first into an empty file
    std::size_t size;
  };

  // While a run goes on, how often the writer looks for rows nobody woke it for.
  static constexpr std::chrono::milliseconds kLook{100};

  std::mutex mutex;
  std::condition_variable wake;  // a start, a stop, a flush, or time to end
  std::condition_variable idle;  // nothing waiting and nothing being written
  // The rows waiting, in order; both keep their capacity from batch to batch.
  std::string pending;
  std::vector<Entry> entries;
  std::size_t dropped = 0, dropped_bytes = 0;  // lost rows still in front of the others
  std::size_t capacity = 1;
  bool looking = false;  // a run goes on: the writer looks for rows by itself
  bool urgent = false;   // write what waits now
  bool writing = false;
  bool quit = false;
  std::atomic<bool> notices_waiting{false};
  // Only the writer touches these; what the others see of the file is `path`.
  std::function<std::string()> new_file;
  std::uint64_t run = 0;
  std::string batch;
  std::vector<Entry> batch_entries;
  std::size_t batch_from = 0, batch_skip = 0;
  // Under the lock.
  std::string path;
  std::string failure;
  std::int64_t written = 0;
  std::int64_t lost = 0;
  std::int64_t lost_untold = 0;      // lost since rows last went in
  std::vector<std::string> notices;  // for the event's thread to tell

  std::string name() const { return path.empty() ? std::string("journal") : path; }

  void tell(std::string text) {
    notices.push_back(std::move(text));
    notices_waiting = true;
  }

  std::size_t waiting() const { return entries.size() - dropped; }

  // On the event's thread, under the lock. Returns whether the writer should be woken: half
  // the queue waits, and the next look may be too late.
  bool push(std::string_view row, std::uint64_t row_run,
            const std::shared_ptr<const std::string>& header) {
    if (waiting() >= capacity) {
      // The oldest goes; its bytes stay in front until as many have gone as the queue holds,
      // so that losing a row costs no moving of the others.
      dropped_bytes += entries[dropped].size;
      entries[dropped].header.reset();
      if (++dropped == capacity) {
        pending.erase(0, dropped_bytes);
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(dropped));
        dropped = dropped_bytes = 0;
      }
      ++lost;
      if (lost_untold++ == 0) tell(name() + ": " + kNoAnswer + ", 1 row lost");
    }
    pending += row;
    entries.push_back({row_run, header, row.size()});
    return waiting() == capacity / 2 + 1;
  }

  // On the writer's thread, under the lock: what waits becomes the batch.
  void take_batch() {
    batch.swap(pending);
    batch_entries.swap(entries);
    batch_from = dropped;
    batch_skip = dropped_bytes;
    dropped = dropped_bytes = 0;
  }

  // Writes the rows of `entries` (their bytes in `bytes`), those of one run with one write; the
  // lock is not held while the file is touched.
  void write(std::string_view bytes, const std::vector<Entry>& rows, std::size_t from = 0) {
    std::size_t at = 0;
    for (std::size_t first = from; first < rows.size();) {
      std::size_t last = first, size = 0;
      for (; last < rows.size() && rows[last].run == rows[first].run; ++last) size += rows[last].size;
      write_run(rows[first], bytes.substr(at, size), static_cast<std::int64_t>(last - first));
      at += size;
      first = last;
    }
  }

  void write_run(const Entry& first, std::string_view bytes, std::int64_t count) {
    if (first.run != run) {
      run = first.run;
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
    const std::string error = append_row(file, *first.header, bytes);
    std::lock_guard lock(mutex);
    if (error.empty()) {
      written += count;
      if (!failure.empty()) {
        failure.clear();
        tell({});
      }
      if (lost_untold > 0) {
        tell(file + ": " + std::to_string(lost_untold) + " rows lost while it did not answer");
        lost_untold = 0;
      }
    } else if (failure.empty()) {
      failure = file + ": " + error;
      tell(failure);
    }
  }

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      const auto now = [this] { return quit || urgent || (!looking && waiting() > 0); };
      if (looking) {
        wake.wait_for(lock, kLook, now);
      } else {
        wake.wait(lock, now);
      }
      urgent = false;
      if (waiting() == 0) {
        if (quit) return;
        idle.notify_all();
        continue;
      }
      take_batch();
      writing = true;
      lock.unlock();
      write(std::string_view(batch).substr(batch_skip), batch_entries, batch_from);
      lock.lock();
      writing = false;
      batch.clear();
      batch_entries.clear();
      if (waiting() == 0) idle.notify_all();
    }
  }
};

Journal::Journal(JournalConfig config)
    : config_(std::move(config)), writer_(std::make_shared<Writer>()) {
  writer_->capacity = std::max<std::size_t>(config_.queue_rows, 1);
  // The lost rows in front of the waiting ones take up to the queue's size again.
  writer_->entries.reserve(2 * writer_->capacity);
  writer_->batch_entries.reserve(2 * writer_->capacity);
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
  writer_->urgent = true;
  writer_->wake.notify_one();
  return writer_->idle.wait_for(lock, timeout,
                                [&] { return writer_->waiting() == 0 && !writer_->writing; });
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
  const WallTime wall = config_.wall_time ? config_.wall_time() : WallTime{};
  const std::vector<std::string> extra =
      config_.extra_values ? config_.extra_values() : std::vector<std::string>{};
  const std::array<std::string, 3> estimates =
      config_.estimates ? config_.estimates() : std::array<std::string, 3>{};
  row_.clear();
  append_journal_row(row_, v, event, wall, extra, estimates);
  if (config_.write_in_event) {
    writer_->write_run({run_, header_, row_.size()}, row_, 1);
    return;
  }
  bool at_once = event == RowEvent::start || event == RowEvent::stop;
  {
    std::lock_guard lock(writer_->mutex);
    at_once = writer_->push(row_, run_, header_) || at_once;
    writer_->looking = running_;
    writer_->urgent = writer_->urgent || at_once;
  }
  if (at_once) writer_->wake.notify_one();
}

void Journal::tell_notices() {
  if (!writer_->notices_waiting) return;
  std::vector<std::string> notices;
  {
    std::lock_guard lock(writer_->mutex);
    notices.swap(writer_->notices);
    writer_->notices_waiting = false;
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

std::string append_row(const std::string& path, std::string_view header, std::string_view rows) {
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
  std::string first;  // the heads and the rows, into an empty file
  if (end == 0) first.append(header).append(rows);
  const std::string_view bytes = end == 0 ? std::string_view(first) : rows;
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

std::tm local_time_of(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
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
  return local_time_of(t);
}

WallTime formatted(const char* format, auto... values) {
  WallTime out;
  const int n = std::snprintf(out.text, sizeof out.text, format, values...);
  out.size = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof out.text - 1);
  return out;
}

}  // namespace

WallTime WallTime::of(std::string_view text) {
  WallTime out;
  out.size = std::min(text.size(), sizeof out.text - 1);
  std::memcpy(out.text, text.data(), out.size);
  return out;
}

WallTime local_wall_time() {
  int millis = 0;
  const std::tm tm = local_now(&millis);
  return formatted("%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                   tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

WallTime virtual_wall_time(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t day = ms / 86400000, in_day = ms % 86400000;
  return formatted("2000-%02d-%02d %02d:%02d:%02d.%03d", static_cast<int>(1 + day / 31 % 12),
                   static_cast<int>(1 + day % 31), static_cast<int>(in_day / 3600000),
                   static_cast<int>(in_day / 60000 % 60), static_cast<int>(in_day / 1000 % 60),
                   static_cast<int>(in_day % 1000));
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
