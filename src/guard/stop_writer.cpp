/*
 * Writes a stop byte through one of two routes: a descriptor kept from hold(), for the parallel
 * port and GPIO lines, or a USB relay board opened for a single write. Simulated mode and an
 * absent configuration are answered first, before any device is touched. Each path leaves a
 * sentence in `done` for the caller to report.
 */
#include "guard/stop_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux_platform.h"
#include "platform/relays/ftdi_board.h"
#include "platform/relays/gpio_lines.h"
#include "platform/relays/hid_relay_board.h"

namespace column {

StopWriter::StopWriter(std::optional<OutputConfig> config, std::string problem, bool simulated)
    : config_(std::move(config)), problem_(std::move(problem)), simulated_(simulated) {}

StopWriter::~StopWriter() { drop(); }

// Takes ownership of fd: it is closed by the next hold(), by drop() or by the destructor.
void StopWriter::hold(int fd) {
  drop();
  fd_ = fd;
}

void StopWriter::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool StopWriter::write(std::uint8_t stop, std::string& done) {
  const std::string byte = std::to_string(stop);
  if (simulated_) {
    done = "the simulated column's port would get the stop byte " + byte;
    return true;
  }
  // Must come before config_ is dereferenced below.
  if (!config_) {
    done = "no relay is driven: " + problem_;
    return false;
  }
  // XOR flips just the active-low bits: stop 5 with mask 1 gives 4. The gpio case passes `stop`
  // itself instead.
  const auto device = static_cast<std::uint8_t>(stop ^ config_->active_low);
  std::string reason;
  bool ok = false;
  switch (config_->kind) {
    case OutputKind::parport:
    case OutputKind::gpio:
      if (fd_ < 0) {
        reason = "the controller never opened the device";
      } else if (config_->kind == OutputKind::parport ? ppdev_write_data(fd_, device)
                                                      : set_gpio_lines(fd_, stop)) {
        ok = true;
      } else {
        // Read straight after the failed call, before another call can change errno.
        reason = std::strerror(errno);
      }
      break;
    case OutputKind::hidrelay: {
      // A handle of its own, opened now: the board may have been plugged in again meanwhile.
      HidRelayBoard board(config_->relay_serial);
      ok = board.write(device, reason);
      break;
    }
    case OutputKind::ftdi: {
      // The same; while the controller still holds the board (stopped, not ended) it is busy.
      FtdiBoard board(config_->relay_serial);
      ok = board.write(device, reason);
      break;
    }
  }
  const std::string port = describe(*config_);
  done = ok ? "the stop byte " + byte + " written to " + port
            : "the stop byte " + byte + " could not be written to " + port + ": " + reason;
  return ok;
}

}  // namespace column
