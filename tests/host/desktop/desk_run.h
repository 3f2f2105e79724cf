// Running the vortle-cart program (the desktop host on the bare title) from a test: an argument vector (no shell), a working folder of the
// test's own, extra environment, and everything it printed.
//
// The programs keep what they remember beside themselves (rom.cfg, config.ini, keybinds.ini,
// launcher-window.ini, saves/, last_run_report.json and its kept copies, vortle.ini): a run never
// starts one of the shared built programs where it lies. A shared program named to the calls
// below runs from CWD/program/, a folder of the run's own (see private_program).
#pragma once
#include <sys/types.h>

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
// Starts a program the same way and leaves it running: its process id (-1 when it could not be
// started); everything it prints goes to CWD/run_output.txt. ENV adds to the test's environment,
// replacing a variable of the same name.
pid_t desk_spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& cwd);
// The built program NAME in the folder DIR of its own (made when missing): DIR/NAME, a link to
// the built program (a copy where no link can be made), made on first use. Never written to:
// the link shares the built program's file.
std::string private_program(const std::string& dir, const std::string& name = "vortle-cart");
std::string desk_read(const std::string& path);
