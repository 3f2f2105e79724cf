// The launcher test rig: runs the real `zivo_run_window` over one named scenario and prints what
// came back, so that UI tests can drive the launcher with its debug script on their own X server.
//
//   launcher_rig SCENARIO [--rom PATH] [--config PATH] [--virtual-pad] [--host-config]
//
// --virtual-pad attaches an SDL virtual gamepad before the window opens ("[rig] virtual pad N"); each
// repetition attaches one more, all alike (the same GUID).
// --host-config reads config.ini into the host's settings before the fill, as the program does.
//
// Output (standard output, after the window closed):
//   [rig] result=N                 the run window's result (0 launch, 1 quit, 2 unavailable, ...)
//   [rig] path=TEXT                the returned game path (empty when none)
//   [rig] changed NAME: A -> B     one line per settings word the launcher changed
//   [rig] player N source=S pad=P device=GUID name=NAME   players 1 and 2's input afterwards
//   [rig] item LABEL @ X0,Y0,X1,Y1 the last rectangle each labelled control was drawn at, in logical
//                                  UI units (window pixels divided by the UI scale)
//
// A scenario is one row of the table at the bottom: its name, a line for the usage text and the
// function that fills the host's records. Adding one is adding a row.
#include "host/config/config_ini.h"
#include "host/loop/window_services.h"
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/title_descriptor.h"
#include "launcher/core/bios.h"
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/tools/codegen.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/run_window.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"
#include "launcher/rig/all_offers.h"
#include "port/title.h"
#include "mods/hd_mode7_package.h"
#include "mods/host_interface.h"
#include "launcher/support/fake_card_service.h"
#include "launcher/support/fake_netplay_service.h"
#include "mods/launcher_provider.h"
#include "common/hash.h"
#include "support/synth_image.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

struct Rect {
  float x0, y0, x1, y1;
};
std::map<std::string, Rect> g_items;

void record(const char* label, float x0, float y0, float x1, float y1) { g_items[label] = Rect{x0, y0, x1, y1}; }

// One run: the host's records as a scenario leaves them.
struct RigRun {
  TitleDescriptor title{};
  ZivoHostSettings settings{};
  ZivoDescriptor descriptor{};
  std::string config_path = "config.ini";
  std::string rom;
  bool hosted = false;
  bool host_config = false;
};

// The image the test titles expect: a 256 KiB LoROM picture with its own title, written beside the
// rig as "rig_expected.sfc" so that a test can hand it back as the game file.
std::string g_sha256_text, g_crc32_text, g_cache_file;
bool write_expected_image() {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 256 * 1024, 0x00);
  img.set_title("RIG EXPECTED");
  img.fill_position_pattern();
  img.set_title("RIG EXPECTED");
  // RIG_SRAM_LOG2=N: a board with a battery and 1 KiB << N of SRAM.
  if (const char* sram = getenv("RIG_SRAM_LOG2")) {
    img.set_cart_type(0x02);
    img.set_sram_size((uint8_t)atoi(sram));
  }
  img.fix_checksum();
  if (!img.write("rig_expected.sfc")) return false;
  uint8_t d[32];
  sha256_digest(img.bytes.data(), img.bytes.size(), d);
  char text[65];
  for (int i = 0; i < 32; ++i) snprintf(text + 2 * i, 3, "%02x", d[i]);
  g_sha256_text = text;
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", crc32_compute(img.bytes.data(), img.bytes.size()));
  g_crc32_text = crc;
  return true;
}

// The host's own fill over a SNES test title that expects the rig's image.
bool snes_title(RigRun* r, bool in_game) {
  if (!write_expected_image()) {
    fprintf(stderr, "[rig] could not write rig_expected.sfc\n");
    return false;
  }
  TitleDescriptor& t = r->title;
  t.display_name = "Rig Rally";
  t.region = "JPN";
  t.rom_file = "rig_expected.sfc";
  t.rom_sha256 = g_sha256_text.c_str();
  t.rom_crc32 = g_crc32_text.c_str();
  t.game_info = reinterpret_cast<const GameInfo*>(&t);  // never called: no game runs here
  t.max_players = 2;
  t.ingame_launcher = 1;
  // Beside the rig (RIG_SAVE_PATH: elsewhere); the host gives none when opened over a game.
  t.save_path = getenv("RIG_SAVE_PATH") ? getenv("RIG_SAVE_PATH") : "rig_save.srm";
  g_title = &t;
  config_reset_defaults();
  // --host-config: as the program does, the host's settings come from the config.ini there.
  if (r->host_config && access(r->config_path.c_str(), F_OK) == 0) config_read(r->config_path.c_str());
  memset(&g_run, 0, sizeof g_run);
  g_run.config_path = r->config_path.c_str();
  snprintf(g_run.launcher_title, sizeof g_run.launcher_title, "Rig Rally");
  g_run.digests_known =
      expected_digests_parse(t.rom_sha256, t.rom_crc32, g_run.expected_sha256, &g_run.expected_crc32) == 1;
  host_known_roms_build();
  // RIG_MODS_ROOT: the mod runtime started on that root for game id "rigrally", as the program
  // starts it, so that the launcher's Mods screen drives the runtime's own table.
  const char* mods_root = getenv("RIG_MODS_ROOT");
  if (mods_root && *mods_root) {
    if (!snes_mod_runtime_initialize_c(mods_root, "rigrally", g_sha256_text.c_str())) {
      fprintf(stderr, "[rig] mod runtime: %s\n", snes_mod_runtime_last_error_c());
      return false;
    }
    static const HostModRuntime mods = {nullptr, nullptr, snes_mod_runtime_commit_c, nullptr, nullptr,
                                        snes_mod_runtime_last_error_c, [] { return (const void*)snes_mod_runtime_launcher_provider_c(); },
                                        nullptr, nullptr, nullptr};
    g_mod_runtime = mods;
    g_run.mods_started = true;
  }
  // The built-in HD Mode 7 package over the provider table, as the program installs it.
  g_mod_runtime.interpose_provider = hd_mode7_interpose;
  // The launcher window is the one this rig links: the in-game launcher counts as available.
  static const LauncherEntries entries{zivo_run_window, zivo_set_hosted_in_game, nullptr, nullptr};
  launcher_set_entries(&entries);
  launcher_descriptor_fill(&r->settings, &r->descriptor, g_run.config_path, in_game);
  // The remembered game lives in the rig's working folder, never beside the shared programs.
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) {
    g_cache_file = std::string(cwd) + "/rig_rom.cfg";
    r->descriptor.cache_file_name = g_cache_file.c_str();
  }
  // RIG_KEEP_CACHE=1: a run that starts a job writes no rom.cfg, disc.cfg or bios.cfg, here or beside
  // the programs the other tests share.
  if (getenv("RIG_KEEP_CACHE")) r->descriptor.keep_cache_files = 1;
  return true;
}

// The snes title; RIG_RAW_CODES=1 makes it a raw-code title whose player 1 starts with X on row A.
bool scenario_snes(RigRun* r) {
  if (!snes_title(r, false)) return false;
  if (getenv("RIG_RAW_CODES")) {
    r->descriptor.offers_raw_codes = 1;
    r->settings.key_codes[0][4] = 27;  // the X key's USB usage
  }
  return true;
}

// The same title with the launcher opened over a running game: closing it resumes the game.
bool scenario_snes_hosted(RigRun* r) {
  r->hosted = true;
  return snes_title(r, true);
}

// The same title offering keyboard-and-mouse and the motion sensor (both dormant in the program).
bool scenario_snes_kbm(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.offers_keyboard_mouse = 1;
  r->descriptor.offers_motion = 1;
  // A player who has opened the launcher before: the first opening's keyboard-and-mouse default
  // does not apply, player 1 keeps the source config.ini gives.
  r->settings.mouse_sensitivity = 0.25f;
  return true;
}

// The same title dressed as the nes family, whose keys live in its own keybinds.ini in the
// working folder.
bool scenario_nes(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
  r->descriptor.offers_zapper = 1;
  return true;
}

// The nes scenario with an enabled mod feature that drives the 3D camera: the camera keys' section.
int32_t camera_feature_count(void*) { return 1; }
int32_t camera_feature_get(void*, int32_t, ProviderFeatureInfo* out) {
  snprintf(out->feature_id, sizeof out->feature_id, "voxel");
  snprintf(out->name, sizeof out->name, "Voxel 3D");
  out->enabled = 1;
  out->camera_controls = 1;
  return 1;
}
bool scenario_nes_camera(RigRun* r) {
  if (!scenario_nes(r)) return false;
  static LauncherProvider provider{};
  provider.feature_count = camera_feature_count;
  provider.feature_get = camera_feature_get;
  r->descriptor.provider = reinterpret_cast<const HostProviderTable*>(&provider);
  return true;
}

// The same title dressed as the gb family, whose two keys per button live in runtime_prefs.ini.
bool scenario_gb(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "GAME BOY";
  return true;
}

// The same title dressed as the n64 family: input.cfg, and the pad store input.ini beside it.
bool scenario_n64(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "NINTENDO 64";
  return true;
}

// The same title dressed as the genesis family (settings.ini), offering its controller kinds.
bool scenario_genesis(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "SEGA GENESIS";
  r->descriptor.offers_controller_kinds = 1;
  r->descriptor.controller_kinds_from_profile = 1;
  return true;
}

// The n64 dress with the Transfer Pak offered to two input players; the title's cartridge hook knows
// any "*red.gb" as a red cartridge with a save. RIG_TPAK_CART puts that path in player 1's pak.
bool scenario_tpak(RigRun* r) {
  if (!scenario_n64(r)) return false;
  r->descriptor.offers_tpak = 1;
  r->descriptor.input_player_cap = 2;
  r->descriptor.tpak_cart_hook = [](const char* cart, const char*, void* record) -> int32_t {
    size_t n = strlen(cart);
    if (n < 6 || strcmp(cart + n - 6, "red.gb") != 0) return 0;
    auto* b = static_cast<char*>(record);
    snprintf(b, 64, "POCKET RALLY");
    snprintf(b + 64, 48, "RALLY.SAV");
    snprintf(b + 112, 36, "A7");
    int32_t red = 1;
    memcpy(b + 148, &red, 4);
    return 1;
  };
  if (const char* cart = getenv("RIG_TPAK_CART")) snprintf(r->settings.tpak_cart_path[0], 512, "%s", cart);
  return true;
}

// The snes title dressed as the nds family, whose dashboard holds the identity page with a note.
bool scenario_identity(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "NINTENDO DS";
  r->descriptor.offers_identity = 1;
  r->descriptor.identity_note = "Rooms show this name beside your seat.";
  return true;
}

// The snes title in a build that found its project tree (QUARTZLINE_PROJECT_ROOT names the test's
// tree): the code generator's hooks join the descriptor, so the first-run setup and its jobs run.
bool scenario_toolchain(RigRun* r) {
  if (!snes_title(r, false)) return false;
  codegen_install_hooks(&r->descriptor, "Rig Rally");
  if (!r->descriptor.toolchain_present) fprintf(stderr, "[rig] no project tree found\n");
  return true;
}

// Every display, audio and assist offer, each list the title's own.
bool scenario_all_offers(RigRun* r) {
  if (!snes_title(r, false)) return false;
  all_offers::offer_everything(&r->descriptor, &r->settings);
  return true;
}

// Only offers the compact display layout draws.
bool scenario_compact(RigRun* r) {
  if (!snes_title(r, false)) return false;
  all_offers::offer_compact(&r->descriptor);
  return true;
}

// A mod provider with one enabled feature that needs VSync off.
int32_t vsync_feature_count(void*) { return 2; }
int32_t vsync_feature_get(void*, int32_t index, ProviderFeatureInfo* out) {
  snprintf(out->feature_id, sizeof out->feature_id, index ? "frame-pacer" : "widescreen");
  snprintf(out->name, sizeof out->name, index ? "Frame Pacer" : "Widescreen");
  out->enabled = 1;
  out->vsync_off = index;  // only the second one asks for VSync off
  return 1;
}
bool scenario_vsync_mod(RigRun* r) {
  if (!scenario_all_offers(r)) return false;
  static LauncherProvider provider{};
  provider.feature_count = vsync_feature_count;
  provider.feature_get = vsync_feature_get;
  r->descriptor.provider = reinterpret_cast<const HostProviderTable*>(&provider);
  return true;
}

// A four-player PlayStation title: the INPUT page with its multitap rows.
bool scenario_psx(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "PLAYSTATION";
  r->descriptor.player_count = 4;
  r->descriptor.offers_virtual_stylus = 1;
  return true;
}

// The PlayStation title with its covers in the test's "artwork" folder.
bool scenario_psx_covers(RigRun* r) {
  if (!scenario_psx(r)) return false;
  r->descriptor.media_word = "Disc";
  r->descriptor.artwork_folder = "artwork";
  r->descriptor.save_path = nullptr;  // room for the covers on the card
  return true;
}

// A two-disc set whose second disc is the current one.
const ZivoDiscRow kDiscs[] = {{1, "Disc 1", "disc1.cue"}, {2, nullptr, "disc2.cue"}};
bool scenario_psx_discs(RigRun* r) {
  if (!scenario_psx_covers(r)) return false;
  r->descriptor.disc_set = kDiscs;
  r->descriptor.disc_set_count = 2;
  r->settings.disc_number = 2;
  return true;
}

// A provider of our own that prepares the launch in the background: one feature, and a commit
// that reports progress for about two seconds and stops when asked.
int32_t fake_feature_count(void*) { return 2; }
// Its one option is a three-slot key binding without the wheel; every value set is printed
// ("[fake] set ID = VALUE").
// Its enable switch and Quick Mods flag are kept and printed ("[fake] enable 0", "[fake] quick 0").
std::string g_fake_binding = "none";
int32_t g_fake_enabled = 1, g_fake_quick = 1;
int32_t fake_feature_get(void*, int32_t index, ProviderFeatureInfo* out) {
  if (index == 1) {
    // A locked feature that is off: never offered.
    snprintf(out->package_id, sizeof out->package_id, "fake.pack");
    snprintf(out->feature_id, sizeof out->feature_id, "hidden-tool");
    snprintf(out->name, sizeof out->name, "Hidden Tool");
    out->hidden_unless_on = 1;
    return 1;
  }
  if (index != 0) return 0;
  snprintf(out->package_id, sizeof out->package_id, "fake.pack");
  snprintf(out->feature_id, sizeof out->feature_id, "slow-commit");
  snprintf(out->name, sizeof out->name, "Slow Commit");
  // Four credited names: only the https one is a link that opens.
  snprintf(out->author, sizeof out->author, "Ann, Bob, Cy and Dee");
  const char* credits[4][2] = {{"Ann", "https://ann.example/"},
                               {"Bob", "file:///etc/passwd"},
                               {"Cy", "javascript:alert(1)"},
                               {"Dee", "rigscheme:dee"}};
  for (int i = 0; i < 4; ++i) {
    snprintf(out->credits[i].name, sizeof out->credits[i].name, "%s", credits[i][0]);
    snprintf(out->credits[i].url, sizeof out->credits[i].url, "%s", credits[i][1]);
  }
  out->credit_count = 4;
  out->enabled = g_fake_enabled;
  out->quick_mod = g_fake_quick;
  out->option_count = 1;
  return 1;
}
int32_t fake_option_get(void*, const char*, const char*, int32_t index, ProviderOptionInfo* out) {
  if (index != 0) return 0;
  snprintf(out->id, sizeof out->id, "boost");
  snprintf(out->label, sizeof out->label, "Boost key");
  snprintf(out->value, sizeof out->value, "%s", g_fake_binding.c_str());
  snprintf(out->default_value, sizeof out->default_value, "none");
  out->type = 4;
  return 1;
}
int32_t fake_enable(void*, const char*, const char*, int32_t on) {
  printf("[fake] enable %d\n", on);
  fflush(stdout);
  g_fake_enabled = on;
  return 1;
}
int32_t fake_quick(void*, const char*, const char*, int32_t on) {
  printf("[fake] quick %d\n", on);
  fflush(stdout);
  g_fake_quick = on;
  return 1;
}
int32_t fake_set_option(void*, const char*, const char*, const char* option, const char* value) {
  printf("[fake] set %s = %s\n", option, value);
  fflush(stdout);
  g_fake_binding = value;
  return 1;
}
int32_t fake_commit(void*, const char*) { return 1; }
const char* fake_error(void*) { return "the fake provider stopped"; }
std::atomic<int> g_fake_prepared{0};
int32_t fake_commit_progress(void*, const char*, ProgressFn progress, void* job) {
  for (int i = 0; i < 100; ++i) {
    char text[64];
    snprintf(text, sizeof text, "Copying file %d of 100", i + 1);
    if (!progress(job, i / 100.0f, text)) {
      printf("[fake] commit stopped\n");
      fflush(stdout);
      return 0;
    }
    usleep(20000);
  }
  g_fake_prepared = 1;
  printf("[fake] commit done\n");
  fflush(stdout);
  return 1;
}
// One package that failed to load.
int32_t fake_load_error_count(void*) { return 1; }
int32_t fake_load_error_get(void*, int32_t index, ProviderDiagnosticInfo* out) {
  if (index != 0) return 0;
  out->severity = 2;
  snprintf(out->message, sizeof out->message, "broken.pack: manifest.toml line 3: a value was expected");
  snprintf(out->key, sizeof out->key, "packages/broken.pack");
  return 1;
}
// RIG_FAKE_ARM: the provider also checks a settled game in the background (prepared once its
// commit has run) and names its context, so the launcher arms the preparation without PLAY.
int32_t fake_prepare_check(void*, const char*) { return g_fake_prepared ? 1 : 0; }
void* fake_prepare_context(void*) {
  static int context;
  return &context;
}
// The fake provider as the title's mod service, with Quick Mods wanted.
void use_fake_provider(RigRun* r) {
  static LauncherProvider provider{};
  provider.feature_count = fake_feature_count;
  provider.feature_get = fake_feature_get;
  provider.feature_option_get = fake_option_get;
  provider.feature_enable = fake_enable;
  provider.feature_set_option = fake_set_option;
  provider.commit = fake_commit;
  provider.commit_progress = fake_commit_progress;
  provider.error = fake_error;
  provider.quick_mods_set = fake_quick;
  provider.load_error_count = fake_load_error_count;
  provider.load_error_get = fake_load_error_get;
  if (getenv("RIG_FAKE_ARM")) {
    provider.prepare_check = fake_prepare_check;
    provider.prepare_context = fake_prepare_context;
  }
  provider.flags.use_prepare_job = 1;
  r->descriptor.quick_mods = 1;
  r->descriptor.provider = reinterpret_cast<const HostProviderTable*>(&provider);
}
bool scenario_mods_fake(RigRun* r) {
  if (!snes_title(r, false)) return false;
  use_fake_provider(r);
  return true;
}

// The snes title offering a ROM patch, with the patch RIG_PATCH names chosen and enabled (as a
// remembered choice) and prepared copies going to ./patch_cache.
bool scenario_patch(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.offers_rom_patch = 1;
  r->descriptor.rom_patch_cache_dir = "patch_cache";
  const char* patch = getenv("RIG_PATCH");
  snprintf(r->settings.rom_patch_path, sizeof r->settings.rom_patch_path, "%s", patch ? patch : "");
  r->settings.rom_patch_enabled = patch && *patch;
  // RIG_UNSTATED: a title that states no expected dump, so that PLAY is offered for a game that
  // does not verify and the patch step itself refuses it.
  if (getenv("RIG_UNSTATED")) {
    ZivoDescriptor& d = r->descriptor;
    d.expected_crc32_set = 0;
    d.expected_sha256_count = 0;
    d.accepted_sha1_count = 0;
    d.known_dump_count = 0;
  }
  return true;
}

// The snes title naming an MSU-1 IPS patch (./msu1.ips): the expected CRC-32 matches the rig's
// image, so the game card offers to patch a copy beside it. RIG_CREATE_FAULT=1: no temporary of a
// replacing write can be made (the platform's fault hook at that step), as on a full disk.
bool scenario_msu1(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.offers_msu1 = 1;
  r->descriptor.msu1_patch_path = "msu1.ips";
  if (getenv("RIG_CREATE_FAULT"))
    platform_set_write_fault([](PlatformWriteStep step) { return step == kWriteStepCreate; });
  return true;
}

// The snes title with the port's launcher hooks: its mod provider (the port's package and the
// mods folders of VORTLE_MODS ahead of the runtime's) and its launcher model hook (Quick Mods).
bool scenario_port(RigRun* r) {
  const TitleDescriptor* port = port_title_descriptor();
  r->title.get_mod_provider = port->get_mod_provider;
  r->title.on_launcher_model = port->on_launcher_model;
  return snes_title(r, false);
}

// A PlayStation title that needs a BIOS, in a build that regenerates itself: the check hook marks
// any file named "retail..." as needing a rebuild, and the prepare job the switch starts fails.
// RIG_BIOS names the BIOS chosen before this opening.
int32_t rig_bios_check(uint64_t, const char* bios, const char*, ZivoBiosVerdict* v) {
  std::string p = bios ? bios : "";
  if (p.empty()) {
    v->usable = 1;
    return 1;
  }
  if (p.find("retail") != std::string::npos) {
    v->needs_rebuild = 1;
    return 1;
  }
  FILE* f = fopen(bios, "rb");
  if (f) fclose(f);
  v->usable = f != nullptr;
  if (!f) snprintf(v->message, sizeof v->message, "BIOS file not found.");
  return 1;
}
int32_t rig_prepare_fails(const char*, char*, size_t, char* error, size_t capacity, ZivoProgressFn, void*) {
  snprintf(error, capacity, "The rig's prepare step failed.");
  return 0;
}
void rig_cached(uint64_t, const char* game, const char* bios) { printf("[rig] cached game=%s bios=%s\n", game, bios); }
bool scenario_psx_bios(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "PLAYSTATION";
  r->descriptor.media_word = "Disc";
  r->descriptor.save_path = nullptr;
  r->descriptor.bios_required = 1;
  r->descriptor.bios_check_hook = rig_bios_check;
  r->descriptor.toolchain_present = 1;
  r->descriptor.prepare_hook = rig_prepare_fails;
  r->descriptor.cached_paths_hook = rig_cached;
  const char* bios = getenv("RIG_BIOS");
  snprintf(r->settings.bios_path, sizeof r->settings.bios_path, "%s", bios ? bios : "");
  const char* setup = getenv("RIG_FORCE_SETUP");
  r->descriptor.force_setup = setup && strcmp(setup, "1") == 0;
  const char* fmv = getenv("RIG_FMV");
  if (fmv && strcmp(fmv, "1") == 0) r->descriptor.fmv_optimize_hook = rig_prepare_fails;
  return true;
}

// A three-disc PlayStation title ("Game (Disc N).cue") with a disc check and an SBI hook. A disc
// check answering with its close request (RIG_DISC_CLOSE=1) ends the opening. RIG_FORCE_SETUP=1
// opens the first-run setup with its disc list.
const ZivoDiscRow kThreeDiscs[] = {
    {1, nullptr, "Game (Disc 1).cue"}, {2, nullptr, "Game (Disc 2).cue"}, {3, nullptr, "Game (Disc 3).cue"}};
int32_t rig_disc_check(const char* path, void* result) {
  ZivoDiscCheckResult* r = static_cast<ZivoDiscCheckResult*>(result);
  snprintf(r->serial, sizeof r->serial, "SLUS-01234");
  snprintf(r->region, sizeof r->region, "NTSC-U");
  r->header_ok = 1;
  r->verdict = 1;
  r->sbi_state = 0;
  const char* close = getenv("RIG_DISC_CLOSE");
  r->close_launcher = close && strcmp(close, "1") == 0;
  printf("[rig] disc check %s\n", path);
  return 1;
}
int32_t rig_sbi(const char* disc, const char*, char* out, size_t capacity, char*, size_t) {
  snprintf(out, capacity, "%s", disc);
  return 1;
}
bool scenario_psx_three_discs(RigRun* r) {
  if (!scenario_psx_covers(r)) return false;
  r->descriptor.disc_set = kThreeDiscs;
  r->descriptor.disc_set_count = 3;
  r->descriptor.disc_check_hook = rig_disc_check;
  r->descriptor.sbi_hook = rig_sbi;
  r->descriptor.bios_required = 1;  // the SYSTEM page, whose BIOS commit saves the cached paths
  const char* setup = getenv("RIG_FORCE_SETUP");
  if (setup && strcmp(setup, "1") == 0) {
    r->descriptor.toolchain_present = 1;
    r->descriptor.force_setup = 1;
  }
  return true;
}

// A PlayStation title with a memory-card service kept in memory (card files list their saves one
// a line, "title|file|blocks") and a probe that lights a block per save. RIG_CARD0 and RIG_CARD1
// name the slots' cards; RIG_CARD_DIALOG is what every card file dialog answers (empty: cancel).
// RIG_MULTITAP: the multitap on, so that all four players show; RIG_QUICK_MODS: the fake mod
// provider with its Quick Mods card.
bool scenario_psx_cards(RigRun* r) {
  if (!scenario_psx(r)) return false;
  if (getenv("RIG_MULTITAP")) r->settings.multitap = 1;
  if (getenv("RIG_QUICK_MODS")) use_fake_provider(r);
  r->descriptor.cards = fake_cards::table();
  r->descriptor.card_probe_hook = fake_cards::probe;
  for (int i = 0; i < 2; ++i) {
    const char* card = getenv(i ? "RIG_CARD1" : "RIG_CARD0");
    snprintf(r->settings.card_path[i], sizeof r->settings.card_path[i], "%s", card ? card : "");
    r->settings.card_enabled[i] = 1;
  }
  zivo_card_set_dialog(
      [](int32_t kind, const std::string& start, std::string* chosen) {
        printf("[rig] card dialog %d %s\n", kind, start.c_str());
        const char* answer = getenv("RIG_CARD_DIALOG");
        if (!answer || !*answer) return 0;
        *chosen = answer;
        return 1;
      },
      []() { return 0; });
  return true;
}

// The snes title with a netplay service kept in memory (fake_netplay_service.h): lobbies, members,
// chat, the automatch queue, sign-in states and a started match. The run prints what the launcher
// asked of it and the match block it took.
bool g_netplay_run;
bool scenario_netplay(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.netplay_enabled = 1;
  if (getenv("RIG_NET_PSX")) {  // the PS1 profile's room: firmware notes and P2's memory card
    r->descriptor.console_name = "PLAYSTATION";
    r->settings.card_enabled[0] = getenv("RIG_NET_NO_CARD") ? 0 : 1;
  }
  if (getenv("RIG_NET_DISPLAY")) {  // the room's "Your display" choice
    static const char* const sizes[] = {"1x", "2x", "3x"};
    r->descriptor.display_sizes = sizes;
    r->descriptor.display_size_count = 3;
  }
  r->descriptor.netplay = fake_netplay::table();
  r->descriptor.netplay_activity_hook = [](int32_t active, int32_t screen) {
    printf("[rig] activity %d %d\n", active, screen);
    fflush(stdout);
  };
  if (getenv("RIG_NET_PLAN_GROW") || getenv("RIG_NET_GUEST_MODS") || getenv("RIG_NET_HOST_MODS")) r->descriptor.provider = reinterpret_cast<const HostProviderTable*>(fake_netplay::provider());
  g_netplay_run = true;
  return true;
}

// A Game Boy Advance title offering the solar sensor.
bool scenario_gba_solar(RigRun* r) {
  if (!snes_title(r, false)) return false;
  r->descriptor.console_name = "GAME BOY ADVANCE";
  r->descriptor.offers_solar = 1;
  return true;
}

struct RigScenario {
  const char* name;
  const char* about;
  bool (*setup)(RigRun* r);
};
const RigScenario kScenarios[] = {
    {"snes", "the host's fill over a SNES test title expecting rig_expected.sfc (RIG_SAVE_PATH: its battery save; RIG_SRAM_LOG2: the image's SRAM)", scenario_snes},
    {"snes_hosted", "the snes scenario opened over a running game", scenario_snes_hosted},
    {"snes_kbm", "the snes scenario offering keyboard-and-mouse and motion", scenario_snes_kbm},
    {"nes", "the snes scenario dressed as the nes family (its own keybinds.ini)", scenario_nes},
    {"nes-camera", "the nes scenario with an enabled mod feature driving the 3D camera", scenario_nes_camera},
    {"gb", "the snes scenario dressed as the gb family (runtime_prefs.ini)", scenario_gb},
    {"patch", "the snes scenario with the ROM patch RIG_PATCH names enabled (copies in ./patch_cache; RIG_UNSTATED: no expected dump)", scenario_patch},
    {"msu1", "the snes scenario whose title names the MSU-1 patch ./msu1.ips", scenario_msu1},
    {"mods-fake", "the snes scenario with a provider that prepares the launch in the background (Quick Mods on)", scenario_mods_fake},
    {"port", "the snes scenario with the port's mod provider and launcher model hook", scenario_port},
    {"n64", "the snes scenario dressed as the n64 family (input.cfg, input.ini)", scenario_n64},
    {"tpak", "the n64 scenario offering the Transfer Pak to two players (RIG_TPAK_CART: player 1's cartridge)", scenario_tpak},
    {"identity", "the snes title dressed as the nds family with the identity page", scenario_identity},
    {"genesis", "the snes scenario dressed as the genesis family (settings.ini, controller kinds)", scenario_genesis},
    {"toolchain", "the snes scenario in a build that regenerates itself (QUARTZLINE_PROJECT_ROOT)", scenario_toolchain},
    {"all-offers", "the snes title offering every display, audio and assist choice", scenario_all_offers},
    {"compact", "the snes title with only the compact display layout's offers", scenario_compact},
    {"vsync_mod", "all-offers with an enabled mod feature that needs VSync off", scenario_vsync_mod},
    {"psx", "a four-player PlayStation title (INPUT page)", scenario_psx},
    {"psx_covers", "the psx title with covers in ./artwork", scenario_psx_covers},
    {"psx_discs", "psx_covers with a two-disc set, the second current", scenario_psx_discs},
    {"psx-bios", "a PlayStation title needing a BIOS (RIG_BIOS), with a check and a failing prepare (RIG_FORCE_SETUP=1 opens the first-run setup; RIG_FMV=1 offers the FMV optimisation)", scenario_psx_bios},
    {"psx-discs", "a three-disc PlayStation title with a disc check (RIG_DISC_CLOSE) and an SBI hook", scenario_psx_three_discs},
    {"psx-cards", "a PlayStation title with an in-memory card service and probe (RIG_CARD0/1, RIG_CARD_DIALOG, RIG_MULTITAP, RIG_QUICK_MODS)", scenario_psx_cards},
    {"gba-solar", "a Game Boy Advance title offering the solar sensor", scenario_gba_solar},
    {"netplay", "the snes title with an in-memory netplay service (RIG_NET_SIGNIN, RIG_NET_SIGNIN_AFTER/RESULT, RIG_NET_NO_ONLINE, RIG_NET_PLAN_GROW/SHRINK, RIG_NET_ROOM, RIG_NET_BIOS, RIG_NET_SWAP, RIG_NET_PSX, RIG_NET_DISPLAY, RIG_NET_HOST_MODS)", scenario_netplay},
};

// The settings words a test may look at; a word joins here when a page starts changing it.
#define RIG_SETTINGS_WORDS(X)                                                                                 \
  X(skip_launcher) X(window_scale) X(fullscreen) X(ignore_aspect) X(linear_filter) X(enable_audio) X(audio_freq) \
  X(volume) X(display_aspect) X(renderer_index) X(vsync_setting) X(frame_blend) X(runahead_frames)            \
  X(rewind_enabled) X(msu1_enabled) X(affine_smoothing) X(input_source[0]) X(input_source[1]) X(output_method) \
  X(multitap) X(virtual_stylus) X(assist_tools) X(disc_number) X(mouse_enabled) X(deadzone_percent[0])      \
  X(card_enabled[0]) X(card_enabled[1]) X(solar_fixed) X(solar_level) X(solar_irradiance) X(netplay_display) \
  X(tpak_switch[0]) X(tpak_switch[1]) X(key_codes[0][4])

void print_changes(const ZivoHostSettings& before, const ZivoHostSettings& after) {
#define RIG_COMPARE(field)                                                                   \
  if (before.field != after.field) printf("[rig] changed %s: %ld -> %ld\n", #field, (long)before.field, (long)after.field);
  RIG_SETTINGS_WORDS(RIG_COMPARE)
#undef RIG_COMPARE
#define RIG_COMPARE_TEXT(field) \
  if (strcmp(before.field, after.field) != 0) printf("[rig] changed %s: %s -> %s\n", #field, before.field, after.field);
  RIG_COMPARE_TEXT(shader_path) RIG_COMPARE_TEXT(renderer_id) RIG_COMPARE_TEXT(bios_path)
  RIG_COMPARE_TEXT(card_path[0]) RIG_COMPARE_TEXT(card_path[1]) RIG_COMPARE_TEXT(solar_postal_code)
  RIG_COMPARE_TEXT(solar_country_code) RIG_COMPARE_TEXT(tpak_cart_path[0]) RIG_COMPARE_TEXT(tpak_save_path[0])
  RIG_COMPARE_TEXT(console_nickname)
#undef RIG_COMPARE_TEXT
}

int usage() {
  fprintf(stderr,
          "usage: launcher_rig SCENARIO [--rom PATH] [--config PATH] [--virtual-pad] [--host-config]\nscenarios:\n");
  for (const RigScenario& s : kScenarios) fprintf(stderr, "  %-12s %s\n", s.name, s.about);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const RigScenario* scenario = nullptr;
  for (const RigScenario& s : kScenarios)
    if (strcmp(argv[1], s.name) == 0) scenario = &s;
  if (!scenario) return usage();
  auto run = std::make_unique<RigRun>();
  int virtual_pads = 0;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--rom") == 0 && i + 1 < argc)
      run->rom = argv[++i];
    else if (strcmp(argv[i], "--config") == 0 && i + 1 < argc)
      run->config_path = argv[++i];
    else if (strcmp(argv[i], "--virtual-pad") == 0)
      ++virtual_pads;
    else if (strcmp(argv[i], "--host-config") == 0)
      run->host_config = true;
    else
      return usage();
  }
  if (!scenario->setup(run.get())) return 70;
  zivo_set_hosted_in_game(run->hosted);
  for (int k = 0; k < virtual_pads; ++k) {
    // The joystick subsystem stays up across the window's own start and end of SDL's video.
    if (k == 0 && !platform_sdl_init(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK)) return 70;
    SDL_VirtualJoystickDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "rig virtual pad";
    printf("[rig] virtual pad %d\n", (int)SDL_AttachVirtualJoystick(&desc));
  }
  zivo_set_item_recorder(record);
  ZivoHostSettings before = run->settings;
  char out[1024] = "";
  int result = zivo_run_window(g_run.launcher_title, &run->settings, &run->descriptor, ".",
                               run->rom.empty() ? nullptr : run->rom.c_str(), out, sizeof out);
  zivo_set_item_recorder(nullptr);
  printf("[rig] result=%d\n", result);
  printf("[rig] path=%s\n", out);
  printf("[rig] settings_same=%d\n", memcmp(&before, &run->settings, sizeof before) == 0 ? 1 : 0);
  char relaunch[512];
  if (zivo_relaunch_path(relaunch, sizeof relaunch)) printf("[rig] relaunch=%s\n", relaunch);
  print_changes(before, run->settings);
  for (int p = 0; p < 2; ++p)
    printf("[rig] player %d source=%d pad=%d device=%s\n", p + 1, run->settings.input_source[p], run->settings.pad_number[p],
           run->settings.device_id[p]);
  if (g_netplay_run) {
    const ZivoNetplayMatch& match = run->settings.netplay_match;
    bool zero = true;
    for (size_t i = 0; i < sizeof match; ++i) zero = zero && reinterpret_cast<const uint8_t*>(&match)[i] == 0;
    printf("[rig] match valid=%u slot=%d session=%u zero=%d\n", match.valid, match.local_slot, match.session, zero ? 1 : 0);
    fake_netplay::print_counts();
  }
  printf("[rig] config mode7_enabled=%d mode7_scale=%d\n", (int)g_config.mode7_enabled, (int)g_config.mode7_scale);
  for (const auto& [label, r] : g_items) printf("[rig] item %s @ %.1f,%.1f,%.1f,%.1f\n", label.c_str(), r.x0, r.y0, r.x1, r.y1);
  return 0;
}
