/*
 * Reads the command line in two passes. cli_prescan looks only at --config and --help in the raw
 * vector, so the config folder is known before anything is written. cli_parse then fills
 * HostCliOptions, turns each path into an absolute one held in the options' own strings, and
 * compacts argv to what it did not consume. cli_startup chains the parse and cli_reject_unknown
 * into an exit code. The config folder is one file-wide string shared by the prescan, the parse
 * and cli_config_folder_ready, and each pass clears it first. The rest finds the executable's path
 * and folder, with a test override, and can move the working directory there.
 */
#include "host/startup/cmdline.h"

#include "host/config/text_helpers.h"
#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Called only at the end of a successful parse. While it is null, the coverage switches go
// nowhere.
static CliCoverageLaunchFn g_coverage_hook;
static char g_exe_override_buf[1024];
// Null makes exe_path ask the platform; otherwise it points at g_exe_override_buf.
static const char* g_exe_override;

void cli_set_coverage_hook(CliCoverageLaunchFn fn) { g_coverage_hook = fn; }
void exe_path_override_for_tests(const char* path) {
  g_exe_override = path ? g_exe_override_buf : nullptr;
  if (path) text_copy(g_exe_override_buf, sizeof g_exe_override_buf, path);
}

void cli_usage(const char* program, const char* extra) {
  static const char* const kLines[] = {
      "  <rom>                 ROM to run. Optional: the launcher or a",
      "                        cached rom.cfg supplies one otherwise.",
      "  --rom <path>          the same thing under a flag, for callers",
      "                        that build a command line programmatically.",
      "  --no-launcher         boot straight into the game.",
      "  --launcher            force the launcher even with a ROM given.",
      "  --config <path>       use this config.ini instead of anchoring to",
      "                        the executable's directory.",
      "  --expose-coverage-mod show the optional Coverage Capture mod.",
      "  --coverage-capture=on|off override capture for this run.",
      "  --paused              start paused.",
      "  --script <path>       run an input script.",
      "  --framedump <dir>     write frames to this directory.",
      "  --resume-state <path> load this save state before the first frame,",
      "                        then delete it (the in-game launcher's restart).",
      "  --help, -h            this message.",
  };
  fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program && *program ? program : "<game>");
  for (const char* line : kLines) fprintf(stderr, "%s\n", line);
  if (extra && *extra) fputs(extra, stderr);
}

// The strings are copied first, then each pointer is repointed.
HostCliOptions& HostCliOptions::operator=(const HostCliOptions& other) {
  if (this == &other) return *this;
  rom_buf = other.rom_buf;
  config_buf = other.config_buf;
  script_buf = other.script_buf;
  framedump_buf = other.framedump_buf;
  resume_state_buf = other.resume_state_buf;
  // A pointer that aimed into the other object's own buffer is made to aim into our copy; a raw
  // argv pointer or null is kept as is. Without this a copy would point into the other object's
  // strings and dangle once that object dies.
  auto repoint = [](const char* value, const std::string& theirs, const std::string& ours) {
    return value && value == theirs.c_str() ? ours.c_str() : value;
  };
  rom = repoint(other.rom, other.rom_buf, rom_buf);
  config = repoint(other.config, other.config_buf, config_buf);
  script = repoint(other.script, other.script_buf, script_buf);
  framedump = repoint(other.framedump, other.framedump_buf, framedump_buf);
  resume_state = repoint(other.resume_state, other.resume_state_buf, resume_state_buf);
  help = other.help;
  no_launcher = other.no_launcher;
  launcher = other.launcher;
  paused = other.paused;
  expose_coverage_mod = other.expose_coverage_mod;
  coverage_capture = other.coverage_capture;
  return *this;
}

// Stores the absolute form of VALUE in BUF, else keeps the argument itself.
static const char* keep_path(const char* value, std::string* buf) {
  // When the current folder cannot be read, the argument pointer itself comes back, still pointing
  // into argv.
  if (!value) return nullptr;
  if (path_make_absolute(value, buf)) return buf->c_str();
  return value;
}

// Set with a trailing separator, or empty when no --config applies.
static std::string g_config_folder;

const char* cli_config_folder() { return g_config_folder.c_str(); }

// Sets the config folder from an absolute --config value; a folder stands for its config.ini.
// True when VALUE names a folder.
static bool config_folder_from(const char* value) {
  // Cleared first, so a failed conversion never leaves a folder from an earlier call.
  g_config_folder.clear();
  if (!value || !*value) return false;
  std::string abs;
  if (!path_make_absolute(value, &abs)) return false;
  size_t len = abs.size();
  // last ends just past the last separator that is not the final character. For "/a/b.d/cfg" it
  // points at "cfg", so the dot in "b.d" does not count as an extension.
  size_t last = 0;
  for (size_t i = 0; i < len; ++i)
    if (platform_is_separator(abs[i]) && i + 1 < len) last = i + 1;
  // For example, a missing "/tmp/new" names the folder "/tmp/new/", while a missing
  // "/tmp/config.ini" names a file, and the cut below gives "/tmp/".
  bool folder_named = (len && platform_is_separator(abs[len - 1])) ||
                      (!platform_path_exists(abs.c_str()) && abs.find('.', last) == std::string::npos);
  if (platform_dir_exists(abs.c_str()) || folder_named) {
    bool slash = len && platform_is_separator(abs[len - 1]);
    g_config_folder = slash ? abs : abs + "/";
    return true;
  }
  // cut falls just past the last separator, so a file's path yields its folder. With no separator
  // the folder stays empty.
  size_t cut = 0;
  for (size_t i = 0; i < len; ++i)
    if (platform_is_separator(abs[i])) cut = i + 1;
  if (cut) g_config_folder = abs.substr(0, cut);
  return false;
}

bool cli_config_folder_ready(std::string* why) {
  why->clear();
  if (g_config_folder.empty() || platform_dir_exists(g_config_folder.c_str())) return true;
  std::string folder = g_config_folder;
  while (folder.size() > 1 && platform_is_separator(folder.back())) folder.pop_back();
  if (folder.size() >= kCliPathSize) {
    *why = "The config folder " + folder + " is " + std::to_string(folder.size()) +
           " characters long, more than this system takes in a path (" + std::to_string(kCliPathSize - 1) +
           "); nothing was started.";
    return false;
  }
  // cut is the index of the last separator. For "/home/u/new" the parent is "/home/u", and for
  // "/new" (cut 0) it is "/".
  size_t cut = 0;
  for (size_t i = 0; i < folder.size(); ++i)
    if (platform_is_separator(folder[i])) cut = i;
  std::string parent = folder.substr(0, cut ? cut : 1);
  // Only one level is ever made: a missing parent stops the start.
  if (!platform_dir_exists(parent.c_str())) {
    *why = "The config folder " + folder + " does not exist, nor does the folder " + parent +
           " that would hold it; nothing was started.";
    return false;
  }
  // A failed mkdir still counts as success when the folder exists afterwards.
  if (platform_mkdir(folder.c_str()) != 0 && !platform_dir_exists(folder.c_str())) {
    *why = "The config folder " + folder + " does not exist and cannot be made: " + strerror(errno) +
           "; nothing was started.";
    return false;
  }
  fprintf(stderr, "[Launcher] The config folder %s did not exist; it was made.\n", folder.c_str());
  return true;
}

bool cli_prescan(int argc, char* const* argv) {
  bool help = false;
  g_config_folder.clear();
  for (int i = 1; i < argc && argv[i]; ++i) {
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) help = true;
    // The value after a path option is skipped, so "--script --help" does not ask for help, and
    // "--config" as the last argument is ignored.
    if (!strcmp(argv[i], "--config") && i + 1 < argc && argv[i + 1]) config_folder_from(argv[++i]);
    else if (!strcmp(argv[i], "--rom") || !strcmp(argv[i], "--script") || !strcmp(argv[i], "--framedump") ||
             !strcmp(argv[i], "--resume-state"))
      ++i;  // a path value, never an option
  }
  // The files written before the command line is parsed go into the folder asked for; the run's
  // start says it again, or stops when it cannot be made.
  std::string ignored;
  // With help asked for, the folder is not made, so the help run writes nothing. Failures are
  // ignored here because the start checks again and stops with the reason.
  if (!help) cli_config_folder_ready(&ignored);
  return help;
}

int cli_parse(int* argc, char** argv, HostCliOptions* out) {
  *out = HostCliOptions{};
  g_config_folder.clear();
  // -1 means unset, so the config file's coverage value can apply.
  out->coverage_capture = -1;
  const char* program = *argc > 0 ? argv[0] : nullptr;
  const char* rom_flag = nullptr;
  const char* positional = nullptr;
  const char* config = nullptr;
  const char* script = nullptr;
  const char* framedump = nullptr;
  const char* resume = nullptr;
  bool ok = true;

  // kept keeps argv[0] in place and counts the arguments left for cli_reject_unknown.
  int kept = *argc > 0 ? 1 : 0;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    // A null entry is skipped and dropped from the compacted vector.
    if (!a) continue;
    const char** path_slot = nullptr;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      out->help = true;
    } else if (!strcmp(a, "--no-launcher")) {
      out->no_launcher = true;
    } else if (!strcmp(a, "--launcher")) {
      out->launcher = true;
    } else if (!strcmp(a, "--paused")) {
      out->paused = true;
    } else if (!strcmp(a, "--expose-coverage-mod")) {
      out->expose_coverage_mod = true;
    } else if (const char* v = text_skip_prefix(a, "--coverage-capture=")) {
      if (!strcmp(v, "on")) {
        out->coverage_capture = 1;
      } else if (!strcmp(v, "off")) {
        out->coverage_capture = 0;
      } else {
        fprintf(stderr, "--coverage-capture requires on or off\n");
        // A bad value fails the parse, but the scan goes on so the vector is still compacted.
        ok = false;
      }
    } else if (!strcmp(a, "--rom")) {
      path_slot = &rom_flag;
    } else if (!strcmp(a, "--config")) {
      path_slot = &config;
    } else if (!strcmp(a, "--script")) {
      path_slot = &script;
    } else if (!strcmp(a, "--framedump")) {
      path_slot = &framedump;
    } else if (!strcmp(a, "--resume-state")) {
      path_slot = &resume;
    } else if (a[0] != '-' && a[0] != 0 && !positional) {
      positional = a;
    } else {
      argv[kept++] = argv[i];
    }
    if (path_slot) {
      // A path option without a value stops the scan, and the arguments after it are dropped from
      // the vector.
      if (i + 1 >= *argc || !argv[i + 1]) {
        fprintf(stderr, "%s requires a path\n\n", a);
        cli_usage(program, nullptr);
        ok = false;
        break;
      }
      *path_slot = argv[++i];
    }
  }
  // kept never exceeds *argc, so this writes at most into argv[*argc], the slot that ends the
  // vector.
  if (*argc > 0) argv[kept] = nullptr;
  *argc = kept;
  // An error wins over --help, and --help wins over the launcher conflict.
  if (!ok) return 0;
  if (out->help) return 1;
  if (out->launcher && out->no_launcher) {
    fprintf(stderr, "--launcher and --no-launcher are mutually exclusive\n\n");
    cli_usage(program, nullptr);
    return 0;
  }
  if (rom_flag && positional && strcmp(rom_flag, positional) != 0)
    fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", rom_flag, positional);
  out->rom = keep_path(rom_flag ? rom_flag : positional, &out->rom_buf);
  out->config = keep_path(config, &out->config_buf);
  // A folder given as --config still sets the config folder, and so does a file, which sets the
  // folder that holds it.
  if (out->config && config_folder_from(out->config)) {
    // A folder given as --config holds the config.ini of this run.
    out->config_buf = g_config_folder + "config.ini";
    out->config = out->config_buf.c_str();
  }
  out->script = keep_path(script, &out->script_buf);
  out->framedump = keep_path(framedump, &out->framedump_buf);
  out->resume_state = keep_path(resume, &out->resume_state_buf);
  // A path the system would refuse is refused here, before anything is read or written elsewhere.
  const struct {
    const char* option;
    const char* value;
  } paths[] = {{"--rom", out->rom},
               {"--config", out->config},
               {"--script", out->script},
               {"--framedump", out->framedump},
               {"--resume-state", out->resume_state}};
  for (const auto& p : paths) {
    if (p.value && strlen(p.value) >= kCliPathSize) {
      fprintf(stderr, "%s: the path is %zu characters long, more than this system takes (%zu); nothing was started.\n",
              p.option, strlen(p.value), kCliPathSize - 1);
      // Cleared so that nothing gets written into the folder of a refused start.
      g_config_folder.clear();
      return -1;
    }
  }
  // The config file has not been read yet, so the hook gets -1 as its configuration value.
  if (g_coverage_hook) g_coverage_hook(out->expose_coverage_mod, -1, out->coverage_capture);
  return 1;
}

int cli_reject_unknown(int argc, char** argv, const char* program, const char* extra) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An argument is an option when it starts with '-' and has more after it; a lone "-" passes.
    if (a && a[0] == '-' && a[1] != 0) {
      fprintf(stderr, "unknown option: %s\n\n", a);
      cli_usage(program && *program ? program : "<game>", extra);
      return 0;
    }
  }
  return 1;
}

int cli_startup(int* argc, char** argv, HostCliOptions* out, const char* program) {
  int parsed = cli_parse(argc, argv, out);
  if (parsed < 0) return 1;
  if (parsed == 0) return 2;
  // Help is answered before unknown options are checked, so "--help --bogus" exits 0.
  if (out->help) {
    cli_usage(program, nullptr);
    return 0;
  }
  if (!cli_reject_unknown(*argc, argv, program, nullptr)) return 2;
  return -1;
}

bool exe_path(char* buf, size_t size) {
  if (g_exe_override) return text_copy(buf, size, g_exe_override);
  return platform_exe_path(buf, size);
}

void exe_dir_of(char* buf, size_t size) {
  char path[1024];
  // Paths of 1023 characters or more fall back to "./". The cut keeps the last '/' or '\\', so
  // "/opt/g/game" gives "/opt/g/".
  if (exe_path(path, sizeof path) && strlen(path) < 1023) {
    char* cut = nullptr;
    for (char* p = path; *p; ++p)
      if (*p == '/' || *p == '\\') cut = p;
    if (cut) {
      cut[1] = 0;
      text_copy(buf, size, path);
      return;
    }
  }
  text_copy(buf, size, "./");
}

bool exe_base_name(char* buf, size_t size) {
  char path[1024];
  if (!exe_path(path, sizeof path)) return false;
  const char* base = path;
  // base points just past the last separator, or at the whole path when there is none.
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  char name[1024];
  text_copy(name, sizeof name, base);
  size_t n = strlen(name);
  // The suffix is matched without regard to case, so "Game.EXE" gives "Game". A name that is only
  // ".exe" becomes empty and answers false.
  if (n >= 4 && text_equal_nocase(name + n - 4, ".exe")) name[n - 4] = 0;
  if (!name[0]) return false;
  return text_copy(buf, size, name);
}

bool exe_dir_path(const char* name, char* buf, size_t size) {
  char dir[1024];
  exe_dir_of(dir, sizeof dir);
  // Refuses the "./" fallback and any relative dot folder, so the caller never gets a path tied to
  // the current folder.
  if (!strcmp(dir, ".") || !strncmp(dir, "./", 2) || !strncmp(dir, ".\\", 2)) return false;
  int n = snprintf(buf, size, "%s%s", dir, name);
  // Truncation by snprintf answers false.
  return n >= 0 && (size_t)n < size;
}

bool path_make_absolute(const char* path, char* buf, size_t size) {
  if (!path || !buf || size == 0) return false;
  if (platform_path_is_absolute(path)) return text_copy(buf, size, path);
  char cwd[4096];
  if (!platform_getcwd(cwd, sizeof cwd)) return false;
  const char* rest = path;
  // Leading "./" parts and the separators after them are dropped. With the current folder
  // "/home/u", "././/saves" gives "/home/u/saves", while "../x" is kept unresolved as
  // "/home/u/../x".
  while (rest[0] == '.' && platform_is_separator(rest[1])) {
    rest += 2;
    while (platform_is_separator(*rest)) ++rest;
  }
  // "." alone gives the current folder itself, with no separator added.
  if (!strcmp(rest, ".")) rest = "";
  size_t len = strlen(cwd);
  bool slash = len > 0 && platform_is_separator(cwd[len - 1]);
  // No separator is inserted when the current folder already ends in one (such as "/") or nothing
  // remains to append.
  int n = snprintf(buf, size, "%s%s%s", cwd, slash || !*rest ? "" : "/", rest);
  return n >= 0 && (size_t)n < size;
}

bool path_make_absolute(const char* path, std::string* out) {
  if (!path || !out) return false;
  if (platform_path_is_absolute(path)) {
    *out = path;
    return true;
  }
  std::string cwd;
  std::vector<char> buf(kCliPathSize);
  // The buffer doubles on ERANGE, from 4096 up to a limit of 1 MiB. Any other failure answers
  // false.
  while (!platform_getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE || buf.size() >= (1u << 20)) return false;
    buf.resize(buf.size() * 2);
  }
  cwd = buf.data();
  const char* rest = path;
  while (rest[0] == '.' && platform_is_separator(rest[1])) {
    rest += 2;
    while (platform_is_separator(*rest)) ++rest;
  }
  if (!strcmp(rest, ".")) rest = "";
  bool slash = !cwd.empty() && platform_is_separator(cwd.back());
  *out = cwd + (slash || !*rest ? "" : "/") + rest;
  return true;
}

int workdir_anchor_to_exe() {
  char dir[1024];
  exe_dir_of(dir, sizeof dir);
  // Declines when the executable's folder is unknown, since exe_dir_of then gives "./".
  if (!strcmp(dir, ".") || !strncmp(dir, "./", 2) || !strncmp(dir, ".\\", 2)) return 0;
  char probe[1024];
  int n = snprintf(probe, sizeof probe, "%s.quartzline_write_probe", dir);
  if (n < 0 || (size_t)n >= sizeof probe) return 0;
  // Writability is tested by creating and then removing a probe file in that folder.
  FILE* f = fopen(probe, "wb");
  if (!f) {
    fprintf(stderr, "[Launcher] Executable directory '%s' is not writable; config and saves stay in the current directory.\n",
            dir);
    return 0;
  }
  fclose(f);
  remove(probe);
  if (!platform_chdir(dir)) {
    fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
    return 0;
  }
  fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
  return 1;
}

bool file_exists(const char* path) { return platform_file_exists(path); }

void program_path_resolve(const char* argv0, char* buf, size_t size) {
  // When the copy of an absolute argv0 fails, the executable's path is tried next.
  if (argv0 && platform_path_is_absolute(argv0) && text_copy(buf, size, argv0)) return;
  if (exe_path(buf, size)) return;
  text_copy(buf, size, argv0 ? argv0 : "");
}
