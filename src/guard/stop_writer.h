// How column-guard writes the stop byte to the kind of port the outputs file names: through
// the descriptor the controller handed over (the claimed ppdev file, the GPIO line request),
// or through its own handle on a USB relay board. Pin-image levels in; active-low pins are
// inverted as the controller's own port does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/relays/output_config.h"

namespace column {

class StopWriter {
 public:
  // `config` empty: the outputs file is not right (`problem` says why) and nothing can be
  // written. `simulated`: the demo's simulated column, which only hears of it.
  StopWriter(std::optional<OutputConfig> config, std::string problem, bool simulated);
  ~StopWriter();
  StopWriter(const StopWriter&) = delete;
  StopWriter& operator=(const StopWriter&) = delete;

  // The controller's descriptor of the device (replacing an earlier one), or none.
  void hold(int fd);
  void drop();

  // Writes `stop`; false with the reason when it cannot. `done` says what was done.
  bool write(std::uint8_t stop, std::string& done);

 private:
  std::optional<OutputConfig> config_;
  std::string problem_;
  bool simulated_;
  int fd_ = -1;
};

}  // namespace column
