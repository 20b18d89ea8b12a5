// The simulator's programs that write the working folder's files (the settings file, the log)
// take the folder as a controller does, so that they never write under a running one.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "platform/linux_platform.h"

namespace column {

// The lock on the current folder for as long as the result lives; nothing, after telling `err`
// that a controller (or another such program) works there, or why the folder cannot be taken.
std::unique_ptr<FolderLock> take_working_folder(const std::string& program, std::ostream& err);

}  // namespace column
