/* Faults a player's machine has, put under a program started by a test (LD_PRELOAD), each named
 * by an environment variable:
 *   IOFAULT_READ_EIO=SUFFIX    reads of a file whose path ends with SUFFIX fail with EIO
 *   IOFAULT_WRITE_EIO=PART     writes to a file whose path holds PART fail with EIO
 *   IOFAULT_MKDIR_EROFS=NAME   making a folder whose path is NAME or ends with "/NAME" fails with
 *                              EROFS, as on a read-only disk
 *   IOFAULT_FSYNC_MS=N         every fsync and fdatasync takes N ms more
 *   IOFAULT_FSYNC_LOG=FILE     every fsync appends "main PATH" or "worker PATH" (which thread
 *                              asked, and the file's path) to FILE
 *   IOFAULT_WRITE_ENOSPC=PART  writes to a file whose path holds PART fail with ENOSPC (a full disk)
 *   IOFAULT_WRITE_ENOSPC_UNTIL=FILE  ... only until the file FILE exists (room made again)
 *   IOFAULT_FLOCK_ENOLCK=1     every flock fails with ENOLCK, as on a file system without locks
 *   IOFAULT_OPEN_EROFS=SUFFIX  opening a path that ends with SUFFIX to write fails with EROFS
 * (and three more below: IOFAULT_CLOCK_MS, IOFAULT_WORKER_MKDIR_WAIT, IOFAULT_MKTEMP_EROFS) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int fd_path(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  if (n <= 0) return 0;
  out[n] = 0;
  return 1;
}

static int ends_with(const char* text, const char* tail) {
  size_t a = strlen(text), b = strlen(tail);
  return b > 0 && a >= b && strcmp(text + a - b, tail) == 0;
}

ssize_t read(int fd, void* buf, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const char* tail = getenv("IOFAULT_READ_EIO");
  char path[4096];
  if (tail && *tail && fd_path(fd, path, sizeof path) && ends_with(path, tail)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* part = getenv("IOFAULT_WRITE_EIO");
  char path[4096];
  if (part && *part && fd > 2 && fd_path(fd, path, sizeof path) && strstr(path, part)) {
    errno = EIO;
    return -1;
  }
  const char* full = getenv("IOFAULT_WRITE_ENOSPC");
  const char* until = getenv("IOFAULT_WRITE_ENOSPC_UNTIL");
  if (full && *full && fd > 2 && fd_path(fd, path, sizeof path) && strstr(path, full) &&
      !(until && *until && access(until, F_OK) == 0)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, count);
}

static void worker_mkdir_wait(void);

int mkdir(const char* path, mode_t mode) {
  static int (*real)(const char*, mode_t);
  if (!real) real = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
  worker_mkdir_wait();
  const char* name = getenv("IOFAULT_MKDIR_EROFS");
  if (name && *name && path) {
    char tail[4200];
    snprintf(tail, sizeof tail, "/%s", name);
    if (strcmp(path, name) == 0 || ends_with(path, tail)) {
      errno = EROFS;
      return -1;
    }
  }
  return real(path, mode);
}

static void before_sync(int fd) {
  const char* log = getenv("IOFAULT_FSYNC_LOG");
  if (log && *log) {
    char path[4096] = "?", line[4200];
    fd_path(fd, path, sizeof path);
    int main_thread = syscall(SYS_gettid) == getpid();
    int n = snprintf(line, sizeof line, "%s %s\n", main_thread ? "main" : "worker", path);
    int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      ssize_t (*real_write)(int, const void*, size_t) =
          (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
      if (real_write && n > 0) real_write(out, line, (size_t)n);
      close(out);
    }
  }
  const char* ms = getenv("IOFAULT_FSYNC_MS");
  if (ms && atoi(ms) > 0) {
    struct timespec t = {atoi(ms) / 1000, (long)(atoi(ms) % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  before_sync(fd);
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  before_sync(fd);
  return real(fd);
}

#include <stdarg.h>
#include <sys/file.h>

int flock(int fd, int operation) {
  static int (*real)(int, int);
  if (!real) real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  const char* off = getenv("IOFAULT_FLOCK_ENOLCK");
  if (off && *off == '1') {
    errno = ENOLCK;
    return -1;
  }
  return real(fd, operation);
}

static int open_refused(const char* path, int flags) {
  const char* tail = getenv("IOFAULT_OPEN_EROFS");
  return tail && *tail && path && (flags & (O_WRONLY | O_RDWR | O_CREAT)) && ends_with(path, tail);
}

int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (open_refused(path, flags)) {
    errno = EROFS;
    return -1;
  }
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (open_refused(path, flags)) {
    errno = EROFS;
    return -1;
  }
  return real(path, flags, mode);
}

/* Two more, for the order of events and the wall clock:
 *   IOFAULT_CLOCK_MS=N         the wall clock (CLOCK_REALTIME) as the program's own code reads it
 *                              stands at N ms since 1970, UTC; the libraries' own reads (timed
 *                              waits) keep the real one
 *   IOFAULT_WORKER_MKDIR_WAIT=[FROM:]UNTIL  once the file FROM exists (from the start without
 *                              one), making a folder on any thread but the main one waits until
 *                              the file UNTIL exists (a minute at most): a write of a writer's
 *                              thread is held while the main thread goes on */
#include <link.h>
#include <stdint.h>

struct fault_find {
  uintptr_t addr;
  int index;
  int found;
};

static int fault_find_object(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct fault_find* f = (struct fault_find*)data;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* ph = &info->dlpi_phdr[i];
    if (ph->p_type != PT_LOAD) continue;
    uintptr_t lo = (uintptr_t)info->dlpi_addr + ph->p_vaddr;
    if (f->addr >= lo && f->addr < lo + ph->p_memsz) {
      f->found = 1;
      return 1;
    }
  }
  f->index++;
  return 0;
}

/* Whether ADDRESS lies in the program itself (the first object loaded), not in a library. */
static int in_program(void* address) {
  struct fault_find f = {(uintptr_t)address, 0, 0};
  dl_iterate_phdr(fault_find_object, &f);
  return f.found && f.index == 0;
}

int clock_gettime(clockid_t id, struct timespec* t) {
  static int (*real)(clockid_t, struct timespec*);
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  const char* ms = getenv("IOFAULT_CLOCK_MS");
  if (id == CLOCK_REALTIME && t && ms && *ms && in_program(__builtin_return_address(0))) {
    unsigned long long n = strtoull(ms, NULL, 10);
    t->tv_sec = (time_t)(n / 1000);
    t->tv_nsec = (long)(n % 1000) * 1000000L;
    return 0;
  }
  return real(id, t);
}

static void worker_mkdir_wait(void) {
  const char* gate = getenv("IOFAULT_WORKER_MKDIR_WAIT");
  if (!gate || !*gate || syscall(SYS_gettid) == getpid()) return;
  char from[4096] = "";
  const char* until = strchr(gate, ':');
  if (until) {
    snprintf(from, sizeof from, "%.*s", (int)(until - gate), gate);
    ++until;
    if (access(from, F_OK) != 0) return;  /* not holding yet */
  } else {
    until = gate;
  }
  for (int i = 0; i < 6000 && access(until, F_OK) != 0; ++i) {
    struct timespec t = {0, 10000000L};
    nanosleep(&t, NULL);
  }
}

/*   IOFAULT_MKTEMP_EROFS=PART  making a temporary file (mkstemp, mkostemp) whose name holds PART
 *                              fails with EROFS, as in a folder on a read-only disk */
static int mktemp_refused(const char* name) {
  const char* part = getenv("IOFAULT_MKTEMP_EROFS");
  return part && *part && name && strstr(name, part);
}

int mkostemp(char* name, int flags) {
  static int (*real)(char*, int);
  if (!real) real = (int (*)(char*, int))dlsym(RTLD_NEXT, "mkostemp");
  if (mktemp_refused(name)) {
    errno = EROFS;
    return -1;
  }
  return real(name, flags);
}

int mkstemp(char* name) {
  static int (*real)(char*);
  if (!real) real = (int (*)(char*))dlsym(RTLD_NEXT, "mkstemp");
  if (mktemp_refused(name)) {
    errno = EROFS;
    return -1;
  }
  return real(name);
}
