#include "platform/linux_platform.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <cerrno>
#include <cstdio>

#include "platform/failure.h"

extern char** environ;

namespace column {

bool ppdev_write(const std::string& device, std::uint8_t byte) {
  int fd;
  do {
    fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = false;
  if (::ioctl(fd, PPCLAIM) == 0) {
    unsigned char data = byte;
    ok = ::ioctl(fd, PPWDATA, &data) == 0;
    // Released even after a failed write, so the port stays usable for others.
    if (::ioctl(fd, PPRELEASE) != 0) ok = false;
  }
  ::close(fd);
  return ok;
}

bool direct_port_write(std::uint16_t address, std::uint8_t byte) {
#if defined(__x86_64__) || defined(__i386__)
  if (::ioperm(address, 1, 1) != 0) return false;
  ::outb(byte, address);
  return true;
#else
  (void)address;
  (void)byte;
  return false;
#endif
}

void spawn_program(const std::string& path) {
  // Started programs are never waited for; collect those that have finished so they do not
  // stay behind as zombies.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }

  // The program starts with no blocked signals and default handlers, whatever this process
  // blocks or ignores for itself.
  posix_spawnattr_t attr;
  int error = ::posix_spawnattr_init(&attr);
  if (error != 0) throw_errno(error);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  error = ::posix_spawnattr_setsigmask(&attr, &none);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (error == 0) {
    error = ::posix_spawnattr_setflags(
        &attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  if (error == 0) {
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    error = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  }
  ::posix_spawnattr_destroy(&attr);
  if (error != 0) throw_errno(error);
}

bool LinuxPlatform::write_port_first(std::uint16_t /*address*/, std::uint8_t byte) {
  // The device already names the first port.
  return ppdev_write(device_, byte);
}

bool LinuxPlatform::write_port_second(std::uint16_t address, std::uint8_t byte) {
  return direct_port_write(address, byte);
}

void LinuxPlatform::message_box(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool LinuxPlatform::play_sound(const std::string& /*file*/) {
  // Sound comes with the window layer.
  return false;
}

void LinuxPlatform::start_program(const std::string& path) { spawn_program(path); }

}  // namespace column
