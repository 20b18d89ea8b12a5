// The devices that can carry the relays, laid out under a root folder as the kernel shows them
// in sysfs and /dev: parallel ports (sys/class/ppdev, sys/bus/parport), GPIO chips
// (sys/bus/gpio/devices and the chip's legacy entry beside it), hidraw nodes of HID devices
// and USB devices (sys/bus/usb/devices). The device nodes are plain files.
#pragma once

#include <string>

namespace column::testing {

class FakeOutputTree {
 public:
  explicit FakeOutputTree(std::string root);

  // parportN with ppdev loaded (sys/class/ppdev/parportN and /dev/parportN) or without it.
  void add_parport(int number, bool ppdev = true);
  // /dev/gpiochipN of a chip labelled `label` with `lines` lines (legacy base 512 + N).
  void add_gpio_chip(int number, const std::string& label, int lines);
  // /dev/hidrawN of a HID device "VVVV:PPPP" (hex) named `name`.
  void add_hidraw(int number, const std::string& vendor_product, const std::string& name);
  // A USB device BUS-PORT with its ids, serial and product, and its node /dev/bus/usb/BBB/DDD.
  void add_usb(const std::string& name, const std::string& vendor, const std::string& product_id,
               const std::string& serial, const std::string& product, int bus, int device);

  const std::string& root() const { return root_; }
  std::string path(const std::string& inside) const { return root_ + "/" + inside; }

 private:
  std::string root_;
};

}  // namespace column::testing
