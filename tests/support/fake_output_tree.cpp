/*
 * Lays out device folders, links and files below one root, from which path() builds each name. The
 * add methods don't depend on each other and can be called in any order, but adding the same port
 * or chip number twice throws, because its link is already there.
 */
#include "fake_output_tree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace column::testing {

namespace fs = std::filesystem;

namespace {
// Makes missing parent folders first, since ofstream creates none. An existing file is
// overwritten, and the temporary stream closes before the function returns.
void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

FakeOutputTree::FakeOutputTree(std::string root) : root_(std::move(root)) {
  fs::create_directories(root_ + "/sys");
  fs::create_directories(root_ + "/dev");
}

void FakeOutputTree::add_parport(int number, bool ppdev) {
  const std::string name = "parport" + std::to_string(number);
  fs::create_directories(path("sys/devices/platform/parport_pc.888/" + name));
  fs::create_directories(path("sys/bus/parport/devices"));
  // The link holds the full path of its target, so root_ must be absolute: a relative one would be
  // looked up from the link's own folder.
  fs::create_directory_symlink(path("sys/devices/platform/parport_pc.888/" + name),
                               path("sys/bus/parport/devices/" + name));
  // Without ppdev the port is still listed on the parport bus, but has neither a class entry nor a
  // node in /dev.
  if (!ppdev) return;
  fs::create_directories(path("sys/class/ppdev/" + name));
  put(path("dev/" + name), "");
}

void FakeOutputTree::add_gpio_chip(int number, const std::string& label, int lines) {
  const std::string name = "gpiochip" + std::to_string(number);
  const std::string parent = path("sys/devices/gpio-parent." + std::to_string(number));
  fs::create_directories(parent + "/" + name);
  // The legacy entry has its own number: chip 2 gets gpio/gpiochip514 beside its gpiochip2 folder.
  const std::string legacy = parent + "/gpio/gpiochip" + std::to_string(512 + number);
  put(legacy + "/label", label + "\n");
  put(legacy + "/ngpio", std::to_string(lines) + "\n");
  fs::create_directories(path("sys/bus/gpio/devices"));
  fs::create_directory_symlink(parent + "/" + name, path("sys/bus/gpio/devices/" + name));
  put(path("dev/" + name), "");
}

void FakeOutputTree::add_hidraw(int number, const std::string& vendor_product,
                                const std::string& name) {
  const std::string node = "hidraw" + std::to_string(number);
  // The ids are cut by position, so both need four digits: "16C0:05DF" gives 16C0 and 05DF,
  // written as 000016C0 and 000005DF in HID_ID.
  const std::string vendor = vendor_product.substr(0, 4);
  const std::string product = vendor_product.substr(5, 4);
  put(path("sys/class/hidraw/" + node + "/device/uevent"),
      "DRIVER=hid-generic\nHID_ID=0003:0000" + vendor + ":0000" + product + "\nHID_NAME=" + name +
          "\nMODALIAS=hid:b0003\n");
  put(path("dev/" + node), "");
}

void FakeOutputTree::add_usb(const std::string& name, const std::string& vendor,
                             const std::string& product_id, const std::string& serial,
                             const std::string& product, int bus, int device) {
  const std::string folder = path("sys/bus/usb/devices/" + name);
  put(folder + "/idVendor", vendor + "\n");
  put(folder + "/idProduct", product_id + "\n");
  put(folder + "/serial", serial + "\n");
  put(folder + "/product", product + "\n");
  put(folder + "/busnum", std::to_string(bus) + "\n");
  put(folder + "/devnum", std::to_string(device) + "\n");
  char node[64];
  // The node's path pads both numbers to three digits, while busnum and devnum stay plain: bus 1,
  // device 4 gives dev/bus/usb/001/004.
  std::snprintf(node, sizeof node, "dev/bus/usb/%03d/%03d", bus, device);
  put(path(node), "");
}

}  // namespace column::testing
