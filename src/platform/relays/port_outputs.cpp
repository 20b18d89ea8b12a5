/*
 * Turns an outputs configuration into the port a program writes to. port_output_from_file() reads
 * the config and passes it to make_port_output(); a Failure from either step becomes a port that
 * refuses writes. USB kinds take their device from the linked maker or, when none is set, from the
 * module, so link_usb_boards() has to run before the first such port is made.
 */
#include "platform/relays/port_outputs.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "platform/optional_module.h"
#include "platform/relays/device_output.h"
#include "platform/relays/gpio_lines.h"

namespace column {

namespace {

std::atomic<MakeUsbBoard> linked_usb_boards{nullptr};

std::unique_ptr<Device> usb_board(const OutputConfig& config) {
  MakeUsbBoard make = linked_usb_boards.load();
  std::string problem;
  if (!make) make = module_function<MakeUsbBoard>(kUsbRelaysModule, kUsbRelaysEntry, problem);
  // Inside port_output_from_file() this text ends up as the refusing port's problem.
  if (!make) throw Failure(problem);
  return std::unique_ptr<Device>(make(config.kind, config.relay_serial));
}

}  // namespace

void link_usb_boards(MakeUsbBoard make) { linked_usb_boards = make; }

std::unique_ptr<PortOutput> make_port_output(const OutputConfig& config) {
  const std::chrono::milliseconds timeout(config.timeout_ms);
  std::unique_ptr<PortOutput> port;
  switch (config.kind) {
    case OutputKind::gpio:
      // The lines themselves are active low: nothing to invert in the byte.
      return std::make_unique<DeviceOutput>(
          std::make_unique<GpioLines>(config.gpio_chip, config.gpio_lines, config.active_low),
          timeout);
    case OutputKind::hidrelay:
    case OutputKind::ftdi:
      port = std::make_unique<DeviceOutput>(usb_board(config), timeout);
      break;
    case OutputKind::parport:
      port = std::make_unique<ParallelPortOutput>(config.parport_device);
      break;
  }
  // With mask 0x05 the byte 0x01 goes out as 0x04; a zero mask changes nothing, so no wrapper is
  // added.
  if (config.active_low == 0) return port;
  return std::make_unique<ActiveLowOutput>(std::move(port), config.active_low);
}

std::unique_ptr<PortOutput> port_output_from_file(const std::string& path, std::string& problem) {
  try {
    problem.clear();
    const OutputConfig config = read_output_config(path);
    // The error_code overload keeps exists() from throwing a filesystem_error, which the catch
    // below would not take.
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
