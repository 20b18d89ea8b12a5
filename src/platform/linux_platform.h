// The platform on a Linux PC: the parallel port through the kernel's ppdev device and through
// direct port I/O, starting a program, and the process's own guards (one controller per
// folder, no death by a file-size limit). The window's side (message boxes, sound, topmost)
// is supplied by the Qt layer, which wraps this class.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/port_output.h"

namespace column {

// First driver: the kernel's parallel-port device. The first write that finds the port free
// claims it exclusively (PPEXCL, PPCLAIM) and holds the claim until this object goes, so no
// other program can take the port from under the relays. A port another program holds refuses
// the exclusive claim at once; a plain PPCLAIM would sleep until the holder let go, and with it
// every ppdev ioctl of the machine. A write never waits for the port.
class PpdevPort {
 public:
  explicit PpdevPort(std::string device) : device_(std::move(device)) {}
  ~PpdevPort();
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // False when the device cannot be opened, the port is held by another program, or the
  // write is refused; the next write tries to claim it again.
  bool write(std::uint8_t byte);
  bool claimed() const { return fd_ >= 0; }
  const std::string& device() const { return device_; }
  // The system's reason the last write failed.
  const std::string& reason() const { return reason_; }
  // Told the claimed descriptor each time the port is claimed, and -1 when it is let go.
  void watch_handles(std::function<void(int fd)> watch) { watch_ = std::move(watch); }

 private:
  void drop();
  bool fail();

  std::string device_;
  std::string reason_;
  int fd_ = -1;
  std::function<void(int fd)> watch_;
};

// Writes the data register through a claimed ppdev descriptor; false with errno on failure.
bool ppdev_write_data(int fd, std::uint8_t byte);

// Second driver: direct port I/O at the address (ioperm and outb); needs the right to do so.
// False where that right is missing or the machine has no port I/O, with errno telling which.
bool direct_port_write(std::uint16_t address, std::uint8_t byte);

// The relays on the parallel port: ppdev first, direct port I/O second. The boxes name the two
// drivers as they always have, then the device and the system's reason, and `advice` (when
// given) on a last line.
class ParallelPortOutput : public PortOutput {
 public:
  explicit ParallelPortOutput(std::string device = "/dev/parport0", std::string advice = {})
      : port_(std::move(device)), advice_(std::move(advice)) {}
  bool write_first(std::uint16_t address, std::uint8_t byte) override;
  bool write_second(std::uint16_t address, std::uint8_t byte) override;
  std::string message(PortMessage which) override;
  void watch_handles(std::function<void(int fd)> watch) override {
    port_.watch_handles(std::move(watch));
  }

 private:
  PpdevPort port_;
  std::string advice_;
  std::string second_reason_;
};

// Starts the program file directly (no shell, no argument parsing) with `args` after its name
// and does not wait for it; a thread of its own collects it when it ends, so it never stays
// behind as a zombie. `stdin_fd`, when given, becomes the program's standard input. Throws
// Failure with the system's description when it cannot be started.
pid_t spawn_program(const std::string& path, const std::vector<std::string>& args = {},
                    int stdin_fd = -1);

// One controller per working folder: an exclusive lock on the folder itself, held for the rest
// of the process's life and dropped by the kernel when the process ends, however it ends (no
// stale lock after a crash). Programs this process starts do not inherit it. False when
// another process holds the folder; throws Failure when the folder cannot be opened or locked.
bool lock_folder_for_life(const std::string& folder);

// The same lock for as long as this object lives, for a program that works in a folder for a
// while (a simulated run, the scripted operator): a folder a controller works in is refused to
// it, as a second controller is refused. Throws Failure as lock_folder_for_life does.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False when another holds the folder.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// What a program that would write a controller's files says when the folder is taken.
inline constexpr const char* kFolderTaken = "Контроллер уже запущен в этой папке.";

// A write beyond the file-size limit fails with EFBIG, reported like any failed write, instead
// of killing the process (SIGXFSZ). Called first by every program.
void ignore_file_size_signal();

class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(std::string parport_device = "/dev/parport0")
      : port_(std::make_unique<ParallelPortOutput>(std::move(parport_device))) {}
  explicit LinuxPlatform(std::unique_ptr<PortOutput> port) : port_(std::move(port)) {}
  PortOutput& port() override { return *port_; }
  // Without a window there is nobody to answer a box: the text goes to standard error.
  void message_box(const std::string& text) override;
  bool play_sound(const std::string& file) override;
  void start_program(const std::string& path) override;
  void make_topmost() override {}

 private:
  std::unique_ptr<PortOutput> port_;
};

}  // namespace column
