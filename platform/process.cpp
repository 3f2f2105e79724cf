#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool platform_find_program(const char* name) {
  if (!name || !*name) return false;
  if (strchr(name, '/')) return access(name, X_OK) == 0;
  const char* path = getenv("PATH");
  if (!path) return false;
  const char* p = path;
  while (true) {
    const char* end = strchr(p, ':');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    std::string candidate = len ? std::string(p, len) : std::string(".");
    candidate += '/';
    candidate += name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

int platform_run_capture(const char* const argv[], char* out, size_t out_size) {
  if (out && out_size) out[0] = 0;
  if (!argv || !argv[0]) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }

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
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool platform_spawn_detached(const char* const argv[]) {
  if (!argv || !argv[0]) return false;
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
  return rc == 0;
}

long platform_process_id() { return (long)getpid(); }
