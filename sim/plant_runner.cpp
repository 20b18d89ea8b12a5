/*
 * Runs the controller and a simulated column against each other in virtual time, until the run
 * length is over or the system stops for good. The command line becomes an Options, checked before
 * the working folder is taken; PlantRun then creates the controller through the script runner,
 * reads its settings and builds the column from them. The main loop jumps from one timer or
 * operator command to the next. Port bytes reach the column through on_effect, its readings come
 * back through the log, and a trace and a closing summary record the result.
 */
#include "plant_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "estimates/estimates.h"
#include "folder_guard.h"
#include "journal/journal.h"
#include "journal/journal_row.h"
#include "model/words.h"
#include "plant/logger.h"
#include "plant/plant.h"
#include "plant/plant_estimates.h"
#include "plant/settings_wiring.h"
#include "platform/event_loop.h"
#include "platform/failure.h"
#include "programs/options.h"
#include "run_text.h"
#include "script/script_runner.h"

namespace column {

namespace {

// A command line the run cannot be made from.
using UsageError = cli::UsageError;

const char* const kSummary =
    "Runs the controller against the simulated column in the current folder, where mytunes.log\n"
    "lives; the column's logger writes the log that LogPath(1) names. Times are seconds, or a\n"
    "number with h, m, s or ms (1h30m, 90m, 45s).";

// The run's own options; the column's figures (kParams below) follow them.
const std::vector<cli::Option> kRunOptions = {
    {"for", "TIME", "run length (default 12h); the run also ends when the system stops"},
    {"type", "T",
     "liquid, vapour or pwm: take-off type of the column and of the controller "
     "(default liquid)"},
    {"locale", "L", "comma or point: the controller's decimal separator (default: the system's)"},
    {"at", "'TIME COMMAND'",
     "an operator command at TIME (repeatable): click, move, type, choose, show, log, hold, "
     "driver, sound, program, file, save, note"},
    {"script", "FILE", "operator commands, one 'TIME COMMAND' a line"},
    {"no-start", "", "do not press \"Старт системы\" at 0"},
    {"fault", "TIME:KIND",
     "KIND: logger-hangs (until started again), logger-dies, "
     "sensor-zero:N, water-lost, heater-fails (repeatable)"},
    {"wire", "ROLE=PIN,...",
     "ROLE: ps pf lu ld zm ss puls; PIN 2..9 or 0 for none (default: "
     "the pin menus of mytunes.log)"},
    {"sensors", "D,P,T,O",
     "sensor numbers of dephlegmator, packing, tank and outlet (default: "
     "the sensor menus of mytunes.log, then 1,2,3,4)"},
    {"log", "PATH", "the logger's log (default: LogPath(1) of mytunes.log)"},
    {"logger", "PROGRAM",
     "column-logger writes the log, stepped in virtual time, from a simulated tree of five "
     "DS18B20s in LOG.sensors (default: the built-in writer)"},
    {"trace", "FILE.csv",
     "one row a second and one at each start and stop, in the columns of "
     "column-controller's journal, then the lift (cm) and the product (l)"},
    {"heater-ignores-stop", "",
     "the system-stop relay does not cut the heater (by default the "
     "ss pin switches the heater's contactor off)"},
    {"clock", "HH:MM:SS", "the logger's clock at the start (default 08:00:00)"},
    {"noise", "C", "sensor noise, degrees, 0 to 10 (default 0.05)"},
    {"seed", "N", "seed of the noise (default 1)"},
};

// A figure of the column and the range a real column gives it.
struct Param {
  // Must equal the option's name without its dashes, since find_param matches on it.
  const char* name;
  // Exactly one of `real` and `whole` is set in each entry. It says which field receives the value
  // and whether the option is read as a whole number.
  double PlantParams::*real;
  int PlantParams::*whole;
  double low, high;
  const char* help;
};

// The ranges here are fixed. Limits that depend on another figure, such as the packing plate
// against the plates, are checked at the end of options_of.
const Param kParams[] = {
    {"tank-l", &PlantParams::tank_l, nullptr, 0.1, 500, "charge of the tank, litres"},
    {"strength", &PlantParams::strength, nullptr, 0, 100, "strength of the charge, % by volume"},
    {"heater-w", &PlantParams::heater_w, nullptr, 0, 30000, "heater power, W"},
    {"room-c", &PlantParams::room_c, nullptr, -40, 60, "room temperature"},
    {"water-c", &PlantParams::water_c, nullptr, 0, 60, "cooling water temperature"},
    {"tank-loss-w-per-k", &PlantParams::tank_loss_w_per_k, nullptr, 0, 100, "tank heat loss, W/K"},
    {"plates", nullptr, &PlantParams::plates, 1, 200, "theoretical plates of the packing"},
    {"packing-plate", nullptr, &PlantParams::packing_plate, 1, 200,
     "plate of the packing sensor, from the top (at most --plates)"},
    {"column-loss-w", &PlantParams::column_loss_w, nullptr, 0, 10000, "heat lost by the column, W"},
    {"column-tau-s", &PlantParams::column_tau_s, nullptr, 0.1, 36000,
     "time constant of the packing, s"},
    {"column-j-per-k", &PlantParams::column_j_per_k, nullptr, 0, 1e6,
     "heat capacity of the packing and its tube, J/K"},
    {"dephlegmator-w", &PlantParams::dephlegmator_w, nullptr, 0, 30000,
     "dephlegmator cooling with its water on, W (vapour take-off)"},
    {"dephlegmator-tau-s", &PlantParams::dephlegmator_tau_s, nullptr, 0.1, 36000,
     "time constant of the dephlegmator, s"},
    {"flow", &PlantParams::flow_l_per_h_per_cm, nullptr, 0, 100,
     "take-off through the open valve, l/h per cm of head"},
    {"lift-max-cm", &PlantParams::lift_max_cm, nullptr, 0.1, 1000, "travel of the lift, cm"},
    {"lift-cm", &PlantParams::lift_start_cm, nullptr, 0, 1000,
     "lift position at the start, cm (at most --lift-max-cm)"},
    {"lift-ms-per-cm", &PlantParams::lift_ms_per_cm, nullptr, 1, 600000,
     "lift speed (default: lift_speed of mytunes.log)"},
    {"cooler-heat-tau-s", &PlantParams::cooler_heat_tau_s, nullptr, 0.1, 36000,
     "cooler warming without cooling, s"},
    {"cooler-cool-tau-s", &PlantParams::cooler_cool_tau_s, nullptr, 0.1, 36000,
     "cooler cooling with it, s"},
};

// Null means the name is no figure of the column; options_of relies on that in the last branch of
// its chain.
const Param* find_param(std::string_view name) {
  for (const Param& p : kParams)
    if (name == p.name) return &p;
  return nullptr;
}

// The whole text has to be one finite number. std::stod stops at the first character it cannot
// use, so "12x" gives 12 with used = 2 of 3 and is refused; text it cannot read at all, or a value
// out of range, throws and ends with used = 0.
double number(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !std::isfinite(v)) {
    throw UsageError(what + ": not a number: '" + text + "'");
  }
  return v;
}

// "90", "90s", "15m", "2h", "1h30m", "500ms".
std::int64_t duration_ms(const std::string& text) {
  if (text.empty()) throw UsageError("empty time");
  // Kept in milliseconds as a double, so that fractions of a unit add up before the one rounding
  // at the end: "1h30m" is 3600000 + 1800000 = 5400000, and "1.5m" is 90000.
  double total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
      ++j;
    // No digit or point where a number has to begin. This also refuses signs and blanks, so a time
    // cannot be negative.
    if (j == i) throw UsageError("not a time: '" + text + "'");
    const double v = number(text.substr(i, j - i), "time");
    std::size_t k = j;
    while (k < text.size() && std::isalpha(static_cast<unsigned char>(text[k]))) ++k;
    // The unit is the whole run of letters, so "500ms" is read as ms and not as m followed by s.
    const std::string unit = text.substr(j, k - j);
    if (unit.empty() || unit == "s") {
      total += v * 1000;
    } else if (unit == "ms") {
      total += v;
    } else if (unit == "m") {
      total += v * 60000;
    } else if (unit == "h") {
      total += v * 3600000;
    } else {
      throw UsageError("not a time: '" + text + "'");
    }
    // Moves past at least one digit or point each time round, so the loop ends.
    i = k;
  }
  return static_cast<std::int64_t>(std::llround(total));
}

std::int64_t clock_seconds(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  // The trailing %c is there to catch leftovers: exactly three conversions mean that nothing
  // follows the seconds. "08:00:00" gives 28800, while "08:00:00x" converts four items and is
  // refused.
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3 || h < 0 || h > 23 || m < 0 ||
      m > 59 || s < 0 || s > 59) {
    throw UsageError("--clock: expected HH:MM:SS, not '" + text + "'");
  }
  return h * 3600 + m * 60 + s;
}

// One operator command, already split from its time. Only its verb has been checked; its arguments
// are judged when the script runner executes the line.
struct Command {
  std::int64_t at_ms;
  std::string line;
  std::string where;  // for messages: the option or the script line it came from
};

// The commands of column-sim script that a plant run takes at a TIME.
const char* const kPlantCommands[] = {"click",  "move",  "type",    "choose", "show", "log", "hold",
                                      "driver", "sound", "program", "file",   "save", "note"};

Command command_of(const std::string& text, const std::string& where) {
  // The first blank ends the time, so a time cannot contain one; everything after it is kept as
  // written for the script runner.
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) throw UsageError(where + ": expected 'TIME COMMAND'");
  Command c{duration_ms(text.substr(0, blank)), text.substr(blank + 1), where};
  std::istringstream words(c.line);
  std::string verb;
  words >> verb;
  if (std::find(std::begin(kPlantCommands), std::end(kPlantCommands), verb) !=
      std::end(kPlantCommands)) {
    return c;
  }
  // The run creates the window itself, after the locale, and owns the clock.
  std::string why;
  // These three are the script commands most easily carried over by habit, so each gets its
  // reason; other verbs get only the list of accepted ones.
  if (verb == "advance") why = " (the run moves the clock itself: give each command its TIME)";
  if (verb == "create") why = " (the run creates the window itself)";
  if (verb == "locale") why = " (the run's --locale chooses it before the window is created)";
  std::string accepted;
  for (const char* v : kPlantCommands) accepted += std::string(accepted.empty() ? "" : ", ") + v;
  throw UsageError(where + ": '" + verb + "' is not an operator command in a plant run" + why +
                   "; a plant run takes " + accepted);
}

Fault fault_of(const std::string& text) {
  // Only the first colon separates the time, so a kind may hold one of its own:
  // "90s:sensor-zero:3" is sensor 3 at 90000 ms.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos)
    throw UsageError("--fault: expected TIME:KIND, not '" + text + "'");
  Fault f;
  f.at_ms = duration_ms(text.substr(0, colon));
  std::string kind = text.substr(colon + 1);
  // rfind from position 0 tests for a prefix; 12 is the length of "sensor-zero:".
  if (kind.rfind("sensor-zero:", 0) == 0) {
    const double n = number(kind.substr(12), "--fault sensor-zero");
    // Checked while still a double, so that 2.5 is refused rather than cut to 2 by the cast below.
    if (n != std::floor(n) || n < 1 || n > kSensors) throw UsageError("--fault: sensor 1..5");
    f.kind = FaultKind::sensor_zero;
    f.sensor = static_cast<int>(n);
  } else if (kind == "logger-hangs") {
    f.kind = FaultKind::logger_hangs;
  } else if (kind == "logger-dies") {
    f.kind = FaultKind::logger_dies;
  } else if (kind == "water-lost") {
    f.kind = FaultKind::water_lost;
  } else if (kind == "heater-fails") {
    f.kind = FaultKind::heater_fails;
  } else {
    throw UsageError("--fault: unknown kind '" + kind + "'");
  }
  return f;
}

// An empty item in the middle is kept, but a separator at the very end adds none: "1,,2" gives
// three items and "1,2," gives two. Empty text gives an empty list. Callers refuse empty items
// when they parse them.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

// What the command line asks for, with the defaults for the rest. Where the settings also have a
// say, absence must stay visible: the optionals and the two *_given flags record whether the user
// spoke, so that a default does not override the settings.
struct Options {
  std::int64_t run_ms = 12 * 3600000LL;
  TakeOffType type = TakeOffType::liquid;
  bool type_given = false;
  std::string locale;
  // Gathered from --at and --script alike, and in order of time once options_of returns; the main
  // loop depends on that order.
  std::vector<Command> commands;
  bool start = true;
  std::vector<Fault> faults;
  // Roles as typed, in the order given; wiring_of looks them up.
  std::vector<std::pair<std::string, int>> wires;
  std::optional<std::array<int, 4>> sensors;
  std::optional<std::string> log_path;
  std::string logger_program;
  std::string trace_path;
  std::int64_t clock_start_s = 8 * 3600;
  double noise_c = 0.05;
  std::uint32_t seed = 1;
  PlantParams params;
  bool lift_speed_given = false;
};

void read_script(const std::string& path, Options& o) {
  // Binary mode leaves line ends as they are, so the carriage return of a Windows file is taken
  // off by hand below. Left on, it would become part of the command.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot open the script '" + path + "'");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and # comments are skipped, so that messages name the line an
    // editor shows.
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    o.commands.push_back(command_of(line.substr(first), path + ":" + std::to_string(n)));
  }
}

// The command line's program: the run's options, then every figure of the column.
cli::Program program() {
  cli::Program p{"column-sim plant", "", kSummary, kRunOptions, ""};
  std::ostringstream more;
  more << "The column's figures, each a number in a real column's range [default]:\n";
  // The defaults in the help are read from a fresh PlantParams, so they follow that struct without
  // a second copy to maintain.
  const PlantParams defaults;
  for (const Param& param : kParams) {
    std::ostringstream v;
    if (param.whole) {
      v << defaults.*(param.whole);
    } else {
      v << defaults.*(param.real);
    }
    std::ostringstream range;
    range << param.low << " to " << param.high;
    p.options.push_back(
        {param.name, "X", std::string(param.help) + ", " + range.str() + " [" + v.str() + "]"});
  }
  return p;
}

Options options_of(const cli::Parsed& parsed) {
  // Options are applied in the order they were parsed. Commands, faults and wires add up, while
  // the others overwrite a single value. Checks that compare two figures wait until the loop is
  // done, because either may come first on the command line.
  Options o;
  for (const cli::Given& given : parsed.options) {
    const std::string& name = given.name;
    auto value = [&]() -> const std::string& { return given.value; };
    if (name == "for") {
      o.run_ms = duration_ms(value());
    } else if (name == "type") {
      const std::string t = cli::choice(given, {"liquid", "vapour", "pwm"});
      o.type = t == "liquid"   ? TakeOffType::liquid
               : t == "vapour" ? TakeOffType::vapour
                               : TakeOffType::pulse_width;
      o.type_given = true;
    } else if (name == "locale") {
      o.locale = cli::choice(given, {"comma", "point"});
    } else if (name == "at") {
      o.commands.push_back(command_of(value(), "--at"));
    } else if (name == "script") {
      read_script(value(), o);
    } else if (name == "no-start") {
      o.start = false;
    } else if (name == "heater-ignores-stop") {
      o.params.stop_cuts_heater = false;
    } else if (name == "fault") {
      o.faults.push_back(fault_of(value()));
    } else if (name == "wire") {
      for (const std::string& item : split(value(), ',')) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos)
          throw UsageError("--wire: expected ROLE=PIN, not '" + item + "'");
        const double pin = number(item.substr(eq + 1), "--wire " + item.substr(0, eq));
        // 0 unplugs a role. Pin 1 is refused along with fractions, because the port byte's eight
        // bits are pins 2 to 9.
        if (pin != 0 && (pin < 2 || pin > 9 || pin != std::floor(pin))) {
          throw UsageError("--wire: pins are 2..9, or 0 for none");
        }
        o.wires.emplace_back(item.substr(0, eq), static_cast<int>(pin));
      }
    } else if (name == "sensors") {
      const std::vector<std::string> items = split(value(), ',');
      if (items.size() != 4) throw UsageError("--sensors: four sensor numbers");
      std::array<int, 4> s{};
      for (std::size_t k = 0; k < 4; ++k) {
        const double n = number(items[k], "--sensors");
        // The comparison with floor comes before the cast, which would otherwise turn 1.5 into
        // sensor 1.
        if (n < 1 || n > kSensors || n != std::floor(n)) throw UsageError("--sensors: 1..5");
        s[k] = static_cast<int>(n);
      }
      o.sensors = s;
    } else if (name == "log") {
      o.log_path = value();
    } else if (name == "logger") {
      o.logger_program = value();
    } else if (name == "trace") {
      o.trace_path = value();
    } else if (name == "clock") {
      o.clock_start_s = clock_seconds(value());
    } else if (name == "noise") {
      o.noise_c = cli::number(given, 0, 10);
    } else if (name == "seed") {
      o.seed = static_cast<std::uint32_t>(cli::integer(given, 0, 4294967295LL));
    } else if (const Param* p = find_param(name)) {
      if (p->whole) {
        o.params.*(p->whole) = static_cast<int>(
            cli::integer(given, static_cast<long long>(p->low), static_cast<long long>(p->high)));
      } else {
        o.params.*(p->real) = cli::number(given, p->low, p->high);
      }
      // Remembered because the settings carry a lift speed too and would otherwise replace this
      // one in config_of_settings. For a whole-number figure `real` is null and never equals the
      // member.
      if (p->real == &PlantParams::lift_ms_per_cm) o.lift_speed_given = true;
    }
  }
  // With 30 plates, a packing sensor at plate 40 would lie outside the column, though both values
  // pass their own ranges.
  if (o.params.packing_plate > o.params.plates) {
    throw UsageError("--packing-plate: at most --plates (" + std::to_string(o.params.plates) +
                     "), not " + std::to_string(o.params.packing_plate));
  }
  if (o.params.lift_start_cm > o.params.lift_max_cm) {
    throw UsageError("--lift-cm: at most --lift-max-cm");
  }
  // Commands at the same time keep the order they were given in.
  std::stable_sort(o.commands.begin(), o.commands.end(),
                   [](const Command& a, const Command& b) { return a.at_ms < b.at_ms; });
  // Inserted after the sort and at the very front, so the start button is pressed before any
  // command the user gave for time 0.
  if (o.start) o.commands.insert(o.commands.begin(), Command{0, "click Start_sys_button", "start"});
  return o;
}

// The wiring of the settings with the run's changes.
Wiring wiring_of(const ControllerState& s, const Options& o) {
  // Starts from the menus and changes only the roles named by --wire. If a role is named twice the
  // later pin stands, and pin 0 takes the relay off.
  Wiring w = wiring_of_settings(s);
  for (const auto& [role, pin] : o.wires) {
    int* slot = role == "ps"     ? &w.ps
                : role == "pf"   ? &w.pf
                : role == "lu"   ? &w.lu
                : role == "ld"   ? &w.ld
                : role == "zm"   ? &w.zm
                : role == "ss"   ? &w.ss
                : role == "puls" ? &w.puls
                                 : nullptr;
    // Role names are first checked here, so a misspelt one ends the run after the window has been
    // created.
    if (!slot) throw UsageError("--wire: unknown role '" + role + "'");
    *slot = pin;
  }
  return w;
}

const char* role_name(SensorRole r) {
  // The numbers follow the order used throughout for the roles: dephlegmator, packing, tank,
  // outlet. A spare sensor leaves the switch and is shown as the room's.
  switch (r) {
    case SensorRole::dephlegmator:
      return role_key(1);
    case SensorRole::packing:
      return role_key(2);
    case SensorRole::tank:
      return role_key(3);
    case SensorRole::outlet:
      return role_key(4);
    case SensorRole::spare:
      break;
  }
  return "room";
}

const char* type_name(TakeOffType t) {
  switch (t) {
    case TakeOffType::liquid:
      return "liquid";
    case TakeOffType::vapour:
      return "vapour";
    case TakeOffType::pulse_width:
      break;
  }
  return "pulse-width";
}

// A log path written for Windows: a drive letter or backslashes.
bool windows_path(const std::string& path) {
  // Either sign is enough: "C:/logs/a.log" counts by its drive letter and "logs\\a.log" by its
  // backslash. Without this check such a name could be created here as an ordinary file, since
  // both characters are legal in POSIX names.
  return path.find('\\') != std::string::npos ||
         (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
}

// The simulated logger must be able to write its log here; otherwise the run would only show a
// controller that reads nothing.
void check_log_path(const std::string& path, bool from_settings) {
  // Both texts depend on where the path came from, so that the message points at the place the
  // user has to change.
  const std::string what =
      from_settings ? "the log path of mytunes.log (line 2, LogPath(1))" : "the log of --log";
  const std::string how = from_settings
                              ? "put the name of a file in this folder, such as keeper.log, on "
                                "line 2 of mytunes.log: the controller and the simulated logger "
                                "then use the same file"
                              : "give --log a file in an existing folder, such as keeper.log";
  if (path.empty()) throw UsageError(what + " is empty; " + how);
  if (windows_path(path)) {
    throw UsageError(what + " is '" + path +
                     "', a Windows path, which the simulated logger cannot write here; " + how);
  }
  // Tries the path by really opening it. O_CREAT makes a missing file, and without O_TRUNC an
  // existing log keeps its lines. A missing folder or a lack of permission shows up as a negative
  // descriptor, with the reason in errno.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw UsageError(what + " is '" + path + "', which cannot be written: " + std::strerror(errno) +
                     "; " + how);
  }
  ::close(fd);
}

bool same_file(const std::string& a, const std::string& b) {
  // Equal text settles it without touching the disk; otherwise the file system decides, so
  // "./keeper.log" matches "keeper.log". The error code keeps a missing file from throwing: the
  // answer is then false.
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// Ties a settings menu and its readable name to the Wiring field that holds its pin, so one loop
// can compare every role in two wirings.
struct Role {
  const char* menu;
  const char* name;
  int Wiring::*pin;
};

const Role kRoles[] = {
    {"ps", "valve open", &Wiring::ps},      {"pf", "valve close", &Wiring::pf},
    {"lu", "lift up", &Wiring::lu},         {"ld", "lift down", &Wiring::ld},
    {"zm", "coil cooling", &Wiring::zm},    {"ss", "system stop", &Wiring::ss},
    {"puls", "work signal", &Wiring::puls},
};

// Where the column's wiring and the settings' pin menus disagree, a relay that no menu drives
// or a menu that drives a pin with nothing of its role on it.
std::vector<std::string> wiring_warnings(const Wiring& column, const Wiring& settings) {
  std::vector<std::string> out;
  for (const Role& r : kRoles) {
    const int wired = column.*(r.pin);
    const int driven = settings.*(r.pin);
    // A relay on pin 3 with a menu driving pin 5 gives two warnings, one for the undriven relay
    // and one for the pin with no such relay. If either side is 0, only the other side's warning
    // appears.
    if (wired == driven) continue;
    const std::string role = std::string(r.name) + " (" + r.menu + ")";
    if (wired != 0) {
      out.push_back("the column's " + role + " is on pin " + std::to_string(wired) +
                    ", which the settings' " + r.menu + " menu does not drive (" +
                    (driven == 0 ? std::string("it drives no pin")
                                 : "it drives pin " + std::to_string(driven)) +
                    ")");
    }
    if (driven != 0) {
      out.push_back("the settings' " + std::string(r.menu) + " menu drives pin " +
                    std::to_string(driven) + ", where the column has no " + role);
    }
  }
  return out;
}

std::string fixed(double v, int digits) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(digits) << v;
  return out.str();
}

struct Stop {
  std::int64_t at_ms;
  std::string reason;
};

// One object makes one run. run() fills the pointers, the column and the estimates in that order,
// and the handlers it installs work on them afterwards. on_effect can be called before they are
// set and checks for null; the row writers cannot, as they need all three.
class PlantRun {
 public:
  PlantRun(const Options& o, std::ostream& out, std::ostream& err)
      : o_(o), out_(out), runner_(out, err) {}

  void run();

 private:
  void on_effect(const Effect& e);
  void on_second(const PlantSecond& row);
  void write_row(RowEvent event, std::int64_t ms, const PlantSecond& row,
                 const std::string* note = nullptr);
  void check_running(std::int64_t t);
  // The last second's readings with the column as it is now.
  PlantSecond column_now() const;
  void summary();
  void start_plant_estimates(const PlantParams& params);

  // Held by reference, so the caller's Options has to outlive the run.
  const Options& o_;
  std::ostream& out_;
  ScriptRunner runner_;
  // Null until the create command has run; reached through runner_ and not owned here.
  Controller* c_ = nullptr;
  Host* host_ = nullptr;  // the scripted operator's, which runs c_ in virtual time
  std::unique_ptr<Plant> plant_;
  std::ofstream trace_;
  std::unique_ptr<Estimates> estimates_;
  // Refreshed by on_second, which is installed only with a trace, so only trace rows may draw on
  // it.
  PlantSecond last_row_;
  // The pins the menus drive, without the changes of --wire; the summary compares them with the
  // column's real wiring.
  Wiring settings_wiring_;
  bool started_ = false;
  // Empty before the first start and while the system runs; a restart clears it again.
  std::optional<Stop> stop_;
  std::int64_t ended_ms_ = 0;
};

void PlantRun::on_effect(const Effect& e) {
  // Creating the window can already cause effects, while c_ is still null; they are stamped with
  // time 0.
  const std::int64_t now = c_ ? c_->loop.now() : 0;
  switch (e.kind) {
    case Effect::Kind::port_first:
    case Effect::Kind::port_second:
      // Bytes written before the column exists are not lost: run() hands it the last one as soon
      // as it is built.
      if (plant_) plant_->set_port(now, e.byte);
      break;
    case Effect::Kind::program:
      out_ << '@' << now << " program " << quote(e.text) << '\n';
      // The column is told because a program the controller launches may be its logger; the
      // summary lists those restarts.
      if (plant_) plant_->program_started(now);
      break;
    case Effect::Kind::message:
      out_ << '@' << now << " message " << quote(e.text) << '\n';
      break;
    case Effect::Kind::closed:
      out_ << '@' << now << " closed " << quote(e.text) << '\n';
      break;
    case Effect::Kind::sound:
    case Effect::Kind::topmost:
      break;
  }
}

// The trace has the journal's columns, its readings those the logger wrote that second, and
// the column's own figures after them.
void PlantRun::write_row(RowEvent event, std::int64_t ms, const PlantSecond& row,
                         const std::string* note) {
  // Two times meet here: row.ms is the second the readings belong to, and `ms` the moment of the
  // event. A stop row can thus carry readings older than itself. With the clock starting at
  // 08:00:00, readings of row.ms = 90000 are stamped 28800 + 90 seconds.
  LogReading reading;
  reading.role_read = c_->last_reading.role_read;
  // If the logger wrote nothing for this second, the row gets no sensor values, even though the
  // column has temperatures.
  if (row.logged) {
    reading.read = true;
    reading.time = clock_text(plant_->config().clock_start_s + row.ms / 1000);
    for (std::size_t i = 0; i < reading.sensors.size() && i < row.readings.size(); ++i)
      reading.sensors[i] = fixed(row.readings[i], 2);
  }
  const EventView view{
      c_->state, c_->window, TimerStates(c_->loop), ms, reading, EventSource::timer, Timer1, note};
  // Same order as the two extra names given to journal_header in run(); change both together.
  const std::array<std::string, 2> own{fixed(row.lift_cm, 2), fixed(row.product_l, 3)};
  trace_ << journal_row(view, event, virtual_wall_time(plant_->config().clock_start_s * 1000 + ms),
                        own, estimates_->journal_fields());
}

void PlantRun::on_second(const PlantSecond& row) {
  // Stored first because start, stop and note rows reuse these readings through column_now.
  last_row_ = row;
  write_row(RowEvent::second, row.ms, row);
}

void PlantRun::check_running(std::int64_t t) {
  // Whether the system runs is read from its cycle timer. This has to be called after the timers
  // and after each command, since either can switch it. The first sight of an enabled timer, or
  // one after a stop, is a start; the first sight of a disabled one after a start is a stop.
  if (c_->loop.enabled(Timer1)) {
    // A row at each start, with the readings the logger wrote last.
    if ((!started_ || stop_) && trace_.is_open()) write_row(RowEvent::start, t, column_now());
    started_ = true;
    stop_.reset();
  } else if (started_ && !stop_) {
    // Recorded once per stop: later calls find stop_ set and leave its time and reason alone.
    stop_ = Stop{t, c_->state.stop_reason};
    // The second's row showed the column before the stop; this one shows it stopped, with the
    // readings the stop was decided on.
    if (trace_.is_open()) write_row(RowEvent::stop, t, column_now());
  }
}

// The folder's estimates.conf as the controller would read it, the simulated valve's flow
// standing in for a flow it does not give.
void PlantRun::start_plant_estimates(const PlantParams& params) {
  try {
    // Qualified because the member of the same name hides the free function.
    estimates_ = column::start_plant_estimates(c_->observers, params, "estimates.conf");
  } catch (const Failure& f) {
    throw UsageError(f.what());
  }
}

PlantSecond PlantRun::column_now() const {
  // The time and the readings stay those of the last row; only the relays and the product are
  // brought up to date.
  PlantSecond row = last_row_;
  row.byte = plant_->relays().byte();
  row.valve_open = plant_->relays().valve_open();
  row.lift_cm = plant_->relays().lift_cm();
  row.product_l = plant_->model().product_litres();
  return row;
}

void PlantRun::run() {
  FakePlatform& platform = runner_.platform();
  // Installed before the window is created, so that messages and programs from its creation are
  // reported too.
  platform.on_effect = [this](const Effect& e) { on_effect(e); };
  if (!o_.locale.empty()) runner_.execute("locale " + o_.locale);
  runner_.execute("create");
  c_ = runner_.existing_controller();
  host_ = runner_.existing_host();
  ControllerState& s = c_->state;

  // The take-off type is not saved, so a run chooses it as the operator would before starting.
  if (o_.type_given) {
    // All three flags are written so that exactly one is true, whatever the window set at first.
    s.liquid = o_.type == TakeOffType::liquid;
    s.par = o_.type == TakeOffType::vapour;
    s.SHIM = o_.type == TakeOffType::pulse_width;
  }

  PlantConfig base;
  base.params = o_.params;
  base.type = o_.type;
  base.noise_c = o_.noise_c;
  base.seed = o_.seed;
  base.clock_start_s = o_.clock_start_s;
  base.logger_program = o_.logger_program;
  // The settings overwrite the wiring, the sensors, the log path and usually the lift speed, so
  // explicit options have to be applied after this call. With 2000 in the settings and
  // --lift-ms-per-cm 1500, the next line brings back 1500.
  PlantConfig config = config_of_settings(s, base);
  if (o_.lift_speed_given) config.params.lift_ms_per_cm = o_.params.lift_ms_per_cm;
  // Has to be kept before wiring_of replaces it, or the summary would compare the wiring with
  // itself.
  settings_wiring_ = config.wiring;
  config.wiring = wiring_of(s, o_);
  if (o_.sensors) config.sensors = place_sensors(*o_.sensors);
  if (o_.log_path) config.log_path = *o_.log_path;
  check_log_path(config.log_path, !o_.log_path);
  // Comes after check_log_path, which has created the logger's file if it was missing; the file
  // system can compare only files that exist.
  if (!same_file(s.LogPath[1], config.log_path)) {
    out_ << "warning: the controller reads '" << s.LogPath[1]
         << "' (LogPath(1) of mytunes.log) and the simulated logger writes '" << config.log_path
         << "' (--log): the controller does not see the column's readings\n";
  }
  plant_ = std::make_unique<Plant>(config);
  for (const Fault& f : o_.faults) plant_->schedule(f);
  // Needed before the first trace row, which includes the estimates' fields.
  start_plant_estimates(config.params);
  // Gives the new column the byte the controller has already put on the port, or 0 if it has
  // written none.
  plant_->set_port(0, platform.last_byte().value_or(0));

  if (!o_.trace_path.empty()) {
    trace_.open(o_.trace_path, std::ios::binary | std::ios::trunc);
    if (!trace_) throw UsageError("cannot write the trace '" + o_.trace_path + "'");
    trace_ << journal_header(s, {"lift_cm", "product_l"});
    // Without a trace this stays unset and no rows are made.
    plant_->on_second = [this](const PlantSecond& row) { on_second(row); };
    // The operator's notes: a row of their own, as in the controller's journal.
    c_->observers.add([this](const EventView& v) {
      if (v.note) write_row(RowEvent::note, v.now_ms, column_now(), v.note);
    });
  }

  // Each pass goes to the next instant t at which something is due: the column passes time, the
  // log is flushed, timers fire, then commands run. Changing that order changes which readings the
  // controller sees.
  const std::int64_t end = o_.run_ms;
  std::size_t next = 0;
  ended_ms_ = end;
  for (;;) {
    // The next instant the controller acts: a timer or an operator command. The column's
    // seconds up to it pass first, so that at one instant the logger writes first, then the
    // timers fire, then the operator acts. The column stops at the last whole second: the time
    // between seconds passes for it only with the port writes, as it always has.
    std::int64_t t = end + 1;
    // Commands set for later than the end are never run. With no command and no timer due, t stays
    // at end + 1 and the loop ends.
    const bool command_due = next < o_.commands.size() && o_.commands[next].at_ms <= end;
    if (command_due) t = o_.commands[next].at_ms;
    if (auto due = c_->loop.next_due()) t = std::min(t, *due);
    if (t > end) break;
    // Rounded down to a whole second: for t = 12345 the column passes to 12000.
    plant_->pass_to(t - t % 1000);
    // The log reaches the controller in its cycle tick and the operator through his commands:
    // the lines written since the last look go to the log together just before either.
    const auto tick = c_->loop.due(Timer1);
    if ((tick && *tick <= t) || (command_due && o_.commands[next].at_ms <= t)) plant_->flush_log();
    host_->run_until(t);
    check_running(t);
    // Takes every command due by now. The state is checked after each one, so that a stop and a
    // restart at the same instant are both noticed.
    for (; next < o_.commands.size() && o_.commands[next].at_ms <= t; ++next) {
      try {
        runner_.execute(o_.commands[next].line);
      } catch (const ScriptError& e) {
        // Adds the option or script line the command came from, which the script error itself is
        // not given.
        throw UsageError(o_.commands[next].where + ": " + e.what());
      }
      check_running(t);
    }
    // Nothing reads the record of effects; it would only grow.
    platform.effects.clear();
    // A stopped system stays stopped unless the operator still has something to do.
    if (stop_ && (next == o_.commands.size() || o_.commands[next].at_ms > end)) break;
  }
  // After a stop the run ends at the stop's own time, and lines the logger has not yet passed on
  // are flushed. Otherwise the column and then the controller's clock still have to cover the
  // stretch between the last event and the end.
  if (stop_) {
    ended_ms_ = stop_->at_ms;
    plant_->flush_log();
  } else {
    plant_->advance_to(end);
    host_->run_until(end);
  }
  summary();
}

// Reads the final state only, so it has to come after the column has been brought to the end of
// the run. The type shown is the run's option, not the controller's flags.
void PlantRun::summary() {
  const ColumnModel& m = plant_->model();
  const Wiring& w = plant_->relays().wiring();
  auto pin = [](int p) { return p == 0 ? std::string("none") : std::to_string(p); };
  out_ << "take-off: " << type_name(o_.type) << "; log: " << plant_->logger().path() << '\n';
  out_ << "wiring: valve open " << pin(w.ps) << ", valve close " << pin(w.pf) << ", lift up "
       << pin(w.lu) << ", lift down " << pin(w.ld) << ", coil cooling " << pin(w.zm)
       << ", system stop " << pin(w.ss) << ", work signal " << pin(w.puls) << '\n';
  // Silent when each relay sits on the pin its menu drives.
  for (const std::string& warning : wiring_warnings(w, settings_wiring_))
    out_ << "warning: " << warning << '\n';
  out_ << "sensors:";
  for (std::size_t i = 0; i < kSensors; ++i) {
    // Sensors are numbered from 1 for the reader, while the array starts at 0.
    out_ << (i == 0 ? " " : ", ") << i + 1 << ' ' << role_name(plant_->config().sensors[i]);
  }
  out_ << '\n';
  out_ << "ended at " << seconds_text(ended_ms_) << " s (" << run_time(ended_ms_) << "): ";
  if (stop_) {
    out_ << "stopped: " << one_line(stop_->reason) << '\n';
  } else {
    // An enabled timer at the end means still running; a system that never ran is told apart by
    // started_.
    out_ << (started_ ? "still running" : "not started") << '\n';
  }
  out_ << "product: " << fixed(m.product_litres(), 2) << " l at " << fixed(m.product_strength(), 1)
       << " % vol\n";
  out_ << "tank: " << fixed(m.tank_litres(), 2) << " l at " << fixed(m.tank_strength(), 1)
       << " % vol\n";
  // A volume with no value is printed as 0.00, but a missing strength as "none", since 0 % vol
  // would look like a result.
  const EstimateValues& e = estimates_->values();
  out_ << "estimated (" << kEstimateWord << "): taken " << fixed(e.volume_l.value_or(0), 2)
       << " l at " << fixed(estimates_->config().flow_ml_per_min, 1) << " ml/min; strength: head "
       << (e.strength_head ? fixed(*e.strength_head, 1) + " % vol" : std::string("none"))
       << ", tank "
       << (e.strength_tank ? fixed(*e.strength_tank, 1) + " % vol" : std::string("none")) << '\n';
  // Indexed by role and not by sensor number: 0 to 3 are dephlegmator, packing, tank and outlet.
  const auto& h = plant_->highest();
  out_ << "highest: dephlegmator " << fixed(h[0], 2) << ", packing " << fixed(h[1], 2) << ", tank "
       << fixed(h[2], 2) << ", outlet " << fixed(h[3], 2) << '\n';
  out_ << "logger started again:";
  if (plant_->starts().empty()) out_ << " never";
  for (std::int64_t t : plant_->starts()) out_ << ' ' << seconds_text(t) << " s";
  out_ << '\n';
}

}  // namespace

// Returns the parser's own status when parsing settles the matter, the usage status for options
// that make no sense together, 1 if the folder cannot be taken, 2 if the run fails and 0 if it
// completes, even when the system stopped on a fault.
int run_plant(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const cli::Program p = program();
  cli::Parsed parsed;
  if (auto status = cli::parse(p, args, parsed, out, err)) return *status;
  Options o;
  try {
    o = options_of(parsed);
  } catch (const std::exception& e) {
    return cli::usage_error(p, e.what(), err);
  }
  // The run writes the folder's settings file and log: never under a running controller.
  const auto folder = take_working_folder("column-sim plant", err);
  if (!folder) return 1;
  try {
    PlantRun run(o, out, err);
    run.run();
    out.flush();
    return 0;
  } catch (const std::exception& e) {
    // Sends out the lines printed so far before the error, so that they appear ahead of it when
    // both streams go to one place.
    out.flush();
    err << "error: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace column

