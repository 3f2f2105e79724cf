/*
 * Runs the launcher's start-up steps that need no window. The netplay hand-off reads the launch
 * record named by RECOMP_NETPLAY_LAUNCH and passes its text to the game's netplay service, which
 * settles a match. The outcome goes into a .status file beside the record. Other functions read
 * and write launcher-window.ini, print boot timing on stderr when enabled, and keep process-wide
 * switches (relaunch target, video ownership) in file statics.
 */
#include "launcher/core/entry.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "mods/launcher_provider.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Empty until zivo_set_relaunch_target; zivo_relaunch_path reports false while it is empty.
char g_relaunch_target[512];
bool g_video_owned = true;

// Boot timing: decided at the first checkpoint, then on or off for the rest of the process.
int g_timing = -1;
// g_first marks the first checkpoint and g_previous the latest, both set only when timing is on.
std::chrono::steady_clock::time_point g_first, g_previous;

// Upper bound on the launch record, 4 MiB; a larger or empty record is refused before it is read.
constexpr size_t kMaxLaunchRecord = 4194304;

}  // namespace

void zivo_write_handoff_status(const char* record_path, bool ok, const char* reason) {
  // No record path means no status file. Status paths longer than 1099 characters are not written.
  if (!record_path || !*record_path) return;
  std::string path = std::string(record_path) + ".status";
  if (path.size() > 1099) return;
  std::string line = ok ? "{\"ok\":true}" : "{\"ok\":false,\"why\":\"";
  if (!ok) {
    // Control characters 1..31 become spaces, and quotes and backslashes are escaped, so the
    // reason stays one JSON string on one line. For example, bad "x" followed by a newline becomes
    // bad \"x\" ending in a space.
    for (const char* p = reason ? reason : ""; *p; ++p) {
      unsigned char c = (unsigned char)*p;
      if (c >= 1 && c <= 31) c = ' ';
      if (c == '"' || c == '\\') line += '\\';
      line += (char)c;
    }
    line += "\"}";
  }
  line += '\n';
  platform_write_file_atomic(path.c_str(), line.data(), line.size());
}

int zivo_netplay_handoff(ZivoHostSettings* settings, const ZivoDescriptor* d, const char* initial_path, char* out,
                         size_t out_size, int* result) {
  const char* env = getenv("RECOMP_NETPLAY_LAUNCH");
  if (!env || !*env) return 0;
  char record[1024];
  snprintf(record, sizeof record, "%.1023s", env);
  // The variable is emptied before any work, so a later call sees no hand-off.
  setenv("RECOMP_NETPLAY_LAUNCH", "", 1);
  // The result starts as 1 (quit), so every failure path ends the run without a launch.
  if (result) *result = 1;
  char reason[512] = "";
  const ZivoNetplayService* net = d ? d->netplay : nullptr;
  ZivoNetplayMatch match;
  memset(&match, 0, sizeof match);
  // Each step that fails writes reason and returns. An empty reason afterwards means every step
  // passed.
  [&] {
    if (!net || !net->accept_launch_text || !net->take_launch) {
      text_copy(reason, sizeof reason,
                "this build of the game cannot start a match it did not negotiate itself; update the game");
      return;
    }
    FILE* f = fopen_capped(record, kCapTextFile);
    if (!f) {
      snprintf(reason, sizeof reason, "cannot read the launch record %s", record);
      return;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size < 1 || (uint64_t)st.st_size > kMaxLaunchRecord) {
      fclose(f);
      snprintf(reason, sizeof reason, "the launch record %s is empty or too large", record);
      return;
    }
    size_t size = (size_t)st.st_size;
    std::string text(size, '\0');
    size_t got = fread(&text[0], 1, size, f);
    fclose(f);
    if (got != size) {
      snprintf(reason, sizeof reason, "cannot read the launch record %s", record);
      return;
    }
    char refused[512] = "";
    // A nonzero return from accept_launch_text is a refusal. Its own text is used when given, else
    // a generic reason.
    if (net->accept_launch_text(net->user, text.c_str(), refused, sizeof refused)) {
      text_copy(reason, sizeof reason, refused[0] ? refused : "the game refused the launch record");
      return;
    }
    if (!net->take_launch(net->user, &match) || match.valid == 0) {
      text_copy(reason, sizeof reason, "the game could not settle the match");
      const char* pending = net->pending_error ? net->pending_error(net->user) : nullptr;
      if (pending && *pending) buf_appendf(reason, sizeof reason, ": %s", pending);
      return;
    }
    const LauncherProvider* mods = d ? reinterpret_cast<const LauncherProvider*>(d->provider) : nullptr;
    if (mods && mods->netplay_mods_clear &&
        !mods->netplay_mods_clear(mods->user_data, initial_path ? initial_path : "")) {
      text_copy(reason, sizeof reason, "the game's mods could not be cleared for the match");
      return;
    }
  }();
  // On failure the run still counts as handled: the reason is logged and written to the status
  // file, and the result stays at quit.
  if (reason[0]) {
    fprintf(stderr, "netplay handoff: %s\n", reason);
    zivo_write_handoff_status(record, false, reason);
    return 1;
  }
  // net is non-null here, since a missing service sets a reason above. launch_taken is optional.
  if (net->launch_taken) net->launch_taken(net->user);
  if (settings) settings->netplay_match = match;
  if (out && out_size) text_copy(out, out_size, initial_path ? initial_path : "");
  fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record, match.session, match.local_slot);
  zivo_write_handoff_status(record, true, nullptr);
  if (result) *result = 0;
  return 1;
}

int zivo_parse_window_extent(const char* text) {
  if (!text) return 0;
  char* end;
  errno = 0;
  long v = strtol(text, &end, 10);
  // The whole text must be a number in 200..16,384 followed only by blanks or line ends. "1280\n"
  // gives 1280, while "1280px" and "150" give 0.
  if (end == text || errno == ERANGE || v < 200 || v > 16384) return 0;
  for (; *end; ++end)
    if (*end != '\t' && *end != '\n' && *end != '\r' && *end != ' ') return 0;
  return (int)v;
}

bool zivo_window_ini_path(const ZivoDescriptor* d, char* out, size_t capacity) {
  if (!d || !d->config_path || !*d->config_path || !out || !capacity) return false;
  const char* p = d->config_path;
  const char* slash = strrchr(p, '/');
  const char* back = strrchr(p, '\\');
  const char* sep = slash > back ? slash : back;
  // folder counts the characters up to and including the last '/' or '\\'. "games/x/config.ini"
  // gives "games/x/launcher-window.ini", and a path with no separator gives the bare name.
  size_t folder = sep ? (size_t)(sep - p) + 1 : 0;
  if (folder + 20 > 1024) return false;
  int n = snprintf(out, capacity, "%.*slauncher-window.ini", (int)folder, p);
  // Truncation into a short buffer returns false.
  return n > 0 && (size_t)n < capacity;
}

void zivo_read_window_ini(const char* path, int* width, int* height) {
  *width = 1100;
  *height = 880;
  FILE* f = path ? fopen_capped(path, kCapTextFile) : nullptr;
  if (!f) return;
  int w = 0, h = 0;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "logical_width=", 14) == 0) w = zivo_parse_window_extent(line + 14);
    if (strncmp(line, "logical_height=", 15) == 0) h = zivo_parse_window_extent(line + 15);
  }
  fclose(f);
  if (w && h) {
    *width = w;
    *height = h;
  }
}

bool zivo_write_window_ini(const char* path, int width, int height) {
  // Out-of-range sizes write nothing. Otherwise the result is that of the atomic write.
  if (!path || width < 200 || width > 16384 || height < 200 || height > 16384) return false;
  char text[128];
  int n = snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                   width, height);
  return platform_write_file_atomic(path, text, (size_t)n);
}

void zivo_boot_checkpoint(const char* tag) {
  // The first call decides: PSX_LAUNCHER_BOOT_TIMING, else ORP_BOOT_TIMING, turns timing on unless
  // it is empty or starts with '0'. The first checkpoint prints +0.
  if (g_timing < 0) {
    const char* v = getenv("PSX_LAUNCHER_BOOT_TIMING");
    if (!v || !*v) v = getenv("ORP_BOOT_TIMING");
    g_timing = v && *v && *v != '0' ? 1 : 0;
    if (g_timing) g_first = g_previous = std::chrono::steady_clock::now();
  }
  if (!g_timing) return;
  auto now = std::chrono::steady_clock::now();
  double since_previous = std::chrono::duration<double, std::milli>(now - g_previous).count();
  double total = std::chrono::duration<double, std::milli>(now - g_first).count();
  fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", since_previous, total, tag && *tag ? tag : "?");
  g_previous = now;
  fflush(stderr);
}

// Returns its argument unchanged, or "" for null.
const char* zivo_tr(const char* text) { return text ? text : ""; }

// A launcher hosted inside the game does not own the video.
void zivo_set_hosted_in_game(bool hosted) { g_video_owned = !hosted; }
bool zivo_video_owned() { return g_video_owned; }

void zivo_set_relaunch_target(const char* path) { text_copy(g_relaunch_target, sizeof g_relaunch_target, path); }

bool zivo_relaunch_path(char* buffer, size_t size) {
  if (!buffer || !size || !g_relaunch_target[0]) return false;
  text_copy(buffer, size, g_relaunch_target);
  return true;
}
