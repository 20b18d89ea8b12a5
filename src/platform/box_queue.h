// The message boxes waiting for the operator: one is in front at a time, the others follow in
// the order they were asked for. A text asked for again while it stands in front (or last in
// line) is counted on that box instead of stacking another, so a fault that repeats every
// cycle leaves one box with its count.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace column {

class BoxQueue {
 public:
  struct Box {
    std::string text;
    int count = 1;
  };
  enum class Added { front, counted, queued, dropped };

  // At most this many different boxes wait behind the front one; a storm of different messages
  // beyond that is dropped rather than fill the memory.
  static constexpr std::size_t kMaxWaiting = 64;

  Added add(const std::string& text);
  // The box in front, or none.
  const Box* front() const { return boxes_.empty() ? nullptr : &boxes_.front(); }
  // The operator closed the box in front; returns the next one, now in front, or none.
  const Box* close_front();
  std::size_t size() const { return boxes_.size(); }

  // What the box shows: its text, with the count of repeats after it ("… (3)").
  static std::string caption(const Box& box);

 private:
  std::deque<Box> boxes_;
};

}  // namespace column
