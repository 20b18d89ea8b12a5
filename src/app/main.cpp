// column-controller: the controller's window on a Linux PC. It works in one folder, which
// holds mytunes.log and stop.wav: the one --dir names, or the standard data location.
#include <QApplication>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/working_folder.h"
#include "model/controller.h"
#include "model/numbers.h"
#include "platform/linux_platform.h"
#include "platform/text_file.h"
#include "qt/controls.h"
#include "qt/event_host.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "system/create_window.h"

namespace {

const column::cli::Program kProgram{
    "column-controller",
    "",
    "The controller of a distillation column: its window, the temperature log read every\n"
    "cycle, the relays on the parallel port. It works in one folder, which holds its settings\n"
    "file mytunes.log (made with the default settings on the first start) and stop.wav.",
    {{"dir", "FOLDER",
      "the working folder (made if missing); default: $XDG_DATA_HOME/column-controller, "
      "or ~/.local/share/column-controller"}},
    ""};

}  // namespace

int main(int argc, char** argv) {
  column::ignore_file_size_signal();
  column::cli::Parsed parsed;
  if (auto status = column::cli::parse(kProgram, std::vector<std::string>(argv + 1, argv + argc),
                                       parsed, std::cout, std::cerr)) {
    return *status;
  }
  std::string folder = column::default_working_folder();
  for (const column::cli::Given& given : parsed.options)
    if (given.name == "dir") folder = given.value;
  try {
    const bool first_start = !std::filesystem::exists(folder + "/mytunes.log");
    column::enter_working_folder(folder);
    // A new folder gets the project's stop sound, so that "Звук" is heard.
    if (first_start) column::place_stop_sound();
  } catch (const std::exception& e) {
    return column::cli::usage_error(kProgram, e.what(), std::cerr);
  }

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

  host.run_event([&] { column::create_window(controller); });
  window.show();
  return app.exec();
}
