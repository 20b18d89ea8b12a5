// The scripted operator of column-sim: any script, line by line, against a fresh controller in
// a folder of its own. Nothing escapes as a crash or an uncaught exception, and a line the
// runner refuses ends the run with status 2 and an "error: line" message, as column-sim exits.
// The runner can be told to write the log anywhere (type LogPath, the path lists): a script
// that points the log outside its folder is stopped there, and virtual time is bounded, so a
// run stays small and touches nothing else on the machine.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "script/script_runner.h"

namespace column::fuzz {
namespace {

constexpr long long kVirtualBudgetMs = 10 * 60 * 1000;

std::string_view first_word(std::string_view line, std::string_view& rest) {
  const std::size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = line.find(' ', b);
  if (e == std::string_view::npos) e = line.size();
  rest = line.substr(e);
  return line.substr(b, e - b);
}

// Undoes the quoting of `show`: \r, \n, \t, \" and \\ escaped, in double quotes.
std::string unquote(std::string_view shown) {
  std::string out;
  const std::size_t open = shown.find('"');
  for (std::size_t i = open == std::string_view::npos ? shown.size() : open + 1;
       i < shown.size() && shown[i] != '"'; ++i) {
    if (shown[i] != '\\' || i + 1 == shown.size()) {
      out += shown[i];
      continue;
    }
    const char e = shown[++i];
    out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
  }
  return out;
}

// A log path without a folder, or one inside the run's folder, can be written.
bool stays_in(const std::string& path, const std::string& folder) {
  if (path.find('/') == std::string::npos) return true;
  return path.rfind(folder + "/", 0) == 0 && path.find("/..") == std::string::npos;
}

// A plain name in the run's folder: no folder part, not the folder itself.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The file commands change files: only plain names of the run's folder (a link's target too),
// no FIFO (the runner's `log` would wait for a reader) and no file larger than a megabyte.
bool file_command_stays_in_folder(std::string_view rest) {
  std::string_view after;
  const std::string_view what = first_word(rest, after);
  if (what == "fifo") return false;
  std::string_view more;
  if (!plain_name(first_word(after, more))) return false;
  if (what == "link") {
    std::string_view tail;
    return plain_name(first_word(more, tail));
  }
  if (what == "truncate") {
    std::string_view tail;
    return first_word(more, tail).size() <= 6;
  }
  return true;
}

void empty_folder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace
}  // namespace column::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  using namespace column::fuzz;
  // The runner works in the current folder, where mytunes.log and the default log live.
  static const std::string folder = [] {
    const std::string f = std::filesystem::path(temp_file("x")).parent_path().string();
    if (::chdir(f.c_str()) != 0) fail("cannot enter " + f);
    return std::filesystem::current_path().string();
  }();
  empty_folder(folder);

  std::ostringstream out, err;
  ScriptRunner runner(out, err);
  std::string_view script = as_text(data, size);
  long long virtual_ms = 0;
  bool created = false;
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    const std::string_view line = script.substr(0, end);
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);

    std::string_view rest;
    const std::string_view command = first_word(line, rest);
    if (command == "file" && !file_command_stays_in_folder(rest)) return 0;
    // The journal's file too: a plain name of the run's folder.
    if (command == "journal") {
      std::string_view tail;
      if (!plain_name(first_word(rest, tail))) return 0;
    }
    if (command == "advance") {
      long long ms = 0;
      const std::string_view n = rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
      std::from_chars(n.data(), n.data() + n.size(), ms);
      if (ms > kVirtualBudgetMs - virtual_ms) return 0;
      if (ms > 0) virtual_ms += ms;
    }

    err.str("");
    std::istringstream in{std::string(line)};
    if (runner.run(in) != 0) {
      if (err.str().rfind("error: line 1: ", 0) != 0)
        fail("a refused line without its error message: " + err.str());
      return 0;
    }
    if (!err.str().empty()) fail("a line that ran printed an error: " + err.str());
    if (command == "create") created = true;

    // Where the next `log` line or tick would go.
    if (created) {
      const std::size_t shown_from = out.str().size();
      std::istringstream show("show LogPath 1");
      if (runner.run(show) != 0) fail("show LogPath 1 refused: " + err.str());
      const std::string path = unquote(std::string_view(out.str()).substr(shown_from));
      if (!stays_in(path, folder)) return 0;
    }
    // What the run printed is not kept.
    if (out.str().size() > (1u << 20)) out.str("");
  }
  return 0;
}
