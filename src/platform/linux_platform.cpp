#include "platform/linux_platform.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/failure.h"

extern char** environ;

namespace column {

PpdevPort::~PpdevPort() { drop(); }

void PpdevPort::drop() {
  // Closing unregisters the device; the kernel releases a claim the descriptor still holds.
  if (fd_ < 0) return;
  if (watch_) watch_(-1);
  ::close(fd_);
  fd_ = -1;
}

bool PpdevPort::fail() {
  reason_ = std::strerror(errno);
  return false;
}

bool PpdevPort::write(std::uint8_t byte) {
  if (fd_ < 0) {
    int fd;
    do {
      fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail();
    // Registered exclusively, the device is the port's only one, so the claim finds the port
    // free and cannot sleep; any other device already there makes the claim fail at once.
    if (::ioctl(fd, PPEXCL) != 0 || ::ioctl(fd, PPCLAIM) != 0) {
      fail();
      ::close(fd);
      return false;
    }
    fd_ = fd;
    if (watch_) watch_(fd_);
  }
  if (ppdev_write_data(fd_, byte)) return true;
  fail();
  drop();  // the next write starts again from a fresh claim
  return false;
}

bool ppdev_write_data(int fd, std::uint8_t byte) {
  unsigned char data = byte;
  return ::ioctl(fd, PPWDATA, &data) == 0;
}

bool direct_port_write(std::uint16_t address, std::uint8_t byte) {
#if defined(__x86_64__) || defined(__i386__)
  if (::ioperm(address, 1, 1) != 0) return false;
  ::outb(byte, address);
  return true;
#else
  (void)address;
  (void)byte;
  errno = ENOSYS;
  return false;
#endif
}

namespace {

// Collects exactly this child when it ends, never another process's.
void collect_when_ended(pid_t pid) {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the program still runs; it stays a zombie once it ends.
  }
}

}  // namespace

pid_t spawn_program(const std::string& path, const std::vector<std::string>& args,
                    int stdin_fd) {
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
  posix_spawn_file_actions_t actions;
  const bool with_actions = error == 0 && stdin_fd >= 0;
  if (with_actions) {
    error = ::posix_spawn_file_actions_init(&actions);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  }
  pid_t pid = 0;
  if (error == 0) {
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    error = ::posix_spawn(&pid, path.c_str(), with_actions ? &actions : nullptr, &attr,
                          argv.data(), environ);
  }
  if (with_actions) ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (error != 0) throw_errno(error);
  collect_when_ended(pid);
  return pid;
}

namespace {

// The folder's descriptor holding the lock, or -1 when another holds it.
int lock_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_errno(errno);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return fd;
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return -1;
  throw_errno(error);
}

}  // namespace

// On success the descriptor stays open on purpose: the lock lasts as long as the process.
bool lock_folder_for_life(const std::string& folder) { return lock_folder(folder) >= 0; }

FolderLock::FolderLock(const std::string& folder) : fd_(lock_folder(folder)) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

bool ParallelPortOutput::write_first(std::uint16_t /*address*/, std::uint8_t byte) {
  // The device already names the first port.
  return port_.write(byte);
}

bool ParallelPortOutput::write_second(std::uint16_t address, std::uint8_t byte) {
  if (direct_port_write(address, byte)) return true;
  char where[32];
  std::snprintf(where, sizeof where, "port I/O at 0x%x: ", static_cast<unsigned>(address));
  second_reason_ = where + std::string(std::strerror(errno));
  return false;
}

std::string ParallelPortOutput::message(PortMessage which) {
  std::string text = parallel_port_message(which);
  // Every write tries ppdev first, so the no-driver box gives ppdev's reason too. The second
  // driver's box may come without the second driver having been tried: then it has no reason.
  if (which != PortMessage::second_failed)
    text += "\r\n" + port_.device() + ": " + port_reason(port_.reason());
  else if (!second_reason_.empty())
    text += "\r\n" + second_reason_;
  if (!advice_.empty()) text += "\r\n" + advice_;
  return text;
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

void LinuxPlatform::start_program(const std::string& path) { (void)spawn_program(path); }

}  // namespace column
