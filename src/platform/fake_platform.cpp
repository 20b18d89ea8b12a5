/*
 * Records the calls that its switches allow as effects, in order. Boxes are recorded at once until
 * one is held; then message_box feeds the queue and close_held_box drains it. Time alone closes
 * nothing here: the caller compares its clock with held_until and calls close_held_box.
 */
#include "platform/fake_platform.h"

#include <cerrno>

#include "platform/failure.h"

namespace column {

void FakePlatform::record(Effect effect) {
  effects.push_back(effect);
  if (on_effect) on_effect(effects.back());
}

bool FakePlatform::write_first(std::uint16_t, std::uint8_t byte) {
  if (!first_driver_ok) return false;
  port_ = byte;
  record({Effect::Kind::port_first, {}, byte});
  return true;
}

bool FakePlatform::write_second(std::uint16_t, std::uint8_t byte) {
  if (!second_driver_ok) return false;
  port_ = byte;
  record({Effect::Kind::port_second, {}, byte});
  return true;
}

void FakePlatform::message_box(const std::string& text) {
  if (held_until_) {
    // A box is open: a repeat is counted on it, anything else waits for it to close.
    if (held_.add(text) == BoxQueue::Added::counted && held_.front()->text == text)
      record({Effect::Kind::message, BoxQueue::caption(*held_.front()), 0});
    return;
  }
  record({Effect::Kind::message, text, 0});
  if (hold_next_box_ms > 0) {
    held_.add(text);
    // With the clock at 1000 and a hold of 500 this gives 1500; without a clock, time counts as 0.
    held_until_ = (now ? now() : 0) + hold_next_box_ms;
    hold_next_box_ms = 0;
  }
}

void FakePlatform::close_held_box() {
  if (!held_until_) return;
  held_until_.reset();
  record({Effect::Kind::closed, BoxQueue::caption(*held_.front()), 0});
  // Runs until the queue is empty, so the next held box is in front once added.
  while (const BoxQueue::Box* next = held_.close_front())
    record({Effect::Kind::message, BoxQueue::caption(*next), 0});
}

bool FakePlatform::play_sound(const std::string& file) {
  if (!sound_ok) return false;
  record({Effect::Kind::sound, file, 0});
  return true;
}

void FakePlatform::start_program(const std::string& path) {
  if (!program_ok) throw_errno(ENOENT);
  record({Effect::Kind::program, path, 0});
}

void FakePlatform::make_topmost() { record({Effect::Kind::topmost, {}, 0}); }

std::vector<std::string> FakePlatform::messages() const {
  std::vector<std::string> out;
  for (const Effect& e : effects)
    if (e.kind == Effect::Kind::message) out.push_back(e.text);
  return out;
}

}  // namespace column
