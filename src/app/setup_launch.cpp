/*
 * Replaces the running process with another program, passing it --dir and the folder. The copy
 * beside this executable is tried first, then the one PATH finds; control comes back only when
 * both fail.
 */
#include "app/setup_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace column {

std::string exec_program_beside_me(const std::string& name, const std::string& folder) {
  std::error_code error;
  const auto me = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string beside = error ? std::string() : (me.parent_path() / name).string();
  std::string program = name;
  std::string dir_option = "--dir";
  std::string dir = folder;
  std::vector<char*> argv = {program.data(), dir_option.data(), dir.data(), nullptr};
  if (!beside.empty()) ::execv(beside.c_str(), argv.data());
  ::execvp(name.c_str(), argv.data());
  // errno here is that of the PATH search, the last attempt.
  return name + ": " + std::strerror(errno);
}

}  // namespace column
