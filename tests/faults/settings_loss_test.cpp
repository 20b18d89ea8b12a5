// The operator's settings file is never lost without a word: only a file that is not there
// counts as missing; one that could not be read or did not read whole is kept beside as
// "<file>.bak" before the first save replaces it, and the status box says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/text_file.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::crlf_lines;
using testing::TempDir;
namespace fs = std::filesystem;

// The lines of the file a first start writes.
std::vector<std::string> saved_lines() {
  ControllerFixture f;
  create_window(f.c);
  return settings_lines(f.c);
}

// The writer's file with one line replaced.
std::string with_line(int n, const std::string& text) {
  std::vector<std::string> lines = saved_lines();
  lines[static_cast<std::size_t>(n - 1)] = text;
  return crlf_lines(lines);
}

enum class Kept { same_bytes, folder, fifo, link };

struct LossCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // puts the file in place as mytunes.log
  const char* first_line;                    // the warning's first line
  Kept kept;
};

void write(const TempDir& dir, const std::string& bytes) { dir.write("mytunes.log", bytes); }

const LossCase kLossCases[] = {
    {"bare line feeds",
     [](const TempDir& d) {
       std::string lf;
       for (const auto& l : saved_lines()) lf += l + "\n";
       write(d, lf);
     },
     "Файл настроек загружен не полностью.", Kept::same_bytes},
    {"110 lines",
     [](const TempDir& d) {
       std::vector<std::string> lines = saved_lines();
       lines.pop_back();
       write(d, crlf_lines(lines));
     },
     "Файл настроек загружен не полностью.", Kept::same_bytes},
    {"a threshold out of range", [](const TempDir& d) { write(d, with_line(68, " 1500 ")); },
     "Файл настроек загружен не полностью.", Kept::same_bytes},
    {"a line longer than any setting",
     [](const TempDir& d) { write(d, with_line(98, std::string(5000, 'x'))); },
     "Файл настроек загружен не полностью.", Kept::same_bytes},
    {"a folder", [](const TempDir& d) { fs::create_directory(d.path() / "mytunes.log"); },
     "Файл настроек не загружен: Is a directory", Kept::folder},
    {"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("mytunes.log").c_str(), 0644), 0); },
     "Файл настроек не загружен: Not a regular file", Kept::fifo},
    {"a loop of links",
     [](const TempDir& d) { ASSERT_EQ(symlink("mytunes.log", d.file("mytunes.log").c_str()), 0); },
     "Файл настроек не загружен: Too many levels of symbolic links", Kept::link},
};

TEST(SettingsLoss, AFileThatDidNotLoadWholeIsKeptBeforeTheFirstSave) {
  alarm(30);  // a FIFO that blocked the start would hang here: the alarm ends the test instead
  for (const LossCase& lc : kLossCases) {
    SCOPED_TRACE(lc.name);
    ControllerFixture f;
    lc.make(f.dir);
    const std::string path = f.c.settings_path;
    const std::string backup = path + ".bak";
    const std::string before = lc.kept == Kept::same_bytes ? TempDir::read(path) : "";
    create_window(f.c);
    const std::string warning =
        std::string(lc.first_line) + "\r\nПрежний файл будет сохранен как " + backup;
    EXPECT_EQ(f.c.state.News, "Клапан закрыт\r\n" + warning);
    EXPECT_EQ(f.c.state.step_up, "1000");  // a refused line keeps its field
    // The per-cycle check never waits either, and nothing is replaced until a save.
    check_settings(f.c);
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup)));
    if (lc.kept == Kept::same_bytes) {
      EXPECT_EQ(TempDir::read(path), before);
    }

    save_settings(f.c);
    EXPECT_EQ(f.c.state.News, "Файл настроек сохранен\r\nПрежний файл сохранен как " + backup);
    EXPECT_EQ(f.settings_file(), settings_lines(f.c));
    const fs::file_status kept = fs::symlink_status(backup);
    switch (lc.kept) {
      case Kept::same_bytes:
        EXPECT_EQ(TempDir::read(backup), before);
        break;
      case Kept::folder:
        EXPECT_TRUE(fs::is_directory(kept));
        break;
      case Kept::fifo:
        EXPECT_TRUE(fs::is_fifo(kept));
        break;
      case Kept::link:
        EXPECT_TRUE(fs::is_symlink(kept));
        break;
    }
    // Once kept, later saves just save; the backup stays the operator's version.
    save_settings(f.c);
    EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
    if (lc.kept == Kept::same_bytes) {
      EXPECT_EQ(TempDir::read(backup), before);
    }
  }
  alarm(0);
}

TEST(SettingsLoss, AWholeFileIsReplacedWithoutABackup) {
  ControllerFixture f;
  f.dir.write("mytunes.log", crlf_lines(saved_lines()));
  create_window(f.c);
  EXPECT_EQ(f.c.state.News, "Клапан закрыт");
  save_settings(f.c);
  EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
  EXPECT_FALSE(fs::exists(f.c.settings_path + ".bak"));
}

TEST(SettingsLoss, ASaveThatCannotKeepTheFileLeavesItAsItWas) {
  ControllerFixture f;
  const std::string bytes = with_line(68, "abc");
  f.dir.write("mytunes.log", bytes);
  fs::create_directories(f.dir.path() / "mytunes.log.bak" / "inside");
  create_window(f.c);
  for (int attempt = 0; attempt < 2; ++attempt) {
    save_settings(f.c);
    EXPECT_EQ(f.c.state.News, "Файл настроек не сохранен\r\nIs a directory");
    EXPECT_EQ(f.file_bytes(), bytes);
  }
}

// A file far beyond any settings file (a gigabyte without a line end, sparse on disk) reads no
// more than the bound: the start goes on with every setting as it was.
TEST(SettingsLoss, AHugeFileIsReadOnlyUpToTheBound) {
  ControllerFixture f;
  const int fd = ::open(f.c.settings_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  create_window(f.c);
  EXPECT_EQ(settings_lines(f.c), saved_lines());
  EXPECT_EQ(f.c.state.News,
            "Клапан закрыт\r\nФайл настроек загружен не полностью.\r\n"
            "Прежний файл будет сохранен как " +
                f.c.settings_path + ".bak");
}

TEST(SettingsLoss, AMarkedFileThatDidNotReadWholeIsKeptToo) {
  ControllerFixture f;
  create_window(f.c);
  std::vector<std::string> lines = saved_lines();
  lines[0] = " 1 ";
  lines[67] = " 900 ";
  lines.resize(100);
  const std::string edited = crlf_lines(lines);
  f.dir.write("mytunes.log", edited);
  check_settings(f.c);
  EXPECT_EQ(f.c.state.V[1].value(), 900);
  EXPECT_EQ(f.c.state.News,
            "Файл настроек изменен из внешнего источника.\r\nИспользуются измененные настройки.\r\n"
            "Файл настроек загружен не полностью.\r\nПрежний файл будет сохранен как " +
                f.c.settings_path + ".bak");
  save_settings(f.c);
  EXPECT_EQ(TempDir::read(f.c.settings_path + ".bak"), edited);
}

// A link whose target is not there counts as missing: the defaults are saved through it.
TEST(SettingsLoss, ALinkToAFileNotThereIsMissingAndTheSaveCreatesItsTarget) {
  ControllerFixture f;
  fs::create_directory(f.dir.path() / "real");
  ASSERT_EQ(symlink("real/settings.txt", f.c.settings_path.c_str()), 0);
  create_window(f.c);
  EXPECT_TRUE(fs::is_symlink(f.c.settings_path));
  EXPECT_EQ(split_lines(TempDir::read(f.dir.file("real/settings.txt"))), saved_lines());
}

TEST(SettingsLinks, ASaveReplacesTheLinkTargetAndKeepsItsMode) {
  ControllerFixture f;
  fs::create_directory(f.dir.path() / "real");
  const std::string target = f.dir.write("real/settings.txt", crlf_lines(saved_lines()));
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(symlink("real/settings.txt", f.c.settings_path.c_str()), 0);
  f.dir.write("mytunes.log.tmp-a1B2c3", "left by a killed save");
  f.dir.write("real/settings.txt.tmp-Z9y8X7", "left by a killed save");
  create_window(f.c);
  EXPECT_FALSE(fs::exists(f.dir.file("mytunes.log.tmp-a1B2c3")));
  EXPECT_FALSE(fs::exists(f.dir.file("real/settings.txt.tmp-Z9y8X7")));

  assign_bar(f.c, f.c.state.V[1], 900);
  EXPECT_EQ(f.c.state.News, "Файл настроек сохранен");
  EXPECT_TRUE(fs::is_symlink(f.c.settings_path));
  EXPECT_EQ(split_lines(TempDir::read(target))[67], " 900 ");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace column
