#include "platform/deadline_read.h"

#include <algorithm>

namespace column {

std::chrono::milliseconds read_deadline(std::int64_t period_ms) {
  return std::chrono::milliseconds(std::clamp<std::int64_t>(period_ms / 8, 100, 500));
}

// What the caller and the worker share; the worker holds it too, so that a worker left behind in
// a hung read still has it when the read returns.
struct DeadlineRead::Worker {
  std::mutex mutex;
  std::condition_variable wake;  // a job for the worker, or time to quit
  std::condition_variable done;  // the job has run
  std::function<void()> job;
  std::string path;   // the file of the current or last job
  bool busy = false;  // a job is given and has not run to its end
  bool quit = false;
  std::uint64_t given = 0, finished = 0;

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return quit || given != finished; });
      if (given == finished) return;  // quit with nothing left to do
      std::function<void()> current = std::move(job);
      lock.unlock();
      current();
      current = nullptr;  // what the job holds goes before the caller hears
      lock.lock();
      finished = given;
      busy = false;
      done.notify_all();
      if (quit) return;
    }
  }
};

DeadlineRead::~DeadlineRead() { retire(); }

void DeadlineRead::retire() {
  if (!worker_) return;
  bool idle = false;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->quit = true;
    idle = !worker_->busy;
  }
  worker_->wake.notify_all();
  if (idle) {
    thread_.join();
  } else {
    thread_.detach();  // it ends when its read returns
  }
  worker_.reset();
}

bool DeadlineRead::outstanding() const {
  if (!worker_) return false;
  std::lock_guard lock(worker_->mutex);
  return worker_->busy;
}

bool DeadlineRead::run_job(const std::string& path, std::chrono::milliseconds deadline,
                           std::function<void()> job) {
  if (worker_) {
    std::unique_lock lock(worker_->mutex);
    if (worker_->busy) {
      if (worker_->path == path) return false;  // still hung: no second read of the file
      lock.unlock();
      retire();  // another file: the hung read is left behind, a fresh worker reads this one
    }
  }
  if (!worker_) {
    worker_ = std::make_shared<Worker>();
    thread_ = std::thread([w = worker_] { w->serve(); });
  }
  Worker& w = *worker_;
  std::unique_lock lock(w.mutex);
  w.job = std::move(job);
  w.path = path;
  w.busy = true;
  const std::uint64_t mine = ++w.given;
  w.wake.notify_one();
  return w.done.wait_for(lock, deadline, [&] { return w.finished >= mine; });
}

}  // namespace column
