/*
 * Checks the search for ports that can drive relays, and the advice given when a device cannot be
 * opened. The search runs on a made-up device tree below a root folder, so no real hardware is
 * needed; the access check uses a real file with real owner and mode, tried once as another
 * account and once as root.
 */
#include "setup/hardware.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "as_nobody.h"
#include "fake_output_tree.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::FakeOutputTree;
using testing::TempDir;

// Results are grouped by kind and, within a kind, ordered by number: chip 10 is added first, yet
// gpiochip2 comes before gpiochip10, which a comparison as text would reverse. The mouse and the
// FTDI chip 6010 must not appear.
TEST(FindOutputs, EveryKindWithWhatTheUserMustKnowOfIt) {
  TempDir dir;
  FakeOutputTree tree(dir.file("root"));
  tree.add_parport(0);
  tree.add_parport(1, false);
  tree.add_gpio_chip(10, "pinctrl-bcm2711", 58);
  tree.add_gpio_chip(2, "cp2112_gpio", 8);
  tree.add_hidraw(3, "16C0:05DF", "www.dcttech.com USBRelay8");
  tree.add_hidraw(0, "046D:C077", "Logitech USB Optical Mouse");  // no relay board
  tree.add_usb("1-2", "0403", "6001", "A10KZ3QX", "FT232R USB UART", 1, 5);
  tree.add_usb("1-3", "0403", "6010", "B1", "Dual RS232", 1, 6);  // another FTDI chip

  std::vector<std::string> texts;
  // The root is given with a closing slash here and without one below; both must work.
  for (const OutputCandidate& c : find_outputs(tree.root() + "/")) texts.push_back(c.text());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "parport /dev/parport0: parallel port",
                       "parport /dev/parport1: parallel port (the ppdev module is not loaded)",
                       "gpio /dev/gpiochip2: cp2112_gpio, 8 lines",
                       "gpio /dev/gpiochip10: pinctrl-bcm2711, 58 lines",
                       "hidrelay /dev/hidraw3: USBRelay8",
                       "ftdi /dev/bus/usb/001/005: FT232R USB UART, serial A10KZ3QX",
                   }));
  const auto found = find_outputs(tree.root());
  EXPECT_TRUE(found[0].usable);
  EXPECT_FALSE(found[1].usable);
  // A port without its device node is still listed, together with the step that makes it usable.
  EXPECT_EQ(found[1].access_step,
            "sudo modprobe ppdev, and put ppdev into /etc/modules to load it at boot");
  EXPECT_EQ(found[2].lines, 8);
  EXPECT_TRUE(find_outputs(dir.file("nothing")).empty());
}

TEST(DeviceAccess, NamesWhatIsMissingAndTheStepThatGivesIt) {
  TempDir dir;
  // Lets other accounts pass through the folder, so that the mode of the node itself decides the
  // outcome.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string node = dir.write("gpiochip0", "");
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout here";
  ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
  // Owner and group may read and write, others nothing, which makes membership in dialout the
  // deciding point.
  ASSERT_EQ(chmod(node.c_str(), 0660), 0);

  EXPECT_EQ(device_access(dir.file("gone")).why_not, "No such file or directory");

  // As an account outside the group.
  const auto text = testing::as_nobody([&] {
    const Access a = device_access(node);
    return (a.usable ? "usable|" : "not|") + a.why_not + "|" + a.step;
  });
  if (!text) GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(*text,
            "not|Permission denied|install the udev rules 70-column-controller.rules (see "
            "\"Access without root\"), then plug the board in again or log in again; or add the "
            "account to the group dialout: sudo adduser nobody dialout, and log in again");
  EXPECT_TRUE(device_access(node).usable);  // root may
}

}  // namespace
}  // namespace column
