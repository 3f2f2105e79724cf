/*
 * Starts helper programs from an argument vector with posix_spawn, then either waits for them or
 * leaves them running. A run that waits feeds the child's standard output to a buffer or a
 * callback. Program lookup walks PATH the way a shell does and checks each candidate with stat and
 * access. Child processes are found by scanning /proc with raw getdents64 and reading each entry's
 * stat file. A pthread_atfork child handler, registered once, closes one chosen descriptor and can
 * tie forked children to their parent; its settings live in atomics that each fork reads.
 */
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool platform_find_program_path(const char* name, char* out, size_t out_size) {
  // OUT is cleared first, so every false return leaves an empty string.
  if (out && out_size) out[0] = 0;
  if (!name || !*name) return false;
  // Copies a found path only when it fits with its terminator; a path of OUT_SIZE characters or
  // more makes a found program report false.
  auto take = [&](const std::string& found) {
    if (!out || found.size() >= out_size) return false;
    std::memcpy(out, found.c_str(), found.size() + 1);
    return true;
  };
  // A name that holds a slash is treated as a path and only checked, never searched for.
  if (strchr(name, '/')) {
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode) || access(name, X_OK) != 0) return false;
    return out ? take(name) : true;
  }
  const char* path = getenv("PATH");
  if (!path) return false;
  const char* p = path;
  while (true) {
    const char* end = strchr(p, ':');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    // An empty PATH element means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".",
    // then /bin.
    std::string candidate = len ? std::string(p, len) : std::string(".");
    candidate += '/';
    candidate += name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return out ? take(candidate) : true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

bool platform_find_program(const char* name) { return platform_find_program_path(name, nullptr, 0); }

int platform_run_capture(const char* const argv[], char* out, size_t out_size) {
  if (out && out_size) out[0] = 0;
  if (!argv || !argv[0]) return -1;
  int fds[2];
  // Both ends close on exec, and the dup2 below gives the child a stdout copy without that flag,
  // so the child keeps no other end of the pipe.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed here, or the reads below never see end of file after the
  // child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }

  // Once OUT holds out_size - 1 bytes, the rest is read into SINK and dropped so the child never
  // blocks on a full pipe; with OUT_SIZE 4 and the output "hello", OUT holds "hel".
  size_t used = 0;
  char sink[256];
  while (true) {
    char* dst = sink;
    size_t room = sizeof sink;
    if (out && used + 1 < out_size) {
      dst = out + used;
      room = out_size - 1 - used;
    }
    ssize_t n = read(fds[0], dst, room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (dst != sink) used += (size_t)n;
  }
  close(fds[0]);
  if (out && out_size) out[used] = 0;

  int status = 0;
  // The wait is retried after EINTR; any other failure, or a child ended by a signal, gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool platform_spawn_detached(const char* const argv[]) {
  if (!argv || !argv[0]) return false;
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must name the file itself; the child is not
  // waited for.
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
  return rc == 0;
}

bool platform_spawn_detached_in(const char* const argv[], const char* cwd) {
  if (!argv || !argv[0]) return false;
  // Nothing of this process is handed on: the standard streams go to /dev/null, every other
  // descriptor is closed (a reader of this process's output or pipes must not wait on the new
  // one) and it leads a session of its own.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; fd++) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // An empty CWD is treated like null, and the child keeps this process's folder.
  if (cwd && *cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

int platform_run_piped(const char* const argv[], const char* cwd,
                       void (*on_output)(void* user, const char* data, size_t size), void* user) {
  if (!argv || !argv[0]) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (cwd && *cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
  pid_t pid = 0;
  // Only standard output is redirected, so whatever the child writes to standard error bypasses
  // ON_OUTPUT.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char block[512];
  while (true) {
    ssize_t n = read(fds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (on_output) on_output(user, block, (size_t)n);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A signal maps to 128 plus its number, the way shells report it: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

long platform_process_id() { return (long)getpid(); }

namespace {
// The text of /proc/N/stat after the name's closing parenthesis holds the state, then the parent's id.
long parent_of(const char* pid_text) {
  // Builds "/proc/" + PID_TEXT + "/stat", copying at most 52 characters of PID_TEXT so that
  // "/stat" and its terminator always fit in the 64 bytes.
  char path[64] = "/proc/";
  size_t n = 6;
  for (const char* p = pid_text; *p && n < sizeof path - 6; p++) path[n++] = *p;
  memcpy(path + n, "/stat", 6);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = 0;
  // The last ')' is used because the program name inside the parentheses may hold one itself: in
  // "42 (a) b) S 7 ..." the parent read is 7.
  const char* close_paren = nullptr;
  for (ssize_t i = 0; i < got; i++)
    if (text[i] == ')') close_paren = text + i;
  if (!close_paren) return -1;
  const char* p = close_paren + 1;
  while (*p == ' ') p++;
  if (!*p || *p == 'Z' || *p == 'X') return -1;  // ended, only not yet collected
  p++;
  while (*p == ' ') p++;
  long parent = 0;
  if (*p < '0' || *p > '9') return -1;
  for (; *p >= '0' && *p <= '9'; p++) parent = parent * 10 + (*p - '0');
  return parent;
}
}  // namespace

int platform_child_processes(long* out, int cap) {
  int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  const long self = (long)getpid();
  int found = 0;
  alignas(8) char block[4096];
  for (;;) {
    long got = syscall(SYS_getdents64, dir, block, sizeof block);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length;
      memcpy(&length, block + at + 16, sizeof length);
      const char* name = block + at + 19;
      at += length;
      // Only names that start with a digit from 1 to 9 are process folders; entries such as "self"
      // are skipped.
      if (name[0] < '1' || name[0] > '9') continue;
      if (parent_of(name) != self) continue;
      long pid = 0;
      for (const char* p = name; *p >= '0' && *p <= '9'; p++) pid = pid * 10 + (*p - '0');
      // Counting goes on past CAP, but the result is clamped back to CAP on return.
      if (found < cap) out[found] = pid;
      found++;
    }
  }
  close(dir);
  return found < cap ? found : cap;
}

namespace {

std::atomic<int> g_fork_drop_fd{-1};
std::atomic<bool> g_fork_end_with_parent{false};
std::atomic<pid_t> g_forking_process{0};

// The prepare handler runs in the parent and records its id, which the child compares with
// getppid.
void before_fork() { g_forking_process.store(getpid()); }

// Runs in the child, where only async-signal-safe calls are allowed.
void in_forked_child() {
  int fd = g_fork_drop_fd.load();
  if (fd >= 0) close(fd);
  if (g_fork_end_with_parent.load()) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forking_process.load()) _exit(1);  // the parent ended before the line above
  }
}

void watch_forks() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  // pthread_once registers the handlers a single time, however often and from whichever setter
  // this is called.
  pthread_once(&once, [] { pthread_atfork(before_fork, nullptr, in_forked_child); });
}

}  // namespace

void platform_fork_drops_descriptor(int fd) {
  watch_forks();
  g_fork_drop_fd.store(fd);
}

void platform_forked_children_end_with_parent(bool on) {
  watch_forks();
  g_fork_end_with_parent.store(on);
}
