#include "app/setup_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace column {

std::string exec_setup(const std::string& folder) {
  // Beside this program, as the install puts them; else where PATH has it (a build tree keeps
  // the window's program in a folder of its own).
  std::error_code error;
  const auto me = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string program = error ? std::string() : (me.parent_path() / "column-setup").string();
  std::string name = "column-setup";
  std::string dir_option = "--dir";
  std::string dir = folder;
  std::vector<char*> argv = {name.data(), dir_option.data(), dir.data(), nullptr};
  if (!program.empty()) ::execv(program.c_str(), argv.data());
  ::execvp(name.c_str(), argv.data());
  return name + ": " + std::strerror(errno);
}

}  // namespace column
