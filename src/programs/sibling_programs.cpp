/*
 * Looks for a program in the running executable's own folder and replaces the process with it, or
 * with the one found through PATH.
 */
#include "programs/sibling_programs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace column {

std::string program_beside_me(const std::string& name) {
  std::error_code error;
  const auto me = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const auto program = me.parent_path() / name;
  return std::filesystem::exists(program, error) ? program.string() : std::string();
}

std::string exec_program_beside_me(const std::string& name, const std::string& folder) {
  const std::string beside = program_beside_me(name);
  std::string program = name;
  std::string dir_option = "--dir";
  std::string dir = folder;
  // The strings behind these pointers are locals that outlive both exec calls.
  std::vector<char*> argv = {program.data(), dir_option.data(), dir.data(), nullptr};
  if (!beside.empty()) ::execv(beside.c_str(), argv.data());
  ::execvp(name.c_str(), argv.data());
  // Reached only after execvp fails, because a successful exec does not return.
  return name + ": " + std::strerror(errno);
}

}  // namespace column
