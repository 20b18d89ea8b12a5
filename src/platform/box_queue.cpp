/*
 * Merges repeats only into the front or last box, so different messages keep their order.
 */
#include "platform/box_queue.h"

namespace column {

BoxQueue::Added BoxQueue::add(const std::string& text) {
  if (boxes_.empty()) {
    boxes_.push_back(Box{text});
    return Added::front;
  }
  if (boxes_.front().text == text) {
    ++boxes_.front().count;
    return Added::counted;
  }
  if (boxes_.back().text == text) {
    ++boxes_.back().count;
    return Added::counted;
  }
  // The size includes the front box: with 64 waiting it is 65 and a new text is dropped, while
  // repeats above still count.
  if (boxes_.size() > kMaxWaiting) return Added::dropped;
  boxes_.push_back(Box{text});
  return Added::queued;
}

const BoxQueue::Box* BoxQueue::close_front() {
  if (!boxes_.empty()) boxes_.pop_front();
  return front();
}

std::string BoxQueue::caption(const Box& box) {
  if (box.count < 2) return box.text;
  return box.text + " (" + std::to_string(box.count) + ")";
}

}  // namespace column
