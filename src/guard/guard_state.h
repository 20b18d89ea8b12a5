// What column-guard knows of the controller and when it must act: the controller's messages
// and the clock in, the decision to write the stop byte (and why) out. No I/O, so that every
// rule can be tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace column {

class GuardState {
 public:
  // One message of the link (tell, beat, end) at `now_ms` on a steady clock; false for a
  // message the guard does not know, which changes nothing.
  bool take(const std::string& message, std::int64_t now_ms);

  // When the beats count as stopped, while the system runs and the guard has not acted on
  // them already.
  std::optional<std::int64_t> deadline() const;
  // The reason to write the stop byte once the clock has reached `now_ms`, if any; the guard
  // then counts as having acted until the next beat.
  std::optional<std::string> expired(std::int64_t now_ms);
  // The reason to write the stop byte when the controller's end of the link has closed, if
  // any: never after an orderly end or while the system is stopped.
  std::optional<std::string> closed() const;

  bool running() const { return running_; }
  bool orderly() const { return orderly_; }
  bool acted() const { return acted_; }
  std::uint8_t written() const { return written_; }
  std::uint8_t stop_byte() const { return stop_byte_; }

  // How many periods without a beat stop the relays.
  static constexpr int kMissedBeats = 3;
  // Slack over those periods for a tick that comes a little late.
  static constexpr std::int64_t kSlackMs = 250;

 private:
  std::uint8_t written_ = 0;
  std::uint8_t stop_byte_ = 0;
  bool running_ = false;
  bool orderly_ = false;
  bool acted_ = false;
  std::int64_t period_ms_ = 0;
  std::int64_t last_beat_ms_ = 0;
};

}  // namespace column
