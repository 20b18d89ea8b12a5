// The controller's stop sound: a short chime of two falling notes, synthesized, so that the
// project ships a sound of its own. Written as a RIFF WAVE file of 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace column {

inline constexpr int kStopSoundRate = 22050;  // samples a second

// The samples of the chime, from silence to silence.
std::vector<std::int16_t> stop_sound_samples();

// A complete WAVE file of 16-bit mono PCM at `rate`, little-endian whatever the machine.
std::string wave_file(const std::vector<std::int16_t>& samples, int rate);

}  // namespace column
