// column-controller: the controller's window on a Linux PC. It works in the folder it is
// started in, which holds mytunes.log and stop.wav.
#include <QApplication>
#include <clocale>

#include "journal/journal.h"
#include "model/controller.h"
#include "model/numbers.h"
#include "platform/linux_platform.h"
#include "platform/text_file.h"
#include "qt/controls.h"
#include "qt/event_host.h"
#include "qt/journal_notice.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "system/create_window.h"

int main(int argc, char** argv) {
  column::ignore_file_size_signal();
  // The code page and the decimal separator come from the environment, read once, before
  // Qt sets the C library's locale on its own.
  std::setlocale(LC_CTYPE, "");
  const column::CodePage code_page = column::system_code_page();
  const column::NumberFormat number_format = column::NumberFormat::from_system_locale();

  QApplication app(argc, argv);
  column::apply_window_style();
  // Before anything touches the port or the settings file.
  if (!column::hold_working_folder()) return 1;

  // The parallel port through ppdev, then direct port I/O; boxes, sound and topmost by Qt.
  column::LinuxPlatform linux_platform;
  column::QtPlatform platform(linux_platform);
  column::Controller controller(platform, number_format, code_page);
  column::EventHost host(controller);
  column::MainWindow window(controller, host);
  platform.set_window(&window);

  // Every run's journal in journal/ of the working folder; a failure to write it shows beside
  // the menus.
  column::JournalNotice notice(window.menuBar());
  column::JournalConfig journal_config;
  journal_config.new_file = [] { return column::new_journal_file("journal"); };
  journal_config.wall_time = column::local_wall_time;
  journal_config.notice = [&notice](const std::string& text) { notice.show(text); };
  column::Journal journal(std::move(journal_config));
  controller.observers.add(journal.observer());

  host.run_event([&] { column::create_window(controller); });
  window.show();
  return app.exec();
}
