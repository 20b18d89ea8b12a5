#include "qt/window_program.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <cerrno>  // program_invocation_short_name
#include <cstdio>
#include <filesystem>

#include "estimates/estimates.h"
#include "journal/journal.h"
#include "journal/trend_data.h"
#include "notify/notify_config.h"
#include "notify/notify_link.h"
#include "outputs/relays_guard.h"
#include "platform/end_signals.h"
#include "qt/first_window.h"
#include "qt/journal_notice.h"
#include "qt/live_trend.h"
#include "qt/main_window.h"
#include "qt/mqtt_link.h"
#include "qt/pressure_notice.h"
#include "qt/qt_platform.h"
#include "qt/window_link.h"
#include "ui/commands.h"
#include "web/web_config.h"
#include "web/web_link.h"

namespace column {

namespace {

// A notice beside the menus, told from any thread: drawn on the window's.
std::function<void(const std::string&)> menu_notice(QPointer<QMenuBar> bar,
                                                              JournalNotice* notice) {
  return [bar, notice](const std::string& text) {
    QMetaObject::invokeMethod(
        bar.data(), [bar, notice, text] { if (bar) notice->show(text); }, Qt::QueuedConnection);
  };
}

// A part from its module when the working folder has the part's file (a file that is there but
// cannot be read counts: the part says what is wrong with it). A module that cannot be loaded
// is said in a box, and the program works on without the part.
template <class Start, class... Args>
std::unique_ptr<ModulePart> start_part(Platform& platform, const char* file, const char* module,
                                       const char* entry, Args&&... args) {
  std::error_code error;
  if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found)
    return nullptr;
  std::string problem;
  const auto start = module_function<Start>(module, entry, problem);
  if (!start) {
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, file, problem.c_str());
    platform.message_box(std::string(file) + ": " + problem);
    return nullptr;
  }
  return std::unique_ptr<ModulePart>(start(std::forward<Args>(args)...));
}

}  // namespace

WindowProgram::WindowProgram(Platform& outside, const Options& options)
    : options_(options),
      wall_at_start_(local_wall_ms()),
      platform_(std::make_unique<QtPlatform>(outside)),
      controller_(*platform_, options.number_format, options.code_page),
      host_(controller_) {
  if (options_.guard) guard_ = options_.guard(controller_);
  // The estimates first: every observer after them sees the event's values.
  estimates_ = options_.estimates
                   ? options_.estimates(controller_.observers, estimates_problem_)
                   : start_estimates(controller_.observers, "estimates.conf", estimates_problem_);
  link_ = std::make_unique<WindowLink>(
      host_, [this](const EventView& v) { return wall_ms(v.now_ms); });
  window_ = std::make_unique<MainWindow>(*link_, MainWindow::Build::after_first_paint);
  platform_->set_window(window_.get());
  // The pressure sensor's failure and its return, beside the menus (the notice is the bar's).
  estimates_->notice = (new PressureNotice(window_->menuBar()))->teller();

  // Every run's journal in journal/ of the working folder; a failure to write it shows beside
  // the menus. The journal tells on the loop's thread (or its own): the label is drawn on the
  // window's.
  notice_ = std::make_unique<JournalNotice>(window_->menuBar());
  JournalConfig journal_config;
  journal_config.new_file = [] { return new_journal_file("journal"); };
  journal_config.wall_time = local_wall_time;
  QPointer<QMenuBar> bar(window_->menuBar());
  JournalNotice* notice = notice_.get();
  journal_config.notice = menu_notice(bar, notice);
  journal_config.estimates = [this] { return estimates_->journal_fields(); };
  journal_ = std::make_unique<Journal>(std::move(journal_config));
  controller_.observers.add(journal_->observer());
  // The chart of the run, from the menu bar's last entry.
  trend_ = std::make_unique<LiveTrend>(
      controller_, window_->menuBar(), [this] { return wall_ms(controller_.loop.now()); },
      estimates_.get());
  // The operator's notes on the run, from the chart's window and the page, as operator events.
  const auto post_note = [this](const std::string& text) {
    host_.post([text](Controller& c) { add_run_note(c, text); });
  };
  trend_->allow_notes(post_note);
  // mqtt.conf in the working folder: the column's state to a broker, read-only.
  mqtt_ = start_part<StartMqtt>(*platform_, kMqttConfigFile, kMqttModule, kMqttEntry, controller_,
                                *window_, estimates_.get());
  // web.conf: the page, read-only but for the emergency stop and the notes, which come from
  // the page's threads and are posted into the loop as operator events. What the operator
  // should read (the page's address, a token made now) goes to the status box.
  web_ =
      start_part<StartWeb>(*platform_, kWebConfigFile, kWebModule, kWebEntry, controller_,
                           std::function<void()>([this] { host_.post(web_Stop_sys_button); }),
                           std::function<void(const std::string&)>([this](const std::string& text) {
                             host_.post([text](Controller& c) { c.state.News += "\r\n" + text; });
                           }),
                           std::function<void(const std::string&)>(post_note),
                           static_cast<const EstimateValues*>(&estimates_->values()));
  // notify.conf: alerts to the phone; a failure to send shows beside the menus, like the
  // journal's.
  if (options_.alerts) {
    alerts_ = start_part<StartAlerts>(*platform_, kNotifyConfigFile, kAlertsModule, kAlertsEntry,
                                      controller_, menu_notice(bar, notice));
  }
}

WindowProgram::~WindowProgram() {
  // Nothing may run on the loop's thread while the observers go.
  host_.stop();
}

std::int64_t WindowProgram::wall_ms(std::int64_t controller_ms) const {
  if (options_.speed == 1) return local_wall_ms();
  return wall_at_start_ + controller_ms;
}

void WindowProgram::fail(int status) {
  status_ = status;
  QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

int WindowProgram::run() {
  // SIGTERM, SIGINT and SIGHUP stop a running system first, as closing the window does.
  EndSignals ending([this](int signal) {
    std::fprintf(stderr, "%s: signal %d: the system is stopped before leaving\n",
                 program_invocation_short_name, signal);
    end_program(host_, "Программа закрыта");
  });
  host_.start(options_.speed);
  report_first_window();
  platform_->hold_boxes_until_painted(*window_);
  window_->show();
  const int status = QApplication::exec();
  // The loop's last events (the stop's writes and rows) have run; its thread ends here.
  host_.stop();
  return status_.load() != 0 ? status_.load() : status;
}

}  // namespace column
