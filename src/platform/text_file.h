// Line-oriented text files in the system's code page. A line ends at CR LF or at a lone CR;
// a lone LF belongs to the line. Every written line ends with CR LF. Texts inside the program
// are UTF-8; bytes are converted from and to the code page at the file's edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The length of the UTF-8 sequence that starts at `i`, or 0 when the bytes there are none
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence(std::string_view text, std::size_t i);
// Whether the text is UTF-8 throughout.
bool is_utf8(std::string_view text);
// The text with every byte that starts no UTF-8 sequence replaced by U+FFFD, so that whatever a
// file held is read and written on as UTF-8; a valid text comes back as it is.
std::string valid_utf8(std::string_view text);
// As to_utf8, and any byte that is not UTF-8 after it replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes, CodePage page);
// The same into `into`, in its own room: ASCII (in every code page the same) as it is.
void assign_valid_utf8(std::string& into, std::string_view bytes, CodePage page);

// Splits bytes into lines by the rule above; a final line end does not start another line.
std::vector<std::string> split_lines(std::string_view bytes);

// Reads at most `max_lines` lines from the start of a file, converted to UTF-8. A line longer
// than `max_line_bytes` is refused: it counts as a line but reads as nullopt, and its bytes
// are never held. Reading stops after `max_total_bytes` bytes as at the end of the file (a
// line not ended there is left out, or refused when it is already too long), so the memory
// and the time of a read stay bounded whatever the file holds.
// Only a regular file is read. Opening never waits (a FIFO, a device); a folder fails with
// "Is a directory", any other file that is not a regular one with kNotRegularFile.
// Throws Failure with the system's description when the file cannot be opened or read.
std::vector<std::optional<std::string>> read_lines(const std::string& path, CodePage page,
                                                   std::size_t max_lines,
                                                   std::size_t max_line_bytes,
                                                   std::size_t max_total_bytes);

// The failure text of a path that names neither a regular file nor a folder.
inline constexpr const char* kNotRegularFile = "Not a regular file";

// The first `max_bytes` bytes of the last line of a file, converted to UTF-8, and the length
// of the whole last line in bytes. The file is read backwards from its end, at most
// kLastLineWindow bytes of it, so the cost and the memory do not grow with the size of the file
// or of the line: a last line longer than that is refused (Failure kLineTooLong, or
// kLineTooLongBareLf where the bytes looked at hold a lone LF).
// An empty file has an empty last line. Throws Failure when the file cannot be opened or read;
// only a regular file is read, as read_lines says.
struct LastLine {
  std::string text;
  std::uint64_t length = 0;
};
LastLine read_last_line(const std::string& path, CodePage page, std::size_t max_bytes);

// A small file read whole, such as a configuration file beside the settings: opened without
// ever waiting, only a regular file, at most `max_bytes` of it. Nothing when it does not exist;
// otherwise Failure "PATH: reason" (kNotRegularFile, "too long for WHAT", the system's text).
std::optional<std::string> read_small_file(const std::string& path, std::size_t max_bytes,
                                           const std::string& what);

// The block sizes of read_last_line: a first look back of kLastLineFirstBlock bytes, then one
// block of the rest of the window; kLastLineWindow is the longest last line it reads.
inline constexpr std::size_t kLastLineFirstBlock = 512;
inline constexpr std::size_t kLastLineBlock = 64 * 1024;
inline constexpr std::size_t kLastLineWindow = 64 * 1024;
inline constexpr const char* kLineTooLong = "line too long";
inline constexpr const char* kLineTooLongBareLf =
    "line too long: its lines end with a bare LF, without CR";

// Replaces the file atomically with the lines, each followed by CR LF: a temporary file
// "<file>.tmp-XXXXXX" beside it is written, flushed to disk and renamed over it, so the file is
// always one whole version. A path that is a symbolic link replaces the link's target, in the
// target's folder; the link stays. The file keeps its permission bits, with read and write
// for its owner always; a new file gets 0666 less the umask. A target that is there but is no
// regular file (a device, a FIFO, a folder) is refused: "FILE: reason". Throws Failure with the
// system's description; the previous file then stays as it was.
void write_lines_atomically(const std::string& path, const std::vector<std::string>& lines,
                            CodePage page);

// The file a path names once its symbolic links are followed: the path itself when it is no
// link, the last target when that does not exist. Throws Failure for a loop of links.
std::string resolve_links(const std::string& path);

// Why a save may not replace the file `path` names once its links are followed ("FILE: Not a
// regular file", "FILE: Is a directory"), or an empty text when it may (a regular file, or
// nothing there yet).
std::string refused_target(const std::string& path);

// Removes the temporary files "<file>.tmp-XXXXXX" that saves killed part-way left beside the
// file (and beside a link's target). Only regular files of exactly that name; nothing fails.
void remove_save_leftovers(const std::string& path);

// Where keep_beside keeps the file at `path`: beside the file the path names (a link's target,
// or the link itself when its links lead nowhere), the first free one of "<file>.bak",
// "<file>.bak.1" ... "<file>.bak.<kMaxBackups>".
std::string backup_path(const std::string& path);
inline constexpr int kMaxBackups = 99;

// Keeps the file at `path` as backup_path(path); an earlier backup is never replaced. A
// regular file stays where it is too (a second name for it), so that a save can then replace
// it atomically; a loop of links is moved there. Anything else (a folder, a FIFO, a device)
// is refused: "FILE: Not a regular file". Returns the backup's path, or an empty text when
// nothing is there to keep; throws Failure with the system's description, or when every
// backup name is taken.
std::string keep_beside(const std::string& path);

}  // namespace column
