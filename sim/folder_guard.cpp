/*
 * Tries the lock once; a lock not held and a Failure both end in two lines on err and a null
 * result.
 */
#include "folder_guard.h"

#include <filesystem>
#include <ostream>

#include "platform/failure.h"

namespace column {

std::unique_ptr<FolderLock> take_working_folder(const std::string& program, std::ostream& err) {
  std::error_code ec;
  // With ec a failure does not throw; the folder's line is then empty.
  const std::string folder = std::filesystem::current_path(ec).string();
  try {
    auto lock = std::make_unique<FolderLock>(".");
    if (lock->held()) return lock;
    err << program << ": " << kFolderTaken << '\n' << folder << '\n';
  } catch (const Failure& f) {
    err << program << ": the folder cannot be taken: " << f.what() << '\n' << folder << '\n';
  }
  return nullptr;
}

}  // namespace column
