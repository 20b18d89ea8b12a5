// column-demo: the controller's window on the simulated column, in real time sped up by a
// factor. It works in the folder it is started in, whose mytunes.log wires the column; the
// column's logger writes the log that LogPath(1) names.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <iostream>
#include <vector>

#include "programs/options.h"
#include "programs/working_folder.h"
#include "model/controller.h"
#include "model/numbers.h"
#include "outputs/relays_guard.h"
#include "plant/plant.h"
#include "plant/plant_estimates.h"
#include "plant/settings_wiring.h"
#include "platform/linux_platform.h"
#include "platform/end_signals.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/relays/output_config.h"
#include "platform/text_file.h"
#include "qt/live_trend.h"
#include "qt/controls.h"
#include "qt/qt_platform.h"
#include "qt/window_program.h"
#include "system/host.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

const cli::Program kProgram{
    "column-demo",
    "",
    "The controller's window on the simulated column, in real time sped up by a factor. It\n"
    "works in the folder it is started in, whose mytunes.log wires the column; the column's\n"
    "logger writes the log that LogPath(1) names.",
    {{"speed", "N", "virtual seconds per real second, 1 to 1000 (default 10)"},
     {"type", "T", "liquid, vapour or pwm: the column's take-off, and the controller's type at "
                   "the start (default liquid); choosing another type in the menu does not "
                   "re-plumb the column"},
     {"tank-l", "L", "charge of the tank in litres, 0.1 to 500 (default 6)"},
     {"strength", "P", "of the charge, % by volume, 0 to 100 (default 40)"},
     {"heater-w", "W", "heater power, 0 to 30000 (default 2000)"},
     {"start", "", "press \"Старт системы\" as soon as the window is up"},
     {"trend", "", "open the trend window as soon as the window is up"}},
    ""};

// What the controller drives outside the window: the port byte and the logger's program, both
// going to the simulated column; it is its own port.
class ColumnPlatform : public Platform, public PortOutput {
 public:
  // The loop gives the time of each write; it lives in the controller, which is made after
  // the platform.
  void attach(const EventLoop& loop, Plant& plant) {
    loop_ = &loop;
    plant_ = &plant;
    plant_->set_port(loop_->now(), byte_);
  }

  PortOutput& port() override { return *this; }
  bool write_first(std::uint16_t, std::uint8_t byte) override {
    byte_ = byte;
    if (plant_) plant_->set_port(loop_->now(), byte);
    return true;
  }
  bool write_second(std::uint16_t, std::uint8_t) override { return false; }
  std::string message(PortMessage which) override { return parallel_port_message(which); }
  // The window's platform shows the boxes, plays the sound and keeps the window on top.
  void message_box(const std::string&) override {}
  bool play_sound(const std::string&) override { return true; }
  void make_topmost() override {}
  void start_program(const std::string&) override {
    if (plant_) plant_->program_started(loop_->now());
  }

 private:
  const EventLoop* loop_ = nullptr;
  Plant* plant_ = nullptr;
  int byte_ = 0;
};

// The simulated column keeps time with the controller: the host brings it to each instant
// before the timers due then fire, and to the real time after a stall, as it does the timers.
class ColumnWorld : public Host::World {
 public:
  explicit ColumnWorld(Plant& plant) : plant_(plant) {}
  std::int64_t next_time() const override { return plant_.next_second(); }
  void advance_to(std::int64_t ms) override { plant_.advance_to(ms); }

 private:
  Plant& plant_;
};

void apply(const cli::Parsed& parsed, double& speed, PlantConfig& config, bool& start,
           bool& trend) {
  for (const cli::Given& given : parsed.options) {
    if (given.name == "start") {
      start = true;
    } else if (given.name == "trend") {
      trend = true;
    } else if (given.name == "type") {
      const std::string t = cli::choice(given, {"liquid", "vapour", "pwm"});
      config.type = t == "liquid"   ? TakeOffType::liquid
                    : t == "vapour" ? TakeOffType::vapour
                                    : TakeOffType::pulse_width;
    } else if (given.name == "speed") {
      // Slower than real time would leave the window's own host firing the timers.
      speed = cli::number(given, 1, 1000);
    } else if (given.name == "tank-l") {
      config.params.tank_l = cli::number(given, 0.1, 500);
    } else if (given.name == "strength") {
      config.params.strength = cli::number(given, 0, 100);
    } else if (given.name == "heater-w") {
      config.params.heater_w = cli::number(given, 0, 30000);
    }
  }
}

}  // namespace
}  // namespace column

int main(int argc, char** argv) {
  column::ignore_file_size_signal();
  std::setlocale(LC_CTYPE, "");
  const column::CodePage code_page = column::system_code_page();
  const column::NumberFormat number_format = column::NumberFormat::from_system_locale();

  double speed = 10;
  column::PlantConfig base;
  base.params.tank_l = 6;  // a batch that ends within minutes at the default speed
  bool start = false;
  bool trend_at_start = false;
  column::cli::Parsed parsed;
  if (auto status = column::cli::parse(column::kProgram,
                                       std::vector<std::string>(argv + 1, argv + argc), parsed,
                                       std::cout, std::cerr)) {
    return *status;
  }
  try {
    column::apply(parsed, speed, base, start, trend_at_start);
  } catch (const std::exception& e) {
    return column::cli::usage_error(column::kProgram, e.what(), std::cerr);
  }

  // The demo's folder gets the project's stop sound, so that "Звук" is heard.
  if (!column::place_stop_sound()) {
    std::fprintf(stderr, "column-demo: no stop.wav to place here; a stop is not heard\n");
  }
  // The port column-controller would drive in this folder; the demo's port is the column.
  try {
    const std::string port = column::describe(column::read_output_config(column::kOutputsFile));
    std::fprintf(stderr, "column-demo: column-controller here would drive %s\n", port.c_str());
  } catch (const column::Failure& failure) {
    std::fprintf(stderr, "column-demo: column-controller here would drive no relay: %s\n",
                 failure.what());
  }
  column::block_end_signals();
  QApplication app(argc, argv);
  column::apply_window_style();
  // Two demos in one folder would share its settings file and its log.
  if (!column::hold_working_folder()) return 1;

  // The controller and its window are the real ones; only the outside world is simulated.
  column::ColumnPlatform column_platform;
  // The demo serves the web page of its folder, but sends no alerts. Its estimates take the
  // simulated valve's flow unless the folder's estimates.conf gives one.
  column::WindowProgram::Options options;
  options.number_format = number_format;
  options.code_page = code_page;
  options.speed = speed;
  options.alerts = false;
  options.estimates = [&base](column::Observers& observers, std::string& problem) {
    try {
      return column::start_plant_estimates(observers, base.params, "estimates.conf");
    } catch (const column::Failure& failure) {
      problem = std::string(failure.what()) + "; the estimates take their defaults";
      std::fprintf(stderr, "column-demo: %s\n", problem.c_str());
      return column::start_plant_estimates(observers, base.params, "");
    }
  };
  // The relays' guard for the simulated port: it says what it would write if the demo died.
  options.guard = [](column::Controller& c) {
    return column::start_relays_guard(c, nullptr, column::guard_program(), std::string());
  };
  column::WindowProgram program(column_platform, options);
  column::Controller& controller = program.controller();
  program.host().post([](column::Controller& c) { column::create_window(c); });

  // The take-off type is not saved: the demo starts the controller on the column's type.
  controller.state.liquid = base.type == column::TakeOffType::liquid;
  controller.state.par = base.type == column::TakeOffType::vapour;
  controller.state.SHIM = base.type == column::TakeOffType::pulse_width;

  column::Plant plant(column::config_of_settings(controller.state, base));
  column_platform.attach(controller.loop, plant);
  column::ColumnWorld world(plant);
  program.host().set_world(&world, [&program](const std::string& failure) {
    // The column's log cannot be written: there is nothing left to show.
    std::fprintf(stderr, "column-demo: %s\n", failure.c_str());
    program.fail(2);
  });
  if (trend_at_start) QTimer::singleShot(0, [&program] { program.trend().open(); });
  if (start) program.link().post(column::click_Start_sys_button);
  return program.run();
}
