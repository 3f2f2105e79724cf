// Running the vortle-cart program (the desktop host on the bare title) from a test: an argument vector (no shell), a working folder of the
// test's own, extra environment, and everything it printed.
#pragma once
#include <csignal>
#include <string>
#include <vector>

struct DeskRun {
  int exit_code;  // -1 when it could not be started or did not exit normally
  std::string output;
};
DeskRun desk_run(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd);
// The same with another copy of the program (one beside its own rom.cfg and config.ini).
DeskRun desk_run_program(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd);
// Runs a program until the file MARKER appears (its output is buffered, so a file it writes tells
// when it got somewhere), gives it GRACE more seconds, then sends it SIG (by default SIGINT, which
// SDL turns into a quit event); a program that gets nowhere within SECONDS is killed (exit code -1).
DeskRun desk_run_until(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd, const std::string& marker,
                       int seconds, int sig = SIGINT, int grace = 5);
std::string desk_read(const std::string& path);
