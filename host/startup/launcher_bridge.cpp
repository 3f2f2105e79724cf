/*
 * Builds the two records the launcher reads (settings and title descriptor) from g_config, g_title
 * and g_run, runs the launcher window at start-up or over the running game through entry functions
 * the program installs, and turns the settings the launcher hands back into g_config, writing only
 * changed rows to config.ini. The descriptor points into file-level buffers (region tag, known
 * dumps, renderer labels, provider tables) that each fill overwrites, so they stay valid while the
 * window is open. launcher_set_entries must run before launcher_startup or launcher_run_ingame;
 * until then, every entry is null and both report the launcher unavailable. host_relaunch starts
 * the program again with the current run's paths.
 */
#include "host/startup/launcher_bridge.h"

#include "common/capped_read.h"
#include "common/hash.h"
#include "console/devices/cartridge.h"
#include "host/audio/audio_device.h"
#include "host/startup/cmdline.h"
#include "host/config/config_ini.h"
#include "host/startup/desktop_main.h"
#include "host/config/host_env.h"
#include "host/startup/rom_check.h"
#include "host/startup/rom_select.h"
#include "host/config/text_helpers.h"
#include "host/play/saves.h"
#include "host/startup/title_descriptor.h"
#include "host/loop/window_services.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Starts all null; every use checks the member it calls, so a build without a launcher runs the
// fallback paths.
LauncherEntries g_entries;
// Filled by launcher_descriptor_fill as "(region)", for example "(USA)"; static so the
// descriptor's pointer outlives the fill.
char g_region_tag[64];
// The launcher's copy of the known-dump rows; at most 64 are passed, and later rows are dropped.
ZivoKnownDump g_dumps[64];
// One label pointer per renderer choice; the fill writes renderer_list_count() of them, so that
// count must not pass 12.
const char* g_renderer_labels[12];
// SAVED is the whole copy of the source provider table, and VIEW is what the descriptor points to;
// interpose_provider builds VIEW from SAVED.
HostProviderTable g_provider_saved;
HostProviderTable g_provider_view;
// Index order matches display_aspect 0..2; values outside that range are read as 0.
const char* const kAspectList[3] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};
constexpr const char* kDefaultRomHint =
    "Headered (.smc) and headerless (.sfc) copies of the right dump both work; renaming a file does not change which "
    "dump it is.";

// NAMES ends at its first null; each profile row lists at most four names, so its fifth slot is
// always that terminator.
bool name_in(const char* kind, const char* const* names) {
  for (; *names; ++names)
    if (text_equal_nocase(kind, *names)) return true;
  return false;
}

}  // namespace

// All three must hold: a title, the title's in-game offer, and an installed run_window.
bool launcher_ingame_available(const TitleDescriptor* title) {
  return title && title->ingame_launcher && g_entries.run_window;
}

void launcher_set_entries(const LauncherEntries* entries) {
  // Null clears every entry, returning the launcher to "unavailable".
  if (entries)
    g_entries = *entries;
  else
    g_entries = LauncherEntries{};
}

bool known_rom_is_expected(const KnownRomRow* row) {
  // Compares the digest texts without regard to case; false when either row or title lacks a
  // SHA-256.
  return row && row->sha256 && g_title && g_title->rom_sha256 && text_equal_nocase(row->sha256, g_title->rom_sha256);
}

namespace {

// The launcher serves several consoles; each row: the kind names (compared without regard to
// case), the texts the launcher shows, and the settings the console implies.
struct ConsoleProfile {
  // Up to four whole names, compared exactly apart from case, so "gb" never matches "gbc".
  const char* names[5];
  const char* console_name;
  const char* media_word;
  const char* console_key;
  // Sets launcher_feature_flag to 1 in launcher_console_profile; a false value leaves the field as
  // it was.
  bool feature_flag;
  // Forces player_count to 1; a false value leaves the field as it was.
  bool one_player;
};
const ConsoleProfile kConsoleProfiles[] = {
    {{"psx", "ps1", "playstation"}, "PLAYSTATION", "Disc", "psx", false, false},
    {{"snes", "sfc", "supernintendo"}, "SUPER NINTENDO", "ROM", nullptr, true, false},
    {{"gba", "gameboyadvance"}, "GAME BOY ADVANCE", "ROM", "gba", false, true},
    {{"n64", "nintendo64"}, "NINTENDO 64", "ROM", "n64", false, false},
    {{"nes", "famicom", "nintendoentertainmentsystem"}, "NINTENDO ENTERTAINMENT SYSTEM", "ROM", "nes", false, false},
    {{"genesis", "megadrive", "md", "segagenesis"}, "SEGA GENESIS", "ROM", "genesis", true, false},
    {{"gbc", "gameboycolor", "cgb"}, "GAME BOY COLOR", "ROM", "gbc", false, true},
    {{"gb", "gameboy", "dmg"}, "GAME BOY", "ROM", "gb", false, true},
    {{"nds", "nintendods", "ds"}, "NINTENDO DS", "ROM", "nds", false, true},
    {{"smsgg", "sms", "gg"}, "MASTER SYSTEM", "ROM", nullptr, false, false},
    {{"vb", "virtualboy"}, "VIRTUAL BOY", "ROM", nullptr, false, false},
};

const ConsoleProfile* console_profile_of(const char* kind) {
  if (!kind) return nullptr;
  // The first row holding KIND wins; a null KIND yields null.
  for (const ConsoleProfile& p : kConsoleProfiles)
    if (name_in(kind, p.names)) return &p;
  return nullptr;
}

bool console_kind_is(const char* kind, const char* console_name) {
  const ConsoleProfile* p = console_profile_of(kind);
  // Matches by the profile's console_name text, so each console_kind_is_* helper accepts any alias
  // of its row (for example "DMG" for GAME BOY).
  return p && !strcmp(p->console_name, console_name);
}

}  // namespace

bool console_kind_is_gb(const char* kind) { return console_kind_is(kind, "GAME BOY"); }
bool console_kind_is_gbc(const char* kind) { return console_kind_is(kind, "GAME BOY COLOR"); }
bool console_kind_is_genesis(const char* kind) { return console_kind_is(kind, "SEGA GENESIS"); }
bool console_kind_is_nds(const char* kind) { return console_kind_is(kind, "NINTENDO DS"); }
bool console_kind_is_nes(const char* kind) { return console_kind_is(kind, "NINTENDO ENTERTAINMENT SYSTEM"); }
bool console_kind_is_psx(const char* kind) { return console_kind_is(kind, "PLAYSTATION"); }
bool console_kind_is_snes(const char* kind) { return console_kind_is(kind, "SUPER NINTENDO"); }

int launcher_console_profile(const char* kind, ZivoDescriptor* d) {
  // Defaults are written first so an unknown kind still leaves a usable media word and no console
  // key.
  d->console_key = nullptr;
  d->media_word = "ROM";
  const ConsoleProfile* p = console_profile_of(kind);
  if (!p) return 0;
  d->console_name = p->console_name;
  d->media_word = p->media_word;
  d->console_key = p->console_key;
  // Flags are only ever set here, never cleared; for "snes" this sets the feature flag and keeps
  // console_key null.
  if (p->feature_flag) d->launcher_feature_flag = 1;
  if (p->one_player) d->player_count = 1;
  return 1;
}

namespace {

// The battery file and autosave slot of the image at GAME_PATH, as its start would choose them:
// its identity and kind are read from the image (once for each file as it stands).
int launcher_game_save_files(const char* game_path, int settle, char* battery, size_t battery_capacity,
                             char* autosave, size_t autosave_capacity) {
  // The cached identity and kind stay across calls and are reused until the file's path, size or
  // modification time changes.
  static std::string seen_path;
  static struct timespec seen_time;
  static off_t seen_size = -1;
  static bool seen_ok = false;
  static SramImageIdentity seen_id;
  static SramImageKind seen_kind = kSramImageUnknown;
  struct stat st;
  // A missing path or one that cannot be stat'ed yields 0 without touching the cache.
  if (!game_path || !*game_path || stat(game_path, &st) != 0) return 0;
  if (seen_path != game_path || seen_size != st.st_size || seen_time.tv_sec != st.st_mtim.tv_sec ||
      seen_time.tv_nsec != st.st_mtim.tv_nsec) {
    seen_path = game_path;
    seen_size = st.st_size;
    seen_time = st.st_mtim;
    // Cleared before reading, so a failed read keeps answering 0 until the file changes again.
    seen_ok = false;
    std::vector<uint8_t> image;
    uint8_t title[21];
    uint32_t crc = 0;
    uint64_t sram = 0;
    // Needs a usable image read within the size cap, a parsed identity and a nonzero SRAM size; an
    // image without battery RAM gives 0.
    if (rom_file_usable(game_path, nullptr, 0) && read_file_capped(game_path, kCapGameFile, &image) == CappedRead::kOk &&
        snes_image_identity(image.data(), image.size(), title, &crc, &sram) && sram) {
      seen_id = sram_identity_of(title, crc, (uint32_t)sram);
      seen_kind = kSramImageUnknown;
      // Kind is Unknown when no expected digest exists, Title when the image's SHA-256 matches it,
      // and Other when it does not.
      if (g_run.digests_known) {
        uint8_t digest[32];
        sha256_digest(image.data(), image.size(), digest);
        seen_kind = memcmp(digest, g_run.expected_sha256, 32) == 0 ? kSramImageTitle : kSramImageOther;
      }
      seen_ok = true;
    }
  }
  if (!seen_ok) return 0;
  return sram_image_files(seen_id, seen_kind, g_title ? g_title->game_info : nullptr, settle != 0, battery,
                          battery_capacity, autosave, autosave_capacity)
             ? 1
             : 0;
}

}  // namespace

void launcher_descriptor_fill(ZivoHostSettings* s, ZivoDescriptor* d, const char* config_path, bool in_game) {
  const TitleDescriptor* t = g_title;
  const HostConfig& c = g_config;
  // Zeroed first, so every settings field not set below reaches the launcher as 0.
  memset(s, 0, sizeof(*s));
  s->output_method = c.output_method;
  // A window scale of 0 becomes 2.
  s->window_scale = c.window_scale ? c.window_scale : 2;
  s->fullscreen = c.fullscreen;
  s->ignore_aspect = c.ignore_aspect;
  s->linear_filter = c.linear_filtering;
  s->enable_audio = c.enable_audio;
  s->audio_freq = c.audio_freq;
  s->volume = c.volume;
  for (int p = 0; p < 8; ++p) {
    // An explicitly configured source is kept; otherwise a pad-enabled player gets 2 (gamepad),
    // player 1 gets 1 (keyboard), and the rest 0 (none).
    if (config_source_given(p + 1))
      s->input_source[p] = c.source[p];
    else
      s->input_source[p] = c.enable_gamepad[p] ? 2 : (p == 0 ? 1 : 0);
    // Maps the 0..32767 deadzone to a rounded percent: 8000 gives (800000 + 16383) / 32767 = 24.
    s->deadzone_percent[p] = (c.gamepad_deadzone * 100 + 16383) / 32767;
    s->pad_number[p] = c.gamepad_device[p];
  }
  s->skip_launcher = c.skip_launcher;
  s->display_aspect = c.display_aspect > 2 || c.display_aspect < 0 ? 0 : c.display_aspect;
  s->renderer_index = renderer_config_index();
  // Rewind values are passed only for titles offering them; otherwise they stay 0.
  if (t && t->title_rewind_settings) {
    s->rewind_depth = c.rewind_depth;
    s->rewind_interval = c.rewind_interval;
    s->rewind_enabled = c.rewind_enabled;
  }
  text_copy(s->shader_path, sizeof(s->shader_path), c.shader);
  text_copy(s->renderer_id, sizeof(s->renderer_id), c.renderer);
  // Config vsync 0 becomes launcher 2 (off), 2 becomes 3 (adaptive), and anything else 1 (on).
  s->vsync_setting = c.vsync == 0 ? 2 : (c.vsync == 2 ? 3 : 1);
  s->frame_blend = c.frame_blend;
  s->runahead_frames = c.run_ahead;

  memset(d, 0, sizeof(*d));
  // The SNES profile sets the console name and the "ROM" word; its feature flag is later replaced
  // by the title's own flag.
  launcher_console_profile("snes", d);
  d->game_title = t ? t->display_name : "";
  if (t && t->region && *t->region) {
    snprintf(g_region_tag, sizeof(g_region_tag), "(%s)", t->region);
    d->region_tag = g_region_tag;
  }
  d->expected_crc32 = g_run.expected_crc32;
  // Without known digests, the CRC is marked unset and the SHA-256 list is empty.
  d->expected_crc32_set = g_run.digests_known ? 1 : 0;
  d->expected_sha256 = g_run.digests_known ? g_run.expected_sha256 : nullptr;
  d->expected_sha256_count = g_run.digests_known ? 1 : 0;
  if (t && t->accepted_sha1 && t->accepted_sha1_count > 0) {
    d->accepted_sha1 = t->accepted_sha1;
    d->accepted_sha1_count = (uint64_t)t->accepted_sha1_count;
  }
  // No title, or a maximum below 1, gives one player.
  d->player_count = t && t->max_players >= 1 ? (uint32_t)t->max_players : 1;
  int n = 0;
  int known_count = 0;
  if (const KnownRomRow* rows = host_known_roms(&known_count)) {
    for (int i = 0; i < known_count && n < 64; ++i) {
      const KnownRomRow& r = rows[i];
      g_dumps[n++] = ZivoKnownDump{r.label, r.sha256, r.sha1, r.crc32, known_rom_is_expected(&r) ? 1u : 0u, r.note};
    }
  }
  // Null when no rows exist, so the launcher never reads a zero-length list.
  d->known_dumps = n ? g_dumps : nullptr;
  d->known_dump_count = n;
  d->dump_note = t && t->rom_hint ? t->rom_hint : kDefaultRomHint;
  d->describe_unknown_dump = launcher_rom_check_hook;
  d->describe_unknown_dump_user = 0;
  // Captureless lambdas, so they convert to the plain function pointers the C layout holds.
  d->game_file_check = [](const char* path, char* why, size_t why_capacity) {
    return rom_file_usable(path, why, why_capacity) ? 1 : 0;
  };
  // Answers -1 when the image cannot be used or read, else its battery size from the image (0 for
  // none).
  d->game_save_size = [](const char* game_path) -> int64_t {
    std::vector<uint8_t> image;
    if (!game_path || !*game_path || !rom_file_usable(game_path, nullptr, 0) ||
        read_file_capped(game_path, kCapGameFile, &image) != CappedRead::kOk)
      return -1;
    return (int64_t)snes_image_sram_size(image.data(), image.size());
  };
  d->launcher_feature_flag = t ? t->title_launcher_flag : 0;
  d->offers_msu1 = t ? t->offer_msu1 : 0;
  // No save path while opened in game, or without a title.
  d->save_path = in_game || !t ? nullptr : t->save_path;
  // The host's own battery file (saves/save.srm) is chosen for each image as its start chooses it;
  // a title that names another file keeps that one for every image.
  if (d->save_path && strcmp(d->save_path, sram_default_path()) == 0) d->game_save_files = launcher_game_save_files;
  // The fixed three-entry aspect list; a title with its own list replaces it below and turns
  // offers_display_aspect back off.
  if (t && t->offer_display_aspect) {
    d->display_options = kAspectList;
    d->display_option_count = 3;
    d->display_option_label = "Display aspect";
    d->display_option_help =
        "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native picture in a square. Also "
        "controls pixel proportions in adaptive widescreen.";
    d->offers_display_aspect = 1;
  }
  d->offers_shader = t ? t->offer_shader : 0;
  if (t && t->display_options && t->display_option_count > 0) {
    d->display_options = t->display_options;
    d->display_option_count = (uint32_t)t->display_option_count;
    d->display_option_label = t->display_option_label ? t->display_option_label : "Aspect ratio";
    d->display_option_help = t->display_option_help;
    d->offers_display_aspect = 0;
  }
  d->offers_renderer_choice = 1;
  d->offers_vsync = 1;
  d->offers_frame_blend = 1;
  d->offers_runahead = 1;
  d->offers_rewind_settings = t ? t->title_rewind_settings : 0;
  // Rebuilt on each fill, and the labels are borrowed from the fresh list entries.
  renderer_list_build();
  int rn = renderer_list_count();
  for (int i = 0; i < rn; ++i) g_renderer_labels[i] = renderer_list_entry(i)->label;
  d->renderer_labels = g_renderer_labels;
  d->renderer_label_count = (uint32_t)rn;
  // Without --config the host reads config.ini in the folder it anchored the working directory
  // to; the launcher keeps its window record and bindings beside that same file.
  d->config_path = config_path && *config_path ? config_path : "config.ini";
  // The provider: the title's, else the mod runtime's, else an empty table; the built-in
  // high-resolution Mode 7 package interposes its entries on the copy the launcher reads.
  const void* src = t && t->get_mod_provider ? t->get_mod_provider() : nullptr;
  // The mod runtime's provider is asked only after mods started and only when the title supplies
  // none.
  if (!src && g_run.mods_started && g_mod_runtime.launcher_provider) src = g_mod_runtime.launcher_provider();
  // Copied whole so the launcher reads memory owned here; no source gives an all-zero table.
  if (src)
    memcpy(&g_provider_saved, src, sizeof(g_provider_saved));
  else
    memset(&g_provider_saved, 0, sizeof(g_provider_saved));
  if (g_mod_runtime.interpose_provider)
    g_mod_runtime.interpose_provider(&g_provider_saved, &g_provider_view);
  else
    g_provider_view = g_provider_saved;
  // The launcher always reads VIEW, never SAVED.
  d->provider = &g_provider_view;
  d->opened_in_game = in_game ? 1 : 0;
  d->ingame_launcher_available = launcher_ingame_available(t) ? 1 : 0;
  // Code-generator hooks are installed only for the start-up opening.
  if (!in_game && g_entries.codegen_install_hooks) g_entries.codegen_install_hooks(d, d->game_title);
  // The title's hook runs last, so it can override anything set above.
  if (t && t->on_launcher_model) t->on_launcher_model(d);
}

namespace {

// The launcher's settings in the host's configuration (no file is written).
void settings_into_config(const ZivoHostSettings* s) {
  const TitleDescriptor* t = g_title;
  HostConfig& c = g_config;
  c.output_method = s->output_method;
  c.window_scale = s->window_scale;
  c.fullscreen = s->fullscreen;
  // Nonzero launcher words become true.
  c.ignore_aspect = s->ignore_aspect != 0;
  c.linear_filtering = s->linear_filter != 0;
  // Written back only when the title offers the choice, with out-of-range values stored as 0.
  if (t && t->offer_display_aspect) c.display_aspect = s->display_aspect > 2 || s->display_aspect < 0 ? 0 : s->display_aspect;
  if (t && t->offer_shader) text_copy(c.shader, sizeof(c.shader), s->shader_path);
  c.enable_audio = 1;  // audio is on after the launcher, whatever it says
  // Keeps only the low 16 bits, so the stored rate is 0..65535; 48000 stays 48000.
  c.audio_freq = (int32_t)(uint16_t)s->audio_freq;
  // Clamped to 0..100 before volume_init runs.
  c.volume = s->volume < 0 ? 0 : (s->volume > 100 ? 100 : s->volume);
  volume_init();
  // Copies rows for at least 2 and at most 8 players: a title maximum of 4 gives 4, 1 gives 2, and
  // 12 gives 8; later rows keep their config.
  int players = t && t->max_players > 2 ? t->max_players : 2;
  if (players > 8) players = 8;
  for (int p = 0; p < players; ++p) {
    c.source[p] = s->input_source[p];
    c.enable_gamepad[p] = s->input_source[p] == 2;
    // A pad number is kept only for a gamepad source, else 0.
    c.gamepad_device[p] = s->input_source[p] == 2 ? s->pad_number[p] : 0;
  }
  // Only player 1's percent returns as the shared deadzone: 24 gives (786408 + 50) / 100 = 7864.
  c.gamepad_deadzone = (s->deadzone_percent[0] * 32767 + 50) / 100;
  c.skip_launcher = s->skip_launcher != 0;
  c.frame_blend = s->frame_blend != 0;
  c.run_ahead = s->runahead_frames;
  if (t && t->title_rewind_settings) {
    c.rewind_enabled = s->rewind_enabled != 0;
    // A depth or interval of 0 or less keeps the configured value.
    if (s->rewind_depth > 0) c.rewind_depth = s->rewind_depth;
    if (s->rewind_interval > 0) c.rewind_interval = s->rewind_interval;
  }
  // The inverse of the fill's mapping; 1, 4 and any other value become config 1.
  c.vsync = s->vsync_setting == 2 ? 0 : (s->vsync_setting == 3 ? 2 : 1);
  renderer_select(s->renderer_index);
}

}  // namespace

void launcher_settings_apply(const ZivoHostSettings* s, const char* config_path, const ZivoHostSettings* given,
                             const HostConfig* opened) {
  // What the settings the launcher was given make of the configuration it was opened with: the
  // rows the launcher derives (the renderer's output method, an input source from EnableGamepad)
  // come out the same both ways, so only what the player changed differs and is written.
  HostConfig now = g_config;
  // Without OPENED, the baseline is the configuration as it stands now.
  HostConfig before = opened ? *opened : now;
  if (given) {
    // Runs GIVEN through the same conversion on a scratch g_config to get the baseline, then
    // restores the current configuration. A deadzone opened as 8000 goes out as 24 and comes back
    // as 7864 both ways, so an untouched setting is not written.
    g_config = before;
    settings_into_config(given);
    before = g_config;
    g_config = now;
  }
  settings_into_config(s);
  // The keymap and gamepad map are reloaded only after the changed rows are written.
  WriteConfigChanges(config_path, before);
  keymap_reload(config_path);
  gamepad_map_reload(config_path);
}

int launcher_startup(const char* initial_path, char* out, size_t out_size) {
  host_log("launcher: opening GUI");
  ZivoHostSettings settings;
  ZivoDescriptor descriptor;
  launcher_descriptor_fill(&settings, &descriptor, g_run.config_path, false);
  // Snapshots taken before the window runs; launcher_settings_apply uses them as the baseline.
  const ZivoHostSettings given = settings;
  const HostConfig opened = g_config;
  char initial[kCliPathSize] = "";
  // A given path wins; otherwise the last choice from rom.cfg is offered.
  if (initial_path)
    text_copy(initial, sizeof(initial), initial_path);
  else
    rom_cfg_read(initial, sizeof(initial));
  // Cleared first so an empty OUT means the launcher chose no game.
  out[0] = 0;
  int result = g_entries.run_window
                   ? g_entries.run_window(g_run.launcher_title, &settings, &descriptor, ".",
                                          initial[0] ? initial : nullptr, out, out_size)
                   : kZivoUnavailable;
  host_log("launcher: action=%d rom=%s", result, out[0] ? out : "(none)");
  if (result == kZivoUnavailable)
    fprintf(stderr, "launcher: %s; the game is chosen without it (command line, rom.cfg or the file chooser)\n",
            g_entries.run_window ? "the launcher could not open" : "the launcher is not part of this build");
  // The hook gets 0 after every opening, except a launch that carries a netplay match.
  if (descriptor.after_launcher_hook && !(result == kZivoLaunch && settings.netplay_match.valid))
    descriptor.after_launcher_hook(0);
  // Returns before applying settings, so config.ini is untouched when no launcher ran.
  if (result == kZivoUnavailable) return kLauncherOutcomeFallBack;
  // Settings are applied for every other result, including quit and rebuild.
  launcher_settings_apply(&settings, g_run.config_path, &given, &opened);
  switch (result) {
    case kZivoQuit:
      host_log("exit: player quit from the launcher");
      return kLauncherOutcomeQuit;
    case kZivoRebuild:
      // The relaunch entry does not return when installed; without it, the program just quits.
      if (g_entries.codegen_relaunch_after_exit) g_entries.codegen_relaunch_after_exit(out);
      return kLauncherOutcomeQuit;
    case kZivoLaunch:
      if (!out[0]) {
        fprintf(stderr, "launcher: LAUNCH returned without a ROM path%s; refusing to fall back to a file picker\n",
                settings.netplay_match.valid ? " (netplay match)" : "");
        return kLauncherOutcomeError;
      }
      {
        char why[256];
        if (!rom_file_usable(out, why, sizeof why)) {
          rom_report_unusable(out, why);
          return kLauncherOutcomeError;
        }
      }
      // rom.cfg records only a path that passed the usability check.
      rom_cfg_write(out);
      return kLauncherOutcomeRom;
    // Any other result, such as kZivoDiscCheckClosed, falls back to choosing the game without the
    // launcher.
    default:
      return kLauncherOutcomeFallBack;
  }
}

// Null means platform_spawn_detached starts the new process.
static bool (*g_spawn)(const char* const argv[]) = nullptr;

bool host_relaunch() {
  // At most nine arguments (program, --no-launcher, --config and path, --resume-state and path,
  // --rom and path) plus the closing null fill the ten slots.
  const char* argv[10];
  int n = 0;
  char resume[kCliPathSize];
  argv[n++] = g_run.program_path;
  // The restarted process skips the start-up launcher.
  argv[n++] = "--no-launcher";
  if (g_run.config_path) {
    argv[n++] = "--config";
    argv[n++] = g_run.config_path;
  }
  // The resume state is passed only when it was written and its absolute path fits the buffer.
  if (g_run.resume_written && path_make_absolute("saves/resume.sav", resume, sizeof(resume))) {
    argv[n++] = "--resume-state";
    argv[n++] = resume;
  }
  argv[n++] = "--rom";
  argv[n++] = g_run.rom_path;
  argv[n] = nullptr;
  return g_spawn ? g_spawn(argv) : platform_spawn_detached(argv);
}

void host_set_spawn_hook(bool (*spawn)(const char* const argv[])) { g_spawn = spawn; }

int launcher_run_ingame(ZivoHostSettings* settings, const ZivoDescriptor* descriptor, const char* initial_path,
                        char* out, size_t out_size) {
  out[0] = 0;
  // Without run_window, the hosted flag is never touched.
  if (!g_entries.run_window) return kZivoUnavailable;
  // The hosted flag is set only for the duration of the window call and cleared after it returns.
  if (g_entries.set_hosted_in_game) g_entries.set_hosted_in_game(true);
  int result = g_entries.run_window(g_run.launcher_title, settings, descriptor, ".",
                                    initial_path && *initial_path ? initial_path : nullptr, out, out_size);
  if (g_entries.set_hosted_in_game) g_entries.set_hosted_in_game(false);
  return result;
}
