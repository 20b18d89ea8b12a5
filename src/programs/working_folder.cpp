/*
 * Picks the data folder, makes it the current directory and locates files installed near the
 * executable, with paths set at build time as the fallback. place_stop_sound searches and copies
 * into the current directory, so enter_working_folder must run first.
 */
#include "programs/working_folder.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifndef COLUMN_BUILT_STOP_WAV
#define COLUMN_BUILT_STOP_WAV ""
#endif

namespace column {

namespace fs = std::filesystem;

std::string default_working_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is an absolute path; a relative one is ignored.
  if (data && data[0] == '/') return std::string(data) + "/column-controller";
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, which gives a path relative to the current directory.
  return std::string(home && *home ? home : ".") + "/.local/share/column-controller";
}

void enter_working_folder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error(folder + ": " + ec.message());
  if (::chdir(folder.c_str()) != 0) throw std::runtime_error(folder + ": " + std::strerror(errno));
}

bool place_stop_sound() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) {
    std::string name = e.path().filename().string();
    // tolower needs the cast: a negative char would be undefined behaviour.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "stop.wav") return true;
  }
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  for (const fs::path& from : {program.parent_path() / "../share/column-controller/stop.wav",
                               fs::path(COLUMN_BUILT_STOP_WAV)}) {
    // A failed copy, such as from a missing source, just moves on to the next candidate.
    if (!from.empty() && fs::copy_file(from, "stop.wav", ec)) return true;
  }
  return false;
}

std::string guard_program() {
  std::error_code ec;
  const fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / "column-guard";
  // `ec` is tested before exists overwrites it; otherwise a failed link read would leave a bare
  // "column-guard", looked up in the current directory.
  if (!ec && fs::exists(beside, ec)) return beside.string();
  return COLUMN_BUILT_GUARD;
}

}  // namespace column
