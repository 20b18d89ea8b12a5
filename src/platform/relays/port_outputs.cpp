#include "platform/relays/port_outputs.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "platform/relays/device_output.h"
#include "platform/relays/gpio_lines.h"
#include "platform/relays/hid_relay_board.h"

namespace column {

std::unique_ptr<PortOutput> make_port_output(const OutputConfig& config) {
  const std::chrono::milliseconds timeout(config.timeout_ms);
  switch (config.kind) {
    case OutputKind::gpio:
      return std::make_unique<DeviceOutput>(
          std::make_unique<GpioLines>(config.gpio_chip, config.gpio_lines), timeout);
    case OutputKind::hidrelay:
      return std::make_unique<DeviceOutput>(std::make_unique<HidRelayBoard>(config.relay_serial),
                                            timeout);
    case OutputKind::parport:
      break;
  }
  return std::make_unique<ParallelPortOutput>(config.parport_device);
}

std::unique_ptr<PortOutput> port_output_from_file(const std::string& path, std::string& problem) {
  try {
    problem.clear();
    const OutputConfig config = read_output_config(path);
    std::error_code error;
    if (config.kind == OutputKind::parport && !std::filesystem::exists(path, error))
      return std::make_unique<ParallelPortOutput>(config.parport_device, kNoOutputsFileAdvice);
    return make_port_output(config);
  } catch (const Failure& failure) {
    problem = failure.what();
    return std::make_unique<RefusedOutput>(problem);
  }
}

}  // namespace column
