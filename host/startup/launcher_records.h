// The two records the host hands the launcher at every opening: the title's description
// (`ZivoDescriptor`, read only by the launcher) and the settings the launcher edits and hands back
// (`ZivoHostSettings`), with the optional service tables a title may put into the descriptor.
// Plain C layouts: the launcher sits on a higher floor and the two sides must agree byte for byte.
// An offer is a 32-bit word whose nonzero value switches a launcher feature on; a list is a pointer
// with a count and is used only with a count of at least 1; texts may be null.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZivoModel;  // the launcher's own state of one opening (launcher/core)
struct ZivoHostSettings;

// The mod runtime's provider table as the launcher reads it: 36 pointer-sized slots, slot 0 the
// user-data word. The host copies it whole and never calls through it.
struct HostProviderTable {
  void* slots[36];
};

// A started netplay match, filled only by the netplay service and otherwise opaque to the launcher
// and the host, except its first word (nonzero: a match is set), the local player's slot and the
// session number. All zero: no match.
struct ZivoNetplayMatch {
  uint32_t valid;
  int32_t local_slot;
  uint8_t opaque0[132];
  uint32_t session;
  uint8_t opaque1[104];
};
static_assert(sizeof(ZivoNetplayMatch) == 248, "ZivoNetplayMatch is 248 bytes");
static_assert(offsetof(ZivoNetplayMatch, session) == 140, "the session number sits at byte 140");

// Records the netplay table fills (the launcher zeroes each before the call). Texts are
// NUL-terminated in their fields; integers are 32-bit signed.
struct ZivoLobbyRow {  // 240 bytes; a LAN row's address begins with "lan:"
  char address[40];
  char name[160];
  int32_t players, max_players, password_required, latency_ms, kind;
  char region[4];
  int32_t spectators_allowed, max_spectators, spectators, latency_estimated;
};
struct ZivoLobbyMember {  // 424 bytes
  int32_t slot;
  char name[64];
  char account_id[40];
  int32_t ready, host, latency_ms, local, has_bios_info, proprietary_bios, open_bios, spectator, can_bring_card,
      has_slot1_card, offers_card;
  char region[4];
  int32_t mod_status_known, missing_mods, missing_files;
  char missing_file_ids[256];
};
struct ZivoOnlinePlayer {  // 184 bytes
  char name[64];
  char account_id[40];
  char region[4];
  char lobby_name[64];
  int32_t in_lobby, hosting, local;
};
struct ZivoChatLine {  // 412 bytes
  char author[64];
  char message_id[40];
  char author_id[40];
  char text[256];
  int32_t own, system, sequence;
};
struct ZivoLobbyMod {  // 684 bytes
  char package_id[96];
  char version[32];
  char name[64];
  int32_t installed;
  char status[96];
  int32_t built_in, unused;
  char host_runs[192];
  char features[192];
};
struct ZivoMatchQueue {  // 292 bytes
  char id[48];
  char label[64];
  char description[128];
  char release[52];
};
struct ZivoMatchOffer {  // 204 bytes
  char opponent[64];
  char handle[64];
  char region[4];
  char queue[64];
  int32_t latency_ms, seconds_left;
};
struct ZivoNetInterface {  // 128 bytes
  char address[64];
  char label[64];
};
static_assert(sizeof(ZivoLobbyRow) == 240 && sizeof(ZivoLobbyMember) == 424 && sizeof(ZivoOnlinePlayer) == 184 &&
                  sizeof(ZivoChatLine) == 412 && sizeof(ZivoLobbyMod) == 684 && sizeof(ZivoMatchQueue) == 292 &&
                  sizeof(ZivoMatchOffer) == 204 && sizeof(ZivoNetInterface) == 128,
              "netplay records keep their sizes");

struct ZivoHostSettings;
// The title's netplay table: a user-data word and 124 function slots, any of which may be null.
// Everything behind it (lobby server, sign-in, transport, mod transfers) is the title's.
struct ZivoNetplayService {
  void* user;
  const char* (*lobby_url)(void* ud);                                                        // 1
  void (*set_lobby_url)(void* ud, const char* url);                                          // 2
  void (*connect_lobby_server)(void* ud);                                                    // 3
  int32_t (*lobby_server_connected)(void* ud);                                               // 4
  void (*pump)(void* ud);                                                                    // 5
  void (*set_player_name)(void* ud, const char* name);                                       // 6
  const char* (*saved_player_name)(void* ud);                                                // 7
  void (*refresh_lobbies)(void* ud);                                                         // 8
  int32_t (*lobby_count)(void* ud);                                                          // 9
  int32_t (*get_lobby)(void* ud, int32_t index, ZivoLobbyRow* out);                          // 10
  int32_t (*get_local_address)(void* ud, char* out, size_t capacity);                        // 11
  int32_t (*get_public_address)(void* ud, char* out, size_t capacity);                       // 12
  int32_t (*create_lobby)(void* ud, const char* name, const char* address, const char* password,
                          const ZivoHostSettings* settings, int32_t lan_only, int32_t max_players);  // 13
  int32_t (*join_lobby)(void* ud, const char* address, const char* password, const char* bind_address);  // 14
  void (*leave_lobby)(void* ud);                                                             // 15
  int32_t (*in_lobby)(void* ud);                                                             // 16
  int32_t (*is_host)(void* ud);                                                              // 17
  int32_t (*member_count)(void* ud);                                                         // 18
  int32_t (*get_member)(void* ud, int32_t index, ZivoLobbyMember* out);                      // 19
  int32_t (*move_member)(void* ud, int32_t from, int32_t to);                                // 20
  void* slots21_22[2];                                                                       // 21..22
  void (*set_mods_ready)(void* ud, int32_t ready);                                           // 23
  int32_t (*start_match)(void* ud, const ZivoHostSettings* settings);                        // 24
  int32_t (*launch_pending)(void* ud);                                                       // 25
  void (*launch_taken)(void* ud);                                                            // 26
  int32_t (*take_launch)(void* ud, ZivoNetplayMatch* out);                                   // 27
  int32_t (*get_interface)(void* ud, int32_t index, ZivoNetInterface* out);                  // 28
  void (*kick_member)(void* ud, int32_t slot);                                               // 29
  const char* (*pending_error)(void* ud);                                                    // 30
  void (*clear_error)(void* ud);                                                             // 31
  int32_t (*get_input_delay)(void* ud);                                                      // 32
  void (*set_input_delay)(void* ud, int32_t frames);                                         // 33
  void* slots34_35[2];                                                                       // 34..35
  int32_t (*get_lobby_max_players)(void* ud);                                                // 36
  void* slots37_38[2];                                                                       // 37..38
  int32_t (*get_rollback_enabled)(void* ud);                                                 // 39
  void (*set_rollback_enabled)(void* ud, int32_t on);                                        // 40
  int32_t (*get_input_prediction)(void* ud);                                                 // 41
  void (*set_input_prediction)(void* ud, int32_t frames);                                    // 42
  int32_t (*get_multitap_analog)(void* ud);                                                  // 43
  void (*set_multitap_analog)(void* ud, int32_t on);                                         // 44
  int32_t (*lobby_server_connecting)(void* ud);                                              // 45
  void* slots46_49[4];                                                                       // 46..49
  void (*cancel_mod_downloads)(void* ud);                                                    // 50
  int32_t (*mod_download_progress)(void* ud);                                                // 51
  int32_t (*mod_transfer_error)(void* ud, char* out, size_t capacity);                       // 52
  int32_t (*lobby_types_supported)(void* ud);                                                // 53
  int32_t (*lobby_type)(void* ud);                                                           // 54
  void (*set_lobby_type)(void* ud, int32_t type);                                            // 55
  void (*mod_set_changed)(void* ud);                                                         // 56
  int32_t (*lobby_mod_count)(void* ud);                                                      // 57
  int32_t (*get_lobby_mod)(void* ud, int32_t index, ZivoLobbyMod* out);                      // 58
  int32_t (*missing_mod_count)(void* ud);                                                    // 59
  int32_t (*download_missing_mods)(void* ud);                                                // 60
  int32_t (*mod_downloads_supported)(void* ud);                                              // 61
  int32_t (*download_mod)(void* ud, int32_t index);                                          // 62
  int32_t (*mod_progress)(void* ud, int32_t index);                                          // 63
  int32_t (*request_seat)(void* ud, int32_t slot);                                           // 64
  int32_t (*request_swap)(void* ud, int32_t slot);                                           // 65
  int32_t (*incoming_swap)(void* ud, char* name, size_t capacity, int32_t* slot);            // 66
  void (*answer_swap)(void* ud, int32_t accept);                                             // 67
  int32_t (*swap_state)(void* ud);                                                           // 68
  void (*clear_swap_state)(void* ud);                                                        // 69
  int32_t (*spectators_allowed)(void* ud);                                                   // 70
  void (*set_spectators_allowed)(void* ud, int32_t on);                                      // 71
  int32_t (*lobby_has_spectators)(void* ud);                                                 // 72
  int32_t (*spectator_seat_count)(void* ud);                                                 // 73
  void* slots74_75[2];                                                                       // 74..75
  int32_t (*first_spectator_slot)(void* ud, int32_t zero);                                   // 76
  void (*set_card_offer)(void* ud, int32_t has_card, int32_t offer);                         // 77
  int32_t (*guest_cards_allowed)(void* ud);                                                  // 78
  void (*set_guest_cards_allowed)(void* ud, int32_t on);                                     // 79
  int32_t (*send_lobby_chat)(void* ud, const char* text);                                    // 80
  int32_t (*lobby_chat_count)(void* ud);                                                     // 81
  int32_t (*get_lobby_chat)(void* ud, int32_t index, ZivoChatLine* out);                     // 82
  int32_t (*host_may_spectate)(void* ud);                                                    // 83
  int32_t (*online_player_count)(void* ud);                                                  // 84
  int32_t (*get_online_player)(void* ud, int32_t index, ZivoOnlinePlayer* out);              // 85
  int32_t (*send_server_chat)(void* ud, const char* text);                                   // 86
  int32_t (*server_chat_count)(void* ud);                                                    // 87
  int32_t (*get_server_chat)(void* ud, int32_t index, ZivoChatLine* out);                    // 88
  int32_t (*name_rejected)(void* ud, const char* name);                                      // 89
  int32_t (*sign_in_available)(void* ud);                                                    // 90
  int32_t (*start_sign_in)(void* ud);                                                        // 91
  int32_t (*sign_in_state)(void* ud);                                                        // 92
  const char* (*account_name)(void* ud);                                                     // 93
  const char* (*account_handle)(void* ud);                                                   // 94
  const char* (*sign_in_error)(void* ud);                                                    // 95
  void (*sign_out)(void* ud);                                                                // 96
  int32_t (*set_account_name)(void* ud, const char* name);                                   // 97
  int32_t (*report_messages)(void* ud, const char* const* ids, int32_t count, int32_t reason, const char* note);  // 98
  void (*set_blocked_ids)(void* ud, const char* text);                                       // 99
  void (*set_lobby_source)(void* ud, int32_t source);                                        // 100
  int32_t (*automatch_available)(void* ud);                                                  // 101
  int32_t (*queue_count)(void* ud);                                                          // 102
  int32_t (*get_queue)(void* ud, int32_t index, ZivoMatchQueue* out);                        // 103
  int32_t (*join_queue)(void* ud, const char* queue_id);                                     // 104
  void (*leave_queue)(void* ud);                                                             // 105
  int32_t (*automatch_state)(void* ud);                                                      // 106
  int32_t (*queue_seconds)(void* ud);                                                        // 107
  int32_t (*queue_waiting)(void* ud);                                                        // 108
  int32_t (*get_match_offer)(void* ud, ZivoMatchOffer* out);                                 // 109
  void (*answer_match_offer)(void* ud, int32_t accept);                                      // 110
  const char* (*matchmaking_message)(void* ud);                                              // 111
  int32_t (*connection_type_count)(void* ud);                                                // 112
  const char* (*connection_type_name)(void* ud, int32_t index, int32_t* id);                 // 113
  int32_t (*connection_type)(void* ud);                                                      // 114
  void (*set_connection_type)(void* ud, int32_t id);                                         // 115
  int32_t (*get_max_players)(void* ud, int32_t lan);                                         // 116
  int32_t (*rollback_default)(void* ud, int32_t players);                                    // 117
  int32_t (*accept_launch_text)(void* ud, const char* text, char* error, size_t capacity);   // 118
  void* slot119;                                                                             // 119
  void (*list_open_switch_2)(void* ud, int32_t one);                                         // 120
  int32_t (*match_relay_text)(void* ud, char* out, size_t capacity);                         // 121
  void (*set_local_ready)(void* ud, int32_t ready);                                          // 122
  int32_t (*guest_unconnected)(void* ud);                                                    // 123
  void (*list_open_switch_1)(void* ud, int32_t one);                                         // 124
};
static_assert(sizeof(ZivoNetplayService) == 125 * sizeof(void*), "a user word and 124 slots");
static_assert(offsetof(ZivoNetplayService, take_launch) == 27 * sizeof(void*), "slot 27");
static_assert(offsetof(ZivoNetplayService, pending_error) == 30 * sizeof(void*), "slot 30");
static_assert(offsetof(ZivoNetplayService, get_rollback_enabled) == 39 * sizeof(void*), "slot 39");
static_assert(offsetof(ZivoNetplayService, set_blocked_ids) == 99 * sizeof(void*), "slot 99");
static_assert(offsetof(ZivoNetplayService, accept_launch_text) == 118 * sizeof(void*), "slot 118");
static_assert(offsetof(ZivoNetplayService, list_open_switch_1) == 124 * sizeof(void*), "slot 124");

struct CardRequest;
struct ZivoCardInfo;
// The title's memory-card service: a version word (1) and five operations.
struct ZivoCardService {
  uint32_t version;
  void* (*create)();
  void (*destroy)(void* handle);
  const ZivoCardInfo* (*card_info)(void* handle, int32_t card);
  int32_t (*submit)(void* handle, const CardRequest* request, char* error, size_t capacity);
  const char* (*backup_folder)(void* handle, int32_t which);
};

// A known dump of the title's game file; `accepted` marks a dump this build accepts.
struct ZivoKnownDump {
  const char* label;
  const char* sha256;
  const char* sha1;
  const char* crc32;
  uint32_t accepted;
  const char* note;
};
static_assert(sizeof(ZivoKnownDump) == 48, "known-dump rows are 48 bytes");

// A disc of a multi-disc title.
struct ZivoDiscRow {
  int32_t number;  // 1-based
  const char* label;
  const char* default_path;
};
static_assert(sizeof(ZivoDiscRow) == 24, "disc rows are 24 bytes");

struct ZivoBiosVerdict;
// Progress of a background job (the job record is the launcher's, opaque here): fraction 0..1, or
// -1 for a text-only line; an answer of 0 asks the caller to stop. The same shape as the mod
// runtime's `ProgressFn`.
typedef int32_t (*ZivoProgressFn)(void* job, float fraction, const char* text);

struct ZivoDescriptor {
  // Title.
  const char* game_title;
  const char* region_tag;       // the subtitle: the title's region in parentheses
  const char* console_name;     // picks the platform profile
  const char* console_key;      // binding-family id: picks the theme (null for this title)
  const char* config_path;      // the game's config.ini
  const char* binding_path;     // the console's own binding file (not set here)
  const char* icon_path;
  const char* cover_image;
  const char* credits;
  uint32_t player_count;        // 0 means 2
  const char* media_word;       // the file word ("ROM")
  const char* save_path;
  uint32_t opened_in_game;

  // Game-file expectations.
  uint32_t expected_crc32;
  uint32_t expected_crc32_set;
  const uint8_t* expected_sha256;  // 32-byte binary digests
  uint64_t expected_sha256_count;
  const char* const* accepted_sha1;
  uint64_t accepted_sha1_count;
  const ZivoKnownDump* known_dumps;
  int32_t known_dump_count;
  const char* dump_note;
  int (*describe_unknown_dump)(uint64_t user, const uint8_t* bytes, size_t size, char* text, size_t capacity);
  uint64_t describe_unknown_dump_user;
  // The host's own check that a file can be a game image at all: 0 with the reason (one sentence)
  // in WHY when the game would refuse it. Null: no such check.
  int (*game_file_check)(const char* path, char* why, size_t why_capacity);
  // The battery save bytes the game gives the image at GAME_PATH: 0 when it keeps none, -1 when the
  // file cannot be read as an image. Null: the launcher does not check imported saves' sizes.
  int64_t (*game_save_size)(const char* game_path);
  // The battery file the image at GAME_PATH plays from and its autosave slot (the launcher's save
  // row, Import and Clear act on them): 1 with both filled, 0 when the image cannot be read or
  // keeps no battery save. SETTLE carries out what the choice asks for, as the image's start
  // would. Null: the save path above for every image.
  int (*game_save_files)(const char* game_path, int settle, char* battery, size_t battery_capacity, char* autosave,
                         size_t autosave_capacity);

  // Game-file cache and picker.
  const char* cache_file_name;  // null or empty: "rom.cfg"
  uint32_t cache_path_fixed;
  uint32_t keep_cache_files;
  void (*cached_paths_hook)(uint64_t user, const char* game_path, const char* bios_path);
  void (*cached_disc_paths_hook)(uint64_t user, const char* const* disc_paths, int32_t count, const char* bios_path);
  uint64_t cached_paths_user;
  const char* const* file_patterns;
  int32_t file_pattern_count;
  const char* file_pattern_text;

  // BIOS.
  uint32_t bios_required;
  const char* bios_name;
  const char* const* bios_patterns;
  int32_t bios_pattern_count;
  const char* bios_pattern_text;
  int32_t (*bios_check_hook)(uint64_t user, const char* bios_path, const char* game_path, ZivoBiosVerdict* verdict);
  uint64_t bios_check_user;
  int32_t (*bios_check_hook_plain)(const char* bios_path, ZivoBiosVerdict* verdict);
  int32_t (*bios_prepare_hook)(const char* bios_path, char* error, size_t capacity, ZivoProgressFn progress,
                               void* job);
  const char* bios_prepare_title;
  const char* bios_prepare_prompt;
  const char* bios_prepare_label;
  const char* bios_prepare_status;
  const char* bios_ready_text;

  // Discs.
  const ZivoDiscRow* disc_set;
  int32_t disc_set_count;
  int32_t (*disc_check_hook)(const char* game_path, void* result276);
  int32_t (*sbi_hook)(const char* disc_path, const char* sbi_path, char* out, size_t out_capacity, char* error,
                      size_t error_capacity);

  // ROM patch and MSU-1.
  uint32_t offers_rom_patch;
  const char* rom_patch_note;
  const char* rom_patch_cache_dir;
  const char* rom_patch_expected_sha1;
  uint32_t offers_msu1;
  const char* msu1_offer_text;
  const char* msu1_patch_path;

  // Tool chain, jobs and first-run setup (written by the code generator's hooks).
  uint32_t toolchain_present;
  uint32_t toolchain_hooks;
  uint32_t regenerate_offered;
  uint32_t rebuild_after_generate;
  uint32_t restart_after_build;
  uint32_t setup_required;
  uint32_t force_setup;
  uint32_t generate_uses_game_file;
  int32_t (*prepare_hook)(const char* input, char* out, size_t out_capacity, char* error, size_t error_capacity,
                          ZivoProgressFn progress, void* job);
  int32_t (*prepare_hook_plain)(const char* input, char* out, size_t out_capacity, char* error,
                                size_t error_capacity);
  int32_t (*rebuild_hook)(const char* input, char* out, size_t out_capacity, char* error, size_t error_capacity,
                          ZivoProgressFn progress, void* job);
  int32_t (*fmv_optimize_hook)(const char* input, char* out, size_t out_capacity, char* error,
                               size_t error_capacity, ZivoProgressFn progress, void* job);
  int32_t (*toolchain_install_hook)(int32_t mode, const char* zip_path, char* error, size_t capacity,
                                    ZivoProgressFn progress, void* job);
  int32_t (*toolchain_update_check_hook)(char* installed, size_t installed_capacity, char* latest,
                                         size_t latest_capacity);
  int32_t (*toolchain_env_ok_hook)(ZivoModel* model);
  const char* (*toolchain_status_hook)();
  const char* generate_label;
  const char* generate_description;
  const char* generate_button;
  const char* prepare_job_title;
  const char* generating_status;
  const char* sources_ready_text;
  const char* toolchain_action_text;
  const char* toolchain_help_text;
  const char* rebuild_status;
  const char* build_finished_text;
  const char* fmv_status;
  const char* fmv_done_text;

  // Display and audio offers.
  uint32_t offers_window_size;
  uint32_t offers_renderer_choice;
  uint32_t offers_supersampling;
  uint32_t offers_antialiasing;
  uint32_t offers_texture_filter;
  uint32_t offers_screen_model;
  uint32_t offers_refresh;
  uint32_t offers_hq_spu;
  uint32_t offers_skip_fmv;
  uint32_t offers_integer_scaling;
  uint32_t offers_hd_textures;
  uint32_t offers_solar;
  uint32_t offers_filter_pair;
  uint32_t offers_affine_smoothing;
  uint32_t offers_rewind_settings;
  uint32_t offers_vsync;
  uint32_t offers_vrr;
  uint32_t offers_assist_tools;
  uint32_t offers_assist_table;
  uint32_t offers_shader;
  uint32_t offers_fmv_filter;
  uint32_t offers_virtual_stylus;
  int32_t offers_frame_blend;
  int32_t offers_runahead;
  uint32_t offers_scanlines;
  uint32_t offers_render_thread;
  uint32_t hide_smooth_motion;
  uint32_t hide_linear_filter;
  uint32_t aspect_experimental;
  uint32_t offers_aspect_lock;
  uint32_t offers_output_width;
  uint32_t ingame_launcher_available;
  int32_t offers_display_aspect;

  // Display and audio lists and values.
  const char* const* renderer_labels;
  uint32_t renderer_label_count;
  const char* const* renderer_ids;
  int32_t renderer_id_count;
  const char* renderer_note;
  const char* const* resolution_names;
  const int32_t* resolution_values;
  int32_t resolution_count;
  const char* resolution_note;
  const char* const* texture_filter_names;
  const int32_t* texture_filter_values;
  int32_t texture_filter_count;
  const char* const* screen_layout_names;
  int32_t screen_layout_count;
  const char* const* display_options;  // aspect choice texts
  uint32_t display_option_count;
  const char* display_option_label;
  const char* display_option_help;
  int32_t allowed_aspect_mask;  // bit 1 16:9, bit 2 21:9
  const char* const* audio_device_names;
  int32_t audio_device_count;
  const char* const* language_names;
  int32_t language_count;
  const char* msu1_help;
  const char* bios_display_name;
  const char* artwork_folder;
  const char* password_text_file;
  const char* password_record_file;
  const char* password_label;
  const char* password_label2;
  int32_t password_record_min_size;
  int32_t password_record_offset;

  // Input.
  uint32_t offers_keyboard_mouse;
  uint32_t offers_motion;
  uint32_t hide_binding_table;
  uint32_t offers_zapper;
  uint32_t offers_controller_kinds;
  uint32_t controller_kinds_from_profile;
  int32_t default_controller_kind;
  uint32_t offers_shared_deadzone;
  uint32_t offers_tpak;
  int32_t (*tpak_cart_hook)(const char* cart_path, const char* save_path, void* record152);
  uint32_t offers_raw_codes;
  int32_t input_player_cap;
  const char* const* assist_names;
  int32_t assist_count;
  int32_t assist_chord_row;
  const int32_t* assist_default_keys;  // 8 scancodes
  const int32_t* assist_default_pads;  // 8 controller codes
  const char* assist_description;
  const void* initial_input_block;
  uint32_t host_keeps_lightgun;
  int32_t fast_forward_min;
  int32_t fast_forward_max;
  int32_t fast_forward_scale;

  // Defaults and small values.
  const ZivoHostSettings* defaults;
  int32_t default_slot_count;
  const int32_t* default_values_a;  // 8 per-player defaults
  const int32_t* default_values_b;
  int32_t default_slot;             // 1-based
  uint32_t offers_identity;
  const char* identity_note;
  int32_t card_player_cap;

  // Services.
  const HostProviderTable* provider;  // the mods field
  uint32_t quick_mods;
  uint32_t netplay_enabled;
  const ZivoNetplayService* netplay;
  uint32_t return_to_lobby;
  const char* lobby_address;
  void (*netplay_activity_hook)(int32_t active, int32_t screen);
  const char* const* display_sizes;
  int32_t display_size_count;
  const ZivoCardService* cards;
  int32_t (*card_probe_hook)(const char* card_path, void* result24);

  // The host's own words (not read by the launcher).
  uint32_t launcher_feature_flag;
  void (*after_launcher_hook)(int);
};

struct ZivoHostSettings {
  // Per player 1..8.
  int32_t input_source[8];      // 0 none, 1 keyboard, 2 gamepad
  int32_t deadzone_percent[8];  // 0..100
  int32_t controller_kind[8];
  char device_id[8][40];        // the pad's GUID text
  int32_t pad_number[8];        // the connected pad's instance id + 1, 0 none
  char tpak_cart_path[8][512];
  char tpak_save_path[8][512];
  int32_t tpak_switch[8];
  int32_t key_codes[8][24];
  int32_t pad_codes[8][24];
  int32_t assist_key_codes[8];
  int32_t assist_pad_codes[8];

  // Input extras.
  int32_t mouse_enabled;  // player 1 plays with keyboard and mouse
  float mouse_sensitivity;
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_click[3];  // left, right, middle bindings, -1 none
  float gyro_sensitivity;
  int32_t zapper_mouse;      // 1 on, negative off, 0 unset (on)
  int32_t zapper_crosshair;  // the same
  int32_t psx_assist_scancodes[4];
  int32_t pad_count;

  // Display and audio, in the order of the launcher's pages.
  int32_t output_method;  // 0 SDL, 1 SDL-Software, 2 OpenGL
  int32_t window_scale;
  int32_t fullscreen;
  int32_t ignore_aspect;
  int32_t linear_filter;
  int32_t enable_audio;
  int32_t audio_freq;
  int32_t volume;
  int32_t msu1_enabled;
  char msu1_dir[512];
  int32_t display_aspect;
  int32_t window_width;
  int32_t renderer_index;
  int32_t supersampling;
  int32_t antialiasing;
  int32_t texture_filter;
  int32_t screen_model;
  int32_t frame_interpolation;
  int32_t present_target;
  int32_t hq_spu;
  int32_t skip_fmv;
  int32_t language;
  char audio_device[128];
  int32_t integer_scaling;
  int32_t hd_textures;
  char hd_pack_dir[512];
  int32_t aspect_lock;
  int32_t sharp_scaling;
  int32_t affine_smoothing;
  char solar_postal_code[16];
  char solar_country_code[8];
  int32_t solar_fixed;
  int32_t solar_level;
  int32_t solar_irradiance;
  int32_t screen_layout;
  int32_t multitap;
  int32_t multitap_analog;
  int32_t assist_tools;
  int32_t fast_forward_speed;
  int32_t fast_forward_mode;
  int32_t rewind_enabled;
  int32_t rewind_depth;
  int32_t rewind_interval;
  char shader_path[512];
  int32_t fmv_filter;
  int32_t vsync_setting;  // 1 on, 2 off, 3 adaptive, 4 VRR
  int32_t virtual_stylus;
  int32_t frame_blend;
  int32_t runahead_frames;
  char renderer_id[64];
  int32_t scanlines;
  int32_t scanline_strength;
  int32_t internal_resolution;
  int32_t render_thread;
  int32_t present_thread;
  int32_t smooth_motion;

  // Game, BIOS, discs and media.
  char bios_path[512];
  int32_t disc_number;  // 1-based
  int32_t rom_patch_enabled;
  char rom_patch_path[512];
  char rom_patch_source[512];
  char rom_patch_sha1[41];
  char rom_patch_crc32[9];
  char prepared_rom_path[512];   // transient: the prepared copy of this opening
  char prepared_msu1_path[512];  // transient
  int32_t msu1_copy_ready;       // transient flag
  int32_t card_enabled[2];
  char card_path[2][512];

  // Launcher words.
  int32_t skip_launcher;

  // Netplay.
  int32_t netplay_display;
  char netplay_name[64];
  char console_nickname[64];
  ZivoNetplayMatch netplay_match;
};
