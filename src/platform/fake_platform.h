// The platform of tests and column-sim: records every effect, with switches for which
// drivers and functions work.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/box_queue.h"
#include "platform/platform.h"

namespace column {

struct Effect {
  enum class Kind { port_first, port_second, message, closed, sound, program, topmost };
  Kind kind;
  std::string text;  // message text (with its count of repeats), sound file or program path
  int byte = 0;      // port byte
};

// It is its own port too: the first and the second driver as the switches below say, the
// parallel port's texts in the boxes.
class FakePlatform : public Platform, public PortOutput {
 public:
  bool first_driver_ok = true;
  bool second_driver_ok = false;
  bool sound_ok = true;
  bool program_ok = true;

  std::vector<Effect> effects;
  // Called with every effect as it happens (column-sim prints them).
  std::function<void(const Effect&)> on_effect;

  // Every box is shown and closed at once, unless the operator holds one: the next box then
  // stays open this long on the clock `now`, while the controller goes on. Meanwhile the same
  // text is counted on it (recorded with its count, "… (2)"), and a different one waits until
  // it has closed. Only the next box: the hold is used up.
  std::int64_t hold_next_box_ms = 0;
  std::function<std::int64_t()> now;
  // When the held box closes, if one is open.
  std::optional<std::int64_t> held_until() const { return held_until_; }
  // Closes the held box (recorded as `closed` with its count) and shows the boxes that waited
  // for it, each closed at once.
  void close_held_box();

  PortOutput& port() override { return *this; }
  bool write_first(std::uint16_t address, std::uint8_t byte) override;
  bool write_second(std::uint16_t address, std::uint8_t byte) override;
  std::string message(PortMessage which) override { return parallel_port_message(which); }
  void message_box(const std::string& text) override;
  bool play_sound(const std::string& file) override;
  void start_program(const std::string& path) override;
  void make_topmost() override;

  // The last byte that reached the port, by either driver.
  std::optional<int> last_byte() const { return port_; }
  std::vector<std::string> messages() const;

 private:
  void record(Effect effect);
  std::optional<int> port_;
  BoxQueue held_;
  std::optional<std::int64_t> held_until_;
};

}  // namespace column
