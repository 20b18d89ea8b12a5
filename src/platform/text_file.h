// Line-oriented text files in the system's code page. A line ends at CR LF or at a lone CR;
// a lone LF belongs to the line. Every written line ends with CR LF. Texts inside the program
// are UTF-8; bytes are converted from and to the code page at the file's edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace column {

// The 8-bit code page of the system's text files.
enum class CodePage {
  utf8,     // bytes pass through unchanged
  cp1251,   // Windows-1251 (Cyrillic)
};

// The code page named by the C library's locale (LC_CTYPE) at the time of the call:
// cp1251 for a CP1251 locale, utf8 otherwise.
CodePage system_code_page();

std::string to_utf8(std::string_view bytes, CodePage page);
// Characters the code page cannot hold become '?'.
std::string from_utf8(std::string_view text, CodePage page);

// Splits bytes into lines by the rule above; a final line end does not start another line.
std::vector<std::string> split_lines(std::string_view bytes);

// Reads at most `max_lines` lines from the start of a file, converted to UTF-8.
// Throws Failure with the system's description when the file cannot be opened or read.
std::vector<std::string> read_lines(const std::string& path, CodePage page,
                                    std::size_t max_lines);

// The first `max_bytes` bytes of the last line of a file, converted to UTF-8, and the length
// of the whole last line in bytes. The file is read backwards from its end in fixed blocks,
// so the cost and the memory do not grow with the size of the file or of the line.
// An empty file has an empty last line. Throws Failure when the file cannot be opened or read.
struct LastLine {
  std::string text;
  std::uint64_t length = 0;
};
LastLine read_last_line(const std::string& path, CodePage page, std::size_t max_bytes);

// The block sizes of read_last_line: a first look back of kLastLineFirstBlock bytes, then
// blocks of kLastLineBlock; at most one block of the file is held at once.
inline constexpr std::size_t kLastLineFirstBlock = 512;
inline constexpr std::size_t kLastLineBlock = 64 * 1024;

// Replaces the file atomically with the lines, each followed by CR LF: a temporary file beside
// it is written, flushed to disk and renamed over it, so the file is always one whole version.
// Throws Failure with the system's description; the previous file then stays as it was.
void write_lines_atomically(const std::string& path, const std::vector<std::string>& lines,
                            CodePage page);

}  // namespace column
