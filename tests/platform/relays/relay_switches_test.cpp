/*
 * Compares the relay board's two lookups, switches from a pair of state bytes and channel count
 * from a product name, with expected results. In a state byte the lowest bit is channel 1, so 0x80
 * is channel 8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/relays/hid_relay_board.h"

namespace column {
namespace {

// From 0x0A (1010) to 0x05 (0101) all four low bits differ, so each channel switches, to the state
// its bit has in the new byte.
TEST(RelaySwitches, OnlyChangedChannelsOfTheBoardInChannelOrder) {
  struct Case {
    unsigned now, byte;
    int channels;
    std::vector<RelaySwitch> switches;
  } cases[] = {
      {0x00, 0x00, 8, {}},
      {0x00, 0x01, 8, {{1, true}}},
      {0x00, 0x80, 8, {{8, true}}},
      {0xFF,
       0x00,
       8,
       {{1, false},
        {2, false},
        {3, false},
        {4, false},
        {5, false},
        {6, false},
        {7, false},
        {8, false}}},
      {0x0A, 0x05, 4, {{1, true}, {2, false}, {3, true}, {4, false}}},
      {0x02, 0xF3, 2, {{1, true}}},  // pins 4 to 9 have no relay on a two-channel board
      {0x00, 0xFE, 1, {}},
  };
  for (const Case& k : cases) {
    // The table holds unsigned so that a failure prints numbers; a uint8_t would print as a
    // character.
    EXPECT_EQ(relay_switches(static_cast<std::uint8_t>(k.now), static_cast<std::uint8_t>(k.byte),
                             k.channels),
              k.switches)
        << k.now << " -> " << k.byte << " on " << k.channels;
  }
}

TEST(RelayChannels, FromTheProductName) {
  EXPECT_EQ(relay_channels("USBRelay1"), 1);
  EXPECT_EQ(relay_channels("USBRelay2"), 2);
  EXPECT_EQ(relay_channels("USBRelay4"), 4);
  EXPECT_EQ(relay_channels("USBRelay8"), 8);
  EXPECT_EQ(relay_channels("USBRelay3"), 0);
  EXPECT_EQ(relay_channels("USBRelay"), 0);
  // A supported digit at the start of a longer number must not count: this is not a one-channel
  // board.
  EXPECT_EQ(relay_channels("USBRelay16"), 0);
  EXPECT_EQ(relay_channels("USBasp"), 0);
}

}  // namespace
}  // namespace column
