/*
 * Checks how a folder browser's lists are filled: the drives from the system's mount table, then
 * the chain of parent folders, the subfolders and the files of one opened folder. The mount table
 * is mostly given as text, so its results don't depend on the machine. The folder tests work on a
 * real tree, built anew for each test, and follow one PathLists through opening, a failed opening,
 * a start and a refresh.
 */
#include "model/path_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "temp_dir.h"

namespace column {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Names = std::vector<std::string>;

// In each line the fifth field is the mount point and the filesystem type follows the lone dash.
// The table writes a blank inside a path as the octal escape \040, which has to come back as a
// blank.
TEST(MountPoints, RealFilesystemsOnlyWithTheRootFirst) {
  // A desktop's table in a container: the root is an overlay, a USB stick's label has a blank.
  const char* mountinfo =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "23 28 0:22 / /sys rw,relatime shared:7 - sysfs sysfs rw\n"
      "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
      "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
      "28 1 0:40 / / rw,relatime master:1 - overlay overlay rw,lowerdir=/x\n"
      "41 32 0:38 / /sys/fs/cgroup/systemd rw - cgroup cgroup rw,name=systemd\n"
      "50 28 8:17 / /media/usb\\040stick rw,nosuid shared:40 - vfat /dev/sdb1 rw\n"
      "51 28 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
      "52 28 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
      "53 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "54 28 8:2 /srv /home rw - ext4 /dev/sda2 rw\n"  // the same place mounted twice
      "55 28 0:60 / /run/user/1000/doc rw - fuse.portal portal rw\n"
      "garbage line\n";
  // The device does not decide: the overlay root and the nfs4 share stay, while squashfs goes
  // although it names /dev/loop0. /home is mounted twice but listed once.
  EXPECT_EQ(mount_points_from_mountinfo(mountinfo),
            (Names{"/", "/home", "/media/usb stick", "/mnt/share"}));
}

TEST(MountPoints, AnUnreadableTableStillGivesTheRoot) {
  EXPECT_EQ(mount_points_from_mountinfo(""), Names{"/"});
  // This reads the running machine's own table, so only the root in first place can be expected.
  const Names here = list_drives();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.front(), "/");
}

// `base` is initialised from `dir`, so it must stay declared after it.
struct Tree : ::testing::Test {
  TempDir dir;
  std::string base = dir.path().string();
  void SetUp() override {
    fs::create_directories(dir.path() / "b_folder" / "inner");
    fs::create_directories(dir.path() / "a_folder");
    fs::create_directories(dir.path() / "ab");
    dir.write("z.log", "");
    dir.write(".hidden", "");
    dir.write("b_folder/keeper.log", "");
    fs::create_directory_symlink(dir.path() / "a_folder", dir.path() / "link_to_a");
    // The link's target doesn't exist, so it can't count as a folder; the tests expect it among
    // the files.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "broken");
  }
};

TEST_F(Tree, AFolderListsItsSubfoldersAndEveryFile) {
  PathLists lists;
  lists.drives = {"/"};
  open_folder(lists, base);
  EXPECT_EQ(lists.folder, base);
  EXPECT_EQ(lists.files, (Names{".hidden", "broken", "z.log"}));
  // The chain from the drive's root down to the folder, then its subfolders.
  Names chain{"/"};
  // For a base of /tmp/x the chain becomes "/", "/tmp", "/tmp/x", and folder_index is 2, the last
  // of the chain.
  fs::path step = "/";
  for (const fs::path& part : fs::path(base).relative_path())
    chain.push_back((step /= part).string());
  ASSERT_EQ(lists.folder_index, static_cast<int>(chain.size()) - 1);
  Names expected = chain;
  // A link to a folder is listed as a subfolder, under its own path and not its target's.
  for (const char* name : {"a_folder", "ab", "b_folder", "link_to_a"})
    expected.push_back(base + "/" + name);
  EXPECT_EQ(lists.folders, expected);
  EXPECT_EQ(folder_caption(lists, 0), "/");
  EXPECT_EQ(folder_caption(lists, lists.folder_index), fs::path(base).filename().string());
  EXPECT_EQ(folder_caption(lists, lists.folder_index + 1), "a_folder");
  EXPECT_EQ(find_file(lists, "z.log"), 2);
  EXPECT_FALSE(find_file(lists, "a_folder").has_value());
}

TEST_F(Tree, TheChainStartsAtTheDriveTheFolderLiesOn) {
  PathLists lists;
  // base/a_folder stands for a mounted volume; base/ab only shares the first letter with it.
  lists.drives = {"/", base + "/a_folder"};
  // Both drives contain this folder and the deeper one is taken. The closing slash is dropped from
  // the stored path.
  open_folder(lists, base + "/a_folder/");
  EXPECT_EQ(lists.drive, 1);
  EXPECT_EQ(lists.folders.at(0), base + "/a_folder");
  EXPECT_EQ(lists.folder_index, 0);
  EXPECT_EQ(lists.folder, base + "/a_folder");

  open_folder(lists, base + "/ab");
  EXPECT_EQ(lists.drive, 0);
  EXPECT_EQ(lists.folders.at(0), "/");

  // A chosen drive stays chosen while the folder lies on it.
  open_folder(lists, base + "/a_folder");
  // The same folder gave drive 1 above; now drive 0 is current and "/" contains it too, so it
  // stays.
  EXPECT_EQ(lists.drive, 0);
}

TEST_F(Tree, DotsAreResolvedInThePath) {
  PathLists lists;
  lists.drives = {"/"};
  open_folder(lists, base + "/b_folder/inner/../.");
  EXPECT_EQ(lists.folder, base + "/b_folder");
  EXPECT_EQ(lists.files, Names{"keeper.log"});
  EXPECT_EQ(lists.folders.back(), base + "/b_folder/inner");
}

TEST_F(Tree, AFolderThatCannotBeOpenedLeavesTheListsAsTheyWere) {
  PathLists lists;
  lists.drives = {"/"};
  open_folder(lists, base + "/b_folder");
  // A copy to compare with, since both a missing folder and a plain file must fail before the
  // lists change.
  const PathLists before = lists;
  EXPECT_THROW(open_folder(lists, base + "/missing"), Failure);
  EXPECT_THROW(open_folder(lists, base + "/z.log"), Failure);
  EXPECT_EQ(lists.folder, before.folder);
  EXPECT_EQ(lists.folders, before.folders);
  EXPECT_EQ(lists.files, before.files);
}

TEST_F(Tree, StartingAtAMissingFolderFallsBackToItsNearestParent) {
  PathLists lists;
  // Neither "gone" nor "deeper" exists, so the start climbs two levels to base. The drives are
  // filled here too, as the test sets none.
  start_lists(lists, base + "/gone/deeper");
  EXPECT_TRUE(lists.started);
  EXPECT_EQ(lists.folder, base);
  EXPECT_EQ(lists.drives.front(), "/");

  // A refresh reads the folder anew.
  fs::remove_all(dir.path() / "b_folder");
  dir.write("later.log", "");
  refresh_lists(lists);
  EXPECT_EQ(lists.files, (Names{".hidden", "broken", "later.log", "z.log"}));
  EXPECT_EQ(std::count(lists.folders.begin(), lists.folders.end(), base + "/b_folder"), 0);
}

TEST(FilePath, OneSeparatorBetweenTheFolderAndTheName) {
  // The root already ends in a separator, so none is added; other folders get one.
  EXPECT_EQ(file_path("/", "keeper.log"), "/keeper.log");
  EXPECT_EQ(file_path("/var/log", "keeper.log"), "/var/log/keeper.log");
  EXPECT_EQ(file_path("/media/usb stick", "a b.log"), "/media/usb stick/a b.log");
}

}  // namespace
}  // namespace column
