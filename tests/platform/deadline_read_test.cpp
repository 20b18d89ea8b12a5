// Reads with a deadline against reads held on a gate the test opens: the answer in time, a
// read that misses its deadline, no second read while the first hangs, the next read after it
// returns, and another file meanwhile.
#include "platform/deadline_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace column {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A read that waits until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

// Long enough that a worker on a busy machine answers in time; a read that fails "at once" takes
// well under half of it.
constexpr auto kDeadline = 300ms;

std::string failure_of(DeadlineRead& r, const std::string& path, std::function<int()> read) {
  try {
    r.run(path, kDeadline, read);
  } catch (const Failure& f) {
    return f.what();
  }
  return "(answered)";
}

TEST(ReadDeadline, AnEighthOfThePeriodWithinItsBounds) {
  const std::pair<std::int64_t, long> cases[] = {{0, 100},    {1000, 125}, {2000, 250},
                                                 {3000, 375}, {4000, 500}, {60000, 500}};
  for (const auto& [period, deadline] : cases)
    EXPECT_EQ(read_deadline(period).count(), deadline) << period;
}

TEST(DeadlineRead, AnswersAndFailuresComeBackAsTheReadGaveThem) {
  DeadlineRead r;
  EXPECT_EQ(r.run("a", 1s, [] { return std::string("line"); }), "line");
  EXPECT_EQ(failure_of(r, "a", []() -> int { throw Failure("No such file or directory"); }),
            "No such file or directory");
  EXPECT_THROW(r.run("a", 1s, []() -> int { throw std::bad_alloc(); }), std::bad_alloc);
  // The read ran on a thread of its own.
  EXPECT_NE(r.run("a", 1s, [] { return std::this_thread::get_id(); }), std::this_thread::get_id());
  EXPECT_FALSE(r.outstanding());
}

TEST(DeadlineRead, AHungReadIsNoAnswerAndNoSecondReadStartsUntilItReturns) {
  DeadlineRead r;
  Gate gate;
  std::atomic<int> started{0};
  auto hung = [&] {
    ++started;
    gate.wait();
    return 1;
  };
  const auto before = Clock::now();
  EXPECT_EQ(failure_of(r, "keeper.log", hung), kNoAnswer);
  EXPECT_GE(Clock::now() - before, kDeadline);
  EXPECT_LT(Clock::now() - before, 2s);
  EXPECT_TRUE(r.outstanding());

  // While it hangs, each further read fails at once and never starts.
  for (int tick = 0; tick < 5; ++tick) {
    const auto t = Clock::now();
    EXPECT_EQ(failure_of(r, "keeper.log", hung), kNoAnswer);
    EXPECT_LT(Clock::now() - t, kDeadline / 2);
  }
  EXPECT_EQ(started.load(), 1);

  // It returns: its answer is dropped, and the next read asks afresh.
  gate.release();
  for (auto t = Clock::now(); r.outstanding() && Clock::now() - t < 5s;)
    std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(r.outstanding());
  EXPECT_EQ(r.run("keeper.log", 1s, [] { return 7; }), 7);
}

TEST(DeadlineRead, AnotherFileIsReadWhileTheFirstHangs) {
  auto gate = std::make_shared<Gate>();
  {
    DeadlineRead r;
    EXPECT_EQ(failure_of(r, "old.log",
                         [gate] {
                           gate->wait();
                           return 1;
                         }),
              kNoAnswer);
    EXPECT_EQ(r.run("new.log", 1s, [] { return 2; }), 2);
    EXPECT_FALSE(r.outstanding());
  }
  gate->release();  // the worker left behind ends on its own
}

TEST(DeadlineRead, InlineReadsRunOnTheCallersThread) {
  DeadlineRead r;
  r.set_inline(true);
  EXPECT_EQ(r.run("a", 0ms, [] { return std::this_thread::get_id(); }), std::this_thread::get_id());
}

}  // namespace
}  // namespace column
