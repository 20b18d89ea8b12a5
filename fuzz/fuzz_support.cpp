/*
 * Puts fuzz inputs into real files under one folder per process; a failed write ends in the same
 * abort as a broken property.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace column::fuzz {

namespace {

struct Folder {
  std::string path;
  Folder() {
    // mkdtemp overwrites the X's in place, so path is copied only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "column-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("cannot make a temporary folder");
    path = pattern;
  }
  ~Folder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const Folder& folder() {
  // Destroyed at normal exit only: abort() in fail() leaves the folder behind.
  static const Folder f;
  return f;
}

}  // namespace

std::string temp_file(const std::string& name) { return folder().path + "/" + name; }

void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write " + path);
  std::size_t done = 0;
  // write may take fewer bytes than asked: after 4 of 10, the next call sends 6 from offset 4.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void fail(const std::string& what) {
  std::fprintf(stderr, "property violated: %s\n", what.c_str());
  std::abort();
}

}  // namespace column::fuzz
