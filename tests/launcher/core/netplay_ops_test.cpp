// The launcher's netplay operations over a service kept in memory by the test: the error codes'
// texts, the seats of a new lobby, the automatic delay and prediction, the room snapshot, a
// started match taken over (or refused), and the blocked list sent once per connection.
#include "launcher/core/model.h"
#include "launcher/core/netplay_helpers.h"
#include "launcher/core/netplay_ops.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A lobby service that keeps everything in memory and records the calls made to it.
struct FakeNet {
  std::string pending, matchmaking;
  int guest_unconnected = -1;  // -1: slot absent
  int max_players_answer = 0;
  int lobby_max = 0;
  std::vector<ZivoLobbyMember> members;
  int spectators = 0, seats = 0, first_spectator = 0;
  int connected = 0;
  int start_result = 0, pending_launch = 0;
  ZivoNetplayMatch match{};
  std::vector<std::string> calls;
  std::vector<std::string> blocked_sent;
  int delay = -1, prediction = -1, rollback = -1, mods_ready = -1;
};
FakeNet* F(void* ud) { return static_cast<FakeNet*>(ud); }

ZivoNetplayService service_for(FakeNet* f) {
  ZivoNetplayService s;
  memset(&s, 0, sizeof s);
  s.user = f;
  s.pending_error = [](void* ud) { return F(ud)->pending.c_str(); };
  s.clear_error = [](void* ud) {
    F(ud)->calls.push_back("clear_error");
    F(ud)->pending.clear();
  };
  s.matchmaking_message = [](void* ud) { return F(ud)->matchmaking.c_str(); };
  s.get_max_players = [](void* ud, int32_t) { return (int32_t)F(ud)->max_players_answer; };
  s.get_lobby_max_players = [](void* ud) { return (int32_t)F(ud)->lobby_max; };
  s.member_count = [](void* ud) { return (int32_t)F(ud)->members.size(); };
  s.get_member = [](void* ud, int32_t i, ZivoLobbyMember* out) {
    if (i < 0 || i >= (int)F(ud)->members.size()) return 0;
    *out = F(ud)->members[i];
    return 1;
  };
  s.is_host = [](void*) { return 1; };
  s.lobby_has_spectators = [](void* ud) { return (int32_t)F(ud)->spectators; };
  s.spectator_seat_count = [](void* ud) { return (int32_t)F(ud)->seats; };
  s.first_spectator_slot = [](void* ud, int32_t) { return (int32_t)F(ud)->first_spectator; };
  s.set_rollback_enabled = [](void* ud, int32_t on) { F(ud)->rollback = on; };
  s.set_input_delay = [](void* ud, int32_t d) { F(ud)->delay = d; };
  s.set_input_prediction = [](void* ud, int32_t p) { F(ud)->prediction = p; };
  s.set_mods_ready = [](void* ud, int32_t r) { F(ud)->mods_ready = r; };
  s.missing_mod_count = [](void*) { return 0; };
  s.start_match = [](void* ud, const ZivoHostSettings*) {
    F(ud)->calls.push_back("start_match");
    return (int32_t)F(ud)->start_result;
  };
  s.launch_pending = [](void* ud) { return (int32_t)F(ud)->pending_launch; };
  s.take_launch = [](void* ud, ZivoNetplayMatch* out) {
    *out = F(ud)->match;
    return (int32_t)(F(ud)->match.valid != 0);
  };
  s.launch_taken = [](void* ud) { F(ud)->calls.push_back("launch_taken"); };
  s.lobby_server_connected = [](void* ud) { return (int32_t)F(ud)->connected; };
  s.set_blocked_ids = [](void* ud, const char* text) { F(ud)->blocked_sent.push_back(text); };
  return s;
}

struct Fixture {
  FakeNet fake;
  ZivoNetplayService table;
  std::unique_ptr<ZivoModel> holder = std::make_unique<ZivoModel>();
  ZivoModel* m;
  Fixture() {
    table = service_for(&fake);
    m = holder.get();
    memset(m, 0, sizeof *m);
    m->netplay = &table;
    m->netplay_present = 1;
    m->player_count = 2;
    m->rollback_enabled = 1;
  }
};

ZivoLobbyMember member(int slot, const char* name, int latency, bool local = false) {
  ZivoLobbyMember mm;
  memset(&mm, 0, sizeof mm);
  mm.slot = slot;
  snprintf(mm.name, sizeof mm.name, "%s", name);
  mm.latency_ms = latency;
  mm.local = local;
  mm.ready = 1;
  return mm;
}

TEST(NetplayOps, ErrorCodeTexts) {
  struct Case {
    const char* code;
    const char* matchmaking;
    int guest_unconnected;
    const char* status;
  } const cases[] = {
      {"need_players", "", -1, "Need two players before starting."},
      {"cooldown", "", -1, "Matchmaking: Cooldown For Declining"},
      {"cooldown", "Wait 5 minutes", -1, "Matchmaking: Wait 5 minutes"},
      {"relay_unavailable", "", -1,
       "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check port "
       "forwarding/UPnP and remove any spectators."},
      {"relay_unavailable", "", 1,
       "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show connected and "
       "remove any spectators."},
      {"something_new", "", -1, "Lobby error: something_new"},
      {"game_mismatch", "", -1, "This lobby is for a different game."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fixture f;
    if (c.guest_unconnected >= 0) f.table.guest_unconnected = [](void*) { return 1; };
    f.fake.pending = c.code;
    f.fake.matchmaking = c.matchmaking;
    zivo_netplay_take_error(f.m, &f.table);
    EXPECT_STREQ(f.m->netplay_status, c.status);
    EXPECT_EQ(f.fake.calls, std::vector<std::string>{"clear_error"});
  }
  // The name codes go to their dialogs; an empty code changes nothing and clears nothing.
  Fixture f;
  snprintf(f.m->netplay_name, sizeof f.m->netplay_name, "Rude");
  f.fake.pending = "name_rejected";
  zivo_netplay_take_error(f.m, &f.table);
  EXPECT_STREQ(f.m->player_name_error, "That name can't be used. Please pick another one.");
  EXPECT_EQ(f.m->netplay_name[0], 0);
  EXPECT_TRUE(f.m->player_name_open && f.m->player_name_asked);
  f.fake.pending = "lobby_name_rejected";
  zivo_netplay_take_error(f.m, &f.table);
  EXPECT_STREQ(f.m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_TRUE(f.m->host_lobby_open);
  f.fake.calls.clear();
  f.fake.pending = "";
  zivo_netplay_take_error(f.m, &f.table);
  EXPECT_TRUE(f.fake.calls.empty());
}

TEST(NetplayOps, SeatsOfANewLobby) {
  Fixture f;
  f.m->player_count = 4;
  EXPECT_EQ(zivo_lobby_max_players(f.m, false), 4);  // the service answers 0: the title's count
  f.fake.max_players_answer = 1;
  EXPECT_EQ(zivo_lobby_max_players(f.m, true), 4);
  f.fake.max_players_answer = 12;
  EXPECT_EQ(zivo_lobby_max_players(f.m, true), 8);
  f.m->netplay_present = 0;  // a table without the enable flag is ignored
  f.m->player_count = 1;
  EXPECT_EQ(zivo_lobby_max_players(f.m, true), 2);
  EXPECT_EQ(zivo_lobby_max_players(nullptr, true), 2);
}

TEST(NetplayOps, AutomaticDelayAndPrediction) {
  struct Case {
    int latency;
    bool rollback;
    int delay;
  } const cases[] = {{49, true, 4},  {50, true, 5},  {200, true, 10}, {0, false, 4},
                     {33, false, 4}, {34, false, 5}, {560, false, 20}};
  for (const Case& c : cases)
    EXPECT_EQ(zivo_netplay_auto_delay(c.latency, c.rollback), c.delay) << c.latency << " " << c.rollback;
  EXPECT_EQ(zivo_netplay_auto_prediction(8), 12);
  EXPECT_EQ(zivo_netplay_auto_prediction(14), 16);
  EXPECT_EQ(zivo_netplay_auto_prediction(1), 6);
}

TEST(NetplayOps, RoomSnapshot) {
  Fixture f;
  f.fake.lobby_max = 4;
  f.fake.members = {member(0, "Host", 10, true), member(2, "Guest", 80), member(9, "Lost", 5)};
  f.fake.members[0].host = 1;
  ZivoLobbyMember spectator = member(5, "Watcher", 20);
  spectator.spectator = 1;
  f.fake.members.push_back(spectator);
  f.fake.spectators = 1;
  f.fake.seats = 4;
  f.fake.first_spectator = 0;  // no spectator table even with 4 seats
  auto snap = std::make_unique<ZivoRoomSnapshot>();
  zivo_netplay_room_snapshot(f.m, &f.table, snap.get());
  EXPECT_EQ(snap->max_players, 4);
  EXPECT_EQ(snap->spectator_seats, 0);
  EXPECT_EQ(snap->seated, 2);  // slot 9 is not shown
  EXPECT_TRUE(snap->player_present[2]);
  EXPECT_FALSE(snap->spectator_present[0]);
  EXPECT_TRUE(snap->hosting);
  f.fake.first_spectator = 4;
  f.fake.members[1].ready = 0;
  zivo_netplay_room_snapshot(f.m, &f.table, snap.get());
  EXPECT_EQ(snap->spectator_seats, 4);
  EXPECT_TRUE(snap->spectator_present[1]);
  EXPECT_STREQ(snap->spectators[1].name, "Watcher");
  EXPECT_EQ(snap->not_ready, 1);
}

TEST(NetplayOps, StartAndTakeTheLaunch) {
  Fixture f;
  f.fake.members = {member(0, "Host", 300, true), member(1, "Guest", 95)};
  f.fake.start_result = 0;
  f.fake.pending_launch = 0;
  zivo_netplay_start_match(f.m, &f.table);
  EXPECT_EQ(f.fake.delay, 7);  // 95 ms with rollback; the local player's own latency does not count
  EXPECT_EQ(f.fake.prediction, 11);
  EXPECT_EQ(f.fake.rollback, 1);
  EXPECT_EQ(f.fake.mods_ready, 1);
  EXPECT_STREQ(f.m->netplay_status, "Starting match\xE2\x80\xA6");
  // A refused start.
  f.fake.start_result = 3;
  zivo_netplay_start_match(f.m, &f.table);
  EXPECT_STREQ(f.m->netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
  // A started match while this seat has no game selected: refused, and the record is given back.
  f.fake.match.valid = 1;
  f.fake.match.local_slot = 1;
  f.fake.match.session = 77;
  f.m->file_word = "ROM";
  testing::internal::CaptureStderr();
  zivo_netplay_take_launch(f.m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay: launch refused: no verified ROM selected\n");
  EXPECT_STREQ(f.m->netplay_status, "Cannot start: select your ROM first.");
  EXPECT_EQ(f.m->action, 0);
  EXPECT_EQ(f.m->settings.netplay_match.valid, 0u);
}

TEST(NetplayOps, BlockedListSentOncePerConnection) {
  zivo_netplay_blocked_reset();
  std::string dir = test_temp_dir("netplay_blocked");
  zivo_moderation_load(dir.c_str());
  zivo_moderation_set("acct-1", "Pest", 2);
  Fixture f;
  f.fake.connected = 1;
  zivo_netplay_sync_blocked(f.m);
  zivo_netplay_sync_blocked(f.m);  // unchanged while connected: not resent
  ASSERT_EQ(f.fake.blocked_sent.size(), 1u);
  EXPECT_EQ(f.fake.blocked_sent[0], "acct-1");
  f.fake.connected = 0;
  zivo_netplay_sync_blocked(f.m);
  f.fake.connected = 1;
  zivo_netplay_sync_blocked(f.m);  // after a reconnection: once more
  EXPECT_EQ(f.fake.blocked_sent.size(), 2u);
}

// A provider whose two features of one package each need the same other game's ROM, and a third
// feature needing a second file; the host's plan lists the package with all three features.
int g_chosen = 0;  // how many of the files were chosen already
int32_t res_count(void*, const char*, const char*) { return 1; }
int32_t res_get(void*, const char*, const char* feature, int32_t, ProviderResourceInfo* out) {
  bool third = strcmp(feature, "trails") == 0;
  snprintf(out->id, sizeof out->id, "%s", third ? "trail-pack" : "donor-rom");
  snprintf(out->label, sizeof out->label, "%s", third ? "Trail pack" : "Donor ROM");
  out->required = 1;
  out->ok = third ? g_chosen >= 1 : g_chosen >= 2;
  return 1;
}

TEST(NetplayOps, LobbyModPlan) {
  Fixture f;
  static LauncherProvider prov{};
  prov.feature_resource_count = res_count;
  prov.feature_resource_get = res_get;
  f.m->mods = &prov;
  f.table.lobby_mod_count = [](void*) { return 2; };
  f.table.get_lobby_mod = [](void*, int32_t i, ZivoLobbyMod* out) {
    snprintf(out->package_id, sizeof out->package_id, "%s", i ? "absent" : "rally-plus");
    snprintf(out->name, sizeof out->name, "Rally Plus");
    snprintf(out->features, sizeof out->features, "%s", i ? "ghost" : "hud,,ghost,trails");
    out->installed = i == 0;  // the second mod is not installed here: nothing needed from it
    return 1;
  };
  ZivoModPlanEntry plan[8];
  g_chosen = 0;
  ASSERT_EQ(zivo_lobby_mod_plan(f.m, &f.table, plan, 8), 2);  // hud and ghost share "Donor ROM"
  EXPECT_STREQ(plan[0].feature_id, "hud");
  EXPECT_STREQ(plan[0].resource.label, "Donor ROM");
  EXPECT_STREQ(plan[1].feature_id, "trails");
  EXPECT_TRUE(zivo_mod_plan_wanted(plan, 2));  // appeared
  zivo_mod_plan_decline();                     // "Later"
  // It shrinks once a file is chosen: "Mod files needed" does not ask again by itself.
  g_chosen = 1;
  EXPECT_FALSE(zivo_mod_plan_wanted(plan, zivo_lobby_mod_plan(f.m, &f.table, plan, 8)));
  // It grows again: the dialog is wanted.
  g_chosen = 0;
  EXPECT_TRUE(zivo_mod_plan_wanted(plan, zivo_lobby_mod_plan(f.m, &f.table, plan, 8)));
  // Every file chosen: an empty plan clears the wish.
  g_chosen = 2;
  EXPECT_FALSE(zivo_mod_plan_wanted(plan, zivo_lobby_mod_plan(f.m, &f.table, plan, 8)));
  // The room snapshot counts the files still to choose.
  g_chosen = 0;
  auto snap = std::make_unique<ZivoRoomSnapshot>();
  zivo_netplay_room_snapshot(f.m, &f.table, snap.get());
  EXPECT_EQ(snap->files_to_select, 2);
}

// Joining the selected row of the lobby list.
TEST(NetplayOps, JoinTheSelectedLobby) {
  struct Case {
    const char* name;
    const char* address;
    int password, max_players, result;
    const char* status;
    const char* lan_address;
    int joined_max;
  } const cases[] = {
      {"a LAN row keeps its address", "lan:10.0.0.2:7777", 0, 4, 0, "", "10.0.0.2:7777", 4},
      {"an online row", "abc123", 0, 1, 0, "", "", 2},
      {"no lobby at the address", "lan:10.0.0.9:7777", 0, 2, -3,
       "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.", "", 0},
      {"any other failure", "abc123", 0, 2, -1, "Could not join lobby.", "", 0},
  };
  static const Case* current;
  static std::string joined;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    current = &c;
    f.m->selected_lobby = 0;
    f.table.get_lobby = [](void*, int32_t, ZivoLobbyRow* out) {
      snprintf(out->address, sizeof out->address, "%s", current->address);
      out->password_required = current->password;
      out->max_players = current->max_players;
      return 1;
    };
    f.table.join_lobby = [](void*, const char* address, const char* password, const char* bind) {
      joined = std::string(address) + "|" + password + "|" + (strncmp(bind, "0.0.0.0:", 8) == 0 ? "bind" : bind);
      return (int32_t)current->result;
    };
    zivo_netplay_join_selected(f.m);
    EXPECT_EQ(joined, std::string(c.address) + "||bind");
    EXPECT_STREQ(f.m->netplay_status, c.status);
    EXPECT_STREQ(f.m->lan_lobby_address, c.lan_address);
    EXPECT_EQ(f.m->joined_max_players, c.joined_max);
  }
  // No row selected, a row gone, a row with a password.
  Fixture f;
  f.m->selected_lobby = -1;
  zivo_netplay_join_selected(f.m);
  EXPECT_STREQ(f.m->netplay_status, "Select a lobby from the server list.");
  f.m->selected_lobby = 3;
  zivo_netplay_join_selected(f.m);
  EXPECT_STREQ(f.m->netplay_status, "Selected lobby is no longer available.");
  f.table.get_lobby = [](void*, int32_t, ZivoLobbyRow* out) {
    out->password_required = 1;
    return 1;
  };
  snprintf(f.m->join_password, sizeof f.m->join_password, "old");
  zivo_netplay_join_selected(f.m);
  EXPECT_TRUE(f.m->join_lobby_open);
  EXPECT_EQ(f.m->join_password[0], 0);
}

TEST(NetplayOps, NetworkInterfaces) {
  Fixture f;
  snprintf(f.m->lan_address, sizeof f.m->lan_address, "Detecting...");
  zivo_netplay_list_interfaces(f.m);  // no interface slot and no local address
  EXPECT_STREQ(f.m->lan_address, "Unavailable");
  EXPECT_EQ(f.m->net_interface_count, 0);
  f.table.get_interface = [](void*, int32_t i, ZivoNetInterface* out) {
    static const char* const kAddr[] = {"192.168.1.4", "", "192.168.1.4", "10.0.0.7"};
    if (i >= 4) return 0;
    snprintf(out->address, sizeof out->address, "%s", kAddr[i]);
    snprintf(out->label, sizeof out->label, "if%d", i);
    return 1;
  };
  snprintf(f.m->preferred_address, sizeof f.m->preferred_address, "10.0.0.7");
  zivo_netplay_list_interfaces(f.m);
  EXPECT_EQ(f.m->net_interface_count, 2);  // the empty and the repeated address are skipped
  EXPECT_STREQ(f.m->lan_address, "10.0.0.7");
  f.m->preferred_address[0] = 0;
  snprintf(f.m->lan_address, sizeof f.m->lan_address, "172.16.0.1");  // not listed: the first entry
  zivo_netplay_list_interfaces(f.m);
  EXPECT_STREQ(f.m->lan_address, "192.168.1.4");
  EXPECT_STREQ(f.m->preferred_address, "192.168.1.4");
}

// The network settings file, read and written in the working folder.
TEST(NetplayOps, NetworkSettingsReadAndWrite) {
  std::string dir = test_temp_dir("netplay_settings");
  char old[1024];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  Fixture f;
  snprintf(f.m->lobby_server_url, sizeof f.m->lobby_server_url, "lobby.example:9000");
  snprintf(f.m->lan_address, sizeof f.m->lan_address, "Detecting...");
  snprintf(f.m->host_port, sizeof f.m->host_port, "7777");
  zivo_netplay_settings_write(f.m);  // no preferred address: the advertised one
  std::vector<uint8_t> bytes = test_read_file(dir + "/saves/netplay/network settings");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "lobby_url=lobby.example:9000\npreferred_ip=Detecting...\npreferred_port=7777\n");
  FILE* out = fopen("saves/netplay/network settings", "wb");
  ASSERT_NE(out, nullptr);
  fputs("lobby_url=\npreferred_ip=10.0.0.5\r\nPreferred_port=9999\npreferred_port=7800\n", out);
  fclose(out);
  std::string told;
  f.table.set_lobby_url = [](void* ud, const char* url) { F(ud)->calls.push_back(std::string("url ") + url); };
  zivo_netplay_settings_read(f.m);
  EXPECT_STREQ(f.m->lobby_server_url, "lobby.example:9000");  // an empty value keeps the address
  EXPECT_STREQ(f.m->lan_address, "10.0.0.5");
  EXPECT_STREQ(f.m->preferred_address, "10.0.0.5");
  EXPECT_STREQ(f.m->host_port, "7800");  // another case of the key is not the key
  EXPECT_EQ(f.fake.calls, std::vector<std::string>{"url lobby.example:9000"});
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
