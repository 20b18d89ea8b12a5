// column-sim: hosts the controller core on the fake platform in virtual time.
#include <clocale>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/options.h"
#include "plant_runner.h"
#include "replay_runner.h"
#include "platform/linux_platform.h"
#include "script/controls.h"
#include "script/names.h"
#include "script/script_runner.h"

namespace {

// The commands listed here are help text only: main compares the words itself, so a new command
// has to be added in both places.
const column::cli::Program kProgram{
    "column-sim",
    "COMMAND [ARGUMENTS]",
    "The controller in virtual time on a fake platform, in the current folder. Commands:\n"
    "  script [FILE]      the scripted operator: one command a line, from FILE or standard input\n"
    "  plant [OPTIONS]    the controller against the simulated column (column-sim plant --help)\n"
    "  replay LOG [OPTIONS]  a recorded log fed to the controller (column-sim replay --help)",
    {},
    ""};

// run_script looks for the option by the same word, names, so the two must change together.
const column::cli::Program kScript{
    "column-sim script",
    "[FILE]",
    "Runs the controller in virtual time and reads one command a line from FILE (standard\n"
    "input when FILE is missing or -), printing every effect and every value shown.",
    {{"names", "",
      "list every name a script may use, with the window caption it stands for, "
      "and exit"}},
    ""};

int run_script(const std::vector<std::string>& args) {
  column::cli::Parsed parsed;
  // A status from the parser ends the program with it; without one the run goes on with what
  // parsed holds.
  if (auto status = column::cli::parse(kScript, args, parsed, std::cout, std::cerr, 1)) {
    return *status;
  }
  // Handled before a runner is made or FILE is opened, so with --names no script is run.
  for (const column::cli::Given& given : parsed.options) {
    if (given.name == "names") {
      column::print_names(column::make_control_table(), std::cout);
      return 0;
    }
  }
  column::ScriptRunner runner(std::cout, std::cerr);
  // The empty test comes first, because operands[0] may not be read when there is none.
  if (parsed.operands.empty() || parsed.operands[0] == "-") return runner.run(std::cin);
  std::ifstream file(parsed.operands[0], std::ios::binary);
  if (!file)
    return column::cli::usage_error(kScript, "cannot open " + parsed.operands[0], std::cerr);
  return runner.run(file);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the command is chosen, so it holds for plant, script and replay alike.
  column::ignore_file_size_signal();
  // The code page of the system's files comes from the environment's character set.
  std::setlocale(LC_CTYPE, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A view into args, which is const and outlives it. With no arguments it is empty and matches no
  // command.
  const std::string_view command = args.empty() ? std::string_view() : std::string_view(args[0]);
  // For `column-sim script a.txt` this holds only a.txt. With no arguments the offset is 0, since
  // begin() + 1 would pass the end.
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (command == "plant") return column::run_plant(rest, std::cout, std::cerr);
  if (command == "script") return run_script(rest);
  if (command == "replay") return column::run_replay(rest, std::cout, std::cerr);

  // No command: --help, --version, or a mistake.
  column::cli::Parsed parsed;
  // Gets args whole, not rest: the first word was no command and may itself be an option.
  if (auto status = column::cli::parse(kProgram, args, parsed, std::cout, std::cerr, 1)) {
    return *status;
  }
  // Reached when the parser gave no status: an operand foo is reported as unknown command 'foo',
  // none at all as a missing command.
  return column::cli::usage_error(kProgram,
                                  parsed.operands.empty()
                                      ? "a command is missing"
                                      : "unknown command '" + parsed.operands[0] + "'",
                                  std::cerr);
}
