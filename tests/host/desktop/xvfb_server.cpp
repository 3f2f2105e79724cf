/*
 * Starts a private Xvfb display for the window tests and stops it again. start looks for the
 * binary in three fixed places, then walks display numbers, skipping any whose lock file or socket
 * already exists. It spawns the server and polls for its socket, filling pid and display on
 * success or error on failure. stop terminates the recorded child and sets pid to -1, the value
 * the fixtures read as no server.
 */
#include "xvfb_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

const char* find_xvfb() {
  static const char* const kPlaces[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb", "/bin/Xvfb"};
  for (const char* p : kPlaces)
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

void nap_ms(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

bool XvfbServer::start() {
  const char* xvfb = find_xvfb();
  if (!xvfb) {
    error = "Xvfb is not installed";
    return false;
  }
  // Starting at 90 plus the pid modulo 200 spreads parallel test processes apart: pid 1234 starts
  // at display 124, and the search stops before 400.
  for (int n = 90 + (int)(getpid() % 200); n < 400; ++n) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    if (exists(lock) || exists(sock)) continue;
    std::string disp = ":" + std::to_string(n);
    const char* argv[] = {xvfb, disp.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, xvfb, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) continue;
    // Wait (generously, for a loaded machine) until the server's socket appears or it exits.
    for (int i = 0; i < 600; ++i) {
      if (exists(sock)) {
        pid = child;
        display = n;
        nap_ms(100);
        return true;
      }
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) break;  // lost a race for the number
      nap_ms(50);
    }
    // After 600 polls of 50 ms (about 30 seconds) with no socket, a server still running is
    // terminated and reaped before the next number is tried.
    if (waitpid(child, nullptr, WNOHANG) == 0) {
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  }
  error = "Xvfb did not start on any free display";
  return false;
}

void XvfbServer::stop() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}
