// The drive, folder and file lists of a path panel, as a model the window draws. Drives are
// the mount points of real filesystems; the folder list is the chain from the drive's mount
// point down to the open folder, then that folder's subfolders; the file list holds every
// file of the open folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace column {

struct PathLists {
  bool started = false;              // the lists are filled the first time the panel opens
  std::vector<std::string> drives;   // mount points, "/" first, then by name
  int drive = -1;                    // the chosen drive, an index into drives
  std::string folder;                // the open folder of the folder list and the file list
  std::vector<std::string> folders;  // full paths: the chain to `folder`, then its subfolders
  int folder_index = -1;             // where `folder` stands in `folders`
  std::vector<std::string> files;    // names of every file in `folder`, by name
};

// The mount points of real filesystems in the text of /proc/self/mountinfo: "/" first, the
// others by name, each once. Kernel and memory filesystems are left out.
std::vector<std::string> mount_points_from_mountinfo(std::string_view mountinfo);

// The drives of this machine: the mount points above that are folders. "/" alone when the
// mount table cannot be read.
std::vector<std::string> list_drives();

// Opens a folder in both lists: its chain from its drive, its subfolders and its files are
// read anew. The chosen drive stays when the folder lies on it, otherwise the drive holding
// it is chosen. Throws Failure with the system's text when the folder cannot be read; the
// lists then stay as they were.
void open_folder(PathLists& lists, const std::string& folder);

// Reads the drive list anew and opens `folder` (the lists start at the working directory).
// A folder that cannot be read gives way to its nearest readable parent; never fails.
void start_lists(PathLists& lists, const std::string& folder);

// Reads the drives and the open folder again, so that files made since are listed.
void refresh_lists(PathLists& lists);

// The path text a chosen file gives: the folder, one "/" and the name ("/" alone at the root).
std::string file_path(const std::string& folder, const std::string& name);

// The caption of a folder-list entry: the mount point for a drive's root, else its last name.
std::string folder_caption(const PathLists& lists, int index);

std::optional<int> find_file(const PathLists& lists, std::string_view name);

}  // namespace column
