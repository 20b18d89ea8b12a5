#include "platform/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "temp_dir.h"

namespace column {
namespace {

using column::testing::TempDir;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

std::vector<std::string> folder_entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using column::testing::failure_text;

// read_lines without a bound that matters, its refused lines shown as "<refused>".
Lines read_texts(const std::string& path, CodePage page, std::size_t max_lines) {
  Lines out;
  for (const auto& line : read_lines(path, page, max_lines, SIZE_MAX, SIZE_MAX))
    out.push_back(line.value_or("<refused>"));
  return out;
}

// The line rule: bytes, the lines they hold, and the last of them.
struct LineCase {
  std::string bytes;
  Lines lines;
  std::string last;
};

const LineCase kLineCases[] = {
    {"", {}, ""},
    {"abc", {"abc"}, "abc"},
    {"abc\r\n", {"abc"}, "abc"},
    {"abc\r", {"abc"}, "abc"},
    {"a\r\r\n", {"a", ""}, ""},
    {"a\nb\r\n", {"a\nb"}, "a\nb"},
    {"a\r\nb\n", {"a", "b\n"}, "b\n"},
    {"\n", {"\n"}, "\n"},
    {"\r\n", {""}, ""},
    {"x\r\n\r\n", {"x", ""}, ""},
    {"one\rtwo\r\nthree", {"one", "two", "three"}, "three"},
    {"a\r\n\nb\r\n", {"a", "\nb"}, "\nb"},
    {"a\r\r\r", {"a", "", ""}, ""},
    {"\r\n\r\na", {"", "", "a"}, "a"},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.bytes); }

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, SplitLines) { EXPECT_EQ(split_lines(GetParam().bytes), GetParam().lines); }

TEST_P(LineRule, ReadLinesFromFile) {
  TempDir dir;
  const auto path = dir.write("f.txt", GetParam().bytes);
  EXPECT_EQ(read_texts(path, CodePage::utf8, 100), GetParam().lines);
}

TEST_P(LineRule, ReadLastLineFromFile) {
  TempDir dir;
  const auto path = dir.write("f.txt", GetParam().bytes);
  const LastLine last = read_last_line(path, CodePage::utf8, 100);
  EXPECT_EQ(last.text, GetParam().last);
  EXPECT_EQ(last.length, GetParam().last.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRule, ::testing::ValuesIn(kLineCases));

TEST(ReadLines, StopsAtMaxLines) {
  TempDir dir;
  const auto path = dir.write("f.txt", "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(read_texts(path, CodePage::utf8, 2), (Lines{"a", "b"}));
  EXPECT_EQ(read_texts(path, CodePage::utf8, 4), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(read_texts(path, CodePage::utf8, 0), Lines{});
}

TEST(ReadLines, LinesAcrossReadChunks) {
  // Lines longer than one read, and a CR LF pair split between two reads.
  TempDir dir;
  const std::string first(kLastLineBlock - 1, 'a');
  const std::string second(2 * kLastLineBlock + 5, 'b');
  const auto path = dir.write("f.txt", first + "\r\n" + second + "\r\nc");
  EXPECT_EQ(read_texts(path, CodePage::utf8, 10), (Lines{first, second, "c"}));

  // The small first read, then the first full block: a CR LF split between them, and a
  // first line that the first read does not hold whole.
  const std::string short_first(kLastLineFirstBlock - 1, 's');
  const auto split = dir.write("g.txt", short_first + "\r\nnext\r\n");
  EXPECT_EQ(read_texts(split, CodePage::utf8, 1), Lines{short_first});
  EXPECT_EQ(read_texts(split, CodePage::utf8, 10), (Lines{short_first, "next"}));
  const std::string long_first(kLastLineFirstBlock + 7, 'l');
  const auto longer = dir.write("h.txt", long_first + "\r\nnext");
  EXPECT_EQ(read_texts(longer, CodePage::utf8, 1), Lines{long_first});
}

// The byte bounds: a line longer than the line bound is refused (it still counts as a line),
// and the total bound ends the read as the end of the file would, leaving out a line that may
// have gone on.
TEST(ReadLines, ByteBounds) {
  struct Case {
    std::string bytes;
    std::size_t line_bytes, total_bytes;
    Lines lines;
  };
  const std::string huge(3 * kLastLineBlock + 5, 'h');  // across several reads
  const Case cases[] = {
      {"abcd\r\nabcde\r\nx", 4, 100, {"abcd", "<refused>", "x"}},
      {"abcde", 4, 100, {"<refused>"}},
      {"ab\r\n\r\nabcde\rabc\r", 4, 100, {"ab", "", "<refused>", "abc"}},
      {huge + "\r\nnext\r\n", 4096, SIZE_MAX, {"<refused>", "next"}},
      {"ab\r\ncd\r\nef", 4, 6, {"ab"}},
      {"ab\r\ncd\r\nef", 4, 7, {"ab", "cd"}},
      {"ab\r\nabcdefgh\r\n", 4, 9, {"ab", "<refused>"}},
      {huge, 4096, 2 * kLastLineBlock, {"<refused>"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir.write("f.txt", c.bytes);
    Lines got;
    for (const auto& line : read_lines(path, CodePage::utf8, 10, c.line_bytes, c.total_bytes))
      got.push_back(line.value_or("<refused>"));
    EXPECT_EQ(got, c.lines) << ::testing::PrintToString(c.bytes.substr(0, 40)) << " bounds "
                            << c.line_bytes << "/" << c.total_bytes;
  }
}

// Files that are not regular: opening never waits (a FIFO without a writer would wait for
// ever in a plain open), and each fails with a text that says what is wrong.
TEST(ReadFailure, FilesThatAreNotRegular) {
  TempDir dir;
  const auto fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto loop = dir.file("loop");
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  const auto to_device = dir.file("zero");
  ASSERT_EQ(symlink("/dev/zero", to_device.c_str()), 0);
  struct Case {
    std::string path, text;
  };
  const Case cases[] = {
      {fifo, kNotRegularFile},
      {to_device, kNotRegularFile},
      {"/dev/null", kNotRegularFile},
      {loop, "Too many levels of symbolic links"},
  };
  alarm(20);  // a wait that never ends fails the test instead of hanging it
  for (const Case& c : cases) {
    EXPECT_EQ(failure_text([&] { read_lines(c.path, CodePage::utf8, 111, 4096, 1 << 20); }), c.text)
        << c.path;
    EXPECT_EQ(failure_text([&] { read_last_line(c.path, CodePage::utf8, 58); }), c.text) << c.path;
  }
  alarm(0);
}

TEST(ReadFailure, MissingFileAndFolder) {
  TempDir dir;
  const auto missing = dir.file("missing.txt");
  EXPECT_EQ(failure_text([&] { read_texts(missing, CodePage::utf8, 10); }),
            "No such file or directory");
  EXPECT_EQ(failure_text([&] { read_last_line(missing, CodePage::utf8, 10); }),
            "No such file or directory");
  // A folder opens but cannot be read.
  const auto folder = dir.path().string();
  EXPECT_EQ(failure_text([&] { read_texts(folder, CodePage::utf8, 10); }), "Is a directory");
  EXPECT_EQ(failure_text([&] { read_last_line(folder, CodePage::utf8, 10); }), "Is a directory");
}

std::string pattern(std::size_t n) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Last lines of lengths around the block size, so that the line's start and the CR LF before
// it fall on either side of a block boundary counted from the end.
class LastLineAcrossBlocks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LastLineAcrossBlocks, FindsStartAndKeepsPrefix) {
  TempDir dir;
  const std::string line = pattern(GetParam());
  const std::string before(3 * kLastLineBlock + 11, 'x');
  const auto path = dir.write("f.txt", "first\r\n" + before + "\r\n" + line + "\r\n");
  if (line.size() > kLastLineWindow) {
    // Longer than the search looks back: no reading, whatever the line holds.
    EXPECT_EQ(failure_text([&] { read_last_line(path, CodePage::utf8, 58); }), kLineTooLong);
    return;
  }

  const LastLine prefix = read_last_line(path, CodePage::utf8, 58);
  EXPECT_EQ(prefix.length, line.size());
  EXPECT_EQ(prefix.text, line.substr(0, 58));

  const LastLine whole = read_last_line(path, CodePage::utf8, line.size() + 100);
  EXPECT_EQ(whole.length, line.size());
  EXPECT_EQ(whole.text, line);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LastLineAcrossBlocks,
                         ::testing::Values(kLastLineFirstBlock - 2, kLastLineFirstBlock - 1,
                                           kLastLineFirstBlock, kLastLineFirstBlock + 1,
                                           kLastLineBlock - 2, kLastLineBlock - 1, kLastLineBlock,
                                           kLastLineBlock + 1, kLastLineWindow - 1, kLastLineWindow,
                                           kLastLineWindow + 1, 3 * kLastLineBlock + 7));

TEST(ReadLastLine, HugeSparseFileWithoutLineEnd) {
  TempDir dir;
  const auto path = dir.file("huge.txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::uint64_t size = 3ull << 30;
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);

  // Refused after one look back of the window, not read through to its start.
  EXPECT_EQ(failure_text([&] { read_last_line(path, CodePage::utf8, 58); }), kLineTooLong);
}

// A log whose lines end with a bare LF is one long line: past the window it is refused, and the
// failure tells why. A short one reads as one line, as it always has.
TEST(ReadLastLine, BareLfLinesPastTheWindowSaySo) {
  TempDir dir;
  std::string lines;
  while (lines.size() <= kLastLineWindow) lines += "08:00:01     21.50     78.30\n";
  const auto path = dir.write("lf.log", lines);
  EXPECT_EQ(failure_text([&] { read_last_line(path, CodePage::utf8, 58); }), kLineTooLongBareLf);
  const auto short_log = dir.write("short.log", "a\nb\n");
  EXPECT_EQ(read_last_line(short_log, CodePage::utf8, 58).text, "a\nb\n");
  // A CR LF log with a long last line is too long, not a bare-LF log.
  const auto cr_log = dir.write("cr.log", "x\r\n" + std::string(kLastLineWindow + 5, 'y') + "\r\n");
  EXPECT_EQ(failure_text([&] { read_last_line(cr_log, CodePage::utf8, 58); }), kLineTooLong);
}

TEST(ReadLastLine, ConvertsOnlyTheKeptPrefix) {
  TempDir dir;
  // "Файл" in cp1251, then more.
  const auto path = dir.write("f.txt", "x\r\n\xD4\xE0\xE9\xEB tail\r\n");
  const LastLine last = read_last_line(path, CodePage::cp1251, 4);
  EXPECT_EQ(last.text, "Файл");
  EXPECT_EQ(last.length, 9u);
}

TEST(ReadLastLine, LeavesTheAccessTimeOfAFreshlyWrittenLog) {
  // The log is read every cycle right after it was written: the reads must not write the
  // inode back each time.
  TempDir dir;
  const auto path = dir.write("keeper.log", "12:00:00     21.50\r\n");
  const timespec old_atime[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_atime, 0), 0);
  EXPECT_EQ(read_last_line(path, CodePage::utf8, 58).text, "12:00:00     21.50");
  EXPECT_EQ(read_lines(path, CodePage::utf8, 4, 4096, 4096).size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

TEST(ReadLastLine, ReadsAFileOfAnotherUser) {
  // The kernel refuses to leave the access time of another user's file (a logger running
  // under its own account): the read goes on without asking for it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(3);
    try {
      for (int i = 0; i < 2; ++i) {
        if (read_last_line("/etc/passwd", CodePage::utf8, 58).text.empty()) _exit(1);
      }
    } catch (const Failure&) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: empty, 2: the read failed, 3: no other user";
}

TEST(CodePages, Cp1251Mappings) {
  struct Case {
    std::string utf8;
    std::string cp1251;
  };
  const Case cases[] = {
      {"Файл настроек сохранен",
       "\xD4\xE0\xE9\xEB \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA \xF1\xEE\xF5\xF0\xE0\xED\xE5\xED"},
      {"АЯая", "\xC0\xDF\xE0\xFF"},
      {"Ёё№€", "\xA8\xB8\xB9\x88"},
      {"ЂЃЎўЈҐґЇї", "\x80\x81\xA1\xA2\xA3\xA5\xB4\xAF\xBF"},
      {"«°±µ»", "\xAB\xB0\xB1\xB5\xBB"},
      {"‚„…†‡‰‹›™", "\x82\x84\x85\x86\x87\x89\x8B\x9B\x99"},
      {"plain ASCII\t\r\n", "plain ASCII\t\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_utf8(c.utf8, CodePage::cp1251), c.cp1251) << c.utf8;
    EXPECT_EQ(to_utf8(c.cp1251, CodePage::cp1251), c.utf8) << c.utf8;
  }
}

TEST(CodePages, Cp1251EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = to_utf8(all, CodePage::cp1251);
  EXPECT_EQ(from_utf8(text, CodePage::cp1251), all);
}

TEST(CodePages, Cp1251UnmappableAndInvalidBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1251;
  };
  const Case cases[] = {
      {"中文", "??"},                // characters cp1251 has not
      {"a😀b", "a?b"},                // four-byte sequence, one character
      {"é", "?"},                    // Latin-1 letter missing from cp1251
      {"\xFF\x61", "?a"},            // byte that never starts a sequence
      {"\xD0", "?"},                 // cut off at the end
      {"\xD0\x61", "?a"},            // cut off by the next character
      {"\xC0\xAF", "??"},            // overlong form
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\x80\xD0\xAF", "?\xDF"},     // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_utf8(c.utf8, CodePage::cp1251), c.cp1251) << c.utf8;
  }
}

TEST(CodePages, Utf8PassesEveryByteThrough) {
  const std::string bytes = "ok \xFF\xC0\xAF\xED\xA0\x80 Файл\x00 end"s;
  EXPECT_EQ(to_utf8(bytes, CodePage::utf8), bytes);
  EXPECT_EQ(from_utf8(bytes, CodePage::utf8), bytes);
}

// LC_CTYPE is switched for a moment and put back.
class SystemCodePage : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }
  std::string saved_ = std::setlocale(LC_CTYPE, nullptr);
};

TEST_F(SystemCodePage, Utf8ForOtherLocales) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    if (!std::setlocale(LC_CTYPE, name)) continue;
    EXPECT_EQ(system_code_page(), CodePage::utf8) << name;
  }
}

TEST_F(SystemCodePage, Cp1251ForCp1251Locale) {
  if (!std::setlocale(LC_CTYPE, "ru_RU.CP1251")) GTEST_SKIP() << "no CP1251 locale installed";
  EXPECT_EQ(system_code_page(), CodePage::cp1251);
}

TEST(WriteLinesAtomically, ReplacesFileWithCrLfLines) {
  TempDir dir;
  const auto path = dir.write("settings.txt", "old contents that are longer than the new ones\r\n");
  write_lines_atomically(path, {"first", "", "with\nlf", "last"}, CodePage::utf8);
  EXPECT_EQ(TempDir::read(path), "first\r\n\r\nwith\nlf\r\nlast\r\n");
  EXPECT_EQ(folder_entries(dir), Lines{"settings.txt"});
  EXPECT_EQ(read_texts(path, CodePage::utf8, 10), (Lines{"first", "", "with\nlf", "last"}));
}

TEST(WriteLinesAtomically, CreatesFileWithNormalPermissions) {
  TempDir dir;
  const auto path = dir.file("new.txt");
  const mode_t saved = umask(027);
  write_lines_atomically(path, {}, CodePage::utf8);
  umask(saved);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(folder_entries(dir), Lines{"new.txt"});
}

TEST(WriteLinesAtomically, Cp1251RoundTrip) {
  TempDir dir;
  const auto path = dir.file("log.txt");
  const Lines lines = {"Файл настроек сохранен", "Ёлка: 5 €", "中"};
  write_lines_atomically(path, lines, CodePage::cp1251);
  EXPECT_EQ(TempDir::read(path),
            "\xD4\xE0\xE9\xEB \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA \xF1\xEE\xF5\xF0\xE0\xED\xE5\xED"
            "\r\n\xA8\xEB\xEA\xE0: 5 \x88\r\n?\r\n");
  EXPECT_EQ(read_texts(path, CodePage::cp1251, 10),
            (Lines{"Файл настроек сохранен", "Ёлка: 5 €", "?"}));
  EXPECT_EQ(read_last_line(path, CodePage::cp1251, 100).text, "?");
}

TEST(WriteLinesAtomically, MissingFolderFails) {
  TempDir dir;
  const auto path = dir.file("no-such-folder/settings.txt");
  EXPECT_EQ(failure_text([&] { write_lines_atomically(path, {"x"}, CodePage::utf8); }),
            "No such file or directory");
  EXPECT_EQ(folder_entries(dir), Lines{});
}

// A save replaces only a regular file: a folder, a FIFO or a device, named or reached through a
// link, is refused by name and stays as it is, with nothing left beside it.
TEST(WriteLinesAtomically, RefusesTargetsThatAreNotRegularFiles) {
  TempDir dir;
  const auto folder = dir.file("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const auto fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto to_fifo = dir.file("to_fifo");
  ASSERT_EQ(symlink("fifo", to_fifo.c_str()), 0);
  struct Case {
    std::string path, refusal;
  };
  std::vector<Case> cases = {{folder, folder + ": Is a directory"},
                             {fifo, fifo + ": " + kNotRegularFile},
                             {to_fifo, fifo + ": " + kNotRegularFile}};
  // The device of /dev/zero, made here: a save through a link to it must not replace it.
  const auto zero = dir.file("zero");
  if (mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {
    ASSERT_EQ(symlink("zero", dir.file("to_zero").c_str()), 0);
    cases.push_back({dir.file("to_zero"), zero + ": " + kNotRegularFile});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(failure_text([&] { write_lines_atomically(c.path, {"x"}, CodePage::utf8); }),
              c.refusal);
    EXPECT_EQ(refused_target(c.path), c.path + c.refusal.substr(c.refusal.find(": ")));
  }
  EXPECT_EQ(refused_target(dir.file("missing")), "");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  if (std::filesystem::exists(zero)) {
    EXPECT_TRUE(std::filesystem::is_character_file(zero));
    EXPECT_EQ(folder_entries(dir), (Lines{"fifo", "folder", "to_fifo", "to_zero", "zero"}));
  } else {
    EXPECT_EQ(folder_entries(dir), (Lines{"fifo", "folder", "to_fifo"}));
  }
}

TEST(WriteLinesAtomically, FailedWriteKeepsOldFile) {
  TempDir dir;
  const auto path = dir.write("settings.txt", "old\r\n");
  // A file size limit makes write(2) fail part-way with EFBIG.
  struct sigaction ignore {};
  struct sigaction saved_action {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved_action), 0);
  rlimit saved_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
  rlimit small = saved_limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  const std::string text = failure_text(
      [&] { write_lines_atomically(path, Lines(200, std::string(50, 'n')), CodePage::utf8); });

  setrlimit(RLIMIT_FSIZE, &saved_limit);
  sigaction(SIGXFSZ, &saved_action, nullptr);
  EXPECT_EQ(text, "File too large");
  EXPECT_EQ(TempDir::read(path), "old\r\n");
  EXPECT_EQ(folder_entries(dir), Lines{"settings.txt"});
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WriteLinesAtomically, KeepsTheModeOfTheFileItReplaces) {
  TempDir dir;
  const auto path = dir.write("settings.txt", "old\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const mode_t saved = umask(022);
  write_lines_atomically(path, {"new"}, CodePage::utf8);
  umask(saved);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(TempDir::read(path), "new\r\n");
}

// A link stays a link: the file it leads to is replaced, in that file's own folder, and keeps
// its mode; a link whose target is not there yet creates the target.
TEST(WriteLinesAtomically, ReplacesTheTargetOfALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  const auto target = dir.write("real/settings.txt", "old\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const auto link = dir.file("settings.txt");
  ASSERT_EQ(symlink("real/settings.txt", link.c_str()), 0);  // relative to the link's folder
  const auto chain = dir.file("chain");
  ASSERT_EQ(symlink("settings.txt", chain.c_str()), 0);

  write_lines_atomically(chain, {"new"}, CodePage::utf8);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(chain));
  EXPECT_EQ(TempDir::read(target), "new\r\n");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(folder_entries(dir), (Lines{"chain", "real", "settings.txt"}));

  const auto dangling = dir.file("dangling");
  ASSERT_EQ(symlink("real/created.txt", dangling.c_str()), 0);
  EXPECT_EQ(resolve_links(dangling), dir.file("real/created.txt"));
  write_lines_atomically(dangling, {"made"}, CodePage::utf8);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(TempDir::read(dir.file("real/created.txt")), "made\r\n");

  const auto loop = dir.file("loop");
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  EXPECT_EQ(failure_text([&] { write_lines_atomically(loop, {"x"}, CodePage::utf8); }),
            "Too many levels of symbolic links");
}

TEST(SaveLeftovers, OnlyTemporaryFilesOfTheFileAreRemoved) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  for (const char* name :
       {"mytunes.log.tmp-Ab12Cd", "mytunes.log.tmp-000000", "mytunes.log.tmp-Ab12C",
        "mytunes.log.tmp-Ab12Cde", "mytunes.log.tmp-Ab1-Cd", "other.log.tmp-Ab12Cd",
        "mytunes.log.bak", "real/target.tmp-zzzzzz", "real/target.tmp-zzzzz"}) {
    dir.write(name, "x");
  }
  std::filesystem::create_directory(dir.path() / "mytunes.log.tmp-DIRDIR");
  const auto link = dir.file("mytunes.log");
  ASSERT_EQ(symlink("real/target", link.c_str()), 0);

  remove_save_leftovers(link);
  EXPECT_EQ(folder_entries(dir), (Lines{"mytunes.log", "mytunes.log.bak", "mytunes.log.tmp-Ab1-Cd",
                                        "mytunes.log.tmp-Ab12C", "mytunes.log.tmp-Ab12Cde",
                                        "mytunes.log.tmp-DIRDIR", "other.log.tmp-Ab12Cd", "real"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("real/target.tmp-zzzzzz")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("real/target.tmp-zzzzz")));
}

// The backup keeps what is there, readable or not; a regular file stays in its place as well.
// An earlier backup is never replaced: the next free number takes the file.
TEST(KeepBeside, KeepsWhateverIsThere) {
  TempDir dir;
  const auto file = dir.write("settings.txt", "operator's\n");
  dir.write("settings.txt.bak", "an older backup");
  EXPECT_EQ(backup_path(file), file + ".bak.1");
  EXPECT_EQ(keep_beside(file), file + ".bak.1");
  EXPECT_EQ(TempDir::read(file + ".bak"), "an older backup");
  EXPECT_EQ(TempDir::read(file + ".bak.1"), "operator's\n");
  // Kept again before the save (one that failed, say): the same backup, no new one.
  EXPECT_EQ(keep_beside(file), file + ".bak.1");
  // The save that follows replaces the file; the backup keeps the old version.
  write_lines_atomically(file, {"new"}, CodePage::utf8);
  EXPECT_EQ(TempDir::read(file + ".bak.1"), "operator's\n");
  EXPECT_EQ(keep_beside(file), file + ".bak.2");
  EXPECT_EQ(TempDir::read(file + ".bak.2"), "new\r\n");

  // Every name taken: refused, nothing replaced.
  const auto full = dir.write("full.txt", "f");
  dir.write("full.txt.bak", "0");
  for (int n = 1; n <= kMaxBackups; ++n) dir.write("full.txt.bak." + std::to_string(n), "n");
  EXPECT_NE(failure_text([&] { keep_beside(full); }).find("every backup name is taken"),
            std::string::npos);
  EXPECT_EQ(TempDir::read(full + ".bak"), "0");

  // A folder, a FIFO or a device is never moved, here or at a link's end.
  const auto folder = dir.file("folder");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(failure_text([&] { keep_beside(folder); }), folder + ": Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(folder + ".bak"));

  const auto loop = dir.file("loop");
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  EXPECT_EQ(backup_path(loop), loop + ".bak");
  EXPECT_EQ(keep_beside(loop), loop + ".bak");
  EXPECT_TRUE(std::filesystem::is_symlink(loop + ".bak"));

  // Through a link, the target is kept beside the target.
  const auto target = dir.write("target.txt", "t");
  const auto link = dir.file("link");
  ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
  EXPECT_EQ(keep_beside(link), target + ".bak");
  EXPECT_EQ(TempDir::read(target + ".bak"), "t");

  EXPECT_EQ(keep_beside(dir.file("missing")), "");
}

// A file of mode 000 (its owner's, unreadable) is saved readable and writable by its owner, so
// that the next start loads what was saved.
TEST(WriteLinesAtomically, TheOwnerCanAlwaysReadWhatIsSaved) {
  TempDir dir;
  const auto path = dir.write("settings.txt", "old\r\n");
  for (mode_t mode : {0000u, 0400u, 0044u}) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    write_lines_atomically(path, {"new"}, CodePage::utf8);
    EXPECT_EQ(mode_of(path), mode | 0600u) << std::oct << mode;
  }
  EXPECT_EQ(TempDir::read(path), "new\r\n");
}

}  // namespace
}  // namespace column
