#include "platform/relays/device_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/linux_platform.h"
#include "system/wiring.h"

namespace column {
namespace {

// A device that works or fails as the test says, and can hang until released. The device's
// thread and the test's share it, hence the lock.
struct Switches {
  std::mutex mutex;
  bool works = true;
  std::string reason = "No such device";
  std::vector<int> tried;    // every byte the device was asked to take
  std::vector<int> written;  // the bytes it took
  std::size_t done = 0;      // writes finished
  std::promise<void> release;
  std::shared_future<void> hang;  // valid: writes wait for `release`

  template <typename F>
  auto locked(F f) {
    std::lock_guard lock(mutex);
    return f();
  }
  // Waits (a while at most) until the device has been asked for `count` bytes.
  void wait_tried(std::size_t count) {
    for (int i = 0; i < 5000 && locked([&] { return tried.size(); }) < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waits (a while at most) until the device has finished `count` writes, well or not.
  void settle(std::size_t count) {
    for (int i = 0; i < 5000 && locked([&] { return done; }) < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

class FakeDevice : public Device {
 public:
  explicit FakeDevice(Switches& s) : s_(s) {}
  std::string name() const override { return "/dev/gpiochip7"; }
  bool write(std::uint8_t byte, std::string& reason) override {
    const std::shared_future<void> hang = s_.locked([&] {
      s_.tried.push_back(byte);
      return s_.hang;
    });
    if (hang.valid()) hang.wait();
    std::lock_guard lock(s_.mutex);
    ++s_.done;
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

TEST(DeviceOutput, ALateDeviceFailsTheWriteAndThenGetsTheNewestByte) {
  Rig r(std::chrono::milliseconds(300));
  r.s.hang = r.s.release.get_future().share();
  r.write(0x01);  // hangs inside the device: given up after the timeout
  EXPECT_EQ(r.c.state.driver_state, 3);
  r.s.wait_tried(1);  // a loaded machine may start the device's thread late
  // The device is still inside the first write: both fail at once, and the newer byte takes
  // the place of the one waiting before it.
  const auto start = std::chrono::steady_clock::now();
  r.write(0x02);
  r.write(0xA2);  // the stop byte, the last the controller writes
  // Had either waited for the device, the two would have taken twice the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(r.c.state.driver_state, 3);
  EXPECT_EQ(r.platform.boxes.back(), "LPT driver error\r\n/dev/gpiochip7: no answer within 300 ms");

  // It answers again: with no further write, the device ends up holding the newest byte.
  r.s.release.set_value();
  r.s.settle(2);
  r.s.locked([&] {
    EXPECT_EQ(r.s.tried, (std::vector<int>{0x01, 0xA2}));
    EXPECT_EQ(r.s.written, (std::vector<int>{0x01, 0xA2}));
  });
  r.write(0x03);
  EXPECT_EQ(r.c.state.driver_state, 1);
  r.s.locked([&] { EXPECT_EQ(r.s.written.back(), 0x03); });
}

TEST(DeviceOutput, AByteWaitingBehindALateWriteThatFailsStillTakesItsTurn) {
  Rig r(std::chrono::milliseconds(20));
  r.s.hang = r.s.release.get_future().share();
  r.write(0x01);
  r.s.wait_tried(1);
  r.write(0xA2);
  // The late write ends in an error (the board unplugged meanwhile); the waiting byte is
  // tried right after it, and fails as well.
  r.s.locked([&] { r.s.works = false; });
  r.s.release.set_value();
  r.s.settle(2);
  r.s.locked([&] {
    EXPECT_EQ(r.s.tried, (std::vector<int>{0x01, 0xA2}));
    EXPECT_TRUE(r.s.written.empty());
    r.s.works = true;
  });
  r.write(0xA2);
  EXPECT_EQ(r.c.state.driver_state, 1);
  r.s.locked([&] { EXPECT_EQ(r.s.written, std::vector<int>{0xA2}); });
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
