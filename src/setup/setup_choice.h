// What the setup assistant writes into the controller's working folder: the outputs file for
// the port the user chose, the logger's configuration for the sensors of the roles and their
// corrections, and the settings lines these choices set (log path, logger program, sensor and
// pin menus), through the controller's own settings writer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "logger/sensors.h"
#include "model/numbers.h"
#include "setup/hardware.h"
#include "setup/sensor_correction.h"

namespace column {

// The relays' roles in the order the assistant asks for them, with the pin menu of each.
enum class PinRole {
  valve_open,
  valve_close,
  lift_up,
  lift_down,
  coil_cooling,
  system_stop,
  work_signal
};
inline constexpr int kPinRoles = 7;
const char* pin_role_name(PinRole role);  // "valve open", ...

// The sensors' roles; the logger writes the sensor of role i into field i + 1.
inline constexpr int kSensorRoles = 5;
const char* sensor_role_name(int role);  // "dephlegmator", "packing", "tank", "outlet", "fifth"

struct SetupChoice {
  OutputCandidate port;
  std::array<unsigned, 8> gpio_lines{0, 1, 2, 3, 4, 5, 6, 7};  // for pins 2 to 9
  bool active_low = false;
  std::array<int, kPinRoles> pins{};  // connector pin 2..9 of each role, 0 for none
  std::array<SensorRef, kSensorRoles> sensors{};
  // Each role's sensor's correction; keep: the one the logger's configuration gives that
  // sensor now (in whichever field), if any.
  std::array<SensorCorrection, kSensorRoles> corrections{};
  std::string logger_program;  // the path of column-logger
};

// What keeps the choice from being written, one text each; empty when it can be.
std::vector<std::string> choice_problems(const SetupChoice& choice);

std::string outputs_file_text(const SetupChoice& choice);
// The logger's configuration for the choice: the log, the sensors by role and their
// corrections set in `existing` (the file as it is), every other line of it kept as it was; a
// fresh file when there is none or the logger would refuse it.
std::string logger_config_text(const SetupChoice& choice,
                               const std::optional<std::string>& existing = std::nullopt);
// The logger's configuration of the working folder as the logger reads it: nothing when there
// is none, or, with `problem` set, when it cannot be used.
std::optional<LoggerConfig> current_logger_config(std::string& problem);

// Writes outputs.conf, column-logger.conf and the settings into the current folder (the
// working folder), each by a temporary file renamed over it: an earlier outputs.conf or
// column-logger.conf that differs is kept as NAME.bak; the
// settings file keeps every line the choice does not set, and its backup follows the
// settings writer's rule. Numbers are read and written with `format`, as the controller of
// this locale does. Returns one line for each file written; throws Failure.
std::vector<std::string> write_setup(const SetupChoice& choice, NumberFormat format);

}  // namespace column
