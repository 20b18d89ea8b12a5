// What the machine offers to carry the relays, found through sysfs and /dev under a root
// folder ("/" on a real system, a laid-out tree in tests): parallel ports, GPIO chips, USB HID
// relay boards and FTDI boards, each with whether this user may open it and, when not, the
// step that would give access.
#pragma once

#include <string>
#include <vector>

namespace column {

struct OutputCandidate {
  std::string kind;         // as outputs.conf names it: parport, gpio, hidrelay, ftdi
  std::string device;       // the device node, without the root: /dev/parport0, /dev/gpiochip2, ...
  std::string label;        // what the device calls itself: the chip's label, the board's product
  int lines = 0;            // gpio: the chip's line count
  std::string serial;       // hidrelay, ftdi: the board's serial, when it could be read
  bool usable = false;      // the device node exists and this user may read and write it
  std::string why_not;      // when not usable: what is missing
  std::string access_step;  // when not usable: what gives access

  // One line for a list: "gpio /dev/gpiochip2: cp2112_gpio, 8 lines".
  std::string text() const;
};

// Every candidate found, parallel ports first, then GPIO chips, relay boards and FTDI boards,
// each kind in the order of its device number.
std::vector<OutputCandidate> find_outputs(const std::string& root);

// Whether this user may read and write `path`, and when not, why and what would give access
// (the project's udev rules, or the node's group).
struct Access {
  bool usable = false;
  std::string why_not;
  std::string step;
};
Access device_access(const std::string& path);

}  // namespace column
