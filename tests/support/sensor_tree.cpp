/*
 * Builds 1-Wire and hwmon sensors as the kernel shows them: the files lie in folders under
 * sys/devices, and the bus and class folders hold links to them. A sensor must be added before it
 * is set or removed, since those methods reach it through its link. File contents go through
 * replace_file, so a reader running at the same time does not meet half a text.
 */
#include "sensor_tree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "logger/sensors.h"

namespace column::testing {

namespace fs = std::filesystem;

// Writes the text to a file beside the target and renames it over the old one, so a reader opening
// the path gets the old text or the new, whole. A FIFO standing at the path is replaced, not
// opened.
void replace_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  const std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  // The block above has closed the stream, so the text is written out before the rename makes it
  // visible.
  fs::rename(tmp, path);
}

FakeSensorTree::FakeSensorTree(std::string root) : root_(std::move(root)) {
  // Both folders exist from the start, so a search of a tree without sensors finds them empty.
  fs::create_directories(root_ + "/sys/bus/w1/devices");
  fs::create_directories(root_ + "/sys/class/hwmon");
}

std::string FakeSensorTree::w1_device_folder(const std::string& device) const {
  return root_ + "/sys/bus/w1/devices/" + device;
}

std::string FakeSensorTree::w1_slave_text(long millidegrees, bool crc_ok) {
  // The namespace is needed: the bare name would find this method again and call itself without
  // end.
  return column::w1_slave_text(millidegrees, crc_ok);
}

void FakeSensorTree::add_w1(const std::string& device, long millidegrees, int bus) {
  const std::string master = "w1_bus_master" + std::to_string(bus);
  const std::string real = root_ + "/sys/devices/" + master + "/" + device;
  fs::create_directories(real);
  replace_file(real + "/w1_slave", w1_slave_text(millidegrees, true));
  replace_file(real + "/temperature", std::to_string(millidegrees) + "\n");
  // A second sensor on the same bus finds the master's link already there, which is no error. The
  // sensor's own link below is made without this, so adding one device twice throws.
  std::error_code ignored;
  // Relative to sys/bus/w1/devices, three steps up lead to sys, so the links hold wherever the
  // root lies.
  fs::create_directory_symlink("../../../devices/" + master,
                               root_ + "/sys/bus/w1/devices/" + master, ignored);
  fs::create_directory_symlink("../../../devices/" + master + "/" + device,
                               w1_device_folder(device));
}

void FakeSensorTree::set_w1(const std::string& device, long millidegrees, bool crc_ok) {
  // Only w1_slave changes; the temperature file keeps the value given to add_w1.
  replace_file(w1_slave_file(device), w1_slave_text(millidegrees, crc_ok));
}

void FakeSensorTree::set_w1_silent(const std::string& device) {
  // Nine zero bytes, whose checksum is also zero, so the text says YES and reads as 0 °C although
  // no sensor answered.
  const std::string zeros = "00 00 00 00 00 00 00 00 00 ";
  replace_file(w1_slave_file(device), zeros + ": crc=00 YES\n" + zeros + "t=0\n");
}

void FakeSensorTree::add_w1_temperature_only(const std::string& device, long millidegrees,
                                             int bus) {
  add_w1(device, millidegrees, bus);
  // What remains is a device with a temperature file and no w1_slave.
  fs::remove(w1_slave_file(device));
}

void FakeSensorTree::remove_w1(const std::string& device) {
  const fs::path link = w1_device_folder(device);
  // The real folder is looked up while the link still exists; fs::remove then takes only the link,
  // and remove_all the files.
  const fs::path real = fs::canonical(link);
  fs::remove(link);
  fs::remove_all(real);
}

// The file lies in the bus master's folder, which is made here if no sensor has been added to that
// bus.
void FakeSensorTree::offer_bulk_read(int bus) { replace_file(bulk_read_file(bus), "0\n"); }

std::string FakeSensorTree::bulk_read_file(int bus) const {
  return root_ + "/sys/devices/w1_bus_master" + std::to_string(bus) + "/therm_bulk_read";
}

std::string FakeSensorTree::w1_slave_file(const std::string& device) const {
  return w1_device_folder(device) + "/w1_slave";
}

void FakeSensorTree::add_hwmon(int number, const std::string& name,
                               const std::vector<Channel>& channels) {
  const std::string hw = "hwmon" + std::to_string(number);
  const std::string real = root_ + "/sys/devices/virtual/hwmon/" + hw;
  fs::create_directories(real);
  replace_file(real + "/name", name + "\n");
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // Channels are numbered from 1 in the file names: channels[0] becomes temp1_input. One with an
    // empty label gets no label file.
    const std::string temp = real + "/temp" + std::to_string(i + 1);
    replace_file(temp + "_input", std::to_string(channels[i].millidegrees) + "\n");
    if (!channels[i].label.empty()) replace_file(temp + "_label", channels[i].label + "\n");
  }
  // The link comes last, so the chip appears under sys/class/hwmon with its files complete.
  fs::create_directory_symlink("../../devices/virtual/hwmon/" + hw,
                               root_ + "/sys/class/hwmon/" + hw);
}

// The channel counts from 1, as in the file names, unlike the index into add_hwmon's list.
void FakeSensorTree::set_hwmon(int number, int channel, long millidegrees) {
  replace_file(root_ + "/sys/class/hwmon/hwmon" + std::to_string(number) + "/temp" +
                   std::to_string(channel) + "_input",
               std::to_string(millidegrees) + "\n");
}

void FakeSensorTree::remove_hwmon(int number) {
  const fs::path link = root_ + "/sys/class/hwmon/hwmon" + std::to_string(number);
  const fs::path real = fs::canonical(link);
  fs::remove(link);
  fs::remove_all(real);
}

}  // namespace column::testing
