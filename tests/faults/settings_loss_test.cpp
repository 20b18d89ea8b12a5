// The operator's settings file is never lost without a word: only a file that is not there
// counts as missing; one that could not be read or did not read whole is kept beside as
// "<file>.bak" (or the next free "<file>.bak.N") before the first save replaces it, and the
// status box says so. What is no regular file is never moved nor replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/text_file.h"
#include "settings/bars.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "system/wiring.h"

namespace column {
namespace {

using testing::ControllerFixture;
using testing::crlf_lines;
using testing::TempDir;
namespace fs = std::filesystem;

// The names in a folder, sorted.
std::vector<std::string> folder_names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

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

enum class Kept { same_bytes, link };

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

// What stands where the file should be and is no regular file (a folder, a FIFO, a device
// reached through a link) is never moved nor replaced: every save is refused by name, and the
// start says so instead of promising a backup.
TEST(SettingsLoss, ATargetThatIsNoRegularFileIsNeverReplaced) {
  alarm(30);  // a FIFO that blocked would hang here: the alarm ends the test instead
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::string target;  // what the refusal names, in the folder
    const char* load;    // why the start could not read it
  };
  const Case cases[] = {
      {"a folder", [](const TempDir& d) { fs::create_directory(d.path() / "mytunes.log"); },
       "mytunes.log", "Is a directory"},
      {"a FIFO",
       [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("mytunes.log").c_str(), 0644), 0); },
       "mytunes.log", kNotRegularFile},
      {"a link to a FIFO",
       [](const TempDir& d) {
         ASSERT_EQ(mkfifo(d.file("pipe").c_str(), 0644), 0);
         ASSERT_EQ(symlink("pipe", d.file("mytunes.log").c_str()), 0);
       },
       "pipe", kNotRegularFile},
      {"a link to a device",
       [](const TempDir& d) {
         if (mknod(d.file("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
           GTEST_SKIP() << "no right to make a device node";
         ASSERT_EQ(symlink("zero", d.file("mytunes.log").c_str()), 0);
       },
       "zero", nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ControllerFixture f;
    tc.make(f.dir);
    if (::testing::Test::IsSkipped()) continue;
    const std::vector<std::string> before = folder_names(f.dir);
    create_window(f.c);
    const std::string refusal =
        f.dir.file(tc.target) + ": " +
        (std::string(tc.load ? tc.load : "") == "Is a directory" ? "Is a directory"
                                                                 : kNotRegularFile);
    if (tc.load) {
      EXPECT_EQ(f.c.state.News,
                "Клапан закрыт\r\nФайл настроек не загружен: " + std::string(tc.load) +
                    "\r\nФайл настроек не будет перезаписан: " + f.c.settings_path + ": " +
                    tc.load);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      save_settings(f.c);
      EXPECT_EQ(f.c.state.News, "Файл настроек не сохранен\r\n" + refusal);
    }
    EXPECT_EQ(folder_names(f.dir), before);
  }
  alarm(0);
}

// An earlier backup is never replaced: with mytunes.log.bak taken, the file is kept as the next
// free number.
TEST(SettingsLoss, AnEarlierBackupIsNeverReplaced) {
  ControllerFixture f;
  const std::string bytes = with_line(68, "abc");
  f.dir.write("mytunes.log", bytes);
  fs::create_directories(f.dir.path() / "mytunes.log.bak" / "inside");
  create_window(f.c);
  EXPECT_EQ(f.c.state.News,
            "Клапан закрыт\r\nФайл настроек загружен не полностью.\r\n"
            "Прежний файл будет сохранен как " +
                f.c.settings_path + ".bak.1");
  save_settings(f.c);
  EXPECT_EQ(f.c.state.News,
            "Файл настроек сохранен\r\nПрежний файл сохранен как " + f.c.settings_path + ".bak.1");
  EXPECT_EQ(TempDir::read(f.c.settings_path + ".bak.1"), bytes);
  EXPECT_TRUE(fs::is_directory(f.dir.path() / "mytunes.log.bak" / "inside"));
}

// The operator's file of mode 000, with the controller running as its owner: the start cannot
// read it, the first save keeps it and writes a file its owner can read, so the next start loads
// what was saved; a later file that again cannot be read is kept beside the first backup,
// which is never replaced.
TEST(SettingsLoss, AnUnreadableFileOfTheOwnerIsKeptAndTheSavedOneLoads) {
  TempDir dir;
  const std::string path = dir.file("mytunes.log");
  const std::string original = with_line(68, " 850 ");
  dir.write("mytunes.log", original);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // As root every file is readable: the owner is then nobody, and the steps run in a child
  // process as nobody.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  auto steps = [&]() -> int {
    auto start = [&](FakePlatform& platform, Controller& c) {
      wire_controller(c);
      c.settings_path = path;
      create_window(c);
      (void)platform;
    };
    {
      FakePlatform platform;
      Controller c{platform, NumberFormat{','}, CodePage::utf8};
      start(platform, c);
      if (c.state.News.find("Файл настроек не загружен: Permission denied") == std::string::npos)
        return 1;
      assign_bar(c, c.state.V[1], 790);
      if (c.state.News.rfind("Файл настроек сохранен\r\nПрежний файл сохранен как", 0) != 0)
        return 2;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 0600) != 0600) return 3;
    for (int run = 0; run < 2; ++run) {
      FakePlatform platform;
      Controller c{platform, NumberFormat{','}, CodePage::utf8};
      start(platform, c);
      // What the save before wrote is what this start loads.
      if (c.state.News != "Клапан закрыт" || c.state.V[1].value() != (run == 0 ? 790 : 780))
        return 4;
      assign_bar(c, c.state.V[1], 780 + run);
      if (c.state.News != "Файл настроек сохранен") return 5;
    }
    ::chmod(path.c_str(), 0);
    {
      FakePlatform platform;
      Controller c{platform, NumberFormat{','}, CodePage::utf8};
      start(platform, c);
      assign_bar(c, c.state.V[1], 770);
      if (c.state.News != "Файл настроек сохранен\r\nПрежний файл сохранен как " + path + ".bak.1")
        return 6;
    }
    ::chmod((path + ".bak").c_str(), 0600);
    if (TempDir::read(path + ".bak") != original) return 7;
    return 0;
  };
  if (!as_root) {
    EXPECT_EQ(steps(), 0);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(steps());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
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
