// Running the vortle-cart program (the desktop host on the bare title) from a test: an argument vector (no shell), a working folder of the
// test's own, extra environment, and everything it printed.
#pragma once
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
std::string desk_read(const std::string& path);
