// The programs' one option parser: GNU getopt_long under a small table of options, so that
// every program takes `--name VALUE` and `--name=VALUE` alike, answers `--help` and `--version`
// and refuses a bad option or value with a clear message and the exit status 2.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace column::cli {

// One option of a program: `--name`, followed by a value when `value` names one ("N", "FILE").
struct Option {
  std::string name;
  std::string value;  // empty for a switch
  std::string help;
};

struct Program {
  std::string name;      // as the usage line shows it, e.g. "column-sim plant"
  std::string operands;  // after the options in the usage line, e.g. "[FILE]"
  std::string summary;   // what the program does, under the usage line
  std::vector<Option> options;
  std::string more;  // further text after the options
};

// An option as given on the command line, in the order given.
struct Given {
  std::string name;
  std::string value;
};

struct Parsed {
  std::vector<Given> options;
  std::vector<std::string> operands;
};

// A value the program cannot use; `parse` and the conversions below throw it, and
// `usage_error` prints it the way every program does.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's version, the same for every program of the project.
const char* version();

// Parses `args` (the arguments after the program's name). Returns nothing when the program
// goes on with `parsed`; otherwise the exit status, after printing: 0 for --help (the usage
// to `out`) and --version, 2 for an unknown option, a missing value or an operand too many
// (the message to `err`). `max_operands` bounds the operands.
std::optional<int> parse(const Program& program, const std::vector<std::string>& args,
                         Parsed& parsed, std::ostream& out, std::ostream& err,
                         std::size_t max_operands = 0);

// Prints the error the way every program does and returns the exit status 2.
int usage_error(const Program& program, const std::string& text, std::ostream& err);

// The usage text: the usage line, the summary, every option with its help, the rest.
void print_help(const Program& program, std::ostream& out);

// Strict conversions of a given value: the whole text, in range, or a UsageError naming the
// option, the range and the text.
long long integer(const Given& given, long long low, long long high);
double number(const Given& given, double low, double high);
// The value must be one of `choices`.
std::string choice(const Given& given, std::initializer_list<const char*> choices);

}  // namespace column::cli
