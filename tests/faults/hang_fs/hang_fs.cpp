// hang_fs: a FUSE file system that serves a folder's files and stops answering while a hold file
// exists, as a network share or a stopped file system does: every operation on a file (opening,
// reading, writing, looking it up) waits until the hold file is gone. It records each operation
// that waited, when it began waiting and when it went on, and every write that went in, so that
// a test can count the requests that reached it.
//
//   hang_fs SOURCE HOLD_FILE EVENTS_FILE MOUNTPOINT
//
// The mount goes away when the program ends (auto_unmount); SIGTERM ends it.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_source, g_hold, g_events;

std::string real(const char* path) { return g_source + path; }

void record(const char* what, const char* op, const char* path) {
  const std::string line = std::string(what) + " " + op + " " + path + "\n";
  const int fd = ::open(g_events.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

// Waits while the hold file exists.
void hold(const char* op, const char* path) {
  struct stat st {};
  if (::stat(g_hold.c_str(), &st) != 0) return;
  record("wait", op, path);
  while (::stat(g_hold.c_str(), &st) == 0) ::usleep(5000);
  record("done", op, path);
}

int fail() { return -errno; }

int op_getattr(const char* path, struct stat* st, fuse_file_info*) {
  if (std::strcmp(path, "/") != 0) hold("getattr", path);
  return ::lstat(real(path).c_str(), st) == 0 ? 0 : fail();
}

int op_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  hold("readdir", path);
  DIR* dir = ::opendir(real(path).c_str());
  if (!dir) return fail();
  while (dirent* e = ::readdir(dir)) fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags{});
  ::closedir(dir);
  return 0;
}

int op_open(const char* path, fuse_file_info* fi) {
  hold("open", path);
  const int fd = ::open(real(path).c_str(), fi->flags & ~O_NONBLOCK);
  if (fd < 0) return fail();
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->direct_io = 1;  // every read comes here, never from the page cache
  return 0;
}

int op_create(const char* path, mode_t mode, fuse_file_info* fi) {
  hold("create", path);
  const int fd = ::open(real(path).c_str(), fi->flags & ~O_NONBLOCK, mode);
  if (fd < 0) return fail();
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int op_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  hold("read", path);
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}

int op_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  hold("write", path);
  // The kernel gives appends at the end it knows; the file's own end is the one that counts.
  const ssize_t n = (fi->flags & O_APPEND) ? ::write(static_cast<int>(fi->fh), buf, size)
                                           : ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
  if (n < 0) return fail();
  record("wrote", "write", path);  // every write that went in, held or not
  return static_cast<int>(n);
}

int op_release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int op_truncate(const char* path, off_t size, fuse_file_info* fi) {
  hold("truncate", path);
  const int r =
      fi ? ::ftruncate(static_cast<int>(fi->fh), size) : ::truncate(real(path).c_str(), size);
  return r == 0 ? 0 : fail();
}

int op_mkdir(const char* path, mode_t mode) {
  hold("mkdir", path);
  return ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail();
}

int op_unlink(const char* path) {
  hold("unlink", path);
  return ::unlink(real(path).c_str()) == 0 ? 0 : fail();
}

int op_rmdir(const char* path) {
  hold("rmdir", path);
  return ::rmdir(real(path).c_str()) == 0 ? 0 : fail();
}

int op_rename(const char* from, const char* to, unsigned int flags) {
  if (flags) return -EINVAL;
  hold("rename", from);
  return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}

int op_utimens(const char* path, const timespec tv[2], fuse_file_info*) {
  hold("utimens", path);
  return ::utimensat(AT_FDCWD, real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int op_chmod(const char* path, mode_t mode, fuse_file_info*) {
  hold("chmod", path);
  return ::chmod(real(path).c_str(), mode) == 0 ? 0 : fail();
}

int op_fsync(const char* path, int, fuse_file_info* fi) {
  hold("fsync", path);
  return ::fsync(static_cast<int>(fi->fh)) == 0 ? 0 : fail();
}

int op_statfs(const char*, struct statvfs* st) {
  return ::statvfs(g_source.c_str(), st) == 0 ? 0 : fail();
}

void* op_init(fuse_conn_info*, fuse_config* cfg) {
  // Nothing cached in the kernel: every look-up and every attribute comes here.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: hang_fs SOURCE HOLD_FILE EVENTS_FILE MOUNTPOINT\n");
    return 2;
  }
  g_source = argv[1];
  g_hold = argv[2];
  g_events = argv[3];
  fuse_operations ops{};
  ops.getattr = op_getattr;
  ops.readdir = op_readdir;
  ops.open = op_open;
  ops.create = op_create;
  ops.read = op_read;
  ops.write = op_write;
  ops.release = op_release;
  ops.truncate = op_truncate;
  ops.mkdir = op_mkdir;
  ops.unlink = op_unlink;
  ops.rmdir = op_rmdir;
  ops.rename = op_rename;
  ops.utimens = op_utimens;
  ops.chmod = op_chmod;
  ops.fsync = op_fsync;
  ops.statfs = op_statfs;
  ops.init = op_init;
  std::vector<char*> args = {argv[0], argv[4], const_cast<char*>("-f"), const_cast<char*>("-o"),
                             const_cast<char*>("auto_unmount")};
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
