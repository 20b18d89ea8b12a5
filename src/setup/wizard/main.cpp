// column-setup: the setup assistant, from a new machine to a wired column. It works in the
// controller's folder (the standard one or --dir) and writes outputs.conf, column-logger.conf
// and the settings lines the user's choices set.
#include <unistd.h>

#include <QApplication>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/relays/port_outputs.h"
#include "platform/relays/usb_boards.h"
#include "programs/options.h"
#include "programs/sibling_programs.h"
#include "programs/working_folder.h"
#include "platform/linux_platform.h"
#include "qt/controls.h"
#include "setup/wizard/setup_wizard.h"

namespace {

const column::cli::Program kProgram{
    "column-setup",
    "",
    "The setup assistant: finds the parallel ports, GPIO chips, USB relay boards and FTDI\n"
    "boards of this machine and whether this account may use them, switches each relay on in\n"
    "turn, lets you name the relays' and the sensors' roles and calibrate the sensors (an\n"
    "offset, or ice water and boiling water at the day's air pressure), writes outputs.conf,\n"
    "column-logger.conf and the settings lines of mytunes.log (keeping every other line), and\n"
    "shows a dry run of the result against the simulated column.",
    {{"dir", "FOLDER",
      "the controller's working folder (made if missing); default: "
      "$XDG_DATA_HOME/column-controller, or ~/.local/share/column-controller"},
     {"root", "DIR", "the folder that holds sys/ and dev/ (default /; a laid-out tree for tests)"}},
    ""};

}  // namespace

int main(int argc, char** argv) {
  // The assistant lists and checks every kind of board: it links the USB boards itself.
  column::link_usb_boards(column::make_usb_board);
  column::cli::Parsed parsed;
  if (auto status = column::cli::parse(kProgram, std::vector<std::string>(argv + 1, argv + argc),
                                       parsed, std::cout, std::cerr)) {
    return *status;
  }
  std::string folder = column::default_working_folder();
  column::SetupPlaces places;
  for (const column::cli::Given& given : parsed.options) {
    if (given.name == "dir") folder = given.value;
    if (given.name == "root") places.root = std::filesystem::absolute(given.value).string();
  }
  places.logger_program = column::program_beside_me("column-logger");
  try {
    const bool first_start = !std::filesystem::exists(folder + "/mytunes.log");
    column::enter_working_folder(folder);
    if (first_start) column::place_stop_sound();
    // The relay check drives the port and the settings are rewritten: never beside a
    // controller at work in the same folder.
    if (!column::lock_folder_for_life(".")) {
      std::cerr << "column-setup: a controller works in " << folder << ": close it first\n";
      return 1;
    }
  } catch (const std::exception& e) {
    return column::cli::usage_error(kProgram, e.what(), std::cerr);
  }

  // As the controller reads them: from the environment, before Qt sets the C library's locale.
  std::setlocale(LC_CTYPE, "");
  places.number_format = column::NumberFormat::from_system_locale();
  QApplication app(argc, argv);
  column::apply_window_style();
  column::SetupWizard wizard(places);
  wizard.show();
  const int status = app.exec();
  if (wizard.result() != QDialog::Accepted || !wizard.start_when_finished()) return status;
  // The logger in this folder, where it finds column-logger.conf; then the controller in place
  // of this program, which lets go of the folder as it does.
  try {
    column::spawn_program(places.logger_program);
  } catch (const std::exception& e) {
    std::cerr << "column-setup: " << places.logger_program << ": " << e.what() << "\n";
  }
  std::cerr << "column-setup: "
            << column::exec_program_beside_me("column-controller",
                                              std::filesystem::current_path().string())
            << "\n";
  return 1;
}
