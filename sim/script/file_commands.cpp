// Commands of the scripted operator for files under the controller, in the working folder
// (PATH and TARGET are one word each, relative to it or absolute):
//
//   file rewrite PATH N TEXT    line N of the file becomes TEXT (the rest of the line after one
//                               blank, in the files' code page); the lines are written back,
//                               each ended by CR LF, as an outside editor would
//   file delete PATH            removes the file (a folder with everything in it, a link itself)
//   file truncate PATH [BYTES]  cuts the file to BYTES (0 when missing); creates it when missing
//   file fifo PATH              replaces the file with a FIFO
//   file dir PATH               replaces the file with an empty folder
//   file unreadable PATH        takes every permission bit away (mode 0000); root reads it all
//                               the same, so tests run as root use a folder, a FIFO or a loop
//                               of links for a file nobody can read
//   file mode PATH OCTAL        sets the permission bits (`file mode mytunes.log 600`)
//   file link PATH TARGET       replaces the file with a symbolic link to TARGET
//   file show PATH              prints what is there: `file PATH regular MODE SIZE`, `file PATH
//                               folder`, `file PATH fifo`, `file PATH link TARGET`, `file PATH
//                               other` or `file PATH missing`
//   save fail ERROR             the next save of the settings file fails with that error of the
//                               system (ENOSPC, EIO, EACCES, EROFS, EDQUOT, EFBIG, ...)
//   locale cp1251               a decimal comma and files in Windows-1251 (before `create`)
//
// A file that cannot be changed as asked is an error of the script (exit 2).
#include "script/file_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "script/script_runner.h"
#include "script/words.h"

namespace column {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw ScriptError("cannot " + what + " '" + path + "': " + std::strerror(error));
}

std::string path_word(Words& w) {
  std::string path(w.word("path"));
  // The working folder itself is never the file a command means.
  if (path == "." || path == "..") throw ScriptError("'" + path + "' is no file");
  return path;
}

void remove_any(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) fail("remove", path, ec.value());
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("read", path, errno);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void rewrite(Words& w, CodePage page) {
  const std::string path = path_word(w);
  const long long n = w.count("line number");
  const std::string text(w.text());
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw ScriptError("'" + path + "' is no regular file");
  std::vector<std::string> lines = split_lines(read_bytes(path));
  if (n < 1 || static_cast<std::size_t>(n) > lines.size()) {
    throw ScriptError("'" + path + "' has no line " + std::to_string(n) + " (" +
                      std::to_string(lines.size()) + " lines)");
  }
  lines[static_cast<std::size_t>(n - 1)] = from_utf8(text, page);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << "\r\n";
  if (!out.flush()) fail("write", path, errno);
}

std::string mode_text(fs::perms p) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(p) & 07777u);
  return buffer;
}

void show(const std::string& path, std::ostream& out) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  out << "file " << path << ' ';
  if (!fs::exists(st)) {
    out << "missing";
  } else if (fs::is_symlink(st)) {
    out << "link " << fs::read_symlink(path, ec).string();
  } else if (fs::is_regular_file(st)) {
    out << "regular " << mode_text(st.permissions()) << ' ' << fs::file_size(path, ec);
  } else if (fs::is_directory(st)) {
    out << "folder";
  } else if (fs::is_fifo(st)) {
    out << "fifo";
  } else {
    out << "other";
  }
  out << '\n';
}

struct ErrorName {
  const char* name;
  int error;
};
constexpr ErrorName kErrors[] = {
    {"EACCES", EACCES},   {"EPERM", EPERM},   {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT},   {"EIO", EIO},       {"EROFS", EROFS},
    {"EFBIG", EFBIG},     {"ENOENT", ENOENT}, {"EISDIR", EISDIR},
    {"ENOTDIR", ENOTDIR}, {"EEXIST", EEXIST}, {"EXDEV", EXDEV},
    {"EBUSY", EBUSY},     {"ELOOP", ELOOP},   {"ENAMETOOLONG", ENAMETOOLONG},
};

void save_fail(Words& w, Controller* c) {
  const std::string name(w.word("error name"));
  w.end();
  if (!c) throw ScriptError("no window yet: create comes first");
  const auto* e = std::find_if(std::begin(kErrors), std::end(kErrors),
                               [&](const ErrorName& n) { return name == n.name; });
  if (e == std::end(kErrors)) throw ScriptError("unknown error name '" + name + "'");
  // The writer in place stays for the saves after the failing one.
  auto armed = std::make_shared<bool>(true);
  c->write_settings_file = [armed, error = e->error, writer = c->write_settings_file](
                               const std::string& path, const std::vector<std::string>& lines,
                               CodePage page) {
    if (*armed) {
      *armed = false;
      throw_errno(error);
    }
    writer(path, lines, page);
  };
}

void file_command(Words& w, FileCommandTarget& t) {
  const std::string what(w.word("file command"));
  if (what == "rewrite") return rewrite(w, t.code_page);
  const std::string path = path_word(w);
  if (what == "truncate") {
    long long bytes = 0;
    if (auto size = w.next()) {
      Words n(*size);
      bytes = n.count("size");
    }
    w.end();
    if (!fs::exists(fs::symlink_status(path))) std::ofstream(path, std::ios::binary);
    if (::truncate(path.c_str(), static_cast<off_t>(bytes)) != 0) fail("truncate", path, errno);
    return;
  }
  if (what == "mode") {
    const long long mode = w.count("mode", 8);
    w.end();
    if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) fail("chmod", path, errno);
    return;
  }
  if (what == "link") {
    const std::string target(w.word("target"));
    w.end();
    remove_any(path);
    if (::symlink(target.c_str(), path.c_str()) != 0) fail("link", path, errno);
    return;
  }
  w.end();
  if (what == "show") return show(path, t.out);
  if (what == "delete") return remove_any(path);
  if (what == "unreadable") {
    if (::chmod(path.c_str(), 0) != 0) fail("chmod", path, errno);
    return;
  }
  if (what == "fifo") {
    remove_any(path);
    if (::mkfifo(path.c_str(), 0644) != 0) fail("make a FIFO", path, errno);
    return;
  }
  if (what == "dir") {
    remove_any(path);
    if (::mkdir(path.c_str(), 0755) != 0) fail("make a folder", path, errno);
    return;
  }
  throw ScriptError("unknown file command '" + what + "'");
}

}  // namespace

bool run_file_command(std::string_view line, FileCommandTarget target) {
  Words w(line);
  const auto command = w.next();
  if (command == "file") {
    file_command(w, target);
    return true;
  }
  if (command == "save") {
    const std::string how(w.word("fail"));
    if (how != "fail") throw ScriptError("expected save fail ERROR");
    save_fail(w, target.controller);
    return true;
  }
  if (command == "locale") {
    Words peek = w;
    if (peek.next() != "cp1251") return false;  // comma and point are the runner's own
    peek.end();
    if (target.controller) throw ScriptError("locale after create");
    target.number_format.decimal = ',';
    target.code_page = CodePage::cp1251;
    return true;
  }
  return false;
}

}  // namespace column
