// column-controller: the controller's window on a Linux PC. It works in one folder, which
// holds mytunes.log and stop.wav: the one --dir names, or the standard data location.
#include <QApplication>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "model/controller.h"
#include "programs/options.h"
#include "programs/sibling_programs.h"
#include "programs/working_folder.h"
#include "model/numbers.h"
#include "outputs/relays_guard.h"
#include "platform/end_signals.h"
#include "platform/linux_platform.h"
#include "platform/relays/port_outputs.h"
#include "platform/text_file.h"
#include "qt/controls.h"
#include "qt/qt_platform.h"
#include "qt/window_program.h"
#include "system/create_window.h"

namespace {

const column::cli::Program kProgram{
    "column-controller",
    "",
    "The controller of a distillation column: its window, the temperature log read every\n"
    "cycle, the relays on the parallel port, GPIO lines or a USB relay board. It works in one\n"
    "folder, which holds its settings file mytunes.log (made with the default settings on the\n"
    "first start), stop.wav and outputs.conf.",
    {{"dir", "FOLDER",
      "the working folder (made if missing); default: $XDG_DATA_HOME/column-controller, "
      "or ~/.local/share/column-controller"},
     {"outputs", "FILE",
      "the outputs file, which names the port the relays hang on (parport, gpio, hidrelay); "
      "default: outputs.conf in the working folder, and the parallel port without it"},
     // The setup assistant, from the same entry as the controller.
     {"setup", "", "start column-setup, the setup assistant, for the working folder instead"}},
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
  std::string outputs_file = column::kOutputsFile;
  for (const column::cli::Given& given : parsed.options) {
    if (given.name == "dir") folder = given.value;
    // A relative name is meant from where the program was started, not from the folder.
    if (given.name == "outputs") outputs_file = std::filesystem::absolute(given.value).string();
  }
  // column-setup in place of the window, for the same folder.
  for (const column::cli::Given& given : parsed.options) {
    if (given.name != "setup") continue;
    std::cerr << "column-controller: " << column::exec_setup(folder) << "\n";
    return 1;
  }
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
  column::WindowProgram::Options options;
  options.number_format = column::NumberFormat::from_system_locale();
  options.code_page = column::system_code_page();

  // Before any thread starts: the ending signals go to one thread of their own.
  column::block_end_signals();
  QApplication app(argc, argv);
  column::apply_window_style();
  // Before anything touches the port or the settings file.
  if (!column::hold_working_folder()) return 1;

  // The port the outputs file names (the parallel port without one); boxes, sound and topmost
  // by Qt. A file that is not right leaves the relays undriven and says why at start.
  std::string outputs_problem;
  column::LinuxPlatform linux_platform(
      column::port_output_from_file(outputs_file, outputs_problem));
  if (!outputs_problem.empty()) std::cerr << "column-controller: " << outputs_problem << "\n";
  // The relays' guard: a process of its own that leaves the relays stopped when this one dies
  // or its cycle stops while the system runs; started before the port's first write.
  options.guard = [&](column::Controller& c) {
    return column::start_relays_guard(c, &linux_platform.port(), column::guard_program(),
                                      outputs_file);
  };
  column::WindowProgram program(linux_platform, options);
  program.host().post([&](column::Controller& c) {
    if (!outputs_problem.empty()) c.platform.message_box(outputs_problem + "\r\nNo relay is driven.");
    if (!program.estimates_problem().empty()) c.platform.message_box(program.estimates_problem());
    column::create_window(c);
  });
  return program.run();
}
