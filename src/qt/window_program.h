// The controller with its window, as column-controller and column-demo run it: the controller
// and its host, the window drawn from the record, the run journal in journal/ of the working
// folder, the live chart, MQTT, the web page and the alerts when the folder has their files
// (mqtt.conf, web.conf, notify.conf), and the ending signals. The chart's window, the sound,
// MQTT, the web page and the alerts come from modules of their own (platform/optional_module.h),
// loaded when first used, so that the window is up before their libraries are. The two
// programs differ only in the outside platform (the real port, or the simulated column), the
// clock's speed and the world that keeps time beside the controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/controller.h"
#include "model/numbers.h"
#include "platform/text_file.h"
#include "system/host.h"

class QMenuBar;

namespace column {

class QtPlatform;
class WindowLink;
class MainWindow;
class LiveTrend;
class Journal;
class JournalNotice;
class ModulePart;
class Estimates;
class RelaysGuard;
class Observers;

class WindowProgram {
 public:
  struct Options {
    NumberFormat number_format;
    CodePage code_page = CodePage::utf8;
    // Controller milliseconds per real millisecond (the demo runs faster than real time).
    double speed = 1;
    // Alerts to the phone from notify.conf (the demo sends none).
    bool alerts = true;
    // The operator's estimates, registered with the observers before anything that shows
    // them; `problem` says why a file could not be used. Default: the folder's estimates.conf.
    std::function<std::unique_ptr<Estimates>(Observers&, std::string& problem)> estimates;
    // The relays' guard, started before the port's first write; none without.
    std::function<std::unique_ptr<RelaysGuard>(Controller&)> guard;
  };

  // Everything is made on the window's thread, in the working folder; the host's thread starts
  // with run().
  WindowProgram(Platform& outside, const Options& options);
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  Controller& controller() { return controller_; }
  Host& host() { return host_; }
  QtPlatform& platform() { return *platform_; }
  WindowLink& link() { return *link_; }
  MainWindow& window() { return *window_; }
  LiveTrend& trend() { return *trend_; }
  // Why the estimates' file could not be used (shown at the start), or empty.
  const std::string& estimates_problem() const { return estimates_problem_; }

  // The controller's instant of a wall clock reading, for the chart and the journal: the start
  // of the program plus the controller's time, so a sped-up demo's chart runs as fast as its
  // column.
  std::int64_t wall_ms(std::int64_t controller_ms) const;

  // The loop's thread starts, the window shows, and Qt runs until the program ends (the window
  // closed, an ending signal, the world failing). Returns the program's exit status.
  int run();
  // Ends the program with this status (the demo when its column fails); from any thread.
  void fail(int status);

 private:
  Options options_;
  std::int64_t wall_at_start_;
  std::unique_ptr<QtPlatform> platform_;
  Controller controller_;
  Host host_;
  std::unique_ptr<RelaysGuard> guard_;
  std::string estimates_problem_;
  std::unique_ptr<Estimates> estimates_;
  std::unique_ptr<WindowLink> link_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<JournalNotice> notice_;
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<LiveTrend> trend_;
  std::unique_ptr<ModulePart> mqtt_;
  std::unique_ptr<ModulePart> web_;
  std::unique_ptr<ModulePart> alerts_;
  std::atomic<int> status_{0};
};

}  // namespace column
