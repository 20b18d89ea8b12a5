#include "stop_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace column {

namespace {

struct Note {
  double start_s;
  double hz;
};

// Two falling notes, the second a fourth below the first: heard as "stopped", not as an error.
constexpr Note kNotes[] = {{0.0, 880.0}, {0.28, 659.25}};
constexpr double kLength_s = 0.9;
constexpr double kAttack_s = 0.008;  // fast but not a click
constexpr double kDecay_s = 0.16;    // each note dies away like a struck bell
constexpr double kFade_s = 0.05;     // the whole sound fades to silence at its end
constexpr double kPeak = 0.5;        // of full scale, leaving room for the overtone

double note(const Note& n, double t) {
  const double since = t - n.start_s;
  if (since < 0) return 0;
  const double envelope = std::min(1.0, since / kAttack_s) * std::exp(-since / kDecay_s);
  const double phase = 2 * std::numbers::pi * n.hz * since;
  return envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase));
}

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::vector<std::int16_t> stop_sound_samples() {
  const int count = static_cast<int>(kLength_s * kStopSoundRate);
  std::vector<std::int16_t> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kStopSoundRate;
    double v = 0;
    for (const Note& n : kNotes) v += note(n, t);
    const double left_s = static_cast<double>(count - 1 - i) / kStopSoundRate;
    v *= std::min(1.0, left_s / kFade_s) * kPeak / 1.3;
    out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(v * 32767));
  }
  return out;
}

std::string wave_file(const std::vector<std::int16_t>& samples, int rate) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put32(out, 16);  // the size of the format chunk
  put16(out, 1);   // PCM
  put16(out, 1);   // mono
  put32(out, static_cast<std::uint32_t>(rate));
  put32(out, static_cast<std::uint32_t>(rate) * 2);  // bytes a second
  put16(out, 2);                                     // bytes a sample
  put16(out, 16);                                    // bits a sample
  out += "data";
  put32(out, data_bytes);
  for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace column
