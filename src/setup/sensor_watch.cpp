/*
 * Runs one detached thread per watch that reads the sensor, stamps each reading with the moment
 * its read began and appends it to a deque under a mutex. The public methods take the same mutex
 * and answer from that deque, so they wait for short bookkeeping and not for a read in progress.
 * Destroying the watch raises the stop flag and wakes the thread from its pause.
 */
#include "setup/sensor_watch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace column {

namespace {
// As much as a page averages over, and more.
constexpr auto kKept = std::chrono::minutes(2);
}  // namespace

struct SensorWatch::Shared {
  struct Taken {
    Clock::time_point began;
    Reading reading;
  };
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::deque<Taken> taken;
  std::optional<Clock::time_point> reading_since;
};

SensorWatch::SensorWatch(SensorTree tree, SensorRef sensor, std::chrono::milliseconds pause)
    : sensor_(std::move(sensor)), shared_(std::make_shared<Shared>()) {
  // The thread holds the shared state and its own tree: it may outlive the watch.
  std::thread([shared = shared_, tree = std::move(tree), sensor = sensor_, pause] {
    std::unique_lock lock(shared->mutex);
    while (!shared->stop) {
      const Clock::time_point began = Clock::now();
      shared->reading_since = began;
      // Unlocked for the read itself, so that a read that hangs blocks neither the getters nor the
      // destructor.
      lock.unlock();
      Reading r = tree.read(sensor);
      lock.lock();
      shared->reading_since.reset();
      // The entry pushed here is newer than the cut-off, so the loop below stops before the deque
      // is empty.
      shared->taken.push_back({began, std::move(r)});
      while (shared->taken.front().began < began - kKept) shared->taken.pop_front();
      shared->wake.wait_for(lock, pause, [&] { return shared->stop; });
    }
  }).detach();
}

SensorWatch::~SensorWatch() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
}

std::optional<Reading> SensorWatch::latest() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->taken.empty()) return std::nullopt;
  return shared_->taken.back().reading;
}

SensorWatch::Clock::duration SensorWatch::read_under_way() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->reading_since ? Clock::now() - *shared_->reading_since : Clock::duration{};
}

SensorWatch::Average SensorWatch::average_since(Clock::time_point since) const {
  std::lock_guard lock(shared_->mutex);
  Average a;
  double sum = 0;
  for (const Shared::Taken& t : shared_->taken) {
    if (t.began < since) continue;
    if (!t.reading.celsius) {
      ++a.failed;
      a.error = t.reading.error;
      continue;
    }
    const double c = *t.reading.celsius;
    // The first good reading sets both bounds, whatever the zeros they start from.
    if (a.readings == 0 || c < a.low) a.low = c;
    if (a.readings == 0 || c > a.high) a.high = c;
    sum += c;
    ++a.readings;
  }
  if (a.readings > 0) a.celsius = sum / a.readings;
  return a;
}

}  // namespace column
