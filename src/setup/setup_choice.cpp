#include "setup/setup_choice.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "logger/logger_config.h"
#include "model/controller.h"
#include "platform/failure.h"
#include "platform/fake_platform.h"
#include "platform/relays/output_config.h"
#include "platform/text_file.h"
#include "settings/settings_file.h"
#include "setup/config_edit.h"
#include "system/create_window.h"
#include "system/wiring.h"
#include "ui/menus.h"

namespace column {

namespace fs = std::filesystem;

namespace {

// The pin menu of each role and the click that ticks its item k (connector pin k + 1).
struct PinMenu {
  const char* name;
  Array1<bool, 8> ControllerState::*menu;
  void (*click)(Controller&, int);
};
const PinMenu kPinMenus[kPinRoles] = {
    {"valve open", &ControllerState::ps, click_ps},
    {"valve close", &ControllerState::pf, click_pf},
    {"lift up", &ControllerState::lu, click_lu},
    {"lift down", &ControllerState::ld, click_ld},
    {"coil cooling", &ControllerState::zm, click_zm},
    {"system stop", &ControllerState::ss, click_ss},
    {"work signal", &ControllerState::puls, click_puls},
};

// The sensor menus of the four roles the controller reads; the fifth only goes to the log.
struct SensorMenu {
  Array1<bool, 5> ControllerState::*menu;
  void (*click)(Controller&, int);
};
const SensorMenu kSensorMenus[4] = {{&ControllerState::da, click_da},
                                    {&ControllerState::na, click_na},
                                    {&ControllerState::kub, click_kub},
                                    {&ControllerState::kul, click_kul}};

// The log the logger writes and the controller reads, beside the settings: a relative name,
// so that the controller (which works in its folder) and a dry run (in a copy of the folder)
// each read their own.
constexpr const char* kLogName = "keeper.log";

// Replaces `name` with `text` (a temporary file beside it renamed over it), keeping an earlier
// version that differs as NAME.bak. Throws Failure "NAME is not written and stays as it
// was: reason".
void replace_file(const std::string& name, const std::string& text) {
  if (const auto old = read_small_file(name, 65536, name); old && *old != text) keep_beside(name);
  // The configuration files are plain LF text, unlike the settings file.
  const std::string temporary = name + ".new";
  const std::string unwritten = name + " is not written and stays as it was: ";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) throw Failure(unwritten + temporary + ": " + std::strerror(errno));
  // On the disk before the rename: a crash leaves the old file or the new one, never an empty one.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                       std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
  const int write_error = errno;
  if (std::fclose(out) != 0 || !written) {
    const int error = written ? errno : write_error;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Failure(unwritten + temporary + ": " + std::strerror(error));
  }
  std::error_code error;
  fs::rename(temporary, name, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Failure(unwritten + error.message());
  }
}

// Ticks item `want` of a menu whose items toggle (none for want < 1), by the menu's own clicks.
template <std::size_t N>
void choose(Controller& c, const Array1<bool, N>& menu, void (*click)(Controller&, int), int want) {
  int ticked = 0;
  for (int k = menu.first(); k <= menu.last(); ++k)
    if (menu[k]) ticked = k;
  if (want >= 1 && ticked != want) click(c, want);
  if (want < 1 && ticked != 0) click(c, ticked);
}

}  // namespace

const char* pin_role_name(PinRole role) { return kPinMenus[static_cast<int>(role)].name; }

const char* sensor_role_name(int role) {
  static const char* const names[kSensorRoles] = {"dephlegmator", "packing", "tank", "outlet",
                                                  "fifth"};
  return role >= 0 && role < kSensorRoles ? names[role] : "";
}

std::vector<std::string> choice_problems(const SetupChoice& choice) {
  std::vector<std::string> problems;
  if (choice.port.kind.empty()) problems.push_back("no port is chosen for the relays");
  if (choice.port.kind == "gpio") {
    std::set<unsigned> lines(choice.gpio_lines.begin(), choice.gpio_lines.end());
    if (lines.size() != 8) problems.push_back("two pins are on one GPIO line");
    for (unsigned line : choice.gpio_lines) {
      if (static_cast<int>(line) >= choice.port.lines) {
        problems.push_back("line " + std::to_string(line) + " is not on the chip (" +
                           std::to_string(choice.port.lines) + " lines)");
        break;
      }
    }
  }
  std::array<int, 10> used{};
  for (int r = 0; r < kPinRoles; ++r) {
    const int pin = choice.pins[static_cast<std::size_t>(r)];
    if (pin == 0) continue;
    if (pin < 2 || pin > 9) {
      problems.push_back(std::string(kPinMenus[r].name) + ": pin " + std::to_string(pin) +
                         " is not 2 to 9");
    } else if (used[static_cast<std::size_t>(pin)]++ != 0) {
      problems.push_back("pin " + std::to_string(pin) + " has two roles");
    }
  }
  if (choice.pins[0] == 0 && choice.pins[1] == 0)
    problems.push_back("the take-off valve has no pin (open or close)");
  std::set<std::string> sensors;
  bool any = false;
  for (const SensorRef& s : choice.sensors) {
    if (s.kind == SensorRef::Kind::none) continue;
    any = true;
    if (!sensors.insert(s.text()).second) problems.push_back(s.text() + " has two roles");
  }
  if (!any) problems.push_back("no sensor is chosen");
  if (choice.logger_program.empty()) problems.push_back("column-logger was not found");
  return problems;
}

std::string outputs_file_text(const SetupChoice& choice) {
  const OutputCandidate& port = choice.port;
  std::string text = "# The relays' port, written by column-setup.\nkind = " + port.kind + "\n";
  if (port.kind == "parport") {
    text += "device = " + port.device + "\n";
  } else if (port.kind == "gpio") {
    // A label finds the chip again whatever number the kernel gives it next time.
    text += "chip = " + (port.label.empty() ? port.device : port.label) + "\nlines =";
    for (unsigned line : choice.gpio_lines) text += " " + std::to_string(line);
    text += "\n";
  } else if (!port.serial.empty()) {
    text += "serial = " + port.serial + "\n";
  }
  // A USB bridge's first write sets up its lines over USB, a few transfers each.
  if (port.kind != "parport") text += "timeout = 200\n";
  if (choice.active_low) text += "active_low = yes\n";
  return text;
}

std::string logger_config_text(const SetupChoice& choice,
                               const std::optional<std::string>& existing) {
  std::optional<LoggerConfig> old;
  if (existing) {
    try {
      old = parse_config(*existing, kConfigName);
    } catch (const ConfigError&) {
      // Not a file the logger takes: a fresh one (the old one is kept beside it).
    }
  }
  std::string text;
  if (old) {
    text = *existing;
  } else {
    text =
        "# column-logger: the temperature log the controller reads, written by column-setup.\n"
        "log = " +
        std::string(kLogName) + "\nperiod = 1\n";
    for (int i = 0; i < kSensorRoles; ++i)
      text += "# " + std::string(sensor_role_name(i)) + "\nsensor" + std::to_string(i + 1) + " =\n";
  }
  std::vector<LineEdit> edits = {{{"log"}, "log = " + std::string(kLogName), {}}};
  for (int i = 0; i < kSensorRoles; ++i) {
    const std::string n = std::to_string(i + 1);
    const SensorRef& sensor = choice.sensors[static_cast<std::size_t>(i)];
    const SensorCorrection& c = choice.corrections[static_cast<std::size_t>(i)];
    edits.push_back({{"sensor" + n}, "sensor" + n + " = " + sensor.text(), {}});
    // A correction belongs to its sensor: it follows the sensor into its new field, and stays
    // as it is written where the sensor stays.
    const bool stays = old && old->sensors[static_cast<std::size_t>(i)].text() == sensor.text();
    if (c.kind == SensorCorrection::Kind::keep && stays) continue;
    std::pair<std::string, std::string> line;
    if (sensor.kind == SensorRef::Kind::none) {
    } else if (c.kind == SensorCorrection::Kind::keep) {
      if (old) line = correction_line(correction_in(*old, sensor), i);
    } else {
      line = {correction_key(c, i), correction_value(c)};
    }
    edits.push_back({{"offset" + n, "calibration" + n},
                     line.first.empty() ? std::string() : line.first + " = " + line.second,
                     "sensor" + n});
  }
  return edit_lines(text, edits);
}

std::optional<LoggerConfig> current_logger_config(std::string& problem) {
  std::error_code error;
  if (!fs::exists(kConfigName, error)) return std::nullopt;
  try {
    return read_config(kConfigName);
  } catch (const ConfigError& e) {
    problem = e.what();
    return std::nullopt;
  }
}

std::vector<std::string> write_setup(const SetupChoice& choice, NumberFormat format) {
  const std::vector<std::string> problems = choice_problems(choice);
  if (!problems.empty()) throw Failure(problems.front());
  // Each text is read back as its reader reads it before anything is written: a file the
  // controller would refuse is never written.
  const std::string outputs = outputs_file_text(choice);
  parse_output_config(outputs, kOutputsFile);
  // A file that cannot be read stops the setup here, before anything is written.
  const std::string logger =
      logger_config_text(choice, read_small_file(kConfigName, 65536, kConfigName));
  std::string corrections;
  try {
    const LoggerConfig config = parse_config(logger, kConfigName);
    for (std::size_t i = 0; i < kLogSensors; ++i)
      if (!config.calibrations[i].identity())
        corrections += "; sensor" + std::to_string(i + 1) + " " + config.calibrations[i].text;
  } catch (const ConfigError& e) {
    throw Failure(e.what());
  }

  replace_file(kOutputsFile, outputs);
  replace_file(kConfigName, logger);

  // The controller's own start-up and menus, on a platform that drives nothing: the settings
  // file is read as the controller reads it and every click saves it as the window does.
  FakePlatform platform;
  Controller c(platform, format, system_code_page());
  wire_controller(c);
  create_window(c);
  for (int r = 0; r < kPinRoles; ++r) {
    const PinMenu& m = kPinMenus[r];
    choose(c, c.state.*m.menu, m.click, choice.pins[static_cast<std::size_t>(r)] - 1);
  }
  // The logger writes role r's sensor into field r + 1. The dephlegmator's and the packing's
  // menus always keep one item ticked: without a sensor there they stay as they were.
  for (int r = 0; r < 4; ++r) {
    const SensorMenu& m = kSensorMenus[r];
    const bool has = choice.sensors[static_cast<std::size_t>(r)].kind != SensorRef::Kind::none;
    if (has || r >= 2) choose(c, c.state.*m.menu, m.click, has ? r + 1 : 0);
  }
  c.state.LogPath[1] = kLogName;
  c.state.Path = choice.logger_program;
  save_settings(c);
  // A save that fails keeps the previous file and says so only in the status box.
  const auto saved = read_small_file(c.settings_path, kSettingsFileBytes, c.settings_path);
  if (!saved || saved->find("\r\n" + std::string(kLogName) + "\r\n") == std::string::npos)
    throw Failure(c.settings_path + " was not saved: " + c.state.News);
  return {std::string(kOutputsFile) + ": " + choice.port.text(),
          std::string(kConfigName) + ": log " + kLogName + ", sensors by role" +
              (corrections.empty() ? ", no corrections" : corrections),
          "mytunes.log: log path " + std::string(kLogName) + ", logger " + choice.logger_program +
              ", sensor and pin menus"};
}

}  // namespace column
