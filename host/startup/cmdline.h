// The command line, the executable's own folder, and the working-directory anchor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The longest path the system takes (its PATH_MAX, the terminating NUL included): a longer value of
// a path option is refused at start with the reason.
constexpr size_t kCliPathSize = 4096;

struct HostCliOptions {
  const char* rom = nullptr;  // --rom wins over the positional ROM
  const char* config = nullptr;
  const char* script = nullptr;
  const char* framedump = nullptr;
  const char* resume_state = nullptr;
  bool help = false;
  bool no_launcher = false;
  bool launcher = false;
  bool paused = false;
  bool expose_coverage_mod = false;
  int32_t coverage_capture = 0;  // -1 unset, 0 off, 1 on (the parse starts at -1)
  // The absolute forms the five paths above point into, of any length.
  std::string rom_buf;
  std::string config_buf;
  std::string script_buf;
  std::string framedump_buf;
  std::string resume_state_buf;

  HostCliOptions() = default;
  // A copy's paths point into its own texts.
  HostCliOptions(const HostCliOptions& other) { *this = other; }
  HostCliOptions& operator=(const HostCliOptions& other);
};

// The folder --config names (the folder holding it when it names a file), with a trailing
// separator; "" when no --config was given. Every file the program writes goes there once it is set.
const char* cli_config_folder();
// Makes sure the config folder exists: a missing one is made when the folder holding it exists, and
// a line says so (once). False, with the reason in WHY, when it is missing and cannot be made.
// --config names a folder when the value ends in a separator or names one, or when nothing is
// there and its last part has no extension (a missing "config.ini" names a file in its folder).
bool cli_config_folder_ready(std::string* why);
// Reads --config and --help from the raw command line before anything is parsed or written: sets
// the config folder and answers true when the help was asked for (a run that then writes nothing).
bool cli_prescan(int argc, char* const* argv);

// Parses the options and compacts the vector to the program name and the arguments it did not
// consume (null-terminated; *argc updated). 1 ok, 0 after an error message, -1 after the message
// that a path is longer than the system takes.
int cli_parse(int* argc, char** argv, HostCliOptions* out);
// 1 when no leftover argument looks like an option; else 0 after the message and the usage.
int cli_reject_unknown(int argc, char** argv, const char* program, const char* extra);
// The usage on standard error, then EXTRA when it is not empty.
void cli_usage(const char* program, const char* extra);
// The start-up step around the two calls above: -1 to go on, else the exit code (0 after the help,
// 2 for a command-line error, 1 for a path longer than the system takes).
int cli_startup(int* argc, char** argv, HostCliOptions* out, const char* program);

// The coverage switches of the command line go to the coverage capture through this hook, installed
// by the program that owns it: (expose flag, configuration value (-1 unset), command-line value).
typedef void (*CliCoverageLaunchFn)(bool expose, int config_value, int cli_value);
void cli_set_coverage_hook(CliCoverageLaunchFn fn);

// The executable's folder with its trailing separator, or "./" when unknown.
void exe_dir_of(char* buf, size_t size);
bool exe_path(char* buf, size_t size);
// The executable's file name without folder and without a final ".exe".
bool exe_base_name(char* buf, size_t size);
// The executable's folder joined with NAME; refuses a relative "." folder and a result too long.
bool exe_dir_path(const char* name, char* buf, size_t size);
bool path_make_absolute(const char* path, char* buf, size_t size);
// The same of any length; false (OUT untouched) when the current folder cannot be read.
bool path_make_absolute(const char* path, std::string* out);
// The program's own path for finding files beside it: ARGV0 when absolute; else the executable's
// path (a relative argv[0] names another place once the working directory has moved); else ARGV0.
void program_path_resolve(const char* argv0, char* buf, size_t size);
// Moves into the executable's folder when it is writable. 1 anchored, 0 declined.
int workdir_anchor_to_exe();
bool file_exists(const char* path);

// Tests only: where exe_path looks (null = the real executable).
void exe_path_override_for_tests(const char* path);
