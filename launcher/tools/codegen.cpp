/*
 * Sets up and runs the launcher's regenerate-and-rebuild pipeline for a project tree found next to
 * the executable. codegen_setup (reached directly or through codegen_install_hooks) fills the
 * file-wide Setup g and wires the descriptor's hooks and texts, and every later call reads g, so
 * it must run first. codegen_generate starts the Python generator as a child process; LineSplitter
 * cuts its output into lines that codegen_parse_progress_line turns into progress reports or log
 * lines. codegen_log_line keeps an optional hint and the most recent error-like lines for
 * codegen_failure_summary. codegen_schedule_rebuild writes a fixed shell helper into the build
 * folder, and codegen_relaunch_after_exit then starts either that helper or a plain relaunch,
 * detached, and ends the process.
 */
#include "launcher/tools/codegen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/config/text_helpers.h"
#include "host/startup/cmdline.h"
#include "launcher/core/entry.h"
#include "launcher/tools/toolchain.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// File name of the helper script, written inside the build folder by codegen_write_rebuild_helper.
constexpr const char* kHelperName = "recomp_deferred_rebuild.sh";
// The helper script appends its cmake output to a file of this same name in the build folder, so
// the generate run and the rebuild share one log.
constexpr const char* kLogName = "quartzline_rebuild.log";
constexpr const char* kWhat = "quartzline generate";

// Everything codegen_setup derives. It is reset whole at the start of set-up, so a step that fails
// leaves every later field empty, and available stays false unless set-up reached the hook wiring.
struct Setup {
  const CodegenDescriptor* desc = nullptr;
  // The name shown by the helper script, passed to it as its seventh argument.
  char display[128] = "";
  char cfg_dir[256] = "";
  char out_dir[256] = "";
  char funcs_h[256] = "";
  // Whether --funcs-h is passed; false only when the descriptor gives an empty header string.
  bool funcs_on = false;
  char target[256] = "";
  // Nonzero adds the bare --cfg-roots flag to the generator's arguments.
  int cfg_roots = 0;
  // The executable's folder, left empty when it resolves to "./", so the toolchain search skips
  // it.
  char exe_dir[1100] = "";
  char root[1024] = "";
  char script[1100] = "";
  // Taken from the build-dir variable or from root/build; empty means generate-only, with no
  // rebuild hook installed.
  char build[1100] = "";
  char exe[1100] = "";
  // Filled only by codegen_write_rebuild_helper; empty until a rebuild has been scheduled.
  char helper[1100] = "";
  bool available = false;
  // Set only after the helper was written; it decides which process codegen_relaunch_after_exit
  // starts.
  bool rebuild_scheduled = false;
};
Setup g;

// The generate run's log and the lines a failure summary quotes.
FILE* g_log = nullptr;
// Stays empty until open_log succeeds, and the failure summary quotes the log path only when it is
// set.
char g_log_path[1400] = "";
// The six most recent error-like lines, oldest in row 0; each row holds at most 199 characters
// plus the terminator.
char g_errors[6][200];
int g_error_count = 0;
// Only the first hint of a run is kept; codegen_generate clears it before each run.
char g_hint[240] = "";

// An empty descriptor string counts as unset, so "" and null both select the fallback.
const char* or_default(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// The error_code form reports filesystem errors as "not a file" instead of throwing.
bool is_file(const char* p) {
  std::error_code ec;
  return p && *p && fs::is_regular_file(p, ec);
}

void report(ZivoProgressFn progress, void* job, float fraction, const char* text) {
  if (progress) progress(job, fraction, text);
}

// The log stays open across runs in the same process; a later run only writes a new heading into
// it.
void open_log() {
  if (g_log) {
    std::fprintf(g_log, "\n==== %s ====\n", kWhat);
    std::fflush(g_log);
    return;
  }
  // With no build folder there is no log file, and output goes to stderr alone.
  if (!g.build[0]) return;
  make_dirs(g.build);
  char p[1400];
  if (!path_join(p, sizeof p, g.build, kLogName)) return;
  // Opened for append, so headings separate the runs and earlier runs are kept.
  g_log = std::fopen(p, "ab");
  if (!g_log) return;
  text_copy(g_log_path, sizeof g_log_path, p);
  std::fprintf(g_log, "\n==== %s ====\n", kWhat);
  std::fflush(g_log);
}

// Splits the generator's output into lines: carriage returns dropped, at most 1,023 characters
// kept of a line.
struct LineSplitter {
  ZivoProgressFn progress;
  void* job;
  std::string line;
  bool overlong = false;
  // Pipe chunks can split a line anywhere; a partial line waits in line until its newline arrives
  // in a later call.
  void feed(const char* data, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const char c = data[i];
      if (c == '\r') continue;
      if (c == '\n') {
        flush();
        continue;
      }
      // Characters past 1,023 are dropped until the next newline, so an overlong line is parsed
      // cut short, not split in two.
      if (line.size() < 1023) line += c;
    }
  }
  // Also reached for empty lines; codegen_parse_progress_line ignores them.
  void flush() {
    codegen_parse_progress_line(line.c_str(), progress, job);
    line.clear();
  }
};

// Adapter for platform_run_piped: user is the LineSplitter that codegen_run_generator keeps on its
// stack.
void on_output(void* user, const char* data, size_t n) { static_cast<LineSplitter*>(user)->feed(data, n); }


}  // namespace

// A folder counts as the root only when both the generator script and the marker config exist
// below it, taken from g.desc or from the defaults when set-up has not run yet.
bool is_project_root(const char* dir) {
  if (!dir || !*dir) return false;
  const CodegenDescriptor* d = g.desc;
  char a[1100], b[1100];
  if (!path_join(a, sizeof a, dir, or_default(d ? d->generator_script : nullptr, "quartzline/quartzline_cli.py")))
    return false;
  if (!path_join(b, sizeof b, dir, or_default(d ? d->marker_config : nullptr, "recomp/bank00.cfg"))) return false;
  return is_file(a) && is_file(b);
}

// Checks the environment variable first and then the executable's folder and its parents, at most
// eight folders in all; false when nothing matches or the match does not fit OUT.
bool find_project_root(char* out, size_t size) {
  const char* var = or_default(g.desc ? g.desc->project_root_var : nullptr, "QUARTZLINE_PROJECT_ROOT");
  const char* v = std::getenv(var);
  if (v && *v && is_project_root(v)) {
    text_copy(out, size, v);
    return std::strlen(v) < size;
  }
  // Only the executable's folder and its parents: a walk from the working folder would run a
  // generator planted in any folder above wherever the program happens to be started.
  char start[1100] = "";
  exe_dir_of(start, sizeof start);
  // An empty folder or the relative "./" gives no starting point to walk up from.
  if (!start[0] || std::strcmp(start, "./") == 0) return false;
  std::string dir = start;
  for (int i = 0; i < 8; i++) {
    std::string probe = dir;
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    if (is_project_root(probe.c_str())) {
      text_copy(out, size, probe.c_str());
      return probe.size() < size;
    }
    std::string parent = probe;
    size_t cut = parent.find_last_of('/');
    // A name with no slash at all is relative, and its parent is taken as ".".
    if (cut == std::string::npos) parent = ".";
    else {
      parent = parent.substr(0, cut);
      while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
      if (parent.empty()) parent = "/";
    }
    // "/" is its own parent (cutting at 0 leaves an empty string, which becomes "/"), so the walk
    // stops there; it also stops when a path would not fit the 1,024-byte root.
    if (parent == probe || parent.size() > 1023) break;
    dir = parent;
  }
  return false;
}

// Each line goes to stderr and to the open log, and may also set the hint and join the error list.
void codegen_log_line(const char* line) {
  if (!line) return;
  std::fprintf(stderr, "  %s\n", line);
  if (g_log) {
    std::fprintf(g_log, "%s\n", line);
    std::fflush(g_log);
  }
  // Only the first matching line of a run sets the hint.
  if (std::strstr(line, "still dirty after 100 tries") && !g_hint[0])
    text_copy(g_hint, sizeof g_hint,
              "Files in this folder are dated in the future (zip from another time zone). In this folder run: find . "
              "-exec touch {} +");
  static const char* const kWords[] = {"error", "Error", "ERROR", "FAILED", "undefined reference", "fatal",
                                       "No such file", "ninja: build stopped"};
  // The break records a line once, however many of the words it holds.
  for (const char* w : kWords)
    if (std::strstr(line, w)) {
      // When the list is full, rows 1 to 5 move down and the oldest line falls out; after lines
      // L1..L7 the rows hold L2..L7.
      if (g_error_count == 6) {
        std::memmove(g_errors[0], g_errors[1], sizeof g_errors[0] * 5);
        g_error_count = 5;
      }
      std::snprintf(g_errors[g_error_count++], sizeof g_errors[0], "%.199s", line);
      break;
    }
}

// Lines starting with '{' are JSON events from --json-progress; every other non-empty line is
// plain log text.
void codegen_parse_progress_line(const char* line, ZivoProgressFn progress, void* job) {
  if (!line) return;
  if (line[0] == '{') {
    // Without a callback, JSON lines are dropped entirely, log and error events included.
    if (!progress) return;
    char event[64];
    if (!json_string_field(line, "event", event, sizeof event)) return;
    if (std::strcmp(event, "phase") == 0) {
      // report receives a pointer into this per-thread buffer, so the text stays valid after this
      // call until the next phase event on the same thread.
      static thread_local char message[4096];
      char phase[64];
      // json_string_field empties the buffer first, so text from an earlier event never carries
      // over into this one.
      json_string_field(line, "message", message, sizeof message);
      json_string_field(line, "phase", phase, sizeof phase);
      // -1 means no fraction; it stays -1 when pct is missing or is not a number.
      float pct = -1.0f;
      // pct is a JSON number, which json_string_field cannot read; "\"pct\": 0.45" gives 0.45.
      if (const char* p = std::strstr(line, "\"pct\":")) {
        p += 6;
        while (*p == ' ' || *p == '\t') p++;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end && end != p) pct = (float)v;
      }
      // The text shown prefers the message, then the phase name, then none.
      report(progress, job, pct, message[0] ? message : (phase[0] ? phase : nullptr));
    } else if (std::strcmp(event, "log") == 0 || std::strcmp(event, "error") == 0) {
      static thread_local char message[4096];
      if (json_string_field(line, "message", message, sizeof message)) {
        codegen_log_line(message);
        report(progress, job, -1.0f, message);
      }
    }
    return;
  }
  if (line[0]) codegen_log_line(line);
}

// OUT gets a headline, then the hint, then the two newest error lines (newest first, each cut to
// 120 characters), then the log path; each part is added only while room is left. stderr gets the
// full error list.
void codegen_failure_summary(char* out, size_t size, const char* what, int code) {
  if (!out || !size) return;
  std::snprintf(out, size, "%s failed (exit %d).", what, code);
  auto append = [&](const char* fmt, const char* text) {
    size_t used = std::strlen(out);
    std::snprintf(out + used, size - used, fmt, text);
  };
  if (g_hint[0] && std::strlen(out) + 8 < size) append("\n%s", g_hint);
  for (int k = 0; k < 2 && k < g_error_count; k++)
    if (std::strlen(out) + 8 < size) append("\n%.120s", g_errors[g_error_count - 1 - k]);
  if (g_log_path[0] && std::strlen(out) + 12 < size) append("\nLog: %s", g_log_path);
  std::fprintf(stderr, "quartzline-codegen: %s failed (exit %d)\n", what, code);
  if (g_hint[0]) std::fprintf(stderr, "quartzline-codegen: %s\n", g_hint);
  for (int k = 0; k < g_error_count; k++) std::fprintf(stderr, "quartzline-codegen:   %s\n", g_errors[k]);
  if (g_log_path[0]) std::fprintf(stderr, "quartzline-codegen: full log: %s\n", g_log_path);
}

// Returns true only when the generator exits with 0; otherwise ERROR holds a message.
bool codegen_run_generator(const char* game_path, ZivoProgressFn progress, void* job, char* error,
                           size_t error_size) {
  // Every value is one argument of its own: no text of a path or setting is ever read by a shell.
  std::vector<const char*> argv = {toolchain_python_path(), g.script, "generate", "--project-root", g.root,
                                   "--rom", game_path, "--cfg-dir", g.cfg_dir, "--out-dir", g.out_dir};
  if (g.funcs_on) {
    argv.push_back("--funcs-h");
    argv.push_back(g.funcs_h);
  }
  // A flag with no value of its own.
  if (g.cfg_roots) argv.push_back("--cfg-roots");
  // The expected digests are copied into local buffers; a value longer than 95 or 159 characters
  // is passed cut short.
  char crc[96], sha[160];
  if (g.desc && g.desc->expected_crc32 && *g.desc->expected_crc32) {
    std::snprintf(crc, sizeof crc, "%s", g.desc->expected_crc32);
    argv.push_back("--expected-crc32");
    argv.push_back(crc);
  }
  if (g.desc && g.desc->expected_sha256 && *g.desc->expected_sha256) {
    std::snprintf(sha, sizeof sha, "%s", g.desc->expected_sha256);
    argv.push_back("--expected-sha256");
    argv.push_back(sha);
  }
  argv.push_back("--json-progress");
  // The argument list ends with a null entry, like a C argv.
  argv.push_back(nullptr);
  LineSplitter split{progress, job, {}};
  // The generator runs with the project root as its working folder.
  const int code = platform_run_piped(argv.data(), g.root, on_output, &split);
  // The last line is still parsed when the output does not end with a newline.
  if (!split.line.empty()) split.flush();
  // A negative code means the child was never started.
  if (code < 0) {
    text_copy(error, error_size, "Failed to spawn quartzline generate.");
    return false;
  }
  if (code == 0) return true;
  // Exit code 3 gets its own fixed message instead of the log summary.
  if (code == 3) {
    text_copy(error, error_size, "ROM verification failed (wrong dump).");
    return false;
  }
  codegen_failure_summary(error, error_size, kWhat, code);
  return false;
}

// Returns 1 and copies the game path into OUT on success; returns 0 with ERROR set otherwise.
int32_t codegen_generate(const char* game_path, char* out, size_t out_size, char* error, size_t error_size,
                         ZivoProgressFn progress, void* job) {
  if (!g.available) {
    text_copy(error, error_size, "Local codegen tools are not available.");
    return 0;
  }
  if (!game_path || !*game_path) {
    text_copy(error, error_size, "No ROM selected.");
    return 0;
  }
  // Besides checking, this refreshes the Python path that codegen_run_generator puts first in its
  // arguments.
  if (!toolchain_check_build_env(error, error_size)) return 0;
  // Cleared before each run, so the failure summary quotes this run only.
  g_error_count = 0;
  g_hint[0] = 0;
  open_log();
  std::fprintf(stderr, "quartzline-codegen: ==== %s ====\n", kWhat);
  report(progress, job, 0.02f, "Starting quartzline generate\u2026");
  if (!codegen_run_generator(game_path, progress, job, error, error_size)) return 0;
  text_copy(out, out_size, game_path);
  report(progress, job, 1.0f, "Generate complete");
  return 1;
}

// Builds a descriptor from the executable's base name, used both as the build target and as the
// executable name. The strings and the descriptor are static because codegen_setup keeps the
// pointer in g.desc after this returns.
void codegen_install_hooks(ZivoDescriptor* descriptor, const char* display_name) {
  char base[256];
  if (!exe_base_name(base, sizeof base) || !base[0]) return;
  static char s_display[128], s_base[256];
  text_copy(s_display, sizeof s_display, display_name);
  text_copy(s_base, sizeof s_base, base);
  static CodegenDescriptor c;
  // Reset on every call, so no field from an earlier call survives.
  c = CodegenDescriptor{};
  c.display_name = s_display;
  c.build_target = s_base;
  c.exe_base_name = s_base;
  c.cfg_roots = 1;
  codegen_setup(descriptor, &c);
}

void codegen_setup(ZivoDescriptor* d, const CodegenDescriptor* c) {
  // Both the build target and the executable name are required; without them nothing is changed.
  if (!d || !c || !c->build_target || !*c->build_target || !c->exe_base_name || !*c->exe_base_name) return;
  g = Setup{};
  g.desc = c;
  text_copy(g.display, sizeof g.display, or_default(c->display_name, "Game"));
  text_copy(g.cfg_dir, sizeof g.cfg_dir, or_default(c->config_dir, "recomp"));
  text_copy(g.out_dir, sizeof g.out_dir, or_default(c->output_dir, "src/gen"));
  // A null header selects the default, and an empty one turns --funcs-h off.
  if (!c->function_header) {
    text_copy(g.funcs_h, sizeof g.funcs_h, "recomp/funcs.h");
    g.funcs_on = true;
  } else if (*c->function_header) {
    text_copy(g.funcs_h, sizeof g.funcs_h, c->function_header);
    g.funcs_on = true;
  }
  text_copy(g.target, sizeof g.target, c->build_target);
  g.cfg_roots = c->cfg_roots;
  exe_dir_of(g.exe_dir, sizeof g.exe_dir);
  if (std::strcmp(g.exe_dir, "./") == 0) g.exe_dir[0] = 0;

  // Without a project root, g stays unavailable and the descriptor is left as it was.
  if (!find_project_root(g.root, sizeof g.root)) {
    g.root[0] = 0;
    return;
  }
  // The toolchain search also looks in exe_dir/toolchain and root/toolchain.
  toolchain_set_search_roots(g.exe_dir, g.root);
  if (!path_join(g.script, sizeof g.script, g.root, or_default(c->generator_script, "quartzline/quartzline_cli.py")) ||
      !is_file(g.script)) {
    g.script[0] = 0;
    return;
  }
  char scratch[256];
  // Called for its side effects: it applies the pack's environment and fills the cmake and Python
  // paths. Its message is discarded here.
  toolchain_check_build_env(scratch, sizeof scratch);

  // From here on, generating is offered even when no build folder can be formed.
  d->toolchain_present = 1;
  d->toolchain_hooks = 1;
  d->regenerate_offered = 1;
  d->generate_uses_game_file = 1;
  d->toolchain_env_ok_hook = toolchain_build_env_ok;
  d->toolchain_install_hook = toolchain_install;
  d->toolchain_update_check_hook = toolchain_check_update;
  d->prepare_hook = codegen_generate;
  d->generate_label = "Generate C sources & rebuild";
  d->prepare_job_title = "Generating sources\u2026";
  d->sources_ready_text = "Sources ready \u2014 building\u2026";
  g.available = true;

  const char* var = or_default(c->build_dir_var, "QUARTZLINE_BUILD_DIR");
  const char* v = std::getenv(var);
  bool fits = true;
  // A variable value too long for g.build is not cut; it switches to generate-only instead.
  if (v && *v) {
    if (std::strlen(v) < sizeof g.build) text_copy(g.build, sizeof g.build, v);
    else fits = false;
  } else {
    fits = path_join(g.build, sizeof g.build, g.root, or_default(c->build_dir, "build"));
  }
  // The executable is expected at build/<exe_base_name>.
  fits = fits && path_join(g.exe, sizeof g.exe, g.build, c->exe_base_name);
  // Generate-only mode installs no rebuild hook, and the texts ask for a manual rebuild.
  if (!fits) {
    g.build[0] = g.exe[0] = 0;
    d->toolchain_action_text = "Generate sources\u2026";
    d->generate_button = d->toolchain_action_text;
    d->sources_ready_text = "Sources generated. Rebuild manually, then relaunch.";
    d->toolchain_help_text = or_default(c->help_generate_only,
                                        "Regenerates sources with the local quartzline SDK. CMake/build dir not found "
                                        "\u2014 rebuild manually with cmake --build, then relaunch.");
  } else {
    d->toolchain_action_text = "Generate & rebuild\u2026";
    // The setup's button and the working modal's heading while it runs.
    d->generate_button = d->toolchain_action_text;
    d->rebuild_after_generate = 1;
    d->restart_after_build = 1;
    d->rebuild_status = "Scheduling rebuild\u2026";
    d->build_finished_text = "Exiting for rebuild \u2014 a helper will finish the build\u2026";
    d->rebuild_hook = codegen_schedule_rebuild;
    d->toolchain_help_text = or_default(c->help_rebuild,
                                        "Regenerates sources with the local quartzline SDK, then quits and rebuilds "
                                        "via a helper so the running program is not replaced while it runs. You must "
                                        "legally own this ROM.");
  }

  // A missing generated marker means sources were never generated, so set-up is forced.
  char marker[1100];
  const bool marker_ok =
      path_join(marker, sizeof marker, g.root, or_default(c->generated_marker, "src/gen/dispatch_v2.c")) &&
      is_file(marker);
  const char* force = std::getenv(or_default(c->force_setup_var, "QUARTZLINE_FORCE_SETUP"));
  // Any non-empty value of the force variable that does not start with '0' forces set-up: "1" or
  // "yes" does, "0" does not.
  if (!marker_ok || (force && *force && force[0] != '0')) {
    d->force_setup = 1;
    d->setup_required = 1;
  }
}

int32_t codegen_schedule_rebuild(const char*, char* out, size_t out_size, char* error, size_t error_size,
                                 ZivoProgressFn progress, void* job) {
  // Cleared first, so a failed attempt never leaves a rebuild marked as scheduled for the
  // relaunch.
  g.rebuild_scheduled = false;
  if (!g.available || !g.build[0]) {
    text_copy(error, error_size, "Project tree is not available.");
    return 0;
  }
  char scratch[256];
  // With no working toolchain, mode 1 allows a download before the rebuild is scheduled.
  if (!toolchain_check_build_env(scratch, sizeof scratch)) {
    report(progress, job, 0.02f, "Toolchain missing \u2014 fetching\u2026");
    if (!toolchain_install(1, nullptr, error, error_size, progress, job)) return 0;
  }
  if (!toolchain_cmake_path()[0]) {
    text_copy(error, error_size, "CMake build environment is not available.");
    return 0;
  }
  report(progress, job, 0.40f, "Scheduling rebuild after exit\u2026");
  if (!codegen_write_rebuild_helper(error, error_size)) return 0;
  g.rebuild_scheduled = true;
  text_copy(out, out_size, g.helper);
  report(progress, job, 1.0f, "Exiting so the rebuild can run safely\u2026");
  return 1;
}

// The helper is fixed text: every value reaches it as an argument, never inside its source.
static const char kHelperScript[] =
    "#!/bin/sh\n"
    "# Deferred rebuild, started when the program has ended. Arguments: the program's process id, the\n"
    "# CMake path, the build folder, the executable, the project root, the build target, the name shown.\n"
    "PARENT_PID=$1\n"
    "CMAKE=$2\n"
    "BUILD_DIR=$3\n"
    "EXE=$4\n"
    "ROOT=$5\n"
    "TARGET=$6\n"
    "SHOWN_NAME=$7\n"
    "LOG=\"$BUILD_DIR/quartzline_rebuild.log\"\n"
    "echo \"Waiting for $SHOWN_NAME to exit...\"\n"
    "while kill -0 \"$PARENT_PID\" 2>/dev/null; do\n"
    "  sleep 1\n"
    "done\n"
    "cd -- \"$ROOT\" || exit 1\n"
    "mkdir -p -- \"$BUILD_DIR\" || exit 1\n"
    "if [ ! -f \"$BUILD_DIR/CMakeCache.txt\" ]; then\n"
    "  # Files dated in the future (an archive unpacked in another time zone) would rebuild for\n"
    "  # ever: they are brought to the present, below the root only, never through a link and never\n"
    "  # inside the build folder.\n"
    "  find . -type d -exec test {} -ef \"$BUILD_DIR\" \\; -prune -o -type f -newermt now -exec touch -c {} +\n"
    "  echo \"Configuring...\"\n"
    "  if ! \"$CMAKE\" -S \"$ROOT\" -B \"$BUILD_DIR\" -G Ninja -DCMAKE_BUILD_TYPE=Release >>\"$LOG\" 2>&1; then\n"
    "    echo \"Configure failed. Fix the errors above, then retry.\" | tee -a \"$LOG\"\n"
    "    exit 1\n"
    "  fi\n"
    "fi\n"
    "echo \"Building...\"\n"
    "if ! \"$CMAKE\" --build \"$BUILD_DIR\" --parallel --target \"$TARGET\" >>\"$LOG\" 2>&1; then\n"
    "  echo \"Build failed. Fix the errors above, then rebuild manually.\" | tee -a \"$LOG\"\n"
    "  exit 1\n"
    "fi\n"
    "echo \"Starting $SHOWN_NAME...\"\n"
    "exec \"$EXE\" --launcher\n";

// Writes the fixed script as plain data; the scheduled branch of codegen_relaunch_after_exit runs
// its target through /bin/sh.
bool codegen_write_rebuild_helper(char* error, size_t error_size) {
  if (!path_join(g.helper, sizeof g.helper, g.build, kHelperName)) {
    g.helper[0] = 0;
    text_copy(error, error_size, "Failed to form helper path.");
    return false;
  }
  make_dirs(g.build);
  // sizeof minus one leaves out the array's terminating null byte.
  if (!platform_write_file_atomic(g.helper, kHelperScript, sizeof kHelperScript - 1)) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, "Failed to write rebuild helper: %s", g.helper);
    text_copy(error, error_size, buf);
    return false;
  }
  return true;
}

// Never returns: it exits with 1 when nothing can be started and with 0 once the child is running.
void codegen_relaunch_after_exit(const char* game_path) {
  char target[512];
  if (!zivo_relaunch_path(target, sizeof target)) {
    std::fprintf(stderr, "quartzline-codegen: relaunch requested but no path\n");
    std::exit(1);
  }
  // The chosen game path is written as a single line to rom.cfg in the current working folder.
  if (game_path && *game_path) {
    std::string line = std::string(game_path) + "\n";
    platform_write_file_atomic("rom.cfg", line.data(), line.size());
  }
  // The helper gets absolute paths, so none of them can read as an option.
  auto absolute = [](const char* p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    // When the path cannot be made absolute, the original text is kept.
    return ec ? std::string(p) : a.string();
  };
  // The helper waits until this process id has ended before it builds.
  const std::string pid = std::to_string(platform_process_id());
  const std::string cmake = absolute(toolchain_cmake_path());
  const std::string build = absolute(g.build);
  const std::string exe = absolute(g.exe);
  const std::string root = absolute(g.root);
  const std::string helper = absolute(target);
  bool started;
  // The argument order matches the script's $1 to $7: pid, cmake, build folder, executable, root,
  // target, shown name.
  if (g.rebuild_scheduled) {
    std::fprintf(stderr, "quartzline-codegen: starting deferred rebuild helper\n");
    const char* argv[] = {"/bin/sh", helper.c_str(), pid.c_str(), cmake.c_str(), build.c_str(), exe.c_str(),
                          root.c_str(), g.target, g.display, nullptr};
    // The child starts in the project root, or in the inherited working folder when there is none.
    started = platform_spawn_detached_in(argv, g.root[0] ? g.root : nullptr);
  } else {
    // With no rebuild scheduled, the relaunch target is started directly with --launcher.
    std::fprintf(stderr, "quartzline-codegen: relaunching %s\n", target);
    const char* argv[] = {helper.c_str(), "--launcher", nullptr};
    started = platform_spawn_detached_in(argv, g.root[0] ? g.root : nullptr);
  }
  if (!started) {
    std::fprintf(stderr, "quartzline-codegen: the process could not be started\n");
    std::exit(1);
  }
  std::exit(0);
}

const char* codegen_project_root() { return g.root; }
const char* codegen_build_dir() { return g.build; }
const char* codegen_helper_path() { return g.helper; }
bool codegen_rebuild_scheduled() { return g.rebuild_scheduled; }

// Closing the log makes the next open_log open the file again; the toolchain search roots are
// cleared as well.
void codegen_reset_for_tests() {
  g = Setup{};
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
  g_log_path[0] = 0;
  g_error_count = 0;
  g_hint[0] = 0;
  toolchain_set_search_roots("", "");
}
