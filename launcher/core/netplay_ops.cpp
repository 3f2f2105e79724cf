/*
 * Launcher-side netplay operations; each reads the model and calls through the service table only
 * when netplay is on. Error codes the service leaves pending become status or dialog text and are
 * then cleared. The room snapshot gathers seats, spectators and readiness counts on every call.
 * Starting a match sets rollback, input delay, prediction and mod readiness before asking the
 * service to start, and a launch record moves into the model's settings once the local game and
 * mods are ready. Module state remembers the last blocked list sent and the last mod-plan key, so
 * both act only on change.
 */
#include "launcher/core/netplay_ops.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_helpers.h"
#include "mods/launcher_provider.h"
#include "platform/fs.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The blocked list last handed to the service, compared with each new list so an unchanged one is
// not sent again; zivo_netplay_sync_blocked builds its text in a buffer of the same size.
char g_blocked_sent[10496];
// True only while g_blocked_sent holds a list sent during the current lobby-server connection;
// cleared when the server is seen disconnected.
bool g_blocked_was_sent;

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Null unless netplay is on, so callers test one pointer before using any table entry.
const ZivoNetplayService* table_of(const ZivoModel* m) { return zivo_netplay_on(m) ? m->netplay : nullptr; }
void status(ZivoModel* m, const char* text) { text_copy(m->netplay_status, sizeof m->netplay_status, text); }

// Pairs a service error code with the status text shown for it; zivo_netplay_take_error searches
// the table linearly.
struct Code {
  const char* code;
  const char* text;
};
// Codes whose text goes to the status line as it stands.
const Code kStatusTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy brevant-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

}  // namespace

// All three are needed: a model, the present flag and the table pointer.
bool zivo_netplay_on(const ZivoModel* m) { return m && m->netplay_present && m->netplay; }

// Example: the service reports 12, giving 8. If the service reports 1, or lacks the entry, the
// model's player_count is clamped to 2..8. A null model gives 2.
int zivo_lobby_max_players(const ZivoModel* m, bool lan) {
  const ZivoNetplayService* t = table_of(m);
  if (t && t->get_max_players) {
    int n = t->get_max_players(t->user, lan ? 1 : 0);
    // A count of 0 or 1 is taken as no answer and falls through to the model's count.
    if (n > 1) return n > 8 ? 8 : n;
  }
  int n = m ? m->player_count : 2;
  return clampi(n, 2, 8);
}

const char* zivo_netplay_display_name(const ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  // The account name is used only when the sign-in state reads 2 and the name is non-empty;
  // otherwise the locally chosen netplay name is returned, or "" for a null model.
  if (t && t->sign_in_state && t->account_name && t->sign_in_state(t->user) == 2) {
    const char* name = t->account_name(t->user);
    if (name && *name) return name;
  }
  return m ? m->netplay_name : "";
}

// Null, and any code other than the four handled here, give null, so the caller can try its other
// tables.
const char* zivo_netplay_start_error_text(const char* code, bool guest_unconnected) {
  if (!code) return nullptr;
  if (strcmp(code, "ice_not_connected") == 0)
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
           "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host.";
  if (strcmp(code, "host_relay_unproven") == 0)
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
           "connected, then press Play again.";
  if (strcmp(code, "host_relay_spectators") == 0)
    return "A match carried by the host can't include spectators. Remove them and press Play again.";
  // relay_unavailable has two texts, chosen by whether a guest still has no connection to the
  // host.
  if (strcmp(code, "relay_unavailable") == 0)
    return guest_unconnected
               ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
                 "connected and remove any spectators."
               : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. "
                 "Check port forwarding/UPnP and remove any spectators.";
  return nullptr;
}

// Checks run in a fixed order: the two name rejections open their dialogs, cooldown shows the
// matchmaking message, start refusals use zivo_netplay_start_error_text, then kStatusTexts is
// searched. Any other code is shown raw as "Lobby error: CODE", cut to fit 160 chars.
void zivo_netplay_take_error(ZivoModel* m, const ZivoNetplayService* t) {
  if (!m || !t || !t->pending_error) return;
  const char* code = t->pending_error(t->user);
  if (!code || !*code) return;
  char text[160];
  if (strcmp(code, "name_rejected") == 0) {
    text_copy(m->player_name_error, sizeof m->player_name_error, "That name can't be used. Please pick another one.");
    // Emptying the name and reopening the name dialog makes the player choose a new name before
    // retrying.
    m->netplay_name[0] = 0;
    m->player_name_open = 1;
    m->player_name_asked = 1;
  } else if (strcmp(code, "lobby_name_rejected") == 0) {
    text_copy(m->lobby_name_error, sizeof m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    m->host_lobby_open = 1;
  } else if (strcmp(code, "cooldown") == 0) {
    const char* message = t->matchmaking_message ? t->matchmaking_message(t->user) : nullptr;
    snprintf(text, sizeof text, "Matchmaking: %s", message && *message ? message : "Cooldown For Declining");
    status(m, text);
  } else if (const char* start = zivo_netplay_start_error_text(
                 code, t->guest_unconnected && t->guest_unconnected(t->user) != 0)) {
    status(m, start);
  } else {
    const char* known = nullptr;
    for (const Code& c : kStatusTexts)
      if (strcmp(code, c.code) == 0) known = c.text;
    if (known) {
      status(m, known);
    } else {
      snprintf(text, sizeof text, "Lobby error: %s", code);
      status(m, text);
    }
  }
  // Cleared after every handled code, so each error is shown once rather than again on the next
  // call.
  if (t->clear_error) t->clear_error(t->user);
}

// With rollback, latency bands decide: 30 ms gives 4, 100 gives 7, 250 gives 10. Without rollback,
// the delay is whole 33 ms frames (rounded up) plus 3, capped at 20: 100 ms gives 132/33 = 4, so
// 7; 0 gives 4; 700 gives 22 + 3, capped to 20. Negative latency counts as 0.
int zivo_netplay_auto_delay(int latency_ms, bool rollback) {
  int l = latency_ms < 0 ? 0 : latency_ms;
  if (rollback) return l < 50 ? 4 : l < 80 ? 5 : l < 120 ? 7 : l < 160 ? 8 : l < 200 ? 9 : 10;
  int q = (l + 32) / 33;
  return q < 1 ? 4 : q + 3 > 20 ? 20 : q + 3;
}

// The prediction is four frames over the delay, kept in 6..16: delay 7 gives 11, 14 gives 16, and
// any delay below 2 gives 6.
int zivo_netplay_auto_prediction(int delay) { return delay < 2 ? 6 : clampi(delay + 4, 6, 16); }

// The snapshot is zeroed first, so with netplay off or no table the room shows no members.
void zivo_netplay_room_snapshot(ZivoModel* m, const ZivoNetplayService* t, ZivoRoomSnapshot* out) {
  if (!out) return;
  memset(out, 0, sizeof *out);
  if (!zivo_netplay_on(m) || !t) return;
  void* ud = t->user;
  out->hosting = t->is_host && t->is_host(ud) != 0;
  int max = 0;
  if (t->get_lobby_max_players) {
    int n = t->get_lobby_max_players(ud);
    if (n > 1) {
      // A lobby size the service reports is remembered in the model and reused when the service
      // later reports none.
      m->joined_max_players = n;
      max = n > 8 ? 8 : n;
    }
  }
  // Fallback order: the size remembered from this or an earlier call, then the size a new lobby
  // would get.
  if (!max) max = m->joined_max_players > 0 ? m->joined_max_players : zivo_lobby_max_players(m, m->lan_lobby != 0);
  out->max_players = clampi(max, 2, 8);
  if (t->lobby_has_spectators && t->lobby_has_spectators(ud)) {
    int seats = t->spectator_seat_count ? t->spectator_seat_count(ud) : 0;
    int first = t->first_spectator_slot ? t->first_spectator_slot(ud, 0) : 0;
    // Spectator rows are used only when the service gives a first spectator slot above 0; the seat
    // count is capped at 4 to fit the spectators array.
    if (first > 0) {
      out->spectator_seats = clampi(seats, 0, 4);
      out->first_spectator_slot = first;
    }
  }
  int count = t->member_count && t->get_member ? t->member_count(ud) : 0;
  for (int i = 0; i < count; ++i) {
    ZivoLobbyMember member;
    memset(&member, 0, sizeof member);
    // A member the service fails to return is skipped, leaving its row zeroed.
    if (!t->get_member(ud, i, &member)) continue;
    // A member with an empty name is still copied but marked not present.
    bool present = member.name[0] != 0;
    if (member.spectator) {
      // Spectators are placed by their offset from the first spectator slot: with first slot 4 and
      // 2 seats, slots 4 and 5 fill rows 0 and 1, and other slots are dropped. Players outside
      // slots 0..7 are dropped too.
      int row = member.slot - out->first_spectator_slot;
      if (out->spectator_seats > 0 && row >= 0 && row < out->spectator_seats) {
        out->spectators[row] = member;
        out->spectator_present[row] = present;
      }
    } else if (member.slot >= 0 && member.slot < 8) {
      out->players[member.slot] = member;
      out->player_present[member.slot] = present;
    }
  }
  for (int r = 0; r < 8; ++r) {
    if (!out->player_present[r]) continue;
    const ZivoLobbyMember& p = out->players[r];
    // seated counts present players in rows below max_players; the host is then left out of both
    // readiness counts.
    if (r < out->max_players) ++out->seated;
    if (p.host) continue;
    // need_files counts remote guests whose mods are all present but who still miss files.
    // not_ready counts guests not ready, or with missing mods when their mod status is known.
    if (p.mod_status_known && !p.local && p.missing_mods == 0 && p.missing_files > 0) ++out->need_files;
    if (!p.ready || (p.mod_status_known && p.missing_mods > 0)) ++out->not_ready;
  }
  // Only the entry count is used here; the static array keeps the 32 entries off the stack.
  static ZivoModPlanEntry plan[32];
  out->files_to_select = zivo_lobby_mod_plan(m, t, plan, 32);
  out->local_not_ready = !zivo_local_ready(m);
  // The linked layout needs at least 4 seats plus either a lobby type of 1 or a service reporting
  // lobby types supported.
  out->linked_layout = out->max_players >= 4 && ((t->lobby_type && t->lobby_type(ud) == 1) ||
                                                 (t->lobby_types_supported && t->lobby_types_supported(ud) != 0));
}

// Order matters: the delay is set before the prediction because the prediction derives from
// m->input_delay, which may be the manual value.
void zivo_netplay_start_match(ZivoModel* m, const ZivoNetplayService* t) {
  if (!zivo_netplay_on(m) || !t) return;
  void* ud = t->user;
  if (t->set_rollback_enabled) t->set_rollback_enabled(ud, m->rollback_enabled ? 1 : 0);
  int latency = 0;
  int count = t->member_count && t->get_member ? t->member_count(ud) : 0;
  for (int i = 0; i < count; ++i) {
    ZivoLobbyMember member;
    memset(&member, 0, sizeof member);
    // The highest latency among non-local members drives the automatic delay; with no remote
    // members it stays 0.
    if (t->get_member(ud, i, &member) && !member.local && member.latency_ms > latency) latency = member.latency_ms;
  }
  if (!m->input_delay_manual && t->set_input_delay) {
    m->input_delay = zivo_netplay_auto_delay(latency, m->rollback_enabled != 0);
    t->set_input_delay(ud, m->input_delay);
  }
  if (m->rollback_enabled && !m->input_prediction_manual && t->set_input_prediction) {
    m->input_prediction = zivo_netplay_auto_prediction(m->input_delay);
    t->set_input_prediction(ud, m->input_prediction);
  }
  // Mods are reported ready when the service has no missing-mod count or that count reads 0.
  if (t->set_mods_ready) t->set_mods_ready(ud, !t->missing_mod_count || t->missing_mod_count(ud) == 0 ? 1 : 0);
  // A missing start entry or a non-zero result counts as a refusal.
  if (!t->start_match || t->start_match(ud, &m->settings) != 0) {
    status(m, "Could not start lobby (need at least two players, or server rejected start).");
    return;
  }
  m->netplay_status[0] = 0;
  // When the service already holds a launch record, it is taken at once rather than on a later
  // call.
  if (t->launch_pending && t->launch_pending(ud))
    zivo_netplay_take_launch(m);
  else
    status(m, "Starting match\xE2\x80\xA6");
}

// The record is copied out of the service, and launch_taken tells the service it was consumed. A
// failed take or an invalid record returns with nothing changed.
void zivo_netplay_take_launch(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!t || !t->take_launch) return;
  ZivoNetplayMatch record;
  memset(&record, 0, sizeof record);
  if (!t->take_launch(t->user, &record) || !record.valid) return;
  char text[160];
  // Without a verified local game, the record is refused and still marked taken, so it is dropped
  // rather than offered again.
  if (!zivo_local_ready(m)) {
    // file_word names the kind of game file in messages; it is "ROM" when unset.
    const char* word = m->file_word && *m->file_word ? m->file_word : "ROM";
    fprintf(stderr, "netplay: launch refused: no verified %s selected\n", word);
    snprintf(text, sizeof text, "Cannot start: select your %s first.", word);
    status(m, text);
    if (t->launch_taken) t->launch_taken(t->user);
    return;
  }
  const LauncherProvider* prov = m->mods;
  if (prov && prov->netplay_mods_clear && !prov->netplay_mods_clear(prov->user_data, zivo_model_game_path(m))) {
    const char* why = prov->error ? prov->error(prov->user_data) : nullptr;
    text_copy(m->mods_status, sizeof m->mods_status, why && *why ? why : "The mod operation failed.");
    // The record stays with the service: the next frame offers it again once the mods are fixed.
    snprintf(text, sizeof text, "Cannot start: %s",
             why && *why ? m->mods_status : "this lobby's mods could not be applied on this machine.");
    status(m, text);
    return;
  }
  // The record is stored in the settings before the action is set, so the launch sees it.
  m->settings.netplay_match = record;
  if (t->launch_taken) t->launch_taken(t->user);
  m->action = kZivoActionLaunch;
}

// Sends only while the lobby server is connected, and only when the list text differs from the
// last one sent. A disconnect forgets the sent state, so the list goes out again on reconnect even
// if unchanged.
void zivo_netplay_sync_blocked(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!t || !t->set_blocked_ids) return;
  char text[sizeof g_blocked_sent];
  text[0] = 0;
  zivo_moderation_blocked_list(text, sizeof text);
  if (t->lobby_server_connected && t->lobby_server_connected(t->user)) {
    if (g_blocked_was_sent && strcmp(text, g_blocked_sent) == 0) return;
    memcpy(g_blocked_sent, text, sizeof g_blocked_sent);
    g_blocked_was_sent = true;
    t->set_blocked_ids(t->user, text);
  } else {
    g_blocked_was_sent = false;
  }
}

void zivo_netplay_blocked_reset() {
  g_blocked_was_sent = false;
  g_blocked_sent[0] = 0;
}

namespace {
const char kSettingsFolder[] = "saves/netplay";
const char kSettingsPath[] = "saves/netplay/network settings";
}  // namespace

// A line longer than the buffer has its first piece parsed and the rest skipped up to its newline.
// Lines without '=', empty values and unknown keys are ignored, leaving the model's current value.
// A missing file leaves the model unchanged.
void zivo_netplay_settings_read(ZivoModel* m) {
  FILE* f = fopen_capped(kSettingsPath, kCapTextFile);
  if (f) {
    char line[322];
    bool in_long_line = false;
    while (fgets(line, sizeof line, f)) {
      // A piece without a newline counts as complete only at end of file, so a last line with no
      // newline is still read.
      bool complete = strchr(line, '\n') != nullptr || feof(f);
      bool skip = in_long_line;
      in_long_line = !complete;
      if (skip) continue;
      line[strcspn(line, "\r\n")] = 0;
      char* eq = strchr(line, '=');
      if (!eq) continue;
      *eq = 0;
      const char* value = eq + 1;
      if (!*value) continue;
      if (strcmp(line, "lobby_url") == 0) {
        text_copy(m->lobby_server_url, sizeof m->lobby_server_url, value);
      } else if (strcmp(line, "preferred_ip") == 0) {
        // preferred_ip sets both the LAN address and the preferred address.
        text_copy(m->lan_address, sizeof m->lan_address, value);
        text_copy(m->preferred_address, sizeof m->preferred_address, value);
      } else if (strcmp(line, "preferred_port") == 0) {
        text_copy(m->host_port, sizeof m->host_port, value);
      }
    }
    fclose(f);
  }
  const ZivoNetplayService* t = table_of(m);
  // This runs even when the file is missing, pushing any lobby URL already in the model to the
  // service.
  if (t && t->set_lobby_url && m->lobby_server_url[0]) t->set_lobby_url(t->user, m->lobby_server_url);
}

// Both folders are created in order, parent first. The fields are cut to 255, 63 and 15 chars, so
// with the key names the text stays under 512 bytes and snprintf cannot truncate it.
void zivo_netplay_settings_write(const ZivoModel* m) {
  platform_mkdir("saves");
  platform_mkdir(kSettingsFolder);
  char text[512];
  // CR and LF in a value would start another line: they end it instead.
  auto clean = [](const char* v, char* out, size_t n) {
    text_copy(out, n, v);
    out[strcspn(out, "\r\n")] = 0;
  };
  char url[256], ip[64], port[16];
  clean(m->lobby_server_url, url, sizeof url);
  // The preferred address wins; the LAN address is written when none is preferred.
  clean(m->preferred_address[0] ? m->preferred_address : m->lan_address, ip, sizeof ip);
  clean(m->host_port, port, sizeof port);
  int n = snprintf(text, sizeof text, "lobby_url=%s\npreferred_ip=%s\npreferred_port=%s\n", url, ip, port);
  if (n > 0) platform_write_file_atomic(kSettingsPath, text, (size_t)n);
}

// Returns 0 when the table, the provider or the output is unusable. Entries are deduplicated by
// resource label, so two mods needing the same file give one entry. Once capacity is full, later
// resources are skipped.
int zivo_lobby_mod_plan(const ZivoModel* m, const ZivoNetplayService* t, ZivoModPlanEntry* out, int capacity) {
  const LauncherProvider* prov = m ? m->mods : nullptr;
  if (!t || !out || capacity <= 0 || !t->lobby_mod_count || !t->get_lobby_mod || !prov ||
      !prov->feature_resource_count || !prov->feature_resource_get)
    return 0;
  int n = 0;
  int mods = t->lobby_mod_count(t->user);
  for (int i = 0; i < mods; ++i) {
    ZivoLobbyMod mod;
    memset(&mod, 0, sizeof mod);
    // Mods not installed here are skipped.
    if (!t->get_lobby_mod(t->user, i, &mod) || !mod.installed) continue;
    // Terminated before strtok_r, which splits this local copy in place on commas; empty items are
    // skipped.
    mod.features[sizeof mod.features - 1] = 0;
    char* save = nullptr;
    for (char* feature = strtok_r(mod.features, ",", &save); feature; feature = strtok_r(nullptr, ",", &save)) {
      if (!*feature) continue;
      int resources = prov->feature_resource_count(prov->user_data, mod.package_id, feature);
      for (int r = 0; r < resources; ++r) {
        ProviderResourceInfo res;
        memset(&res, 0, sizeof res);
        if (!prov->feature_resource_get(prov->user_data, mod.package_id, feature, r, &res)) continue;
        // Only required resources that are not yet satisfied enter the plan.
        if (!res.required || res.ok) continue;
        bool seen = false;
        for (int k = 0; k < n && !seen; ++k) seen = strcmp(out[k].resource.label, res.label) == 0;
        if (seen || n >= capacity) continue;
        ZivoModPlanEntry& e = out[n++];
        memset(&e, 0, sizeof e);
        text_copy(e.package_id, sizeof e.package_id, mod.package_id);
        text_copy(e.feature_id, sizeof e.feature_id, feature);
        text_copy(e.package_name, sizeof e.package_name, mod.name);
        e.resource = res;
      }
    }
  }
  return n;
}

namespace {
std::string g_plan_key;
bool g_plan_wanted;
}  // namespace

// Example: with stored key "a/f/r;", the new key "a/f/r;b/g/s;" is longer, so the wish turns on. A
// shorter or equal key keeps the previous wish, so choosing a file never reopens the dialog, and a
// decline holds until the key grows. The new key is stored on every call.
bool zivo_mod_plan_wanted(const ZivoModPlanEntry* plan, int count) {
  std::string key;
  for (int i = 0; i < count; ++i)
    key += std::string(plan[i].package_id) + "/" + plan[i].feature_id + "/" + plan[i].resource.id + ";";
  if (count == 0) {
    g_plan_wanted = false;
  } else if ((key != g_plan_key && key.size() > g_plan_key.size()) || (g_plan_key.empty() && !key.empty())) {
    g_plan_wanted = true;
  }
  g_plan_key = key;
  return g_plan_wanted;
}

// g_plan_key stays stored, so only a longer key reopens the dialog.
void zivo_mod_plan_decline() { g_plan_wanted = false; }

// The player name is sent first. A connection is started only when the server is neither connected
// nor connecting. The list refresh is always requested, and the connecting status appears only
// when not yet connected.
void zivo_netplay_connect(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!t) return;
  void* ud = t->user;
  if (t->set_player_name && m->netplay_name[0]) t->set_player_name(ud, m->netplay_name);
  bool connected = t->lobby_server_connected && t->lobby_server_connected(ud);
  bool connecting = t->lobby_server_connecting && t->lobby_server_connecting(ud);
  if (!connected && !connecting && t->connect_lobby_server) t->connect_lobby_server(ud);
  if (t->refresh_lobbies) t->refresh_lobbies(ud);
  m->lobby_list_pending = 1;
  if (!connected) status(m, "Connecting to lobby server\xE2\x80\xA6");
}

void zivo_netplay_refresh_lobbies(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!t) return;
  // Mode 1 sets the service's lobby source to 1 and refreshes without the lobby-server connect;
  // other modes go through zivo_netplay_connect. Either way the selection resets, so no row index
  // from the old list stays selected.
  if (m->netplay_mode == 1) {
    if (t->set_lobby_source) t->set_lobby_source(t->user, 1);
    if (t->refresh_lobbies) t->refresh_lobbies(t->user);
    m->lobby_list_pending = 1;
    m->netplay_status[0] = 0;
  } else {
    zivo_netplay_connect(m);
  }
  m->selected_lobby = -1;
}

void zivo_netplay_join_selected(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!t) return;
  if (m->selected_lobby < 0) {
    status(m, "Select a lobby from the server list.");
    return;
  }
  ZivoLobbyRow row;
  memset(&row, 0, sizeof row);
  if (!t->get_lobby || !t->get_lobby(t->user, m->selected_lobby, &row)) {
    status(m, "Selected lobby is no longer available.");
    return;
  }
  row.address[sizeof row.address - 1] = 0;
  // A password lobby opens the join dialog with an empty password instead of joining here.
  if (row.password_required) {
    m->join_password[0] = 0;
    m->join_lobby_open = 1;
    return;
  }
  if (!t->join_lobby) return;
  char bind[64];
  // Joining needs a local UDP bind address from the free-port search; if none is found, a status
  // is shown and nothing is joined.
  if (zivo_netplay_default_bind_address(bind, sizeof bind) != 0) {
    status(m, "No free UDP port near 7778. Try again.");
    return;
  }
  int r = t->join_lobby(t->user, row.address, "", bind);
  if (r == 0) {
    // A "lan:" prefix marks a LAN lobby, and the address is stored without it: "lan:HOST:PORT"
    // becomes "HOST:PORT". The lobby size comes from the row when it is 2 or more, otherwise from
    // zivo_lobby_max_players.
    bool lan = strncmp(row.address, "lan:", 4) == 0;
    m->lan_lobby = lan;
    text_copy(m->lan_lobby_address, sizeof m->lan_lobby_address, lan ? row.address + 4 : "");
    m->joined_max_players = row.max_players >= 2 ? row.max_players : zivo_lobby_max_players(m, lan);
  } else if (r == -3) {
    status(m, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  } else {
    status(m, "Could not join lobby.");
  }
}

// Collects up to 8 distinct, non-empty addresses: the service's interface list first, then its
// single local address only if the list gave none. With none, the LAN address reads "Unavailable".
// Otherwise the preferred address (or the LAN address) is kept if listed, else the first entry is
// picked, and both fields are set to it.
void zivo_netplay_list_interfaces(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!t) return;
  int n = 0;
  auto add = [&](const char* address, const char* label) {
    if (!address[0] || n >= 8) return;
    for (int k = 0; k < n; ++k)
      if (strcmp(m->net_interfaces[k][0], address) == 0) return;
    text_copy(m->net_interfaces[n][0], 64, address);
    text_copy(m->net_interfaces[n][1], 64, label);
    ++n;
  };
  for (int i = 0; t->get_interface && i < 8; ++i) {
    ZivoNetInterface e;
    memset(&e, 0, sizeof e);
    if (!t->get_interface(t->user, i, &e)) break;
    // Both texts are terminated at index 63 because the model's slots hold 64 chars.
    e.address[63] = e.label[63] = 0;
    add(e.address, e.label);
  }
  if (n == 0 && t->get_local_address) {
    char address[64] = "";
    if (t->get_local_address(t->user, address, sizeof address)) {
      address[63] = 0;
      add(address, "Local network");
    }
  }
  m->net_interface_count = n;
  if (n == 0) {
    text_copy(m->lan_address, sizeof m->lan_address, "Unavailable");
    return;
  }
  const char* want = m->preferred_address[0] ? m->preferred_address : m->lan_address;
  int pick = 0;
  for (int k = 0; k < n; ++k)
    if (strcmp(m->net_interfaces[k][0], want) == 0) {
      pick = k;
      break;
    }
  text_copy(m->lan_address, sizeof m->lan_address, m->net_interfaces[pick][0]);
  text_copy(m->preferred_address, sizeof m->preferred_address, m->net_interfaces[pick][0]);
}
