/*
 * Lists the devices that could drive the relays by reading sysfs first and then asking the device
 * nodes themselves. Each kind has its own pass in find_outputs, which builds a candidate, fills in
 * label and serial, and lets device_access decide whether the user may open it. Paths are opened
 * with the root in front, while the stored device name stays without it. Nearly every failed read
 * just leaves a field empty, so a device that answers badly is still listed.
 */
#include "setup/hardware.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/gpio.h>
#include <linux/hidraw.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace column {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRules = "70-column-controller.rules";

// The first line of a small sysfs file, without its line end; empty when it cannot be read.
std::string attribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The entries of a folder whose names start with `prefix`, in the order of the number after it.
std::vector<fs::path> numbered(const fs::path& folder, const std::string& prefix) {
  // The number is sorted as a number, not as text, so gpiochip2 comes before gpiochip10. A folder
  // that does not exist sets `error` and gives an empty list.
  std::vector<std::pair<long, fs::path>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // Drops names that carry more than a number after the prefix, or nothing at all, before the
    // conversion below.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    found.emplace_back(std::stol(digits), entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [number, path] : found) paths.push_back(path);
  return paths;
}

// Returns the descriptor, which the caller must close, or -1. An open interrupted by a signal is
// tried again, and O_NONBLOCK keeps a node that is not ready from holding up the search.
int open_node(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Checked before a node is opened: a plain file at that place, as a laid-out tree may have, is
// never sent an ioctl.
bool is_char_device(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

void set_access(OutputCandidate& c, const std::string& root) {
  const Access access = device_access(root + c.device);
  c.usable = access.usable;
  c.why_not = access.why_not;
  c.access_step = access.step;
}

// A GPIO chip's label and line count: from the chip itself where it answers, else from the
// chip's legacy sysfs entry beside it (<parent>/gpio/gpiochipBASE/{label,ngpio}).
void gpio_chip_info(OutputCandidate& c, const std::string& root, const fs::path& sys_entry) {
  const std::string node = root + c.device;
  if (is_char_device(node)) {
    const int fd = open_node(node);
    gpiochip_info info{};
    if (fd >= 0 && ::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0) {
      // A label that fills the whole array may have no closing zero, so its length is bounded by
      // the array.
      c.label = std::string(info.label, strnlen(info.label, sizeof info.label));
      c.lines = static_cast<int>(info.lines);
    }
    if (fd >= 0) ::close(fd);
    // A chip that could not be asked, or that gave an empty label, goes on to the sysfs entry.
    if (!c.label.empty()) return;
  }
  std::error_code error;
  // The entry on the bus is normally a link; only its resolved path has the real parent folder
  // that holds "gpio".
  const fs::path device = fs::canonical(sys_entry, error);
  if (error) return;
  for (const fs::path& legacy : numbered(device.parent_path() / "gpio", "gpiochip")) {
    c.label = attribute(legacy / "label");
    const std::string lines = attribute(legacy / "ngpio");
    c.lines = lines.empty() ? 0 : std::atoi(lines.c_str());
    // Only the legacy entry with the lowest number is used.
    return;
  }
}

// The relay board's serial, from its own report (five characters); empty when the board cannot
// be opened.
std::string relay_board_serial(const std::string& node) {
  if (!is_char_device(node)) return {};
  const int fd = open_node(node);
  if (fd < 0) return {};
  // Byte 0 is the report number, 0 here, and eight data bytes follow; that is why a shorter answer
  // than 9 is not used.
  unsigned char report[9] = {0};
  std::string serial;
  if (::ioctl(fd, HIDIOCGFEATURE(sizeof report), report) >= 9) {
    // The serial sits in bytes 1 to 5 and ends early at a zero byte.
    for (int i = 1; i <= 5 && report[i] != 0; ++i) serial += static_cast<char>(report[i]);
  }
  ::close(fd);
  return serial;
}

// KEY=value of a uevent file.
std::string uevent_value(const fs::path& uevent, const std::string& key) {
  std::ifstream in(uevent);
  for (std::string line; std::getline(in, line);) {
    // The "=" is part of the match, so a longer key that merely begins with `key` is not taken.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

OutputCandidate candidate(const char* kind, std::string device) {
  OutputCandidate c;
  c.kind = kind;
  c.device = std::move(device);
  return c;
}

}  // namespace

// The line count is shown for GPIO chips even when it is 0. A relay board the user may not open
// reads like "hidrelay /dev/hidraw3: USBRelay2 (Permission denied)".
std::string OutputCandidate::text() const {
  std::string line = kind + " " + device;
  if (!label.empty()) line += ": " + label;
  if (kind == "gpio") line += ", " + std::to_string(lines) + " lines";
  if (!serial.empty()) line += ", serial " + serial;
  if (!usable) line += " (" + why_not + ")";
  return line;
}

Access device_access(const std::string& path) {
  Access access;
  struct stat st {};
  // A node that cannot be looked up gets the system's reason but no step, since granting rights
  // would not make it appear.
  if (::stat(path.c_str(), &st) != 0) {
    access.why_not = std::strerror(errno);
    return access;
  }
  if (::access(path.c_str(), R_OK | W_OK) == 0) {
    access.usable = true;
    return access;
  }
  access.why_not = std::strerror(EACCES);
  const passwd* user = ::getpwuid(::getuid());
  // Without an account entry the step says $USER, which the shell fills in when the command is
  // run.
  const std::string name = user != nullptr ? user->pw_name : "$USER";
  access.step = "install the udev rules " + std::string(kRules) +
                " (see \"Access without root\"), then plug the board in again or log in again";
  // The group is offered only when joining it would help: it must have both read and write on the
  // node. Group 0 is left out, so nobody is told to join root's group.
  if (const group* g = ::getgrgid(st.st_gid);
      g != nullptr && st.st_gid != 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP)) {
    access.step += "; or add the account to the group " + std::string(g->gr_name) +
                   ": sudo adduser " + name + " " + g->gr_name + ", and log in again";
  }
  return access;
}

std::vector<OutputCandidate> find_outputs(const std::string& root_in) {
  // "/" becomes an empty string, so the paths below start with a single slash.
  std::string root = root_in;
  while (!root.empty() && root.back() == '/') root.pop_back();
  const fs::path sys = root + "/sys";
  std::vector<OutputCandidate> found;

  // Parallel ports: ppdev's devices, and the ports ppdev has not been loaded for.
  std::vector<std::string> ppdev;
  // These names are remembered so that the next loop, which sees the same ports on the parport
  // bus, does not list them twice.
  for (const fs::path& entry : numbered(sys / "class/ppdev", "parport")) {
    OutputCandidate c = candidate("parport", "/dev/" + entry.filename().string());
    c.label = "parallel port";
    set_access(c, root);
    ppdev.push_back(entry.filename().string());
    found.push_back(c);
  }
  for (const fs::path& entry : numbered(sys / "bus/parport/devices", "parport")) {
    const std::string name = entry.filename().string();
    if (std::find(ppdev.begin(), ppdev.end(), name) != ppdev.end()) continue;
    OutputCandidate c = candidate("parport", "/dev/" + name);
    c.label = "parallel port";
    // There is no node to test here, so `usable` stays false and the reason is set directly.
    c.why_not = "the ppdev module is not loaded";
    c.access_step = "sudo modprobe ppdev, and put ppdev into /etc/modules to load it at boot";
    found.push_back(c);
  }

  for (const fs::path& entry : numbered(sys / "bus/gpio/devices", "gpiochip")) {
    OutputCandidate c = candidate("gpio", "/dev/" + entry.filename().string());
    gpio_chip_info(c, root, entry);
    set_access(c, root);
    found.push_back(c);
  }

  for (const fs::path& entry : numbered(sys / "class/hidraw", "hidraw")) {
    const fs::path uevent = entry / "device/uevent";
    // HID_ID=0003:000016C0:000005DF, HID_NAME=www.dcttech.com USBRelay2
    const std::string id = lower(uevent_value(uevent, "HID_ID"));
    // The id was put in lower case first, so the match does not depend on how the kernel writes
    // the hex digits.
    if (id.find(":000016c0:000005df") == std::string::npos) continue;
    OutputCandidate c = candidate("hidrelay", "/dev/" + entry.filename().string());
    const std::string name = uevent_value(uevent, "HID_NAME");
    c.label = name.substr(name.rfind(' ') == std::string::npos ? 0 : name.rfind(' ') + 1);
    set_access(c, root);
    c.serial = relay_board_serial(root + c.device);
    found.push_back(c);
  }

  std::error_code error;
  std::vector<fs::path> usb;
  for (const auto& entry : fs::directory_iterator(sys / "bus/usb/devices", error))
    usb.push_back(entry.path());
  // A folder is read in no fixed order; sorting the paths keeps the list the same from one run to
  // the next.
  std::sort(usb.begin(), usb.end());
  for (const fs::path& entry : usb) {
    // Entries without these files, such as a device's interfaces, read as empty and are passed
    // over here.
    if (attribute(entry / "idVendor") != "0403" || attribute(entry / "idProduct") != "6001")
      continue;
    char node[64];
    // The node's numbers are padded to three digits: bus 1, device 7 gives /dev/bus/usb/001/007.
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d",
                  std::atoi(attribute(entry / "busnum").c_str()),
                  std::atoi(attribute(entry / "devnum").c_str()));
    OutputCandidate c = candidate("ftdi", node);
    c.label = attribute(entry / "product");
    c.serial = attribute(entry / "serial");
    set_access(c, root);
    found.push_back(c);
  }
  return found;
}

}  // namespace column
