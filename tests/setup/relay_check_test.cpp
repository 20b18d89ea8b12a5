/*
 * Checks the relay test that switches pins 2 to 9 one at a time, using a port that records the
 * bytes sent to it instead of driving a board. The check reports each pin through one callback and
 * asks another whether to stop.
 */
#include "setup/relay_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace column {
namespace {

// Records every byte and can fail.
class RecordingPort : public PortOutput {
 public:
  bool write_first(std::uint16_t, std::uint8_t byte) override {
    bytes.push_back(byte);
    return byte != 0x04;  // pin 4's relay is not there
  }
  bool write_second(std::uint16_t, std::uint8_t) override { return false; }
  std::string message(PortMessage) override { return "board: No such device"; }
  std::vector<int> bytes;
};

TEST(RelayCheck, EachPinAloneThenAllOff) {
  RecordingPort port;
  std::vector<std::string> steps;
  relay_check(
      port, std::chrono::milliseconds(0),
      [&](int pin, const std::string& failure) {
        steps.push_back(std::to_string(pin) + (failure.empty() ? "" : " " + failure));
      },
      [] { return false; });
  // Pin p is bit p - 2, so pin 4 is 0x04. A zero goes out before and after each pin, so no two
  // relays are on together, and the failure at pin 4 does not end the run.
  EXPECT_EQ(port.bytes, (std::vector<int>{0, 0x01, 0, 0x02, 0, 0x04, 0, 0x08, 0, 0x10, 0, 0x20, 0,
                                          0x40, 0, 0x80, 0}));
  EXPECT_EQ(steps, (std::vector<std::string>{"2", "3", "4 board: No such device", "5", "6", "7",
                                             "8", "9"}));

  // Stopped after the second pin: it ends all off.
  RecordingPort stopped;
  // Counting reports lets the stop callback answer yes once pin 3 is done.
  int pins = 0;
  relay_check(
      stopped, std::chrono::milliseconds(0), [&](int, const std::string&) { ++pins; },
      [&] { return pins == 2; });
  EXPECT_EQ(stopped.bytes, (std::vector<int>{0, 0x01, 0, 0x02, 0}));
}

}  // namespace
}  // namespace column
