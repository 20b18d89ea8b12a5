// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace column::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes raw bytes to a file in the folder and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;
  // Reads a file's raw bytes.
  static std::string read(const std::string& path);

 private:
  std::filesystem::path path_;
};

// The text of the Failure a call throws, or "(no failure)".
template <typename F>
std::string failure_text(F&& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// Joins lines, each followed by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

}  // namespace column::testing
