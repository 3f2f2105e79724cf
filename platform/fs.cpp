#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool platform_exe_path(char* buf, size_t size) {
  if (!buf || size < 2) return false;
  ssize_t n = readlink("/proc/self/exe", buf, size - 1);
  if (n <= 0 || (size_t)n >= size - 1) {
    buf[0] = 0;
    return false;
  }
  buf[n] = 0;
  return true;
}

bool platform_getcwd(char* buf, size_t size) {
  if (!buf || size == 0) return false;
  if (!getcwd(buf, size)) {
    buf[0] = 0;
    return false;
  }
  return true;
}

bool platform_chdir(const char* path) { return path && chdir(path) == 0; }
int platform_mkdir(const char* path) { return path && mkdir(path, 0777) == 0 ? 0 : -1; }

bool platform_file_exists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_path_exists(const char* path) {
  struct stat st;
  return path && *path && lstat(path, &st) == 0;
}

bool platform_remove(const char* path) { return path && unlink(path) == 0; }
bool platform_path_is_absolute(const char* path) { return path && path[0] == '/'; }
bool platform_is_separator(char c) { return c == '/'; }

static bool fsync_folder_of(const char* path) {
  char dir[4096];
  size_t n = strlen(path);
  if (n >= sizeof dir) return false;
  memcpy(dir, path, n + 1);
  char* slash = strrchr(dir, '/');
  if (!slash) {
    strcpy(dir, ".");
  } else if (slash == dir) {
    dir[1] = 0;
  } else {
    *slash = 0;
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool platform_link_target(const char* path, char* out, size_t size) {
  if (!path || !*path || !out || size < 2) return false;
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      if (cur.size() >= size) {
        errno = ENAMETOOLONG;
        return false;
      }
      memcpy(out, cur.c_str(), cur.size() + 1);
      return true;
    }
    char link[4096];
    ssize_t n = readlink(cur.c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = 0;
    if (link[0] == '/') {
      cur = link;
    } else {
      size_t slash = cur.rfind('/');
      cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
    }
  }
  errno = ELOOP;
  return false;
}

// The folder part of PATH ("." for a bare name).
static std::string folder_of(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, (size_t)(slash - path));
}

// Where a replacing write of PATH_ARG lands, in RESOLVED: PATH_ARG itself, or for a symbolic link
// the file the link names, also when that file does not exist yet (it is created through the
// link). False (errno ENOENT) when a link names a file in a folder that does not exist: the link
// is never replaced by a plain file.
static bool write_destination(const char* path_arg, char* resolved, size_t size) {
  if (!platform_link_target(path_arg, resolved, size)) return false;
  if (strcmp(resolved, path_arg) != 0 && !platform_dir_exists(folder_of(resolved).c_str())) {
    errno = ENOENT;
    return false;
  }
  return true;
}

static PlatformWriteFault g_write_fault;
void platform_set_write_fault(PlatformWriteFault hook) { g_write_fault = hook; }
static bool write_fault(PlatformWriteStep step) {
  if (!g_write_fault || !g_write_fault(step)) return false;
  errno = EIO;
  return true;
}

// A new temporary beside PATH for a replacing write: PATH.tmpXXXXXX made with O_EXCL, so that nothing
// planted at a fixed name (a file, a link, a pipe) and no second writer's temporary is ever opened.
// Its name in TMP; the descriptor, or -1. CONSULT asks the fault hook first.
static int open_temporary(const char* path, char* tmp, size_t size, bool consult) {
  if ((size_t)snprintf(tmp, size, "%s.tmpXXXXXX", path) >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (consult && write_fault(kWriteStepCreate)) return -1;
  return mkostemp(tmp, O_CLOEXEC);
}

static mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

FILE* platform_create_temporary(const char* path, char* tmp, size_t size) {
  if (!path || !*path || !tmp || !size) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open_temporary(path, tmp, size, true);
  FILE* f = fd >= 0 && fchmod(fd, new_file_mode()) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    int err = errno;
    if (fd >= 0) {
      close(fd);
      unlink(tmp);
    }
    tmp[0] = 0;  // no name a caller's clean-up could remove
    errno = err;
  }
  return f;
}

bool platform_write_file_atomic(const char* path_arg, const void* data, size_t len) {
  if (!path_arg || !*path_arg) return false;
  // A player who keeps the file elsewhere behind a symbolic link keeps the link: the file it points
  // to is the one replaced (or created, when its folder exists).
  char resolved[4096];
  if (!write_destination(path_arg, resolved, sizeof resolved)) return false;
  const char* path = resolved;
  size_t n = strlen(path);
  char tmp[4096];
  if (n + 12 >= sizeof tmp) return false;

  // The rename needs only the folder's permission, so it would replace a file its owner made
  // read-only; the file's own permission decides instead. The write bits are looked at as well
  // because the superuser passes every access check.
  struct stat st;
  bool exists = stat(path, &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path, W_OK) != 0)) {
    errno = S_ISREG(st.st_mode) ? EACCES : EISDIR;
    return false;
  }
  int fd = open_temporary(path, tmp, sizeof tmp, true);
  if (fd < 0) return false;

  // Keep the permissions of the file being replaced; a new file gets the usual 0666 less umask.
  mode_t mode = exists ? st.st_mode & 07777 : new_file_mode();
  bool ok = fchmod(fd, mode) == 0;

  const char* p = static_cast<const char*>(data);
  size_t left = len;
  while (ok && left > 0) {
    ssize_t w = write_fault(kWriteStepData) ? -1 : write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= (size_t)w;
  }
  if (ok && (write_fault(kWriteStepFlush) || fsync(fd) != 0)) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && (write_fault(kWriteStepRename) || rename(tmp, path) != 0)) ok = false;
  if (!ok) {
    int err = errno;
    unlink(tmp);
    errno = err;
    return false;
  }
  // The rename is durable only once the folder entry is on the disk.
  fsync_folder_of(path);
  return true;
}

bool platform_replace_file(const char* from, const char* to) {
  if (!from || !to || !*from || !*to) return false;
  int fd = open(from, O_RDONLY);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(from, to) != 0) return false;
  fsync_folder_of(to);
  return true;
}

bool platform_rename(const char* from, const char* to) { return from && to && rename(from, to) == 0; }

bool platform_folder_writable(const char* folder, int* error_number) {
  std::string name = std::string(folder && *folder ? folder : ".") + "/.write-check-XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back(0);
  int fd = mkstemp(buf.data());
  if (fd < 0) {
    if (error_number) *error_number = errno;
    return false;
  }
  close(fd);
  unlink(buf.data());
  return true;
}

bool platform_is_link(const char* path) {
  struct stat st;
  return path && *path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool platform_dir_exists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes all of DATA to FD, flushes it to the disk and closes it; false (FD closed) on any failure,
// with the step in *FAILED. CONSULT asks the fault hook at each step.
static bool write_flush_close(int fd, const void* data, size_t len, bool consult, PlatformWriteStep* failed) {
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (ok && len > 0) {
    ssize_t w = consult && write_fault(kWriteStepData) ? -1 : write(fd, p, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      *failed = kWriteStepData;
      ok = false;
      break;
    }
    p += w;
    len -= (size_t)w;
  }
  if (ok && ((consult && write_fault(kWriteStepFlush)) || fsync(fd) != 0)) {
    *failed = kWriteStepFlush;
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    *failed = kWriteStepFlush;
    ok = false;
  }
  return ok;
}

// Copies SRC to DST through DST.tmp, flushed before the rename, so that DST is either the old or
// the complete new copy.
static bool copy_file_durable(const char* src, const char* dst, mode_t mode) {
  char tmp[4096];
  if ((size_t)snprintf(tmp, sizeof tmp, "%s.tmpXXXXXX", dst) >= sizeof tmp) return false;
  int in = open(src, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (in < 0) return false;
  // A new name of its own, made here (never a file, link or pipe someone left at a fixed name).
  int out = open_temporary(dst, tmp, sizeof tmp, false);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = fchmod(out, mode) == 0;
  char buf[65536];
  PlatformWriteStep ignored;
  while (ok) {
    ssize_t r = read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    const char* p = buf;
    size_t left = (size_t)r;
    while (ok && left > 0) {
      ssize_t w = write(out, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) ok = false;
      else {
        p += w;
        left -= (size_t)w;
      }
    }
  }
  close(in);
  if (!ok) {
    close(out);
  } else {
    ok = write_flush_close(out, nullptr, 0, false, &ignored);
  }
  if (ok && rename(tmp, dst) != 0) ok = false;
  if (!ok) {
    int err = errno;
    unlink(tmp);
    errno = err;
  }
  return ok;
}

bool platform_write_file_with_backup(const char* path_arg, const void* data, size_t len, PlatformWriteStep* failed) {
  PlatformWriteStep unused;
  if (!failed) failed = &unused;
  *failed = kWriteStepCreate;
  if (!path_arg || !*path_arg || (!data && len)) return false;
  // A save the player keeps elsewhere behind a symbolic link keeps the link: the file it points to
  // is the one replaced (or created, when its folder exists), with its backup and temporary beside it.
  char resolved[4096];
  if (!write_destination(path_arg, resolved, sizeof resolved)) {
    *failed = kWriteStepTarget;
    return false;
  }
  const char* path = resolved;
  char tmp[4096], bak[4096];
  if ((size_t)snprintf(tmp, sizeof tmp, "%s.tmpXXXXXX", path) >= sizeof tmp) return false;
  if ((size_t)snprintf(bak, sizeof bak, "%s.bak", path) >= sizeof bak - 12) return false;

  struct stat st;
  bool exists = stat(path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    *failed = kWriteStepTarget;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  mode_t mode = exists ? st.st_mode & 07777 : new_file_mode();
  int fd = open_temporary(path, tmp, sizeof tmp, true);
  if (fd < 0) return false;
  bool chmod_ok = fchmod(fd, mode) == 0;
  if (!chmod_ok) close(fd);
  if (!chmod_ok || !write_flush_close(fd, data, len, true, failed)) {
    int err = errno;
    unlink(tmp);
    errno = err;
    return false;
  }
  if (exists && (write_fault(kWriteStepBackup) || !copy_file_durable(path, bak, mode))) {
    int err = errno;
    *failed = kWriteStepBackup;
    unlink(tmp);
    errno = err;
    return false;
  }
  if (write_fault(kWriteStepRename) || rename(tmp, path) != 0) {
    int err = errno;
    *failed = kWriteStepRename;
    unlink(tmp);
    errno = err;
    return false;
  }
  fsync_folder_of(path);
  return true;
}

bool platform_list_dir(const char* path, std::vector<PlatformDirEntry>* out) {
  out->clear();
  if (!path || !*path) return false;
  DIR* d = opendir(path);
  if (!d) return false;
  std::string base = path;
  if (base.back() != '/') base += '/';
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    PlatformDirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    entry.is_dir = stat((base + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entry.is_link = lstat((base + e->d_name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    out->push_back(std::move(entry));
  }
  closedir(d);
  return true;
}

int platform_lock_file(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  int rc;
  do rc = flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

void platform_unlock_file(int fd) {
  if (fd >= 0) close(fd);
}

const char* platform_path_kind(const char* path) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}
