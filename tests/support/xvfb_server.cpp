#include "xvfb_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

const char* find_xvfb() {
  static const char* const kPlaces[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb", "/bin/Xvfb"};
  for (const char* p : kPlaces)
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

}  // namespace

bool XvfbServer::start() {
  const char* xvfb = find_xvfb();
  if (!xvfb) {
    error = "Xvfb is not installed";
    return false;
  }
  // The server picks a free display itself and writes its number to the pipe once it accepts
  // connections: no race for a number, and no test ever meets a half-started server.
  int fds[2];
  if (pipe(fds) != 0) {
    error = "no pipe for Xvfb's ready signal";
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
  // -noreset: a server whose last client leaves would otherwise reset and refuse the next test's
  // connection while it does.
  const char* argv[] = {xvfb,           "-displayfd", "3",   "-noreset", "-screen", "0",
                        screen.c_str(), "-nolisten",  "tcp", nullptr};
  pid_t child = 0;
  int rc = posix_spawn(&child, xvfb, &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    error = "Xvfb could not be started";
    return false;
  }
  std::string number;
  // Generous for a loaded machine: up to a minute for the server to come up.
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    error = "Xvfb did not report a display";
    return false;
  }
  pid = child;
  display = std::stoi(number);
  return true;
}

void XvfbServer::stop() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}
