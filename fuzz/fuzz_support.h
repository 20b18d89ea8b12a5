// Shared by the fuzz targets: one temporary folder per process for the files they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace column::fuzz {

// A file name in the process's temporary folder (made on first use, removed at exit).
std::string temp_file(const std::string& name);

// Replaces the file's contents with the bytes; aborts when it cannot, since the target would
// test nothing then.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

// Stops the run with a message: libFuzzer keeps the input that got here.
[[noreturn]] void fail(const std::string& what);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace column::fuzz
