/*
 * Turns a command line into options and operands, and checks option values afterwards. parse hands
 * getopt_long a table in which an option's id is its index in the program's list, and the two ids
 * after the list stand for --help and --version. Values stay text until integer, number or choice
 * converts them; those throw UsageError through refuse, while parse reports its errors with
 * usage_error and returns 2. getopt_long keeps its state in global variables, so two parses must
 * not overlap.
 */
#include "programs/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>

#ifndef COLUMN_VERSION
#define COLUMN_VERSION "unknown"
#endif

namespace column::cli {

namespace {

// Stream formatting drops trailing zeros: 0.5 reads "0.5" in a range message, where std::to_string
// would give "0.500000".
std::string shown(double x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

// Being noreturn, it lets choice end without a return statement.
[[noreturn]] void refuse(const Given& given, const std::string& wanted) {
  throw UsageError("--" + given.name + ": " + wanted + ", not '" + given.value + "'");
}

}  // namespace

const char* version() { return COLUMN_VERSION; }

void print_help(const Program& program, std::ostream& out) {
  out << "usage: " << program.name;
  if (!program.options.empty()) out << " [options]";
  if (!program.operands.empty()) out << ' ' << program.operands;
  out << "\n\n" << program.summary << "\n\nOptions:\n";
  // Help texts are wrapped at word boundaries to fit 100 columns beside a 28-column left side.
  constexpr std::size_t kLeft = 28, kWidth = 100;
  auto line = [&](const std::string& left, const std::string& help) {
    std::string l = "  " + left;
    // With its indent, a left side of up to 26 characters is padded to 28; a longer one gets two
    // spaces and pushes its help to the right.
    l.resize(std::max<std::size_t>(l.size() + 2, kLeft), ' ');
    std::size_t column = l.size();
    out << l;
    std::istringstream words(help);
    std::string word;
    bool first = true;
    while (words >> word) {
      // The 1 is the space before the word: from column 95 a word of 4 letters still fits, one of
      // 5 wraps. A line's first word is never wrapped, so an overlong one sticks out instead of
      // leaving an empty line.
      if (!first && column + 1 + word.size() > kWidth) {
        out << '\n' << std::string(kLeft, ' ');
        column = kLeft;
        first = true;
      }
      if (!first) {
        out << ' ';
        ++column;
      }
      out << word;
      column += word.size();
      first = false;
    }
    out << '\n';
  };
  for (const Option& o : program.options)
    line("--" + o.name + (o.value.empty() ? "" : " " + o.value), o.help);
  line("--help", "show this text and exit");
  line("--version", "show the version and exit");
  if (!program.more.empty()) out << '\n' << program.more;
}

int usage_error(const Program& program, const std::string& text, std::ostream& err) {
  err << program.name << ": " << text << "\nTry '" << program.name << " --help'.\n";
  return 2;
}

std::optional<int> parse(const Program& program, const std::vector<std::string>& args,
                         Parsed& parsed, std::ostream& out, std::ostream& err,
                         std::size_t max_operands) {
  // getopt_long wants a C argument vector and an option table that outlive the parse.
  std::vector<std::string> words{program.name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once `words` is complete, since growing it would move the strings and
  // leave argv dangling.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const int help_id = static_cast<int>(program.options.size());
  const int version_id = help_id + 1;
  std::vector<option> table;
  for (const Option& o : program.options) {
    // With a null flag getopt_long returns the last field, here the index worked out from the
    // element's address, so `o` must stay a reference.
    table.push_back({o.name.c_str(), o.value.empty() ? no_argument : required_argument, nullptr,
                     static_cast<int>(&o - program.options.data())});
  }
  table.push_back({"help", no_argument, nullptr, help_id});
  table.push_back({"version", no_argument, nullptr, version_id});
  table.push_back({nullptr, 0, nullptr, 0});

  parsed = {};
  optind = 0;  // a fresh scan, as for the first parse
  opterr = 0;  // the messages are the program's own
  const int argc = static_cast<int>(words.size());
  for (;;) {
    int index = -1;
    // The leading colon makes a missing value come back as ':' rather than '?', which gives it a
    // message of its own.
    const int id = ::getopt_long(argc, argv.data(), ":", table.data(), &index);
    if (id == -1) break;
    if (id == '?' || id == ':') {
      const std::string word = argv[static_cast<std::size_t>(optind - 1)];
      if (id == ':') return usage_error(program, word + " needs a value", err);
      // A switch given a value also comes back as '?': for a switch "quiet", "--quiet=1" is told
      // apart from an unknown name by the text before the '='.
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) {
        for (const Option& o : program.options)
          if (o.value.empty() && word.substr(0, eq) == "--" + o.name)
            return usage_error(program, word.substr(0, eq) + " takes no value", err);
      }
      return usage_error(program, "unknown option " + word, err);
    }
    // Acts as soon as it is met, so an error earlier on the line wins and later options go
    // unchecked.
    if (id == help_id) {
      print_help(program, out);
      return 0;
    }
    if (id == version_id) {
      out << program.name << ' ' << version() << '\n';
      return 0;
    }
    const Option& o = program.options[static_cast<std::size_t>(id)];
    // Stores the table's name, so an abbreviation that getopt_long accepted arrives in full.
    // optarg is null for a switch.
    parsed.options.push_back({o.name, optarg ? optarg : ""});
  }
  // getopt_long moved the operands behind the options in argv (not in words).
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  if (parsed.operands.size() > max_operands) {
    // Names the first operand beyond the limit: with a limit of 1, "a b c" reports 'b'.
    return usage_error(program, "unexpected '" + parsed.operands[max_operands] + "'", err);
  }
  return std::nullopt;
}

long long integer(const Given& given, long long low, long long high) {
  const std::string& t = given.value;
  long long v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  const std::string wanted =
      "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  // from_chars stops at the first character it cannot use, so "12x" is caught by `end`, and a
  // value too large for long long by `ec`.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < low || v > high) {
    refuse(given, wanted);
  }
  return v;
}

double number(const Given& given, double low, double high) {
  const std::string& t = given.value;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  const std::string wanted = "a number from " + shown(low) + " to " + shown(high);
  // from_chars also accepts "nan", which would pass both range tests because every comparison with
  // it is false; isfinite stops it.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v) ||
      v < low || v > high) {
    refuse(given, wanted);
  }
  return v;
}

std::string choice(const Given& given, std::initializer_list<const char*> choices) {
  std::string wanted;
  for (const char* c : choices) {
    if (given.value == c) return given.value;
    // Collects the choices passed over, so the list is complete when refuse needs it.
    wanted += (wanted.empty() ? "" : ", ") + std::string(c);
  }
  refuse(given, "one of " + wanted);
}

}  // namespace column::cli
