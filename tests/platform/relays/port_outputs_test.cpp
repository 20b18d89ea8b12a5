#include "platform/relays/port_outputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace column {
namespace {

// Records the bytes that reach it by each driver.
class RecordingOutput : public PortOutput {
 public:
  explicit RecordingOutput(std::vector<int>& bytes) : bytes_(bytes) {}
  bool write_first(std::uint16_t, std::uint8_t byte) override {
    bytes_.push_back(byte);
    return true;
  }
  bool write_second(std::uint16_t, std::uint8_t byte) override {
    bytes_.push_back(0x100 | byte);
    return true;
  }
  std::string message(Platform::PortMessage) override { return "inner"; }

 private:
  std::vector<int>& bytes_;
};

TEST(ActiveLowOutput, InvertsOnlyTheActiveLowPinsByEitherDriver) {
  std::vector<int> bytes;
  ActiveLowOutput port(std::make_unique<RecordingOutput>(bytes), 0x81);  // pins 2 and 9
  port.write_first(888, 0x00);
  port.write_first(888, 0xFF);
  port.write_first(888, 0x05);
  port.write_second(888, 0x80);
  EXPECT_EQ(bytes, (std::vector<int>{0x81, 0x7E, 0x84, 0x101}));
  EXPECT_EQ(port.message(Platform::PortMessage::first_failed), "inner");
}

}  // namespace
}  // namespace column
