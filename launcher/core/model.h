// The launcher's whole state for one opening (`ZivoModel`): built from the host's records by
// `zivo_model_init`, edited by the pages, handed back by `zivo_model_store`. Beside it the
// game-file verdicts and the cached game, disc and BIOS paths, which live in the model too.
#pragma once
#include "host/startup/launcher_records.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct ZivoPlatformProfile;
struct LauncherProvider;

// Screens 0..9, changed only through `zivo_set_screen`.
typedef int32_t ZivoScreen;
// The word that ends the UI loop: 0 keep running, 1 launch, 2 close, 3 rebuild and relaunch.
enum ZivoAction : int32_t { kZivoActionNone = 0, kZivoActionLaunch = 1, kZivoActionClose = 2, kZivoActionRebuild = 3 };

// What the selected game file is, for PLAY readiness and the game page.
enum ZivoRomVerdict : int32_t {
  kRomNone = 0,          // nothing identified (no file, or a disc platform)
  kRomVerified = 1,
  kRomNotVerified = 2,   // the title states no expectation
  kRomWrongDump = 3,     // a known dump, but not an accepted one
  kRomUnknown = 4,
  kRomArchive = 5,
  kRomUnreadable = 6,
  kRomNotAnImage = 7,    // the host's own image check refuses it (its reason in rom_message)
};

// What the title's disc check reports of the selected disc image (zeroed before each check).
struct ZivoDiscRecord {
  char serial[16];
  char region[8];
  uint8_t header_ok;
  int32_t track_count;
  int32_t tracks_ok;  // 0 blocks netplay readiness
  char title_text[65];
  char message[160];  // a track-layout problem
  int32_t sbi_state;  // 2 OK, 1 missing, 0 not applicable
};

// The disc check hook's answer: the record's fields in the title's layout, then its close request.
struct ZivoDiscCheckResult {
  char serial[16];
  char region[8];
  int32_t header_ok;
  int32_t verdict;
  int32_t track_count;
  int32_t tracks_ok;
  char title_text[65];
  char message[160];
  int32_t sbi_state;
  int32_t close_launcher;
};
static_assert(sizeof(ZivoDiscCheckResult) == 276, "the disc check result is 276 bytes");

// What only the launcher keeps of a player's input (the rest is in the settings).
struct PlayerInput {
  int32_t pad_instance;
  char pad_display_name[64];
  char key_labels[24][32];
  char key_labels_alt[24][32];
  char pad_labels[24][32];
  uint8_t tpak_record[152];
  uint8_t tpak_identified;
};

struct ZivoModel {
  // 1. Title.
  const char* title;
  const char* subtitle;
  const char* console_name;
  const char* cache_file_name;
  const char* file_word;
  const char* cover_image;
  uint8_t hosted_in_game, gate_solar, gate_rom_patch, gate_identity, gate_tpak, bios_required;
  uint8_t gate_controller_kinds, controller_kinds_from_profile;
  int32_t default_controller_kind;
  uint8_t gate_shared_deadzone, gate_mouse, gate_gyro, gate_filter_pair, gate_frame_blend, gate_run_ahead;
  uint8_t gate_shader, gate_msu1, gate_rewind, gate_output_width, gate_renderer, gate_refresh, gate_vsync,
      gate_vsync_fourth, gate_supersampling, gate_screen_model, gate_texture_filter, gate_fmv_filter;
  uint8_t toolchain_present, toolchain_hooks;
  const char* const* aspect_labels;
  int32_t aspect_label_count;
  int32_t allowed_aspect_mask;
  const char* const* renderer_labels;
  int32_t renderer_label_count;
  const char* const* renderer_ids;
  int32_t renderer_id_count;
  const int32_t* resolution_values;
  int32_t resolution_count;
  const int32_t* texture_filter_values;
  int32_t texture_filter_count;
  int32_t screen_layout_count;
  int32_t language_count;
  const ZivoKnownDump* known_dumps;
  int32_t known_dump_count;
  const ZivoDiscRow* disc_set;
  int32_t disc_count;
  int32_t default_values_a[8];
  int32_t default_values_b[8];
  int32_t default_slot_count;
  int32_t default_slot;  // index, -1 none
  int32_t fast_forward_min, fast_forward_max, fast_forward_scale;
  int32_t netplay_display_count;
  // Game-file expectations (copied from the descriptor).
  uint32_t expected_crc32;
  uint32_t expected_crc32_set;
  const uint8_t* expected_sha256;
  uint64_t expected_sha256_count;
  const char* const* accepted_sha1;
  uint64_t accepted_sha1_count;
  const char* dump_note;
  int (*describe_unknown_dump)(uint64_t user, const uint8_t* bytes, size_t size, char* text, size_t capacity);
  uint64_t describe_unknown_dump_user;
  int (*game_file_check)(const char* path, char* why, size_t why_capacity);
  int64_t (*game_save_size)(const char* game_path);
  int (*game_save_files)(const char* game_path, int settle, char* battery, size_t battery_capacity, char* autosave,
                         size_t autosave_capacity);
  // The last save import's outcome as the save row shows it: 1 imported, -1 refused (the reason in
  // save_import_text), 0 none yet.
  int32_t save_import_result;
  char save_import_text[8192];  // room for the longest paths it names
  // Hooks the core calls.
  int32_t (*sbi_hook)(const char* disc_path, const char* sbi_path, char* out, size_t out_capacity, char* error,
                      size_t error_capacity);
  int32_t (*tpak_cart_hook)(const char* cart_path, const char* save_path, void* record152);
  const char* identity_note;  // the title's note under the identity page's name, or null
  // A raw-code title's key and pad codes as the model started, for "Reset to Defaults".
  int32_t raw_key_defaults[8][24], raw_pad_defaults[8][24];
  uint8_t raw_defaults_taken;
  uint32_t keep_cache_files;
  void (*cached_paths_hook)(uint64_t user, const char* game_path, const char* bios_path);
  void (*cached_disc_paths_hook)(uint64_t user, const char* const* disc_paths, int32_t count, const char* bios_path);
  uint64_t cached_paths_user;

  // 2. Services.
  const ZivoNetplayService* netplay;
  uint8_t netplay_present;
  void (*netplay_activity_hook)(int32_t active, int32_t screen);
  uint8_t netplay_activity_notified;
  const LauncherProvider* mods;
  const ZivoCardService* cards;

  // 3. Platform and players.
  const ZivoPlatformProfile* profile;
  int32_t player_count;
  int32_t player_cap;
  int32_t input_player_cap;
  int32_t lobby_max_players;

  // 4. Game file.
  uint8_t game_selected;
  char game_path[512];
  char game_display_name[128];
  char game_size_text[48];
  char rom_crc32_hex[9];
  char rom_sha256_hex[65];
  char rom_sha1_hex[41];
  char rom_identified_as[128];
  char rom_message[1024];
  uint8_t rom_crc_matched, rom_sha256_matched, rom_sha1_matched;
  ZivoRomVerdict rom_verdict;
  int32_t disc_verdict;
  ZivoDiscRecord disc;

  // 4b. Saves: the battery-save file and the password the title keeps beside the game.
  const char* save_path;             // null when opened over a running game
  const char* password_text_file;
  const char* password_record_file;  // takes precedence over the text file
  const char* password_label;
  int32_t password_record_min_size;  // 0 or less: 2048
  int32_t password_record_offset;    // 0 or less: 0
  char password_display[128];
  // The title's own game-file patterns (none: the profile's).
  const char* const* file_patterns;
  int32_t file_pattern_count;
  const char* file_pattern_text;

  // 5. Discs and BIOS.
  int32_t disc_index;
  char disc_paths[8][512];
  uint8_t bios_ready, bios_needs_rebuild, bios_user_not_needed, bios_prompt_open;
  const char* bios_name;  // the title's BIOS, named in PLAY's first reason (null: none)
  char bios_status[256];
  uint8_t has_bios_prepare_hook;
  // BIOS checks and the switch in progress (the choice refused for now, the one to put back).
  uint8_t bios_warning, bios_error_shown, bios_switch_prompt, bios_restore_pending;
  char bios_pending_path[512];
  char bios_previous_path[512];
  const char* const* bios_patterns;
  int32_t bios_pattern_count;
  const char* bios_pattern_text;
  const char *bios_prepare_prompt, *bios_prepare_label;

  // 5b. Memory-card slots: the used-block row the title's probe reported, and whether New made the card.
  uint16_t card_block_mask[2];
  uint8_t card_created[2], card_ok[2], card_probed[2];
  int32_t (*card_probe_hook)(const char* card_path, void* result24);

  // 6. Game-path cache.
  uint8_t cache_path_fixed;
  const char* artwork_folder;
  uint8_t quick_mods;

  // 7. Settings.
  ZivoHostSettings settings;
  ZivoHostSettings defaults;
  uint8_t has_defaults;
  uint8_t config_bridge_active;

  // 8. UI state.
  ZivoScreen screen;
  int32_t action;
  int32_t controller_player;
  uint8_t confirm_skip_launcher, confirm_fmv_optimize, confirm_restore_defaults;
  uint8_t setup_needed, setup_ok, toolchain_ready, toolchain_update;
  char toolchain_installed[64];
  char toolchain_latest[64];
  char mods_status[256];
  int32_t mods_feature_index, mods_package_index;
  uint8_t mods_tab;  // 0 features, 1 installed packages
  char mods_search[96];
  uint8_t closed_by_disc_check;
  char relaunch_target[512];

  // 9. Job mirror, and what the jobs and the first-run setup read.
  uint8_t job_running;
  float job_fraction;
  float job_spinner;  // 0..1, advanced while no fraction is known
  char job_title[128];
  char job_status[256];
  char job_error[256];
  uint8_t toolchain_keep_current, toolchain_auto_download;
  char toolchain_zip_path[512];
  uint8_t setup_return;       // the job was started from the first-run setup, which reopens after it
  uint8_t sources_generated;  // a generate or build job succeeded in this opening
  uint8_t setup_required, rebuild_after_generate, restart_after_build, generate_uses_game_file;
  char prepared_copy_sha1[41];  // of the prepared copy (its path: settings.prepared_rom_path)
  char rom_patch_status[256];
  const char *rom_patch_note, *rom_patch_cache_dir, *rom_patch_expected_sha1, *msu1_offer_text, *msu1_patch_path;
  uint8_t msu1_offer_ready, msu1_offer_answered;
  // The title's job hooks and texts (copies of the descriptor's).
  int32_t (*prepare_hook)(const char*, char*, size_t, char*, size_t, ZivoProgressFn, void*);
  int32_t (*prepare_hook_plain)(const char*, char*, size_t, char*, size_t);
  int32_t (*rebuild_hook)(const char*, char*, size_t, char*, size_t, ZivoProgressFn, void*);
  int32_t (*fmv_optimize_hook)(const char*, char*, size_t, char*, size_t, ZivoProgressFn, void*);
  int32_t (*toolchain_install_hook)(int32_t, const char*, char*, size_t, ZivoProgressFn, void*);
  int32_t (*toolchain_env_ok_hook)(ZivoModel*);
  int32_t (*bios_prepare_hook)(const char*, char*, size_t, ZivoProgressFn, void*);
  const char *generate_label, *generate_description, *generate_button, *generating_status, *sources_ready_text,
      *rebuild_status, *build_finished_text, *fmv_status, *fmv_done_text, *bios_prepare_title, *bios_prepare_status,
      *bios_ready_text;

  // 10. Netplay lobby state.
  char netplay_name[64];
  char lobby_server_url[256];
  char lobby_name[96];
  char host_port[16];
  char lan_address[64];
  char join_address[96];
  char join_port[16];
  int32_t selected_lobby;
  int32_t input_delay;
  int32_t input_prediction;
  uint8_t rollback_enabled;
  uint8_t lan_lobby;
  char lan_lobby_address[96];
  uint8_t lobby_list_pending;
  // The netplay screens' status line (error colour) and the dialogs an error code opens.
  char netplay_status[160];
  uint8_t input_delay_manual, input_prediction_manual;
  int32_t joined_max_players;  // seats of the joined lobby, 0 unknown
  char player_name_error[128];
  char lobby_name_error[128];
  uint8_t player_name_open, player_name_asked, host_lobby_open;
  char preferred_address[64];  // the host's chosen address ("" until chosen or read)
  int32_t netplay_mode;        // 1 LAN / Direct IP, 2 online
  char join_password[64];
  uint8_t join_lobby_open;
  char net_interfaces[8][2][64];  // address, label
  int32_t net_interface_count;

  // 11. Binding capture.
  uint8_t capture_active;
  int32_t capture_button;
  uint8_t capture_armed, capture_sequence, capture_wait_release;
  int32_t capture_step;
  int32_t capture_frames;  // frames the current capture has waited
  uint8_t capture_alt;     // capturing the second key of a button
  int32_t capture_slot;    // key slot: 0 primary, 1 alternate
  uint8_t capture_mouse;   // a mouse button may complete a key capture
  uint8_t capture_assist;  // the binding capture targets an assist shortcut row
  uint8_t capture_camera, capture_hotkey;
  int32_t capture_camera_row, capture_hotkey_row;
  // Titles that read binding codes from the model instead of binding files, and their assist rows.
  uint8_t gate_raw_codes;
  uint8_t hide_bindings;
  // The nes family's light gun and 3D camera keys (keybinds.ini [zapper] and [camera]).
  uint8_t host_keeps_lightgun, gate_zapper;
  uint8_t zapper_mouse_on, zapper_crosshair_on;
  char camera_labels[12][32];
  int32_t assist_count;      // 0..8
  int32_t assist_chord_row;  // -1 none

  // 12. Players.
  PlayerInput players[8];
  char hotkey_labels[20][32];

  // 13. The title's descriptor, for the lists and offers a single settings page shows by name
  // (renderer note, resolution and layout names, device and language names, assist names...).
  const ZivoDescriptor* descriptor;
};

void zivo_model_init(ZivoModel* m, const ZivoHostSettings* settings, const ZivoDescriptor* d, const char* initial_path);
void zivo_model_store(ZivoModel* m, ZivoHostSettings* settings);
void zivo_set_screen(ZivoModel* m, ZivoScreen screen);
bool zivo_local_ready(const ZivoModel* m);
int zivo_input_player_count(const ZivoModel* m);
int zivo_player_cap(const ZivoModel* m, int wanted);
bool zivo_system_page_visible(const ZivoModel* m);
bool zivo_bios_rebuild_offered(const ZivoModel* m);
// The title states an expectation of its game file (digests, or an accepted known dump).
bool zivo_rom_expectations_stated(const ZivoModel* m);

// Confirmations.
void zivo_skip_launcher_toggle(ZivoModel* m);
void zivo_skip_launcher_confirm(ZivoModel* m);
void zivo_skip_launcher_cancel(ZivoModel* m);
bool zivo_has_defaults(const ZivoModel* m);
void zivo_restore_defaults_ask(ZivoModel* m);
void zivo_restore_defaults(ZivoModel* m);
void zivo_restore_defaults_cancel(ZivoModel* m);

void zivo_fmv_optimize_cancel(ZivoModel* m);
void zivo_bios_prompt_open(ZivoModel* m);

// Binding capture.
void zivo_capture_stop(ZivoModel* m);
void zivo_capture_sequence_next(ZivoModel* m);

// Discs of a disc-based platform: the check of the selected image, the current disc of a set, a
// disc's label and effective path, and the switch the disc selection makes.
void zivo_check_disc(ZivoModel* m);
int zivo_current_disc(const ZivoModel* m);
int zivo_disc_number(const ZivoModel* m, int row);
const char* zivo_disc_label(ZivoModel* m, int index);
const char* zivo_disc_path(const ZivoModel* m, int index);
void zivo_switch_disc(ZivoModel* m, int index);
int zivo_disc_count(const ZivoModel* m);
// The effective path is not empty and opens for reading.
bool zivo_disc_present(const ZivoModel* m, int index);
// The row's default path after its last '/' or '\\' (empty when none).
const char* zivo_disc_default_name(const ZivoModel* m, int index);
int zivo_discs_located(const ZivoModel* m);
// After every game-file selection: the disc whose file it is becomes current (or the current disc
// takes the file), and the host's disc number follows.
void zivo_match_disc_index(ZivoModel* m);
// A disc picker's result; a .sbi file goes through the title's SBI hook for the disc it belongs to.
void zivo_set_disc_path(ZivoModel* m, int index, const char* path);
// Looks beside the first located disc for its siblings' files by their disc number; the count found.
int zivo_find_other_discs(ZivoModel* m);
// SOURCE with every "<word>[ ]<from>" not followed by a digit turned into "<word>[ ]<to>" (the
// word matched ignoring ASCII case and kept as written); the count of replacements, 0 when OUT is
// too small.
int zivo_replace_disc_number(const char* source, const char* word, bool with_blank, int from, int to, char* out,
                             size_t capacity);
bool zivo_same_file_stem(const char* a, const char* b);
bool zivo_is_sbi_path(const char* path);

// Transfer Pak of the first input players.
void zivo_tpak_remove_cartridge(ZivoModel* m, int player);
void zivo_tpak_set_save_path(ZivoModel* m, int player, const char* path);
void zivo_tpak_toggle(ZivoModel* m, int player);
// A raw-code title's player back to the key and pad codes the model started with.
void zivo_raw_codes_reset(ZivoModel* m, int player);
// A chosen cartridge (players beyond the input players ignored): stored, the pak switched on when
// the path is not empty, and identified.
void zivo_tpak_set_cartridge(ZivoModel* m, int player, const char* path);
// The cartridge record through the title's hook: cleared, then filled when the hook answers.
void zivo_tpak_identify(ZivoModel* m, int player);

// Path setters of the display and audio pages' folder pickers, and the renderer's id text.
void zivo_set_msu1_folder(ZivoModel* m, const char* path);
void zivo_set_hd_pack_folder(ZivoModel* m, const char* path);
// The renderer id text: the title's id at the renderer index; empty without a list or outside it.
void zivo_store_renderer_id(ZivoModel* m);
// The controller configuration's player plays on a gamepad it names.
bool zivo_capture_player_has_pad(const ZivoModel* m);

// Game-file identification.
void zivo_select_game_file(ZivoModel* m, const char* path);
void zivo_identify_rom(ZivoModel* m, const uint8_t* data, size_t size);
bool zivo_known_row_matches(const ZivoKnownDump* row, const char* sha256_hex, const char* sha1_hex,
                            const char* crc32_hex);
void zivo_rom_requirement_text(const ZivoModel* m, char* out, size_t capacity);
void zivo_rom_verdict_label(const ZivoModel* m, char* out, size_t capacity);
size_t zivo_rom_details_text(const ZivoModel* m, char* out, size_t capacity);
const char* zivo_model_game_path(const ZivoModel* m);

// Cached game, disc and BIOS paths.
bool zivo_program_folder(char* out, size_t capacity);
// One of the program's asset files: absolute and drive-letter paths as given (back-slashes turned
// into '/'), anything else joined to the program's folder.
std::string zivo_asset_path(const char* text);
bool zivo_read_cache_file(const char* name, char* out, size_t capacity);
void zivo_write_cache_file(const char* folder, const char* name, const char* value);
int zivo_load_cached_paths(const ZivoDescriptor* d, const char* given_path, char* out, size_t capacity);
void zivo_save_cached_path(const ZivoModel* m);
void zivo_save_cached_paths(const ZivoModel* m);

// Files the launcher could not write: the reason naming the file ("" when none), shown by the
// window until the player dismisses it.
void zivo_write_failed(const char* path, int error_number);
const char* zivo_write_failure();
void zivo_write_failure_clear();
// The same window for a refusal that already says which file and why (a mod service's change).
void zivo_write_failure_show(const char* text);
// Once a frame on the settings pages: a change to the host settings is kept only when the folder
// of CONFIG_PATH can take the file it is written to; otherwise it is taken back and reported.
void zivo_settings_guard(ZivoModel* m, const char* config_path);
void zivo_settings_guard_reset();
// True when the folder of CONFIG_PATH can take config.ini; else the window is told which file and
// why, and the caller keeps the value it had.
bool zivo_config_writable(const char* config_path);
