/*
 * Turns the kernel's mount table and directory reads into the drive, folder and file lists of a
 * path panel. The mount table's text is parsed into sorted mount points, list_drives keeps those
 * that are folders, and open_folder reads one folder and rebuilds the lists around it. start_lists
 * and refresh_lists renew the drives first and then go through open_nearest, which climbs towards
 * the root until open_folder succeeds. The chosen drive is an index into a list that can change,
 * so each renewal of the drives has to set it again.
 */
#include "model/path_lists.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/failure.h"

namespace column {

namespace fs = std::filesystem;

namespace {

// Filesystems that hold no volume of their own: the kernel's views, memory, containers'
// layers and package images. A drive list of these would bury the disks.
const std::set<std::string, std::less<>> kVirtualTypes = {
    "autofs",          "binfmt_misc", "bpf",         "cgroup",     "cgroup2",
    "configfs",        "debugfs",     "devpts",      "devtmpfs",   "efivarfs",
    "fuse.gvfsd-fuse", "fuse.lxcfs",  "fuse.portal", "fusectl",    "hugetlbfs",
    "mqueue",          "nfsd",        "nsfs",        "overlay",    "proc",
    "pstore",          "ramfs",       "rpc_pipefs",  "securityfs", "selinuxfs",
    "squashfs",        "sysfs",       "tmpfs",       "tracefs"};

// The mount table writes a blank, a tab, a line end and a backslash as three octal digits.
std::string unescape(std::string_view field) {
  // The bounds test comes first, so a backslash near the end of the field is copied as it stands
  // instead of reading past it.
  auto octal = [&](std::size_t j) {
    return j < field.size() && field[j] >= '0' && field[j] <= '7';
  };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      // For example "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// A path without "." and "..", without a trailing "/" except at the root.
std::string normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "/" : s;
}

// The character after the mount point must be a "/", so "/mnt/a" holds "/mnt/a/x" but not
// "/mnt/ab". The root needs its own case because it already ends in that "/".
bool lies_on(const std::string& folder, const std::string& mount) {
  if (mount == "/") return !folder.empty() && folder.front() == '/';
  return folder == mount ||
         (folder.size() > mount.size() && folder.compare(0, mount.size(), mount) == 0 &&
          folder[mount.size()] == '/');
}

// The drive holding a folder: the longest mount point it lies on.
int drive_of(const std::vector<std::string>& drives, const std::string& folder) {
  // With drives "/" and "/home", the folder "/home/u" lies on both and the longer one, index 1,
  // wins. The result is -1 when no drive holds the folder.
  int best = -1;
  for (std::size_t i = 0; i < drives.size(); ++i)
    if (lies_on(folder, drives[i]) &&
        (best < 0 || drives[i].size() > drives[static_cast<std::size_t>(best)].size()))
      best = static_cast<int>(i);
  return best;
}

[[noreturn]] void fail(const std::error_code& ec) { throw_errno(ec.value() ? ec.value() : EIO); }

}  // namespace

// The root is skipped in the loop and put in front at the end, so it stands there exactly once,
// even for an empty text. The search for "-" begins at the seventh field, so a "-" in one of the
// six fixed fields is not taken for the separator; the min keeps a short line from starting the
// search past its end.
std::vector<std::string> mount_points_from_mountinfo(std::string_view mountinfo) {
  std::vector<std::string> points;
  std::istringstream in{std::string(mountinfo)};
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields{std::istream_iterator<std::string>(words),
                                    std::istream_iterator<std::string>()};
    // id parent major:minor root mount-point options [optional fields] - type source ...
    auto dash = std::find(fields.begin() + std::min<std::ptrdiff_t>(6, std::ssize(fields)),
                          fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || std::next(dash) == fields.end()) continue;
    std::string point = unescape(fields[4]);
    // The root is a drive whatever lies there (a container's root is an overlay).
    if (point == "/") continue;
    if (kVirtualTypes.count(*std::next(dash)) != 0) continue;
    points.push_back(point);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  points.insert(points.begin(), "/");
  return points;
}

std::vector<std::string> list_drives() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> drives;
  for (const std::string& point : mount_points_from_mountinfo(text)) {
    // With an error code, is_directory answers false for a mount point it cannot examine instead
    // of throwing, and that drive is left out.
    std::error_code ec;
    // Containers bind single files (hosts, resolv.conf); only folders are drives.
    if (point == "/" || fs::is_directory(point, ec)) drives.push_back(point);
  }
  return drives;
}

// The folder is read completely into local lists before the first change to the caller's, which is
// what leaves them untouched when a Failure is thrown.
void open_folder(PathLists& lists, const std::string& folder) {
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(folder), ec);
  if (ec) fail(ec);
  const std::string open = normal(full);
  std::vector<std::string> subfolders, files;
  fs::directory_iterator it(open, ec);
  if (ec) fail(ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    // A link to a folder is a folder; a broken link is still a file of the folder.
    if (it->is_directory(kind)) {
      subfolders.push_back(it->path().filename().string());
    } else {
      files.push_back(it->path().filename().string());
    }
  }
  // An error while stepping ends the loop as well, so it is tested again here; otherwise a
  // half-read folder would pass for a whole one.
  if (ec) fail(ec);
  std::sort(subfolders.begin(), subfolders.end());
  std::sort(files.begin(), files.end());

  if (lists.drives.empty()) lists.drives = list_drives();
  // The present drive is kept even if a longer mount point also holds the folder: with "/" chosen,
  // "/home/u" stays on "/" although "/home" is a drive too.
  if (lists.drive < 0 || lists.drive >= std::ssize(lists.drives) ||
      !lies_on(open, lists.drives[static_cast<std::size_t>(lists.drive)]))
    lists.drive = drive_of(lists.drives, open);
  const std::string top =
      lists.drive < 0 ? std::string("/") : lists.drives[static_cast<std::size_t>(lists.drive)];

  // From the top "/" to "/home/u" the relative parts are "home" and "u", so the chain is "/",
  // "/home", "/home/u" and folder_index becomes 2. The index is taken before the chain is moved
  // away and the subfolders are added behind it.
  std::vector<std::string> chain{top};
  if (open != top) {
    fs::path step = top;
    for (const fs::path& part : fs::path(open).lexically_relative(top)) {
      step /= part;
      chain.push_back(normal(step));
    }
  }
  lists.folder = open;
  lists.folder_index = static_cast<int>(chain.size()) - 1;
  lists.folders = std::move(chain);
  for (const std::string& name : subfolders) lists.folders.push_back(file_path(open, name));
  lists.files = std::move(files);
}

namespace {

void open_nearest(PathLists& lists, const std::string& folder) {
  std::error_code ec;
  // This copy is made before any list changes, because refresh_lists passes lists.folder itself as
  // the argument.
  fs::path p = fs::absolute(fs::path(folder), ec).lexically_normal();
  if (ec) p = "/";
  for (;;) {
    try {
      open_folder(lists, p.string());
      return;
    } catch (const Failure&) {
      if (!p.has_relative_path()) break;
      // The trailing "/" has to go first: the parent of "/a/b/" is "/a/b", the same folder again,
      // while the parent of "/a/b" is "/a". Each pass thus drops one name, and the loop ends at
      // the root at the latest.
      p = fs::path(normal(p)).parent_path();
    }
  }
  // Not even the root can be read: the lists stand empty there.
  lists.folder = normal(p);
  lists.folders = {lists.folder};
  lists.folder_index = 0;
  lists.files.clear();
}

}  // namespace

void start_lists(PathLists& lists, const std::string& folder) {
  lists.started = true;
  lists.drives = list_drives();
  // No drive is chosen yet, so open_folder picks the one that holds the folder it manages to open.
  lists.drive = -1;
  open_nearest(lists, folder);
}

void refresh_lists(PathLists& lists) {
  // The drive is remembered by its mount point, since its index may shift: "/home" moves from 1 to
  // 2 when "/boot" appears. If it is gone, -1 lets open_folder choose anew.
  std::string chosen;
  if (lists.drive >= 0 && lists.drive < std::ssize(lists.drives))
    chosen = lists.drives[static_cast<std::size_t>(lists.drive)];
  lists.drives = list_drives();
  auto it = std::find(lists.drives.begin(), lists.drives.end(), chosen);
  lists.drive = it == lists.drives.end() ? -1 : static_cast<int>(it - lists.drives.begin());
  open_nearest(lists, lists.folder.empty() ? std::string("/") : lists.folder);
}

std::string file_path(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// An index outside the list, a negative one included, makes at() throw std::out_of_range.
std::string folder_caption(const PathLists& lists, int index) {
  const std::string& path = lists.folders.at(static_cast<std::size_t>(index));
  if (index == 0) return path;
  std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

std::optional<int> find_file(const PathLists& lists, std::string_view name) {
  auto it = std::find(lists.files.begin(), lists.files.end(), name);
  if (it == lists.files.end()) return std::nullopt;
  return static_cast<int>(it - lists.files.begin());
}

}  // namespace column
