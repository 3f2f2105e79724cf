/*
 * Chooses the game image path at start-up. It tries the first path argument, then the path
 * remembered in rom.cfg, then the file chooser, retrying until a file passes rom_file_usable and
 * the check or the chooser is cancelled. Each accepted path is written back to rom.cfg. The
 * warning box and the chooser are module-global hooks, set through their setters and null until
 * then. launcher_decision separately settles whether the launcher opens, and it may resolve the
 * remembered file.
 */
#include "host/startup/rom_select.h"

#include "common/capped_read.h"

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "host/startup/cmdline.h"
#include "host/config/text_helpers.h"
#include "platform/file_dialog.h"
#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// When this is null, refusals are only printed.
static RomWarningFn g_warning_box;
// When this is null, the platform chooser is used.
static RomDialogFn g_dialog;

void rom_set_warning_box(RomWarningFn fn) { g_warning_box = fn; }
void rom_set_file_dialog(RomDialogFn fn) { g_dialog = fn; }

static std::string rom_cfg_path() {
  // With --config every file of the run lives in that folder; else beside the executable.
  if (const char* folder = cli_config_folder(); *folder) return std::string(folder) + "rom.cfg";
  char path[kCliPathSize];
  // If the executable's folder cannot be found, the bare name is used, relative to the working
  // directory.
  if (!exe_dir_path("rom.cfg", path, sizeof path)) text_copy(path, sizeof path, "rom.cfg");
  return path;
}

int rom_cfg_read(char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = 0;
  const std::string path = rom_cfg_path();
  std::string text, reason;
  CappedRead r = read_file_capped(path.c_str(), kCapTextFile, &text, &reason);
  // Only a refused read is reported; any other failure returns 0 without a message.
  if (r == CappedRead::kRefused) fprintf(stderr, "[Launcher] rom.cfg not read: %s\n", reason.c_str());
  if (r != CappedRead::kOk) return 0;
  // Only the first line counts. Trailing CR and LF are removed so CRLF files work, and the result
  // is 1 only for a non-empty path.
  size_t line = text.find('\n');
  if (line != std::string::npos) text.resize(line + 1);
  text_copy(buf, size, text.c_str());
  size_t n = strlen(buf);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = 0;
  return n > 0 ? 1 : 0;
}

int rom_cfg_write(const char* rom_path) {
  const std::string path = rom_cfg_path();
  const std::string line = std::string(rom_path ? rom_path : "") + "\n";
  // The path plus its newline must fit in kCliPathSize bytes; a null path is written as an empty
  // line.
  if (line.size() > kCliPathSize) return 0;
  // A start that changes nothing leaves the file alone.
  char have[kCliPathSize + 8];
  if (rom_cfg_read(have, sizeof have) && !strcmp(have, rom_path ? rom_path : "")) return 1;
  return platform_write_file_atomic(path.c_str(), line.data(), line.size()) ? 1 : 0;
}

bool rom_file_usable(const char* path, char* why, size_t why_size) {
  if (why && why_size) why[0] = 0;
  // Writes the printf-style reason into why, when a buffer is given, and returns false.
  auto refuse = [&](const char* fmt, auto... args) {
    if (why && why_size) snprintf(why, why_size, fmt, args...);
    return false;
  };
  if (!path || !*path) return refuse("No file was named.");
  struct stat st;
  if (stat(path, &st) != 0) {
    // errno is read straight after stat, before any other call can change it.
    if (errno == ENOENT || errno == ENOTDIR) return refuse("There is no file at this path.");
    return refuse("This file cannot be opened (%s).", strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return refuse("This is a folder, not a game image file.");
  if (!S_ISREG(st.st_mode)) return refuse("This is a device or special file, not a game image file.");
  // An empty file is tested before the minimum size so it gets its own message.
  if (st.st_size == 0) return refuse("This file is empty.");
  if ((uint64_t)st.st_size < kCartMinImage)
    return refuse("This file holds only %lld bytes; a game image holds at least %llu. It may be cut short.",
                  (long long)st.st_size, (unsigned long long)kCartMinImage);
  // The extra 512 bytes allow a copier header on the largest image.
  if ((uint64_t)st.st_size > kCartMaxImage + 512)
    return refuse("This file holds %lld bytes; a game image holds at most %llu.", (long long)st.st_size,
                  (unsigned long long)kCartMaxImage + 512);
  // Opening the file proves read permission; the descriptor is closed at once.
  int fd = open(path, O_RDONLY);
  if (fd < 0) return refuse("This file cannot be read (%s).", strerror(errno));
  close(fd);
  return true;
}

void rom_report_unusable(const char* path, const char* why) {
  fprintf(stderr, "[Launcher] Not a game image: '%s'\n[Launcher] %s\n", path ? path : "", why ? why : "");
}

int rom_file_dialog(char* buf, size_t size) {
  if (g_dialog) return g_dialog(buf, size);
  static const char* const kPatterns[] = {"*.sfc", "*.smc", nullptr};
  return platform_open_file_dialog("Select SNES ROM", "SNES ROMs (*.sfc;*.smc)", kPatterns, buf, size);
}

bool rom_check_cb(const char* path, bool lenient, const RomCheckContext* ctx) {
  // Indexed by verdict; slot 0 (accepted) is never shown.
  static const char* const kCaptions[] = {"", "Wrong ROM", "ROM not recognized", "Archive, not a ROM", "ROM unreadable"};
  char msg[2048];
  RomCheckResult result;
  const char* name = ctx && ctx->display_name && *ctx->display_name ? ctx->display_name : "This game";
  const char* hint = ctx && ctx->hint ? ctx->hint : kRomDefaultHint;
  int verdict = rom_verify_file(path, ctx ? ctx->rows : nullptr, ctx ? ctx->row_count : 0,
                                ctx ? ctx->expected_sha256 : nullptr, name, hint, &result, msg, sizeof msg);
  if (verdict == kRomAccepted) return true;
  const char* caption = verdict >= 1 && verdict <= 4 ? kCaptions[verdict] : "ROM";
  fprintf(stderr, "[Launcher] %s: '%s'\n[Launcher] %s\n", caption, path, msg);
  // Lenient mode prints the refusal but still accepts the file.
  if (lenient) {
    fprintf(stderr, "[Launcher] Warning: continuing anyway with an unverified ROM\n");
    return true;
  }
  // No box is shown when the file is unreadable and no longer exists; the printed message stands
  // alone.
  if (!(verdict == kRomUnreadable && !platform_file_exists(path)) && g_warning_box) {
    char text[2200];
    snprintf(text, sizeof text, "%s\n\nPlease select the correct ROM file.", msg);
    g_warning_box(caption, text);
  }
  return false;
}

int rom_choose(int count, char** vector, char* out, size_t size, const RomCheckContext* ctx, RomCheckFn check) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  for (int i = 0; vector && i < count; ++i) {
    const char* a = vector[i];
    // Empty arguments and anything starting with '-' are skipped. Only the first remaining
    // argument is tried, and the function returns on it either way.
    if (!a || !*a || a[0] == '-') continue;
    if (!path_make_absolute(a, out, size)) text_copy(out, size, a);
    char why[256];
    if (!rom_file_usable(out, why, sizeof why)) {
      rom_report_unusable(out, why);
      out[0] = 0;
      return -1;
    }
    // Called lenient, so the verdict is ignored and the file is accepted after any refusal is
    // printed.
    check(out, true, ctx);
    rom_cfg_write(out);
    fprintf(stdout, "[Launcher] ROM: %s\n", out);
    return 1;
  }
  rom_cfg_read(out, size);
  // The first pass uses the rom.cfg path, if there is one. Clearing out after a refusal makes the
  // next pass open the chooser, and a cancelled chooser ends the loop.
  while (out[0] || rom_file_dialog(out, size)) {
    char why[256];
    if (!rom_file_usable(out, why, sizeof why)) {
      rom_report_unusable(out, why);
    } else if (check(out, false, ctx)) {
      rom_cfg_write(out);
      fprintf(stdout, "[Launcher] ROM: %s\n", out);
      return 1;
    }
    out[0] = 0;
  }
  fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
  return 0;
}

int rom_select(int count, char** vector, char* out, size_t size, const RomCheckContext* ctx) {
  return rom_choose(count, vector, out, size, ctx, rom_check_cb);
}

// opts must be non-null. Reasons to stay closed win over --launcher, which wins over a ROM
// argument. An empty QUARTZLINE_NO_LAUNCHER does not count, and SDL_VIDEODRIVER counts only when
// it is exactly "dummy".
int launcher_decision(const HostCliOptions* opts, bool skip_launcher, char* resolved, size_t size) {
  if (resolved && size) resolved[0] = 0;
  const char* video = env_get("SDL_VIDEODRIVER");
  const char* no_launcher = env_get("QUARTZLINE_NO_LAUNCHER");
  if (opts->paused || opts->script || opts->framedump || (video && !strcmp(video, "dummy")) || opts->no_launcher ||
      (no_launcher && *no_launcher))
    return kLauncherClosed;
  if (opts->launcher) return kLauncherOpen;
  if (opts->rom) return kLauncherClosed;
  if (skip_launcher && resolved && size) {
    char cached[kCliPathSize];
    if (rom_cfg_read(cached, sizeof cached)) {
      char why[256];
      if (rom_file_usable(cached, why, sizeof why)) {
        text_copy(resolved, size, cached);
        fprintf(stderr, "launcher skipped (SkipLauncher=1, cached rom)\n");
        return kLauncherSkippedCachedRom;
      }
    }
  }
  return kLauncherOpen;
}
