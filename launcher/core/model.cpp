/*
 * Builds the launcher's model from the host's descriptor and saved settings, and holds the small
 * state changes the window makes on it. zivo_model_init zeroes the model, takes the descriptor's
 * title, gates, lists and hooks, then normalises the settings, looks up the console profile, fixes
 * player counts and controller kinds, reads Transfer Pak cartridges and passwords, and clamps the
 * display and input settings. After that it selects the game file, probes both card slots,
 * refreshes BIOS status, may reopen the lobby screen, and works out whether setup is needed. The
 * order matters: settings_clamps and the controller-kind pass read m->profile, which is only set
 * after normalise_settings. The remaining functions are screen changes, readiness checks,
 * confirmation flags, the button-capture sequence, Transfer Pak slots and raw-code resets.
 */
#include "launcher/core/model.h"
#include "launcher/core/bios.h"
#include "launcher/services/cards.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/save_files.h"

#include "host/config/text_helpers.h"
#include "launcher/core/profiles.h"
#include "mods/launcher_provider.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Assumes lo <= hi; for example clamp(7, 0, 4) gives 4 and clamp(-1, 0, 4) gives 0.
template <typename T>
T clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// One shared set, so normalise_settings and zivo_restore_defaults accept exactly the same rewind
// intervals.
constexpr std::initializer_list<int32_t> kRewindIntervals = {1, 4, 8, 12, 15, 30};

// A linear scan; an empty list matches nothing.
bool one_of(int32_t v, std::initializer_list<int32_t> list) {
  for (int32_t x : list)
    if (v == x) return true;
  return false;
}

// The Windows number of a code set, for the one warning line; 0 when it has none we know.
unsigned code_page_of(const char* codeset) {
  // With no code set the result is 0, which the warning then prints as the code page.
  if (!codeset) return 0;
  if (strcmp(codeset, "UTF-8") == 0) return 65001;
  if (strcmp(codeset, "ANSI_X3.4-1968") == 0) return 20127;
  if (strcmp(codeset, "ISO-8859-1") == 0) return 28591;
  if (strcmp(codeset, "ISO-8859-15") == 0) return 28605;
  return 0;
}

// The static flag limits the check to the first model built in the process; every later call
// returns at once.
void warn_code_page_once() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  // The code set the player's environment names (LC_ALL, LC_CTYPE, LANG), read through a locale
  // object of its own: the process keeps the "C" locale it started in, whose code set is ASCII
  // whatever the environment says.
  unsigned cp = 0;
  // The empty name builds the locale from the environment. The code set string is read before
  // freelocale releases the object that owns it.
  if (locale_t env = newlocale(LC_CTYPE_MASK, "", (locale_t)0)) {
    cp = code_page_of(nl_langinfo_l(CODESET, env));
    freelocale(env);
  } else {
    // A locale the system has not installed: its name still says which code set was meant.
    const char* name = nullptr;
    // The variables are tried in the usual precedence, and the first that is set and non-empty
    // wins.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
      if (const char* v = getenv(var); v && *v) {
        name = v;
        break;
      }
    // Only the part after the dot is compared, as a prefix and ignoring case. "en_US.UTF-8" and
    // "de_DE.utf8" both count as UTF-8, while a name without a dot leaves cp at 0.
    const char* dot = name ? strchr(name, '.') : nullptr;
    if (dot && (strncasecmp(dot + 1, "UTF-8", 5) == 0 || strncasecmp(dot + 1, "utf8", 4) == 0)) cp = 65001;
  }
  // An unknown code set (cp 0) also prints the warning, not only a known non-UTF-8 one.
  if (cp != 65001)
    fprintf(stderr, "[launcher] process code page is %u, not UTF-8; paths with non-ASCII characters may not open\n",
            cp);
}

// Stores the list pointer, not its items. A null list or a count below 1 leaves the outputs as
// they were, which is zero after the memset in zivo_model_init. Counts above INT32_MAX are cut
// down to INT32_MAX.
template <typename T>
void keep_list(const T* list, int64_t count, const T** out, int32_t* out_count) {
  if (list && count >= 1) {
    *out = list;
    *out_count = (int32_t)(count > INT32_MAX ? INT32_MAX : count);
  }
}

// Copies the descriptor's fields into the model, turning each offers_* flag into a gate boolean
// and bounding every count. String and table fields are kept as the descriptor's pointers.
void copy_title(ZivoModel* m, const ZivoDescriptor* d) {
  // A null or empty title falls back to the fixed name, so the header never shows a blank title.
  m->title = d->game_title && *d->game_title ? d->game_title : "Unknown Game";
  m->subtitle = d->region_tag ? d->region_tag : "";
  m->console_name = d->console_name;
  m->cache_file_name = d->cache_file_name;
  m->file_word = d->media_word && *d->media_word ? d->media_word : "ROM";
  m->cover_image = d->cover_image;
  m->hosted_in_game = d->opened_in_game != 0;
  m->gate_solar = d->offers_solar != 0;
  m->gate_rom_patch = d->offers_rom_patch != 0;
  m->gate_identity = d->offers_identity != 0;
  m->gate_tpak = d->offers_tpak != 0;
  m->bios_required = d->bios_required != 0;
  m->bios_name = d->bios_name;
  m->bios_patterns = d->bios_patterns;
  m->bios_pattern_count = d->bios_pattern_count;
  m->bios_pattern_text = d->bios_pattern_text;
  m->bios_prepare_prompt = d->bios_prepare_prompt;
  m->bios_prepare_label = d->bios_prepare_label;
  m->card_probe_hook = d->card_probe_hook;
  m->save_path = d->save_path;
  m->password_text_file = d->password_text_file;
  m->password_record_file = d->password_record_file;
  // Uses the first non-empty label: password_label, then password_label2, then "Password".
  m->password_label = d->password_label && *d->password_label   ? d->password_label
                      : d->password_label2 && *d->password_label2 ? d->password_label2
                                                                  : "Password";
  m->password_record_min_size = d->password_record_min_size;
  m->password_record_offset = d->password_record_offset;
  m->file_patterns = d->file_patterns;
  m->file_pattern_count = d->file_pattern_count;
  m->file_pattern_text = d->file_pattern_text;
  m->gate_controller_kinds = d->offers_controller_kinds != 0;
  m->controller_kinds_from_profile = d->controller_kinds_from_profile != 0;
  // The default controller kind is kept within 0..2, so a stray descriptor value cannot select a
  // kind outside that range.
  m->default_controller_kind = clamp(d->default_controller_kind, 0, 2);
  m->gate_shared_deadzone = d->offers_shared_deadzone != 0;
  m->gate_mouse = d->offers_keyboard_mouse != 0;
  m->gate_gyro = d->offers_motion != 0;
  m->gate_raw_codes = d->offers_raw_codes != 0;
  m->hide_bindings = d->hide_binding_table != 0;
  m->host_keeps_lightgun = d->host_keeps_lightgun != 0;
  m->gate_zapper = d->offers_zapper != 0;
  // Assists are counted only when their names exist, and at most 8 are kept.
  m->assist_count = d->assist_names ? clamp(d->assist_count, 0, 8) : 0;
  // -1 marks that no row holds the assist chord.
  m->assist_chord_row = d->assist_count > 0 ? d->assist_chord_row : -1;
  m->gate_filter_pair = d->offers_filter_pair != 0;
  m->gate_frame_blend = d->offers_frame_blend != 0;
  m->gate_run_ahead = d->offers_runahead != 0;
  m->gate_shader = d->offers_shader != 0;
  m->gate_msu1 = d->offers_msu1 != 0;
  m->gate_rewind = d->offers_rewind_settings != 0;
  m->gate_output_width = d->offers_output_width != 0;
  m->gate_renderer = d->offers_renderer_choice != 0;
  m->gate_refresh = d->offers_refresh != 0;
  m->gate_vsync = d->offers_vsync != 0;
  m->gate_vsync_fourth = d->offers_vrr != 0;
  m->gate_supersampling = d->offers_supersampling != 0;
  m->gate_screen_model = d->offers_screen_model != 0;
  m->gate_texture_filter = d->offers_texture_filter != 0;
  m->gate_fmv_filter = d->offers_fmv_filter != 0;
  m->toolchain_present = d->toolchain_present != 0;
  m->toolchain_hooks = d->toolchain_hooks != 0;
  keep_list(d->display_options, d->display_option_count, &m->aspect_labels, &m->aspect_label_count);
  m->allowed_aspect_mask = d->allowed_aspect_mask;
  keep_list(d->renderer_labels, d->renderer_label_count, &m->renderer_labels, &m->renderer_label_count);
  keep_list(d->renderer_ids, d->renderer_id_count, &m->renderer_ids, &m->renderer_id_count);
  keep_list(d->resolution_values, d->resolution_count, &m->resolution_values, &m->resolution_count);
  keep_list(d->texture_filter_values, d->texture_filter_count, &m->texture_filter_values, &m->texture_filter_count);
  m->screen_layout_count = d->screen_layout_names && d->screen_layout_count > 0 ? d->screen_layout_count : 0;
  m->language_count = d->language_names && d->language_count > 0 ? d->language_count : 0;
  keep_list(d->known_dumps, d->known_dump_count, &m->known_dumps, &m->known_dump_count);
  // Discs: at most 8, up to the first row without a default path.
  if (d->disc_set)
    for (int i = 0; i < d->disc_set_count && i < 8 && d->disc_set[i].default_path && d->disc_set[i].default_path[0]; ++i) m->disc_count = i + 1;
  // With no usable disc row the set is dropped, and normalise_settings then sets disc_index to -1.
  m->disc_set = m->disc_count ? d->disc_set : nullptr;
  m->default_slot_count = clamp(d->default_slot_count, 0, 8);
  // The descriptor's slot number is 1-based and the model's is 0-based. With 4 slots, 3 becomes 2,
  // while 0 or 5 becomes -1, meaning no default slot.
  m->default_slot = d->default_slot >= 1 && d->default_slot <= m->default_slot_count ? d->default_slot - 1 : -1;
  // The minimum defaults to 2, and the maximum is never below the minimum. Min 0 with max 1 gives
  // 2..2, and min 3 with max 10 stays 3..10.
  m->fast_forward_min = d->fast_forward_min > 0 ? d->fast_forward_min : 2;
  m->fast_forward_max = d->fast_forward_max > m->fast_forward_min ? d->fast_forward_max : m->fast_forward_min;
  // Any scale outside 1..1000 falls back to 1.
  m->fast_forward_scale = d->fast_forward_scale >= 1 && d->fast_forward_scale <= 1000 ? d->fast_forward_scale : 1;
  m->expected_crc32 = d->expected_crc32;
  m->expected_crc32_set = d->expected_crc32_set;
  m->expected_sha256 = d->expected_sha256;
  // Counts are zeroed when their arrays are null, so the loops over them in this file never read a
  // null array.
  m->expected_sha256_count = d->expected_sha256 ? d->expected_sha256_count : 0;
  m->accepted_sha1 = d->accepted_sha1;
  m->accepted_sha1_count = d->accepted_sha1 ? d->accepted_sha1_count : 0;
  m->dump_note = d->dump_note;
  m->describe_unknown_dump = d->describe_unknown_dump;
  m->describe_unknown_dump_user = d->describe_unknown_dump_user;
  m->game_file_check = d->game_file_check;
  m->game_save_size = d->game_save_size;
  m->game_save_files = d->game_save_files;
  m->sbi_hook = d->sbi_hook;
  m->tpak_cart_hook = d->tpak_cart_hook;
  m->identity_note = d->identity_note;
  m->keep_cache_files = d->keep_cache_files;
  m->cached_paths_hook = d->cached_paths_hook;
  m->cached_disc_paths_hook = d->cached_disc_paths_hook;
  m->cached_paths_user = d->cached_paths_user;
  m->has_bios_prepare_hook = d->bios_prepare_hook != nullptr;
  // Services.
  m->netplay = d->netplay;
  // Netplay counts as present only when the descriptor enables it and also supplies the service.
  m->netplay_present = d->netplay_enabled && d->netplay;
  m->netplay_activity_hook = d->netplay_activity_hook;
  m->mods = reinterpret_cast<const LauncherProvider*>(d->provider);
  m->cards = d->cards;
  // 0 means "not stated" and gives 2 players; any other value is kept within 1..8.
  m->player_count = d->player_count == 0 ? 2 : (int32_t)clamp<uint32_t>(d->player_count, 1, 8);
  m->player_cap = d->card_player_cap;
  m->input_player_cap = clamp(d->input_player_cap, 0, 4);
  // Display sizes are offered only with netplay and a size list, capped at 16 entries.
  m->netplay_display_count = m->netplay_present && d->display_sizes ? clamp(d->display_size_count, 0, 16) : 0;
}

// Runs before the profile is looked up, so it relies only on the descriptor and the gates; d may
// be null.
void normalise_settings(ZivoModel* m, const ZivoDescriptor* d) {
  ZivoHostSettings& s = m->settings;
  // An out-of-range display choice falls back to 0. This also happens when no sizes are offered,
  // because every index is then out of range.
  if (s.netplay_display < 0 || s.netplay_display >= m->netplay_display_count) s.netplay_display = 0;
  // disc_number is 1-based. 0 clamps to index 0, 5 with 2 discs clamps to index 1, and with no
  // disc set the index is -1.
  m->disc_index = m->disc_set ? clamp(s.disc_number - 1, 0, m->disc_count - 1) : -1;
  if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
  // Every interval the rewind row offers is kept, 30 included, so a choice survives the next opening.
  if (!one_of(s.rewind_interval, kRewindIntervals)) s.rewind_interval = 15;
  if (!m->gate_rom_patch) {
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = 0;
  } else {
    // The patch stays enabled only while a patch path is stored.
    s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0] ? 1 : 0;
  }
  // These paths are cleared at each opening and rebuilt later, so values left from a previous
  // session are never trusted.
  s.rom_patch_source[0] = 0;
  s.prepared_rom_path[0] = 0;
  s.prepared_msu1_path[0] = 0;
  s.msu1_copy_ready = s.msu1_copy_ready ? 1 : 0;
  // Zero or a negative speed means none was chosen, so it starts at the minimum; any other speed
  // is kept within min..max.
  if (s.fast_forward_speed <= 0)
    s.fast_forward_speed = m->fast_forward_min;
  else
    s.fast_forward_speed = clamp(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);
  // With descriptor defaults, a per-player controller kind or deadzone left at 0 takes the
  // default, for the first default_slot_count players only. Without them, the saved values
  // themselves become the defaults.
  if (d && d->default_values_a && d->default_values_b) {
    memcpy(m->default_values_a, d->default_values_a, sizeof m->default_values_a);
    memcpy(m->default_values_b, d->default_values_b, sizeof m->default_values_b);
    for (int p = 0; p < m->default_slot_count; ++p) {
      if (!s.controller_kind[p]) s.controller_kind[p] = m->default_values_a[p];
      if (!s.deadzone_percent[p]) s.deadzone_percent[p] = m->default_values_b[p];
    }
  } else {
    memcpy(m->default_values_a, s.controller_kind, sizeof m->default_values_a);
    memcpy(m->default_values_b, s.deadzone_percent, sizeof m->default_values_b);
  }
  if (m->gate_filter_pair) {
    s.linear_filter = s.linear_filter ? 1 : 0;
    s.sharp_scaling = s.sharp_scaling ? 1 : 0;
    // The two filters exclude each other, and linear filtering wins when both are set.
    if (s.linear_filter) s.sharp_scaling = 0;
  }
  if (m->gate_frame_blend) s.frame_blend = s.frame_blend ? 1 : 0;
  if (m->gate_run_ahead) s.runahead_frames = clamp(s.runahead_frames, 0, 4);
  // Match state from a previous session is always wiped.
  memset(&s.netplay_match, 0, sizeof s.netplay_match);
  const ZivoNetplayService* net = m->netplay;
  if (!s.netplay_name[0] && net && net->saved_player_name)
    if (const char* name = net->saved_player_name(net->user)) snprintf(s.netplay_name, 64, "%.63s", name);
  text_copy(m->netplay_name, sizeof m->netplay_name, s.netplay_name);
  if (net && net->lobby_url)
    if (const char* url = net->lobby_url(net->user)) snprintf(m->lobby_server_url, 256, "%.255s", url);
  // A name "Kit" gives the lobby name "Kit's Lobby"; with no name the lobby name stays empty from
  // the memset.
  if (m->netplay_name[0]) snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", m->netplay_name);
  // Connection fields and session values are reset at every opening; they are not taken from the
  // saved settings.
  text_copy(m->host_port, sizeof m->host_port, "7777");
  text_copy(m->lan_address, sizeof m->lan_address, "Detecting...");
  text_copy(m->join_address, sizeof m->join_address, "127.0.0.1");
  text_copy(m->join_port, sizeof m->join_port, "7777");
  m->selected_lobby = -1;
  m->input_delay = 6;
  m->input_prediction = 10;
  m->rollback_enabled = 1;
  // The defaults are kept only when the descriptor supplies them; zivo_restore_defaults does
  // nothing otherwise.
  if (d && d->defaults) {
    m->defaults = *d->defaults;
    m->has_defaults = 1;
  }
  // The mouse stays enabled only when the title offers keyboard and mouse input.
  s.mouse_enabled = m->gate_mouse && s.mouse_enabled ? 1 : 0;
  // A negative value reads as off and anything else as on, so 0 becomes 1 and -1 becomes 0.
  s.zapper_mouse = s.zapper_mouse >= 0 ? 1 : 0;
  s.zapper_crosshair = s.zapper_crosshair >= 0 ? 1 : 0;
}

// Brings each gated setting into the range the title and profile offer. It reads m->profile, so it
// must run after the profile is set.
void settings_clamps(ZivoModel* m, const ZivoDescriptor* d) {
  ZivoHostSettings& s = m->settings;
  if (m->aspect_label_count > 0) {
    // With aspect labels the choice is an index into them. With only a mask, the value is capped
    // at 2 and moves down to the nearest allowed bit: 5 with mask 0b101 gives 2, and with mask
    // 0b011 gives 1. Bit 0 is never tested, so 0 is always the last resort.
    s.display_aspect = clamp(s.display_aspect, 0, m->aspect_label_count - 1);
  } else if (m->allowed_aspect_mask) {
    if (s.display_aspect < 0) {
      s.display_aspect = 0;
    } else {
      int v = s.display_aspect < 2 ? s.display_aspect : 2;
      while (v > 0 && !(m->allowed_aspect_mask & (1 << v))) --v;
      s.display_aspect = v;
    }
  }
  // Without layout names the layout is 0.
  s.screen_layout = m->screen_layout_count > 0 ? clamp(s.screen_layout, 0, m->screen_layout_count - 1) : 0;
  if (m->gate_output_width && !one_of(s.window_width, {960, 1280, 1600, 1920})) s.window_width = 960;
  if (m->gate_supersampling) {
    // Supersampling is kept within 1..4, and a resolution not in the list becomes the first listed
    // one.
    s.supersampling = s.supersampling <= 0 ? 1 : (s.supersampling > 4 ? 4 : s.supersampling);
    bool listed = false;
    for (int i = 0; i < m->resolution_count; ++i) listed |= m->resolution_values[i] == s.internal_resolution;
    if (!listed && m->resolution_count > 0) s.internal_resolution = m->resolution_values[0];
  }
  if (m->gate_screen_model) {
    // Uses the profile's palette count when it names its palettes, otherwise 4 models (0..3).
    int n = m->profile && m->profile->palette_names ? m->profile->palette_count : 4;
    s.screen_model = clamp(s.screen_model, 0, n - 1);
  }
  if (m->gate_texture_filter) {
    if (m->texture_filter_count > 0) {
      bool listed = false;
      for (int i = 0; i < m->texture_filter_count; ++i) listed |= m->texture_filter_values[i] == s.texture_filter;
      // A value outside the list becomes the list's first entry; with no list the filter is only
      // on or off.
      if (!listed) s.texture_filter = m->texture_filter_values[0];
    } else {
      s.texture_filter = s.texture_filter ? 1 : 0;
    }
  }
  if (m->gate_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  if (m->gate_renderer) {
    // The stored id wins over the stored index. An id that matches no entry selects entry 0, and
    // that entry's id is then written back.
    if (m->renderer_id_count > 0) {
      int index = 0;
      for (int i = 0; i < m->renderer_id_count; ++i)
        if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], s.renderer_id) == 0) {
          index = i;
          break;
        }
      s.renderer_index = index;
      text_copy(s.renderer_id, sizeof s.renderer_id, m->renderer_ids[index]);
    } else if (m->renderer_label_count > 0) {
      // With labels only, an in-range index is kept. An out-of-range one becomes the first label
      // containing "OpenGL", or 0 if no label does.
      if (s.renderer_index < 0 || s.renderer_index >= m->renderer_label_count) {
        s.renderer_index = 0;
        for (int i = 0; i < m->renderer_label_count; ++i)
          if (m->renderer_labels[i] && strstr(m->renderer_labels[i], "OpenGL")) {
            s.renderer_index = i;
            break;
          }
      }
    } else {
      // With no lists the renderer choice is a two-way switch.
      s.renderer_index = s.renderer_index ? 1 : 0;
    }
  }
  // Any refresh target not in the list becomes 0.
  if (m->gate_refresh && !one_of(s.present_target, {0, 90, 120, 144, 165, 240})) s.present_target = 0;
  // Vsync modes run from 1 to 3, or to 4 when the fourth mode is offered; anything else becomes 1.
  if (m->gate_vsync && (s.vsync_setting < 1 || s.vsync_setting > (m->gate_vsync_fourth ? 4 : 3))) s.vsync_setting = 1;
  if (m->language_count > 0) s.language = clamp(s.language, 0, m->language_count - 1);
  if (m->gate_shared_deadzone) {
    // Both players share one deadzone, rounded down to a step of 5 and kept within 0..50. 37
    // becomes 35, and 73 becomes 70 and then 50.
    int v = clamp(s.deadzone_percent[0] / 5 * 5, 0, 50);
    s.deadzone_percent[0] = s.deadzone_percent[1] = v;
  }
  if (m->gate_mouse) {
    // A sensitivity of 0 or less means the mouse was never set up, so player 1 gets the whole
    // mouse preset instead of a single clamped value.
    if (s.mouse_sensitivity <= 0) {
      s.input_source[0] = 1;
      s.mouse_enabled = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_click[0] = 0;
      s.mouse_click[1] = 2;
      s.mouse_click[2] = -1;
    } else {
      s.mouse_sensitivity = clamp(s.mouse_sensitivity, 0.01f, 0.5f);
    }
  }
  // A gyro sensitivity of 0 or less becomes 1.0; other values are kept within 0.25..4.0.
  if (m->gate_gyro) s.gyro_sensitivity = s.gyro_sensitivity <= 0 ? 1.0f : clamp(s.gyro_sensitivity, 0.25f, 4.0f);
  // A pad count of 0 becomes 8; other values are kept within 1..16.
  if (m->profile && m->profile->pad_count_setting) s.pad_count = s.pad_count == 0 ? 8 : clamp(s.pad_count, 1, 16);
  (void)d;
}

void identify_tpak(ZivoModel* m, int p) { zivo_tpak_identify(m, p); }

// Only the first four players can hold a Transfer Pak, and only while they are within the input
// player count.
bool tpak_player(const ZivoModel* m, int p) { return p >= 0 && p < 4 && p < zivo_input_player_count(m); }

// Fills the binding labels before any capture. Player 1's keyboard gets the 12 key names and every
// other slot reads "(unbound)". The count is capped at 24, and each label fits in 32 bytes.
void set_default_labels(ZivoModel* m) {
  static const char* const kKeys[12] = {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "D", "C", "Enter", "RShift"};
  int count = m->profile ? m->profile->button_count : 12;
  if (count > 24) count = 24;
  for (int b = 0; b < count; ++b) {
    text_copy(m->players[0].key_labels[b], 32, b < 12 ? kKeys[b] : "(unbound)");
    text_copy(m->players[1].key_labels[b], 32, "(unbound)");
    text_copy(m->players[0].pad_labels[b], 32, "(unbound)");
    text_copy(m->players[1].pad_labels[b], 32, "(unbound)");
  }
}

}  // namespace

// True when the title states any checksum, or any known dump is marked accepted.
bool zivo_rom_expectations_stated(const ZivoModel* m) {
  if (m->expected_crc32_set || m->expected_sha256_count > 0 || m->accepted_sha1_count > 0) return true;
  for (int i = 0; i < m->known_dump_count; ++i)
    if (m->known_dumps[i].accepted) return true;
  return false;
}

void zivo_model_init(ZivoModel* m, const ZivoHostSettings* settings, const ZivoDescriptor* d, const char* initial) {
  // Zeroing first gives every field the descriptor does not set a value of 0, which the helpers
  // below rely on (disc_count, lists, defaults).
  memset(m, 0, sizeof(*m));
  warn_code_page_once();
  if (d) {
    copy_title(m, d);
  } else {
    m->title = "Unknown Game";
    m->subtitle = "";
    m->file_word = "ROM";
    m->player_count = 2;
    m->default_slot = -1;
    m->fast_forward_min = m->fast_forward_max = 2;
    m->fast_forward_scale = 1;
  }
  // Without saved settings the model keeps zeroed settings, and normalise_settings fills in the
  // defaults.
  if (settings) m->settings = *settings;
  m->descriptor = d;
  normalise_settings(m, d);
  m->profile = zivo_profile_for_console(d);
  // The profile's player limit applies only after the profile is found, so it narrows the count
  // set by copy_title.
  if (m->profile && m->profile->max_players > 0) m->player_count = clamp(m->player_count, 1, m->profile->max_players);

  const ZivoNetplayService* net = m->netplay;
  int lobby_max = 0;
  // The service's lobby size is used only when it is at least 2, and is capped at 8. Otherwise the
  // player count is kept within 2..8.
  if (m->netplay_present && net->get_max_players) {
    int v = net->get_max_players(net->user, 0);
    if (v >= 2) lobby_max = v > 8 ? 8 : v;
  }
  m->lobby_max_players = lobby_max ? lobby_max : (m->player_count <= 0 ? 2 : clamp(m->player_count, 2, 8));
  if (net && m->netplay_present && net->rollback_default) {
    int r = net->rollback_default(net->user, m->lobby_max_players);
    // A negative answer leaves rollback at the value set in normalise_settings.
    if (r >= 0) m->rollback_enabled = r != 0;
  }

  if (m->gate_controller_kinds) {
    for (int p = 0; p < 8; ++p) {
      int32_t& kind = m->settings.controller_kind[p];
      // Without profile kinds every slot takes the descriptor's default. With a profile list, an
      // unknown id becomes the first kind. With neither, 0 becomes 1, and input source 1 forces
      // kind 2.
      if (!m->controller_kinds_from_profile) {
        kind = m->default_controller_kind;
      } else if (m->profile && m->profile->controller_kind_count > 0) {
        bool listed = false;
        for (int k = 0; k < m->profile->controller_kind_count; ++k) listed |= m->profile->controller_kinds[k].id == kind;
        if (!listed) kind = m->profile->controller_kinds[0].id;
      } else {
        if (kind == 0) kind = 1;
        if (m->settings.input_source[p] == 1) kind = 2;
      }
    }
  }
  // Cartridges are read for at most four input players, before the clamps and the game file.
  for (int p = 0; p < zivo_input_player_count(m) && p < 4; ++p) identify_tpak(m, p);
  zivo_password_load(m);
  settings_clamps(m, d);
  // The snapshot is taken after the clamps, so zivo_raw_codes_reset returns to the codes as they
  // stood at opening.
  if (m->gate_raw_codes) {
    static_assert(sizeof m->raw_key_defaults == sizeof m->settings.key_codes, "raw key codes");
    static_assert(sizeof m->raw_pad_defaults == sizeof m->settings.pad_codes, "raw pad codes");
    memcpy(m->raw_key_defaults, m->settings.key_codes, sizeof m->raw_key_defaults);
    memcpy(m->raw_pad_defaults, m->settings.pad_codes, sizeof m->raw_pad_defaults);
    m->raw_defaults_taken = 1;
  }

  // The game file: the host's path, unless a cached one must stand in for a path that is gone.
  char restored[1024];
  const char* path = initial;
  // A cached path replaces the host's only when the cache path is not fixed and loading it
  // succeeds.
  if (d && !d->cache_path_fixed && zivo_load_cached_paths(d, initial, restored, sizeof restored)) path = restored;
  zivo_select_game_file(m, path);
  if (d) {
    m->cache_path_fixed = d->cache_path_fixed != 0;
    m->artwork_folder = d->artwork_folder;
    m->quick_mods = d->quick_mods != 0;
  }
  // Both card slots are probed after the game file is selected.
  zivo_card_slot_probe(m, 0);
  zivo_card_slot_probe(m, 1);

  // Window state starts clean: first screen, no action, no job fraction (-1) and no job error.
  m->screen = 0;
  m->action = 0;
  m->setup_needed = 0;
  m->setup_ok = 1;
  m->job_fraction = -1;
  m->job_error[0] = 0;
  zivo_refresh_bios_status(m);

  if (d && d->return_to_lobby && m->netplay_present) {
    bool in_lobby = net->in_lobby && net->in_lobby(net->user);
    // Going through zivo_set_screen makes the netplay activity hook fire for the lobby screen.
    zivo_set_screen(m, 3);
    m->lobby_list_pending = 1;
    if (!in_lobby) {
      m->lan_lobby = 0;
      m->lan_lobby_address[0] = 0;
    } else {
      // The LAN address is restored only when the player is still in a lobby and the descriptor
      // names one.
      if (d->lobby_address && *d->lobby_address) {
        m->lan_lobby = 1;
        snprintf(m->lan_lobby_address, sizeof m->lan_lobby_address, "%.95s", d->lobby_address);
      }
      if (net->get_rollback_enabled) m->rollback_enabled = net->get_rollback_enabled(net->user) != 0;
      if (net->get_input_delay) {
        int delay = net->get_input_delay(net->user);
        // A delay below 2 falls back to 6 frames.
        m->input_delay = delay < 2 ? 6 : delay;
      }
    }
  }

  m->toolchain_auto_download = 1;
  if (d) {
    m->setup_required = d->setup_required != 0;
    m->rebuild_after_generate = d->rebuild_after_generate != 0;
    m->restart_after_build = d->restart_after_build != 0;
    m->generate_uses_game_file = d->generate_uses_game_file != 0;
    m->prepare_hook = d->prepare_hook;
    m->prepare_hook_plain = d->prepare_hook_plain;
    m->rebuild_hook = d->rebuild_hook;
    m->fmv_optimize_hook = d->fmv_optimize_hook;
    m->toolchain_install_hook = d->toolchain_install_hook;
    m->toolchain_env_ok_hook = d->toolchain_env_ok_hook;
    m->bios_prepare_hook = d->bios_prepare_hook;
    m->generate_label = d->generate_label;
    m->generate_description = d->generate_description;
    m->generate_button = d->generate_button;
    // When the descriptor has no generating status, the preparation job's title is shown instead.
    m->generating_status = d->generating_status && *d->generating_status ? d->generating_status : d->prepare_job_title;
    m->sources_ready_text = d->sources_ready_text;
    m->rebuild_status = d->rebuild_status;
    m->build_finished_text = d->build_finished_text;
    m->fmv_status = d->fmv_status;
    m->fmv_done_text = d->fmv_done_text;
    m->bios_prepare_title = d->bios_prepare_title;
    m->bios_prepare_status = d->bios_prepare_status;
    m->bios_ready_text = d->bios_ready_text;
    m->rom_patch_note = d->rom_patch_note;
    m->rom_patch_cache_dir = d->rom_patch_cache_dir;
    m->rom_patch_expected_sha1 = d->rom_patch_expected_sha1;
    m->msu1_offer_text = d->msu1_offer_text;
    m->msu1_patch_path = d->msu1_patch_path;
  }
  zivo_msu1_offer_update(m);
  // Setup is needed only when a toolchain is present, and then when setup is forced, no usable
  // game is chosen, or the BIOS is needed but neither ready nor waiting for a rebuild.
  if (m->toolchain_present)
    m->setup_needed = (d && d->force_setup) || !m->game_selected || strcmp(m->game_size_text, "--") == 0 ||
                      (m->bios_required && !m->bios_ready && !m->bios_needs_rebuild);
  if (m->toolchain_hooks && d) {
    m->toolchain_ready = d->toolchain_env_ok_hook && d->toolchain_env_ok_hook(m);
    if (!m->toolchain_ready && d->toolchain_status_hook)
      if (const char* t = d->toolchain_status_hook()) snprintf(m->job_status, sizeof m->job_status, "%.255s", t);
    if (m->toolchain_ready && d->toolchain_update_check_hook)
      m->toolchain_update = d->toolchain_update_check_hook(m->toolchain_installed, 64, m->toolchain_latest, 64) != 0;
    // Setup passes when none is needed, or when the toolchain is ready and not waiting on an
    // update. Titles without toolchain hooks always pass.
    m->setup_ok = !m->setup_needed || (m->toolchain_ready && !m->toolchain_update);
  } else {
    m->setup_ok = 1;
    m->toolchain_ready = 1;
  }
  // The labels are set last; the earlier steps do not read them.
  set_default_labels(m);
}

// Writes the settings back to the host, then saves the cached game path.
void zivo_model_store(ZivoModel* m, ZivoHostSettings* settings) {
  if (settings) *settings = m->settings;
  zivo_save_cached_path(m);
}

void zivo_set_screen(ZivoModel* m, ZivoScreen screen) {
  // Values outside 0..9 are ignored. Screens 3, 7, 8 and 9 are netplay screens.
  if (screen < 0 || screen > 9) return;
  if (m->netplay_present) {
    bool netplay_screen = screen == 3 || screen == 7 || screen == 8 || screen == 9;
    // The hook fires once when the first netplay screen is entered and once on the return to
    // screen 0. Moves between netplay screens, or to other screens, do not notify.
    if (netplay_screen && !m->netplay_activity_notified) {
      m->netplay_activity_notified = 1;
      if (m->netplay_activity_hook) m->netplay_activity_hook(1, screen);
    } else if (screen == 0 && m->netplay_activity_notified) {
      m->netplay_activity_notified = 0;
      if (m->netplay_activity_hook) m->netplay_activity_hook(0, 0);
    }
  }
  // Leaving the lobby screen drops a pending lobby list request.
  if (m->screen == 3 && screen != 3) m->lobby_list_pending = 0;
  m->screen = screen;
}

bool zivo_local_ready(const ZivoModel* m) {
  // The checks run in order: a game with a known size, a patch path when patching, the disc or ROM
  // verdict, the BIOS, then no running job.
  if (!m->game_selected || strcmp(m->game_size_text, "--") == 0) return false;
  if (m->gate_rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return false;
  if (m->profile && m->profile->disc_based) {
    // Verdicts 0 and 3 block a disc title.
    if (m->disc_verdict == 0 || m->disc_verdict == 3) return false;
  } else if ((zivo_rom_expectations_stated(m) || m->known_dump_count > 0) && m->rom_verdict != kRomVerified) {
    // Any known dump, accepted or not, means the title knows what it needs: only a verified file plays.
    return false;
  }
  if (m->bios_required && !m->bios_ready) return false;
  if (m->rom_verdict == kRomNotAnImage) return false;
  return !m->job_running;
}

int zivo_input_player_count(const ZivoModel* m) {
  // Kept within 1..8 first. A psx profile without the multitap drops 3 or more players to 2, the
  // input cap applies unless the profile takes input from all players, and the result is at most
  // 4. An input cap of 0 gives 0.
  int n = m->player_count <= 0 ? 1 : (m->player_count > 8 ? 8 : m->player_count);
  if (m->profile && strcmp(m->profile->id, "psx") == 0 && n >= 3 && !m->settings.multitap) n = 2;
  if (!(m->profile && m->profile->all_players_input) && n > m->input_player_cap) n = m->input_player_cap;
  return clamp(n, 0, 4);
}

// A cap of 0 means no cap; a cap of 2 with 4 wanted gives 2.
int zivo_player_cap(const ZivoModel* m, int wanted) {
  return m->player_cap > 0 && m->player_cap < wanted ? m->player_cap : wanted;
}

bool zivo_system_page_visible(const ZivoModel* m) { return m->bios_required && !m->bios_user_not_needed; }

bool zivo_bios_rebuild_offered(const ZivoModel* m) {
  if (!m->bios_required || m->job_running) return false;
  if (!m->game_selected || strcmp(m->game_size_text, "--") == 0) return false;
  if (m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3)) return false;
  if (!m->settings.bios_path[0]) return false;
  // With a prepare hook, a rebuild is offered only when one is flagged as needed. Without a hook
  // it is also offered when the BIOS is not ready.
  return m->has_bios_prepare_hook ? m->bios_needs_rebuild : (m->bios_needs_rebuild || !m->bios_ready);
}

void zivo_skip_launcher_toggle(ZivoModel* m) {
  // Turning the setting off takes effect at once; turning it on waits for confirmation.
  if (m->settings.skip_launcher)
    m->settings.skip_launcher = 0;
  else
    m->confirm_skip_launcher = 1;
}
void zivo_skip_launcher_confirm(ZivoModel* m) {
  m->settings.skip_launcher = 1;
  m->confirm_skip_launcher = 0;
}
void zivo_skip_launcher_cancel(ZivoModel* m) { m->confirm_skip_launcher = 0; }
bool zivo_has_defaults(const ZivoModel* m) { return m->has_defaults; }
void zivo_restore_defaults_ask(ZivoModel* m) {
  if (m->has_defaults) m->confirm_restore_defaults = 1;
}
void zivo_restore_defaults_cancel(ZivoModel* m) { m->confirm_restore_defaults = 0; }
// Replaces the whole settings record with the defaults, then applies only the rewind and run-ahead
// bounds again.
void zivo_restore_defaults(ZivoModel* m) {
  if (!m->has_defaults) return;
  m->settings = m->defaults;
  ZivoHostSettings& s = m->settings;
  if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
  if (!one_of(s.rewind_interval, kRewindIntervals)) s.rewind_interval = 15;
  s.runahead_frames = clamp(s.runahead_frames, 0, 4);
  m->confirm_restore_defaults = 0;
}

void zivo_fmv_optimize_cancel(ZivoModel* m) { m->confirm_fmv_optimize = 0; }
void zivo_bios_prompt_open(ZivoModel* m) { m->bios_prompt_open = 1; }

void zivo_capture_stop(ZivoModel* m) {
  m->capture_active = m->capture_armed = m->capture_sequence = m->capture_wait_release = 0;
  m->capture_alt = 0;
  m->capture_frames = 0;
  m->capture_step = 0;
}

// Moves the capture to the next button in kOrder. The step is advanced before use, and after 24
// steps the sequence ends. A button beyond the profile's count starts no new capture; with 12
// buttons, index 4 (button 16) is passed over that way.
void zivo_capture_sequence_next(ZivoModel* m) {
  // The order a player presses through: d-pad, stick, face buttons, shoulders, then start/select.
  static const int8_t kOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
  if (!m->capture_sequence) return;
  if (++m->capture_step >= 24) {
    m->capture_sequence = m->capture_wait_release = m->capture_active = m->capture_armed = 0;
    m->capture_step = 0;
    return;
  }
  int button = kOrder[m->capture_step];
  int player = clamp(m->controller_player, 0, 7);
  bool pad = m->settings.input_source[player] == 2;
  // A pad with a device id must release every button before the next press counts.
  m->capture_wait_release = pad && m->settings.device_id[player][0];
  int buttons = m->profile ? (m->profile->button_count > 24 ? 24 : m->profile->button_count) : 12;
  if (button < buttons) {
    m->capture_active = 1;
    m->capture_button = button;
    m->capture_frames = 0;
    m->capture_armed = 0;
  }
  // A pad capture is armed at once.
  if (pad && m->capture_active) m->capture_armed = 1;
}

void zivo_tpak_remove_cartridge(ZivoModel* m, int p) {
  // Clears the paths and switch, then identifies again, which clears the stored record.
  if (!tpak_player(m, p)) return;
  m->settings.tpak_cart_path[p][0] = 0;
  m->settings.tpak_save_path[p][0] = 0;
  m->settings.tpak_switch[p] = 0;
  identify_tpak(m, p);
}

void zivo_tpak_set_save_path(ZivoModel* m, int p, const char* path) {
  if (!tpak_player(m, p)) return;
  // Paths are cut to 511 characters, and a null path stores an empty one.
  snprintf(m->settings.tpak_save_path[p], sizeof m->settings.tpak_save_path[p], "%.511s", path ? path : "");
  identify_tpak(m, p);
}

void zivo_tpak_toggle(ZivoModel* m, int p) {
  if (!tpak_player(m, p)) return;
  int32_t& sw = m->settings.tpak_switch[p];
  // A set switch flips between 1 and -1. An unset switch becomes -1 when a cartridge is set, and 1
  // otherwise.
  if (sw > 0)
    sw = -1;
  else if (sw < 0)
    sw = 1;
  else
    sw = m->settings.tpak_cart_path[p][0] ? -1 : 1;
}

void zivo_raw_codes_reset(ZivoModel* m, int p) {
  // Does nothing until zivo_model_init has taken the snapshot. p is kept within 0..7.
  if (!m->gate_raw_codes || !m->raw_defaults_taken) return;
  p = clamp(p, 0, 7);
  memcpy(m->settings.key_codes[p], m->raw_key_defaults[p], sizeof m->settings.key_codes[p]);
  memcpy(m->settings.pad_codes[p], m->raw_pad_defaults[p], sizeof m->settings.pad_codes[p]);
}

// The cartridge in a player's Transfer Pak, through the title's hook.
void zivo_tpak_identify(ZivoModel* m, int p) {
  // The record is cleared before the hook runs, so a missing cartridge or a failing hook leaves
  // the player unidentified. A non-zero return from the hook means success.
  if (p < 0 || p >= 4) return;
  PlayerInput& in = m->players[p];
  memset(in.tpak_record, 0, sizeof in.tpak_record);
  in.tpak_identified = 0;
  if (!m->gate_tpak || !m->tpak_cart_hook || !m->settings.tpak_cart_path[p][0]) return;
  const char* save = m->settings.tpak_save_path[p][0] ? m->settings.tpak_save_path[p] : nullptr;
  uint8_t record[152] = {};
  if (m->tpak_cart_hook(m->settings.tpak_cart_path[p], save, record) != 0) {
    memcpy(in.tpak_record, record, sizeof in.tpak_record);
    in.tpak_identified = 1;
  }
}

void zivo_tpak_set_cartridge(ZivoModel* m, int p, const char* path) {
  if (!tpak_player(m, p)) return;
  snprintf(m->settings.tpak_cart_path[p], sizeof m->settings.tpak_cart_path[p], "%.511s", path ? path : "");
  // Setting a cartridge turns its switch on; an empty path leaves the switch as it was.
  if (m->settings.tpak_cart_path[p][0]) m->settings.tpak_switch[p] = 1;
  zivo_tpak_identify(m, p);
}

void zivo_set_msu1_folder(ZivoModel* m, const char* path) {
  snprintf(m->settings.msu1_dir, sizeof m->settings.msu1_dir, "%.511s", path ? path : "");
}

void zivo_set_hd_pack_folder(ZivoModel* m, const char* path) {
  snprintf(m->settings.hd_pack_dir, sizeof m->settings.hd_pack_dir, "%.511s", path ? path : "");
}

void zivo_store_renderer_id(ZivoModel* m) {
  int i = m->settings.renderer_index;
  // An index with no matching id, or no id list at all, stores an empty id.
  const char* id = m->renderer_ids && i >= 0 && i < m->renderer_id_count ? m->renderer_ids[i] : nullptr;
  snprintf(m->settings.renderer_id, sizeof m->settings.renderer_id, "%.63s", id ? id : "");
}

bool zivo_capture_player_has_pad(const ZivoModel* m) {
  // True only when the chosen player uses input source 2 and has a device id.
  int p = clamp(m->controller_player, 0, 7);
  return m->settings.input_source[p] == 2 && m->settings.device_id[p][0] != 0;
}
