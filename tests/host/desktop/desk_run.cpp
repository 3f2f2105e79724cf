/*
 * Starts test programs as child processes through posix_spawn, each in its own working folder with
 * stdout and stderr sent to CWD/run_output.txt, and reads back what they printed. desk_run and
 * desk_run_program go through desk_run_until with no marker, which simply waits for the exit.
 * desk_spawn builds the argument vector and the merged environment. Through own_folder_program it
 * swaps a shared built program for a per-run link or copy from private_program, so files the
 * program keeps beside itself land in the run's folder.
 */
#include "desk_run.h"

#include "support/test_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A program in the folder of the shared built programs runs from CWD/program/ instead.
std::string own_folder_program(const std::string& program, const std::string& cwd) {
  std::error_code ec;
  const fs::path path(program);
  // test_bin_path("x") serves only for its folder; when the folders differ or cannot be compared,
  // the program runs where it lies.
  if (!fs::equivalent(path.parent_path(), fs::path(test_bin_path("x")).parent_path(), ec) || ec) return program;
  return private_program(cwd + "/program", path.filename().string());
}

}  // namespace

std::string private_program(const std::string& dir, const std::string& name) {
  const std::string program = dir + "/" + name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // An existing DIR/NAME is reused, so later runs share the first run's link and the files beside
  // it.
  if (fs::exists(program, ec)) return program;
  fs::create_hard_link(test_bin_path(name), program, ec);
  // When no hard link can be made, a copy takes its place, given owner read, write and execute so
  // it can be started.
  if (ec) {
    ec.clear();
    fs::copy_file(test_bin_path(name), program, ec);
    fs::permissions(program, fs::perms::owner_all, ec);
  }
  return program;
}

DeskRun desk_run(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd) {
  return desk_run_program(test_bin_path("vortle-cart"), args, env, cwd);
}

DeskRun desk_run_program(const std::string& bin, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd) {
  // An empty marker skips the polling loop, and the call blocks until the program exits.
  return desk_run_until(bin, args, env, cwd, "", 0);
}

pid_t desk_spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& cwd) {
  const std::string bin = own_folder_program(program, cwd);
  const std::string out_path = cwd + "/run_output.txt";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& o : env) {
      size_t eq = o.find('=');
      // The name is compared with its '=': for "SDL_VIDEODRIVER=dummy" eq is 15, so 16 bytes are
      // compared and an inherited SDL_VIDEODRIVER_X entry is kept. An override without '='
      // replaces nothing.
      if (eq != std::string::npos && strncmp(*e, o.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env_store.push_back(*e);
  }
  for (const auto& e : env) env_store.push_back(e);
  std::vector<char*> envp;
  // envp points into env_store's strings, which must stay unchanged until posix_spawn has run.
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Duplicating fd 1 onto 2 puts both streams in one file, in the order they were written.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

DeskRun desk_run_until(const std::string& bin, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd, const std::string& marker,
                       int seconds, int sig, int grace) {
  DeskRun r{-1, ""};
  const std::string out_path = cwd + "/run_output.txt";
  const pid_t pid = desk_spawn(bin, args, env, cwd);
  if (pid < 0) return r;
  int status = 0;
  if (!marker.empty()) {
    // Interrupt the program a few seconds after the marker file appeared; kill it when it never does.
    bool seen = false;
    // Polls every 50 ms: 60 seconds give 1200 polls. A program that exits first returns at once
    // with its output.
    for (int i = 0; i < seconds * 20 && !seen; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        r.output = desk_read(out_path);
        if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
        return r;
      }
      seen = !desk_read(marker).empty();
      if (!seen) usleep(50000);
    }
    if (seen) sleep((unsigned)grace);
    // A program that was SIGKILLed did not exit normally, so its exit_code stays -1.
    kill(pid, seen ? sig : SIGKILL);
  }
  if (waitpid(pid, &status, 0) != pid) return r;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  r.output = desk_read(out_path);
  return r;
}

// A file that cannot be opened yields an empty string, which desk_run_until takes as a marker not
// yet written.
std::string desk_read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
