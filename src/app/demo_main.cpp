// column-demo: the controller's window on the simulated column, in real time sped up by a
// factor. It works in the folder it is started in, whose mytunes.log wires the column; the
// column's logger writes the log that LogPath(1) names.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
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

#include "app/options.h"
#include "app/working_folder.h"
#include "model/controller.h"
#include "model/numbers.h"
#include "outputs/relays_guard.h"
#include "plant/plant.h"
#include "plant/settings_wiring.h"
#include "platform/linux_platform.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/relays/output_config.h"
#include "platform/text_file.h"
#include "qt/controls.h"
#include "qt/event_host.h"
#include "qt/live_trend.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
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
// going to the simulated column.
class ColumnPlatform : public Platform {
 public:
  // The loop gives the time of each write; it lives in the controller, which is made after
  // the platform.
  void attach(const EventLoop& loop, Plant& plant) {
    loop_ = &loop;
    plant_ = &plant;
    plant_->set_port(loop_->now(), byte_);
  }

  bool write_port_first(std::uint16_t, std::uint8_t byte) override {
    byte_ = byte;
    if (plant_) plant_->set_port(loop_->now(), byte);
    return true;
  }
  bool write_port_second(std::uint16_t, std::uint8_t) override { return false; }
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

// Drives the controller's clock and the column at `speed` times real time: one precise
// single-shot timer wakes at the next plant second or timer, whichever comes first. Operator
// events still go through the window's host, which finds the clock already ahead and leaves it.
class SpedUpClock : public QObject {
 public:
  SpedUpClock(Controller& c, EventHost& host, MainWindow& window, Plant& plant, double speed)
      : c_(c), host_(host), window_(window), plant_(plant), speed_(speed) {
    real_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    qApp->installEventFilter(this);
    arm();
  }

  std::int64_t now() const {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(real_.elapsed()) * speed_));
  }

 protected:
  // The operator's click or key comes at the time it happens: what fell due before it fires
  // first, as the host does in real time.
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::KeyPress ||
        t == QEvent::Wheel) {
      catch_up();
    }
    return false;
  }

 private:
  // Brings the column and the controller to now; false when the column cannot go on.
  bool catch_up() {
    // Never inside an event (a modal box spins Qt's loop while its event waits).
    if (host_.busy() || in_step_) return true;
    in_step_ = true;
    try {
      const std::int64_t until = now();
      // At one instant the logger writes before the timers fire.
      for (;;) {
        std::int64_t t = plant_.next_second();
        if (auto due = c_.loop.next_due()) t = std::min(t, *due);
        if (t > until) break;
        if (t == plant_.next_second()) plant_.advance_to(t);
        c_.loop.run_until(t);
      }
      c_.loop.run_until(until);
      plant_.advance_to(until);
    } catch (const std::exception& e) {
      // The column's log cannot be written: there is nothing left to show.
      std::fprintf(stderr, "column-demo: %s\n", e.what());
      in_step_ = false;
      QApplication::exit(2);
      return false;
    }
    window_.redraw();
    in_step_ = false;
    return true;
  }

  void step() {
    // A modal box inside a step spins Qt's loop: the step below re-arms when it ends.
    if (in_step_) return;
    if (host_.busy()) {
      timer_.start(20);  // once the operator's event has ended
      return;
    }
    if (catch_up()) arm();
  }

  void arm() {
    std::int64_t next = plant_.next_second();
    if (auto due = c_.loop.next_due()) next = std::min(next, *due);
    const double wait = static_cast<double>(next - now()) / speed_;
    timer_.start(static_cast<int>(std::clamp(std::ceil(wait), 0.0, 1e9)));
  }

  Controller& c_;
  EventHost& host_;
  MainWindow& window_;
  Plant& plant_;
  double speed_;
  QElapsedTimer real_;
  QTimer timer_;
  bool in_step_ = false;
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
  QApplication app(argc, argv);
  column::apply_window_style();
  // Two demos in one folder would share its settings file and its log.
  if (!column::hold_working_folder()) return 1;

  // The controller and its window are the real ones; only the outside world is simulated.
  column::ColumnPlatform column_platform;
  column::QtPlatform platform(column_platform);
  column::Controller controller(platform, number_format, code_page);
  // ---- The relays' guard, for the simulated port: says what it would write if the demo died.
  const auto guard =
      column::start_relays_guard(controller, nullptr, column::guard_program(), std::string());
  // ---- end of the relays' guard
  column::EventHost host(controller);
  column::MainWindow window(controller, host);
  platform.set_window(&window);
  host.run_event([&] { column::create_window(controller); });

  // The take-off type is not saved: the demo starts the controller on the column's type.
  controller.state.liquid = base.type == column::TakeOffType::liquid;
  controller.state.par = base.type == column::TakeOffType::vapour;
  controller.state.SHIM = base.type == column::TakeOffType::pulse_width;

  column::Plant plant(column::config_of_settings(controller.state, base));
  column_platform.attach(controller.loop, plant);
  column::SpedUpClock clock(controller, host, window, plant, speed);
  // The chart's clock runs as fast as the column's.
  const std::int64_t wall_at_start = column::local_wall_ms();
  column::LiveTrend trend(controller, window.menuBar(),
                          [&] { return wall_at_start + controller.loop.now(); });
  window.redraw();
  window.show();
  if (trend_at_start) trend.open();
  if (start)
    host.run_event([&] {
      column::operator_event(controller, [&] { column::click_Start_sys_button(controller); });
    });
  return app.exec();
}
