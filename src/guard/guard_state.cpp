/*
 * Turns the controller's text messages into a small state and derives from it when the stop byte
 * is due. Messages set the flags and the beat time; the deadline follows from these, and passing
 * it yields a reason once. A closed link is judged separately, from the running and orderly flags
 * alone.
 */
#include "guard/guard_state.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace column {

namespace {

// The number must fill the whole text: "12x" leaves ptr short of the end and is refused.
bool whole(const std::string& text, long long low, long long high, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

}  // namespace

bool GuardState::take(const std::string& message, std::int64_t now_ms) {
  std::istringstream in(message);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return false;
  if (words[0] == "tell" && words.size() == 4) {
    long long written = 0, stop = 0, running = 0;
    if (!whole(words[1], 0, 255, written) || !whole(words[2], 0, 255, stop) ||
        !whole(words[3], 0, 1, running))
      return false;
    // A system that starts counts its beats from now.
    if (running == 1 && !running_) {
      // Without this, a start after a long stop would be measured from an old beat and could be
      // overdue at once.
      last_beat_ms_ = now_ms;
      acted_ = false;
    }
    written_ = static_cast<std::uint8_t>(written);
    stop_byte_ = static_cast<std::uint8_t>(stop);
    running_ = running == 1;
    return true;
  }
  if (words[0] == "beat" && words.size() == 2) {
    long long period = 0;
    if (!whole(words[1], 1, 65535, period)) return false;
    period_ms_ = period;
    last_beat_ms_ = now_ms;
    acted_ = false;
    return true;
  }
  if (words[0] == "end" && words.size() == 1) {
    orderly_ = true;
    return true;
  }
  return false;
}

std::optional<std::int64_t> GuardState::deadline() const {
  // A period of 0 means no beat has come yet, so there is nothing to measure by.
  if (!running_ || acted_ || orderly_ || period_ms_ == 0) return std::nullopt;
  // With a period of 1000 ms the deadline is 3 * 1000 + 250 = 3250 ms after the last beat.
  return last_beat_ms_ + kMissedBeats * period_ms_ + kSlackMs;
}

std::optional<std::string> GuardState::expired(std::int64_t now_ms) {
  const std::optional<std::int64_t> due = deadline();
  if (!due || now_ms < *due) return std::nullopt;
  // This empties deadline(), so later calls give no reason until a beat or a start clears it.
  acted_ = true;
  return "the control cycle has not run for " + std::to_string(now_ms - last_beat_ms_) +
         " ms (" + std::to_string(kMissedBeats) + " periods of " + std::to_string(period_ms_) +
         " ms) while the system runs";
}

std::optional<std::string> GuardState::closed() const {
  if (orderly_ || !running_) return std::nullopt;
  return "the controller ended while the system runs";
}

}  // namespace column
