#include "logger/sensor_logger.h"

#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace column {

// A thread that reads one sensor whenever it is asked to. A read that hangs in the kernel
// holds up this thread only. Asks and awaited answers go by semaphores, which make a system
// call only where one side sleeps or wakes the other (a condition variable's waiter takes its
// mutex back as contended, which costs one more at each hand-over).
struct SensorLogger::Worker {
  Worker(const SensorTree& tree, const SensorRef& sensor) : source(tree, sensor) {
    ::sem_init(&go, 0, 0);
    ::sem_init(&done, 0, 0);
  }
  ~Worker() {
    ::sem_destroy(&go);
    ::sem_destroy(&done);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  void wake() { ::sem_post(&go); }

  SensorSource source;  // only this thread reads it while a read is asked for
  std::mutex mutex;     // guards the fields that follow
  std::uint64_t asked = 0, answered = 0;
  bool stop = false;
  bool awaited = false;  // the logger sleeps on `done` until the answer
  Reading result;
  std::optional<double> last_good;  // only this thread touches it
  sem_t go;                         // a post for each ask, and one for the order to stop
  sem_t done;                       // a post for an awaited answer
  std::thread thread;

  bool idle() const { return asked == answered; }
};

// A thread that triggers the buses' simultaneous conversion whenever it is asked to. A bus
// file that blocks (a FIFO where the master's file should be) holds up this thread only.
struct SensorLogger::BulkWorker {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t asked = 0, answered = 0;
  bool stop = false;
  std::vector<std::string> masters;
  int wait_ms = 0;
  std::thread thread;

  bool idle() const { return asked == answered; }
  void wake() { changed.notify_all(); }
};

SensorLogger::SensorLogger(SensorTree tree, const std::array<SensorRef, kLogSensors>& sensors,
                           Reporter& reporter)
    : tree_(std::move(tree)), sensors_(sensors), reporter_(reporter) {
  for (std::size_t i = 0; i < kLogSensors; ++i) {
    if (sensors_[i].kind == SensorRef::Kind::none) continue;
    workers_[i] = std::make_unique<Worker>(tree_, sensors_[i]);
    Worker& w = *workers_[i];
    // The thread touches its worker only: a worker left to a read that never ends outlives
    // the logger.
    w.thread = std::thread([&w] {
      const SensorRef& sensor = w.source.sensor();
      for (;;) {
        while (::sem_wait(&w.go) != 0) continue;  // interrupted by a signal
        std::unique_lock lock(w.mutex);
        if (w.stop) return;
        if (w.idle()) continue;
        const std::uint64_t ask = w.asked;
        lock.unlock();
        Reading r = w.source.read();
        // 85.000 is what a DS18B20 holds before its first conversion after power-on (it
        // appeared or reset). Unless the column really is near 85, convert once more; the
        // second answer stands.
        if (sensor.kind == SensorRef::Kind::w1 && r.celsius &&
            std::lround(*r.celsius * 1000) == kPowerOnMillidegrees &&
            !(w.last_good && std::abs(*w.last_good - 85.0) <= 1.0)) {
          r = w.source.read();
        }
        // A sensor that failed may come back from a reset or be a new one on the bus.
        w.last_good = r.celsius;
        lock.lock();
        w.result = std::move(r);
        w.answered = ask;
        const bool awaited = std::exchange(w.awaited, false);
        lock.unlock();
        if (awaited) ::sem_post(&w.done);
      }
    });
  }
}

namespace {

// Ends a worker's thread: joined when it is idle; a read the kernel does not end cannot be
// waited for, and the thread then keeps its worker until the process ends.
template <class W>
void end_worker(std::unique_ptr<W>& w) {
  if (!w) return;
  bool reading;
  {
    std::lock_guard lock(w->mutex);
    reading = !w->idle();
    w->stop = true;
  }
  w->wake();
  if (!reading) {
    w->thread.join();
  } else {
    w->thread.detach();
    (void)w.release();
  }
}

// Waits for a post of `sem` until `deadline` (the steady clock is CLOCK_MONOTONIC); false
// when the deadline came first.
bool wait_until(sem_t& sem, std::chrono::steady_clock::time_point deadline) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  const timespec until{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  for (;;) {
    if (::sem_clockwait(&sem, CLOCK_MONOTONIC, &until) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

SensorLogger::~SensorLogger() {
  end_worker(bulk_);
  for (auto& w : workers_) end_worker(w);
}

void SensorLogger::report(std::size_t field, const Reading& r) {
  const std::string name =
      "sensor" + std::to_string(field + 1) + " (" + sensors_[field].text() + ")";
  if (r.celsius) {
    if (!reported_[field].empty()) reporter_.notice(name + ": reading again");
    reported_[field].clear();
  } else if (r.error != reported_[field]) {
    reporter_.error(name + ": " + r.error + "; the log shows 0.00");
    reported_[field] = r.error;
  }
}

Readings SensorLogger::read_all(std::chrono::steady_clock::time_point deadline) {
  std::array<bool, kLogSensors> asked{};
  auto ask = [&](std::size_t i) {
    Worker& w = *workers_[i];
    {
      std::lock_guard lock(w.mutex);
      if (!w.idle()) return;
      ++w.asked;
    }
    asked[i] = true;
    w.wake();
  };
  // hwmon channels answer at once; 1-Wire thermometers after the bulk conversion of their
  // buses that offer one, which the reads then fetch without converting each on its own.
  std::vector<std::string> masters;
  bool w1 = false;
  for (std::size_t i = 0; i < kLogSensors; ++i) {
    if (!workers_[i]) continue;
    if (sensors_[i].kind != SensorRef::Kind::w1) {
      ask(i);
      continue;
    }
    w1 = true;
    Worker& w = *workers_[i];
    // An idle worker's source is still until it is asked again, from here.
    std::lock_guard lock(w.mutex);
    const std::string& m = w.source.bulk_master();
    if (w.idle() && !m.empty() && std::find(masters.begin(), masters.end(), m) == masters.end())
      masters.push_back(m);
  }
  if (!masters.empty()) bulk_convert(masters, deadline);
  if (w1) {
    for (std::size_t i = 0; i < kLogSensors; ++i) {
      if (workers_[i] && sensors_[i].kind == SensorRef::Kind::w1) ask(i);
    }
  }

  Readings readings;
  for (std::size_t i = 0; i < kLogSensors; ++i) {
    if (!workers_[i]) continue;
    Worker& w = *workers_[i];
    std::unique_lock lock(w.mutex);
    Reading r;
    if (!asked[i]) {
      r.error = "still reading (the last read has not ended)";
    } else {
      // An answer given as the wait ran out leaves a post behind: one more turn of the loop.
      bool in_time = true;
      while (!w.idle() && in_time) {
        w.awaited = true;
        lock.unlock();
        in_time = wait_until(w.done, deadline);
        lock.lock();
        w.awaited = false;
      }
      if (w.idle()) {
        r = w.result;
      } else {
        r.error = "no reading within the period";
      }
    }
    lock.unlock();
    if (r.celsius) readings[i] = calibrations_[i].apply(*r.celsius);
    report(i, r);
  }
  return readings;
}

void SensorLogger::bulk_convert(const std::vector<std::string>& masters,
                                std::chrono::steady_clock::time_point deadline) {
  if (!bulk_) {
    bulk_ = std::make_unique<BulkWorker>();
    BulkWorker& b = *bulk_;
    b.thread = std::thread([tree = tree_, &b] {
      std::unique_lock lock(b.mutex);
      for (;;) {
        b.changed.wait(lock, [&] { return b.stop || !b.idle(); });
        if (b.stop) return;
        const std::uint64_t ask = b.asked;
        const std::vector<std::string> asked_masters = b.masters;
        const int wait_ms = b.wait_ms;
        lock.unlock();
        tree.convert_on(asked_masters, wait_ms);
        lock.lock();
        b.answered = ask;
        lock.unlock();
        b.changed.notify_all();
        lock.lock();
      }
    });
  }
  BulkWorker& b = *bulk_;
  std::unique_lock lock(b.mutex);
  // A trigger still under way from an earlier period: the reads convert each on its own.
  if (!b.idle()) return;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  b.masters = masters;
  b.wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
  ++b.asked;
  lock.unlock();
  b.changed.notify_all();
  lock.lock();
  b.changed.wait_until(lock, deadline, [&] { return b.idle(); });
}

std::string line_time(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return clock_text(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

LineClock periodic_clock(int period_ms,
                         std::function<bool(std::chrono::steady_clock::time_point)> wait_until) {
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(period_ms);
  return [period, wait_until = std::move(wait_until), first = true,
          next = clock::time_point()]() mutable -> std::optional<std::string> {
    if (first) {
      first = false;
      next = clock::now();
    } else {
      next += period;
      // A period that fell behind (a slow disk) is followed by the next one at once, never by
      // a burst of lines.
      if (next < clock::now()) next = clock::now();
      if (!wait_until(next)) return std::nullopt;
    }
    return line_time(std::chrono::system_clock::now());
  };
}

void run_logger(SensorLogger& sensors, LogWriter& writer, int period_ms, Reporter& reporter,
                const LineClock& line_clock, long max_lines, const std::function<void()>& written) {
  const auto period = std::chrono::milliseconds(period_ms);
  std::string write_error;
  bool first = true;
  for (long lines = 0; max_lines == 0 || lines < max_lines;) {
    const std::optional<std::string> time = line_clock();
    if (!time) return;
    // The logger this one took over from may have written this very time: each once.
    const bool written_before = first && *time == writer.time_before();
    first = false;
    if (!written_before) {
      // Every reading of the line is younger than one period.
      const Readings readings = sensors.read_all(std::chrono::steady_clock::now() + period);
      try {
        writer.append(log_line(*time, readings));
        if (!write_error.empty()) reporter.notice(writer.log() + ": written again");
        write_error.clear();
      } catch (const WriterError& e) {
        if (write_error != e.what()) reporter.error(e.what());
        write_error = e.what();
      }
      ++lines;
    }
    if (written) written();
  }
}

}  // namespace column
