// The launcher's side of netplay over the title's `ZivoNetplayService`: the texts of the service's
// error codes, the seats of a new lobby, the lobby room's per-frame snapshot, starting a match with
// the automatic input delay and prediction, taking a started match over as the launcher's result,
// and keeping the service's copy of the blocked list current. Nothing here sends anything itself;
// every operation does nothing unless netplay is on (the descriptor's flag and table).
#pragma once
#include "host/startup/launcher_records.h"
#include "mods/launcher_provider.h"

#include <cstdint>

struct ZivoModel;

// The room snapshot: 8 player rows and 4 spectator rows copied from the service's members.
struct ZivoRoomSnapshot {
  ZivoLobbyMember players[8];
  uint8_t player_present[8];
  ZivoLobbyMember spectators[4];
  uint8_t spectator_present[4];
  int32_t max_players;
  int32_t spectator_seats;
  int32_t first_spectator_slot;
  int32_t seated;
  int32_t not_ready;
  int32_t need_files;
  int32_t files_to_select;
  uint8_t local_not_ready;
  uint8_t hosting;
  uint8_t linked_layout;
};

bool zivo_netplay_on(const ZivoModel* m);
int zivo_lobby_max_players(const ZivoModel* m, bool lan);
const char* zivo_netplay_display_name(const ZivoModel* m);
// Shows the service's pending error (once) on the status line or in the dialog it concerns.
void zivo_netplay_take_error(ZivoModel* m, const ZivoNetplayService* table);
// The text of a start refusal ("ice_not_connected", "host_relay_unproven",
// "host_relay_spectators", "relay_unavailable"), null for another code.
const char* zivo_netplay_start_error_text(const char* code, bool guest_unconnected);

// The automatic input delay for the highest latency L (ms) and the prediction window for delay D.
int zivo_netplay_auto_delay(int latency_ms, bool rollback);
int zivo_netplay_auto_prediction(int delay);

// Online mode's connect-and-refresh; the lobby list's Refresh; joining its selected row; the local
// network interfaces a host can advertise.
void zivo_netplay_connect(ZivoModel* m);
void zivo_netplay_refresh_lobbies(ZivoModel* m);
void zivo_netplay_join_selected(ZivoModel* m);
void zivo_netplay_list_interfaces(ZivoModel* m);

void zivo_netplay_room_snapshot(ZivoModel* m, const ZivoNetplayService* table, ZivoRoomSnapshot* out);
void zivo_netplay_start_match(ZivoModel* m, const ZivoNetplayService* table);
// Takes a started match into the model and sets the launcher's action to launch.
void zivo_netplay_take_launch(ZivoModel* m);
void zivo_netplay_sync_blocked(ZivoModel* m);
// "saves/netplay/network settings": the lobby server address, the host's preferred address and
// port, one "key=value" line each. Reading keeps what the file leaves empty; writing replaces the
// file in one step.
void zivo_netplay_settings_read(ZivoModel* m);
void zivo_netplay_settings_write(const ZivoModel* m);

// One file the room's mods need from this player and that is not chosen yet.
struct ZivoModPlanEntry {
  char package_id[96];
  char feature_id[96];
  char package_name[64];
  ProviderResourceInfo resource;
};
// The lobby mod plan: for every lobby mod installed here, each required resource of its listed
// features that is not ok; one entry per resource label. Returns the entries written (at most CAPACITY).
int zivo_lobby_mod_plan(const ZivoModel* m, const ZivoNetplayService* table, ZivoModPlanEntry* out, int capacity);
// The plan's key ("package/feature/resource;" per entry); true when "Mod files needed" should open
// by itself: the key grew, or appeared. An empty plan clears the wish.
bool zivo_mod_plan_wanted(const ZivoModPlanEntry* plan, int count);
// "Later" or the close box of "Mod files needed": closed until the plan grows again.
void zivo_mod_plan_decline();

// Tests only: forgets the blocked list sent before.
void zivo_netplay_blocked_reset();
