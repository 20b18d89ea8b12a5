/*
 * Drives eight GPIO lines as one byte through the kernel's character device. The first write()
 * goes to request(), which finds the chip, claims the lines with the byte as their starting levels
 * and keeps the line descriptor; later writes only set values on it. A failed set drops the
 * descriptor, so the next write requests the lines again. The watch callback gets each new
 * descriptor, and -1 before one is closed.
 */
#include "platform/relays/gpio_lines.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace column {

namespace {
constexpr const char* kConsumer = "column-controller";

int open_chip(const std::string& path) {
  int fd;
  // A signal can interrupt the open; that is no failure of the chip, so it is tried again.
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
}  // namespace

std::string find_gpio_chip(const std::string& chip) {
  if (chip.find('/') != std::string::npos) return chip;
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("gpiochip", 0) == 0) paths.push_back(entry.path().string());
  }
  // Directory order is not fixed; sorting makes the choice repeatable when two chips report the
  // same label.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    const int fd = open_chip(path);
    if (fd < 0) continue;
    gpiochip_info info{};
    const bool match = ::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0 &&
                       std::strncmp(info.label, chip.c_str(), sizeof info.label) == 0;
    ::close(fd);
    if (match) return path;
  }
  // A chip's device name without its folder ("gpiochip0").
  if (chip.rfind("gpiochip", 0) == 0 && std::filesystem::exists("/dev/" + chip))
    return "/dev/" + chip;
  return {};
}

GpioLines::GpioLines(std::string chip, std::array<unsigned, 8> offsets, std::uint8_t active_low)
    : chip_(std::move(chip)), offsets_(offsets), active_low_(active_low) {}

GpioLines::~GpioLines() { drop(); }

void GpioLines::drop() {
  if (lines_fd_ < 0) return;
  // Told before the close, because the kernel may give the same number to another file straight
  // afterwards.
  if (watch_) watch_(-1);
  ::close(lines_fd_);  // the lines go back to the kernel
  lines_fd_ = -1;
}

bool set_gpio_lines(int lines_fd, std::uint8_t byte) {
  gpio_v2_line_values values{};
  values.bits = byte;  // bit i belongs to offsets[i], that is to pin i + 2
  // All eight lines are set, on or off: 0x05 turns on offsets[0] and offsets[2] and turns the
  // other six off.
  values.mask = 0xFF;
  return ::ioctl(lines_fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) == 0;
}

bool GpioLines::request(std::uint8_t byte, std::string& reason) {
  const std::string path = find_gpio_chip(chip_);
  if (path.empty()) {
    reason = "no such GPIO chip";
    return false;
  }
  const int chip_fd = open_chip(path);
  if (chip_fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  gpio_v2_line_request req{};
  for (std::size_t i = 0; i < offsets_.size(); ++i) req.offsets[i] = offsets_[i];
  req.num_lines = static_cast<__u32>(offsets_.size());
  std::strncpy(req.consumer, kConsumer, sizeof req.consumer - 1);
  req.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  // The lines come up at the byte's levels, never at a level of their own for a moment.
  req.config.num_attrs = 1;
  req.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  req.config.attrs[0].attr.values = byte;  // logical levels: the kernel inverts active-low lines
  req.config.attrs[0].mask = 0xFF;
  if (active_low_ != 0) {
    req.config.num_attrs = 2;
    // For the masked lines these flags replace the default ones, so OUTPUT has to be repeated.
    // With active_low_ 0x03 they apply to offsets[0] and offsets[1] only.
    req.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    req.config.attrs[1].attr.flags = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW;
    req.config.attrs[1].mask = active_low_;
  }
  const int result = ::ioctl(chip_fd, GPIO_V2_GET_LINE_IOCTL, &req);
  // Saved now, since close() may overwrite errno.
  const int error = errno;
  ::close(chip_fd);
  if (result != 0) {
    reason = std::strerror(error);
    return false;
  }
  // A descriptor of its own: the lines stay claimed although the chip's is closed.
  lines_fd_ = req.fd;
  if (watch_) watch_(lines_fd_);
  return true;
}

bool GpioLines::write(std::uint8_t byte, std::string& reason) {
  // No set call follows, as the request already carries the byte.
  if (lines_fd_ < 0) return request(byte, reason);
  if (set_gpio_lines(lines_fd_, byte)) return true;
  reason = std::strerror(errno);
  drop();
  return false;
}

}  // namespace column
