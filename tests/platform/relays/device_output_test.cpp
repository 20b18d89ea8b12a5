#include "platform/relays/device_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/linux_platform.h"
#include "system/wiring.h"

namespace column {
namespace {

// A device that works or fails as the test says, and can hang until released.
struct Switches {
  bool works = true;
  std::string reason = "No such device";
  std::vector<int> written;
  std::promise<void> release;
  std::shared_future<void> hang;  // valid: the next write waits for `release`
};

class FakeDevice : public Device {
 public:
  explicit FakeDevice(Switches& s) : s_(s) {}
  std::string name() const override { return "/dev/gpiochip7"; }
  bool write(std::uint8_t byte, std::string& reason) override {
    if (s_.hang.valid()) s_.hang.wait();
    if (!s_.works) {
      reason = s_.reason;
      return false;
    }
    s_.written.push_back(byte);
    return true;
  }

 private:
  Switches& s_;
};

class BoxPlatform : public LinuxPlatform {
 public:
  using LinuxPlatform::LinuxPlatform;
  void message_box(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;
};

struct Rig {
  explicit Rig(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000))
      : platform(std::make_unique<DeviceOutput>(std::make_unique<FakeDevice>(s), timeout)),
        c(platform, NumberFormat{','}, CodePage::utf8) {}
  void write(unsigned byte) {
    for (int i = 0; i <= 7; ++i) c.state.pin[i] = (byte >> i) & 1u ? "1" : "0";
    LPT_set(c);
  }
  Switches s;
  BoxPlatform platform;
  Controller c;
};

TEST(DeviceOutput, AFailingDeviceWalksTheDriverStatesAndRecoversSilently) {
  Rig r;
  r.write(0x21);
  EXPECT_EQ(r.c.state.driver_state, 1);
  EXPECT_TRUE(r.platform.boxes.empty());

  r.s.works = false;
  r.write(0x22);
  EXPECT_EQ(r.c.state.driver_state, 3);
  r.s.reason = "Device or resource busy";
  r.write(0x23);
  EXPECT_EQ(r.c.state.driver_state, 3);
  EXPECT_EQ(r.platform.boxes, (std::vector<std::string>{
                                  "LPT driver error\r\n/dev/gpiochip7: No such device",
                                  "LPT driver error\r\n/dev/gpiochip7: no second driver",
                                  "LPT driver error\r\n/dev/gpiochip7: Device or resource busy"}));

  r.s.works = true;  // plugged back in
  r.write(0x24);
  EXPECT_EQ(r.c.state.driver_state, 1);
  EXPECT_EQ(r.platform.boxes.size(), 3u);
  EXPECT_EQ(r.s.written, (std::vector<int>{0x21, 0x24}));
}

TEST(DeviceOutput, ADeviceThatStopsAnsweringFailsTheWriteAfterTheTimeout) {
  Rig r(std::chrono::milliseconds(20));
  r.s.hang = r.s.release.get_future().share();
  r.write(0x01);  // hangs inside the device: given up after the timeout
  EXPECT_EQ(r.c.state.driver_state, 3);
  r.write(0x02);  // the device is still inside the first write: refused at once
  EXPECT_EQ(r.c.state.driver_state, 3);
  EXPECT_EQ(r.platform.boxes.back(), "LPT driver error\r\n/dev/gpiochip7: no answer within 20 ms");
  EXPECT_TRUE(r.s.written.empty());

  r.s.release.set_value();  // it answers again
  for (int i = 0; i < 2000 && r.c.state.driver_state != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r.write(0x03);
  }
  ASSERT_EQ(r.c.state.driver_state, 1);
  // The late write did go out in the end, and the next one after it.
  EXPECT_EQ(r.s.written, (std::vector<int>{0x01, 0x03}));
}

TEST(RefusedOutput, EveryWriteFailsAndTheBoxesNameTheProblem) {
  BoxPlatform platform(std::make_unique<RefusedOutput>("outputs.conf: line 1: unknown key \"x\""));
  Controller c(platform, NumberFormat{','}, CodePage::utf8);
  wire_controller(c);
  LPT_set(c);
  LPT_set(c);
  const std::string box = "LPT driver error\r\noutputs.conf: line 1: unknown key \"x\"";
  EXPECT_EQ(platform.boxes, (std::vector<std::string>{box, box, box}));
  EXPECT_EQ(c.state.driver_state, 3);
}

}  // namespace
}  // namespace column
