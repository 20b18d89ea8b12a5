#include "platform/relays/port_outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "as_nobody.h"
#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/linux_platform.h"
#include "temp_dir.h"

namespace column {
namespace {

using column::testing::as_nobody;
using column::testing::TempDir;

class BoxPlatform : public LinuxPlatform {
 public:
  using LinuxPlatform::LinuxPlatform;
  void message_box(const std::string& text) override { boxes += text + "|"; }
  std::string boxes;
};

// The boxes of three writes on `port`, written by a child that has given up root first, so that
// no real port is ever written and a refused permission is refused. Empty when root cannot be
// given up here.
std::string boxes_as_nobody(std::unique_ptr<PortOutput> port) {
  PortOutput* shared = port.release();
  const auto boxes = as_nobody([shared] {
    BoxPlatform platform{std::unique_ptr<PortOutput>(shared)};
    Controller c(platform, NumberFormat{','}, CodePage::utf8);
    for (int i = 0; i < 3; ++i) LPT_set(c);
    return platform.boxes;
  });
  delete shared;  // the parent's copy; the child's went with its platform
  return boxes.value_or("");
}

TEST(ParallelPortBoxes, SayTheDeviceAndTheSystemsReasonBelowTheDriversLines) {
  TempDir dir;
  const auto locked = dir.write("locked-parport", "");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const auto plain = dir.write("plain-file", "");
  ASSERT_EQ(chmod(plain.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    std::string device;
    std::string reason;
  };
  const Case cases[] = {
      {dir.file("parport0"), "No such file or directory"},
      {locked, "Permission denied — see \"Access without root\""},
      {plain, "Inappropriate ioctl for device"},  // opens, claim refused
  };
  for (const auto& c : cases) {
    const std::string boxes = boxes_as_nobody(std::make_unique<ParallelPortOutput>(c.device));
    if (boxes.empty()) GTEST_SKIP() << "cannot give up root here";
    const std::string first = "LPT driver error\r\ndlportio.dll\r\n" + c.device + ": " + c.reason;
    const std::string second = "LPT driver error\r\ninpout32.dll\r\nport I/O at 0x378: ";
    const std::string none =
        "LPT driver error\r\nIstall dlportio.dll or inpout32.dll\r\n" + c.device + ": " + c.reason;
    // The first write fails over to the second driver, the next two find neither.
    EXPECT_EQ(boxes.substr(0, first.size() + 1), first + "|") << c.device;
    EXPECT_EQ(boxes.find(second, first.size()), first.size() + 1) << boxes;
    EXPECT_EQ(boxes.substr(boxes.size() - 2 * (none.size() + 1)), none + "|" + none + "|");
  }
}

TEST(ParallelPortBoxes, PointAtTheSetupOnlyWhileTheFolderHasNoOutputsFile) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string missing = dir.file("parport9");
  const std::string advice = std::string("\r\n") + kNoOutputsFileAdvice + "|";
  std::string problem;

  // No outputs file: the relays' port was never chosen. The device is the default one, which
  // an emulated PC without ppdev does not have either.
  const std::string unchosen =
      boxes_as_nobody(port_output_from_file(dir.file("outputs.conf"), problem));
  EXPECT_EQ(problem, "");
  if (unchosen.empty()) GTEST_SKIP() << "cannot give up root here";
  EXPECT_EQ(unchosen.find("LPT driver error\r\ndlportio.dll\r\n/dev/parport0: "), 0u) << unchosen;
  for (std::size_t at = 0, boxes = 0; boxes < 3; ++boxes, at += advice.size()) {
    at = unchosen.find(advice, at);
    ASSERT_NE(at, std::string::npos) << "box " << boxes + 1 << " of " << unchosen;
  }

  // The file chose the parallel port: nothing to point at.
  const auto chosen = dir.write("outputs.conf", "kind = parport\ndevice = " + missing + "\n");
  const std::string boxes = boxes_as_nobody(port_output_from_file(chosen, problem));
  EXPECT_EQ(problem, "");
  EXPECT_EQ(boxes.find("LPT driver error\r\ndlportio.dll\r\n" + missing + ": No such file"), 0u);
  EXPECT_EQ(boxes.find(kNoOutputsFileAdvice), std::string::npos) << boxes;
}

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
  std::string message(PortMessage) override { return "inner"; }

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
  EXPECT_EQ(port.message(PortMessage::first_failed), "inner");
}

}  // namespace
}  // namespace column
