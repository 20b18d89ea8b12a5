/*
 * Checks the stop sound from three sides: the header and sample bytes of a WAVE file made from
 * five chosen samples, the loudness and shape of the generated chime, and the file at
 * COLUMN_STOP_WAV against one built in memory. Header fields are assembled byte by byte, so the
 * checks do not depend on the machine's byte order.
 */
#include "stop_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace column {
namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // The lowest byte comes first: 22 56 00 00 (hex) gives 0x5622, which is 22050. Without the
  // unsigned cast a byte from 0x80 up could sign-extend and set all the higher bits.
  for (std::size_t i = 0; i < 4; ++i)
    v |= std::uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST(StopSound, IsAWaveFileOf16BitMonoPcmWithItsSizesRight) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768};
  const std::string w = wave_file(samples, 22050);
  ASSERT_EQ(w.size(), 44u + 10u);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own tag and size field: 54 - 8 = 46.
  EXPECT_EQ(le32(w, 4), w.size() - 8);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(w, 16), 16u);
  EXPECT_EQ(le16(w, 20), 1u);  // PCM
  EXPECT_EQ(le16(w, 22), 1u);  // mono
  EXPECT_EQ(le32(w, 24), 22050u);
  EXPECT_EQ(le32(w, 28), 44100u);
  EXPECT_EQ(le16(w, 32), 2u);
  EXPECT_EQ(le16(w, 34), 16u);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(le32(w, 40), 10u);
  // Samples little-endian, two's complement.
  EXPECT_EQ(le16(w, 46), 1u);
  EXPECT_EQ(le16(w, 48), 0xFFFFu);
  EXPECT_EQ(le16(w, 50), 0x7FFFu);
  EXPECT_EQ(le16(w, 52), 0x8000u);
}

TEST(StopSound, IsAShortAudibleChimeFromSilenceToSilence) {
  const std::vector<std::int16_t> s = stop_sound_samples();
  const double seconds = static_cast<double>(s.size()) / kStopSoundRate;
  EXPECT_GT(seconds, 0.3);
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(s.front(), 0);
  EXPECT_EQ(s.back(), 0);
  // Taking the samples as int keeps the absolute value of -32768 representable.
  const int peak = std::abs(*std::max_element(
      s.begin(), s.end(), [](int a, int b) { return std::abs(a) < std::abs(b); }));
  EXPECT_GT(peak, 32767 / 4) << "loud enough to be heard";
  EXPECT_LT(peak, 32767 * 9 / 10) << "never clipped";
  // No click: neighbouring samples never jump by more than the tone itself allows.
  int largest_step = 0;
  for (std::size_t i = 1; i < s.size(); ++i)
    largest_step = std::max(largest_step, std::abs(s[i] - s[i - 1]));
  EXPECT_LT(largest_step, peak / 2);
  // Two notes: the second one strikes a little over a quarter of a second in.
  auto rms = [&](double from_s, double to_s) {
    double sum = 0;
    const auto first = static_cast<std::size_t>(from_s * kStopSoundRate);
    const auto last = static_cast<std::size_t>(to_s * kStopSoundRate);
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(last - first));
  };
  // Two windows of 20 ms lie on either side of the second strike. The level has to more than
  // double, and the next check shows that the first note is still sounding, so the ratio is not
  // taken against silence.
  EXPECT_GT(rms(0.29, 0.31), 2 * rms(0.25, 0.27));
  EXPECT_GT(rms(0.25, 0.27), 0);
}

TEST(StopSound, TheBuildWroteTheSoundThisProgramMakes) {
  const std::string built = testing::TempDir::read(COLUMN_STOP_WAV);
  EXPECT_EQ(built, wave_file(stop_sound_samples(), kStopSoundRate));
}

}  // namespace
}  // namespace column
