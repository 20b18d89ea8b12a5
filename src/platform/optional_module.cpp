#include "platform/optional_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

// Where the build puts the modules: relative to the programs' folder when installed, and the
// build tree's folder for programs inside the build tree. Builds that compile the core alone
// (the fuzz targets) have no modules.
#ifndef COLUMN_MODULES_FROM_BIN
#define COLUMN_MODULES_FROM_BIN "../lib/column-controller"
#endif
#ifndef COLUMN_BUILD_TREE
#define COLUMN_BUILD_TREE ""
#endif
#ifndef COLUMN_BUILT_MODULES
#define COLUMN_BUILT_MODULES ""
#endif

namespace column {

namespace {

bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

}  // namespace

std::string module_path(const std::string& module) {
  std::error_code error;
  const std::filesystem::path me = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || me.empty()) return {};
  const std::filesystem::path installed =
      (me.parent_path() / COLUMN_MODULES_FROM_BIN / module).lexically_normal();
  // A program in its build tree takes the tree's modules; an installed one never looks there.
  if (!std::filesystem::exists(installed, error) && inside(me, COLUMN_BUILD_TREE))
    return (std::filesystem::path(COLUMN_BUILT_MODULES) / module).string();
  return installed.string();
}

void* module_entry(const std::string& module, const char* entry, std::string& problem) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;
  std::lock_guard lock(mutex);
  void*& handle = loaded[module];
  if (!handle) {
    const std::string path = module_path(module);
    if (path.empty()) {
      problem = "the module " + module + " cannot be found: this program's place is unknown";
      return nullptr;
    }
    if (!std::filesystem::exists(path)) {
      problem = "the module " + path + " is missing";
      return nullptr;
    }
    // Every symbol now, so that a module that does not fit fails here and not in its first use;
    // local, so that modules never see one another's symbols.
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      problem = "the module " + path + " cannot be loaded: " + (why ? why : "unknown error");
      return nullptr;
    }
  }
  ::dlerror();
  void* function = ::dlsym(handle, entry);
  if (!function) problem = "the module " + module_path(module) + " has no " + entry;
  return function;
}

}  // namespace column
