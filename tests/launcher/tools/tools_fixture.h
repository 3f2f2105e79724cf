// Shared pieces of the launcher tools' tests: environment kept and restored, files and folders
// made to order, zips written by the system's Python, child processes waited for.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/test_paths.h"

namespace tools_test {

inline void write_file(const std::string& path, const std::string& text, bool executable = false) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// The system's Python, found once before any test narrows PATH.
// (the interpreter itself, not a wrapper on PATH that needs PATH to find it).
inline std::string find_python3() {
  const char* argv[] = {"python3", "-c", "import sys; sys.stdout.write(sys.executable)", nullptr};
  char out[512];
  return platform_run_capture(argv, out, sizeof out) == 0 && out[0] ? std::string(out) : std::string("python3");
}
inline const std::string kPython3 = find_python3();

// Writes a zip with Python's zipfile: each entry is (name, text); a name starting with "link:"
// becomes a symbolic-link entry pointing at its text.
inline bool make_zip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string code =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "args = sys.argv[2:]\n"
      "for i in range(0, len(args), 2):\n"
      "    name, text = args[i], args[i + 1]\n"
      "    if name.startswith('link:'):\n"
      "        info = zipfile.ZipInfo(name[5:])\n"
      "        info.create_system = 3\n"
      "        info.external_attr = (0o120777 << 16)\n"
      "        z.writestr(info, text)\n"
      "    else:\n"
      "        info = zipfile.ZipInfo(name)\n"
      "        info.create_system = 3\n"
      "        info.external_attr = (0o100755 << 16)\n"
      "        z.writestr(info, text)\n"
      "z.close()\n";
  std::vector<const char*> argv = {kPython3.c_str(), "-c", code.c_str(), zip.c_str()};
  for (const auto& e : entries) {
    argv.push_back(e.first.c_str());
    argv.push_back(e.second.c_str());
  }
  argv.push_back(nullptr);
  return platform_run_capture(argv.data(), nullptr, 0) == 0;
}

// Keeps the variables the tools change and puts them back.
struct EnvGuard {
  std::map<std::string, std::pair<bool, std::string>> saved;
  explicit EnvGuard(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      saved[n] = {v != nullptr, v ? v : ""};
    }
  }
  ~EnvGuard() {
    for (auto& [n, v] : saved) {
      if (v.first) setenv(n.c_str(), v.second.c_str(), 1);
      else unsetenv(n.c_str());
    }
  }
};

inline const std::initializer_list<const char*> kToolVars = {
    "PATH", "HOME", "XDG_DATA_HOME", "LOCALAPPDATA", "VELNORA_DATA_HOME", "VELNORA_TOOLCHAIN_CACHE",
    "VELNORA_TOOLCHAIN_DIR", "CMAKE", "PYTHON", "CC", "CXX", "SDL3_DIR", "ZLIB_ROOT", "PYTHONNOUSERSITE",
    "QUARTZLINE_PROJECT_ROOT", "QUARTZLINE_BUILD_DIR", "QUARTZLINE_FORCE_SETUP", "GEN_EXIT", "GEN_ARGV",
    "GEN_LINES"};

// A folder of tools for PATH: each named program is a shell script that does nothing.
inline std::string tool_folder(const std::string& dir, std::initializer_list<const char*> names) {
  std::filesystem::create_directories(dir);
  for (const char* n : names) write_file(dir + "/" + n, "#!/bin/sh\nexit 0\n", true);
  return dir;
}

inline bool wait_for_file(const std::string& path, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return exists(path);
}

// The id of a process that has already ended.
inline long ended_pid() {
  pid_t p = fork();
  if (p == 0) _exit(0);
  int st = 0;
  waitpid(p, &st, 0);
  return (long)p;
}

}  // namespace tools_test
