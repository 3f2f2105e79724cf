// An in-memory netplay service for the launcher's tests: lobbies, members, chat, the automatch
// queue, sign-in states and a started match, all kept here. Every call that changes something is
// printed at once ("[net] create_lobby ..."); the queries a frame repeats are counted and printed
// by `print_counts` ("[net] calls pump=N ..."). Its starting state comes from the environment:
//   RIG_NET_SIGNIN=N          the sign-in state at open (0 signed out, 1 waiting, 2 signed in, 3 failed)
//   RIG_NET_SIGNIN_AFTER=N    after a start of the sign-in, the pumps until it ends ...
//   RIG_NET_SIGNIN_RESULT=N   ... in this state (2 or 3; default: stays waiting)
//   RIG_NET_NO_ONLINE=1       no lobby server slot (online play not in this build)
//   RIG_NET_PLAN_GROW=N       the pumps after which the room's mod plan gains a second file
//   RIG_NET_PLAN_SHRINK=N     the pumps after which the room's mod plan loses its second file
//   RIG_NET_NO_NAME=1         no saved player name
//   RIG_NET_GUEST_MODS=1      joining "Ann's Lobby" seats this player as a guest in a room whose
//                             host runs two mods, one of them missing here
//   RIG_NET_ROOM=host|guest   the launcher opens with this player already in a room: hosting with
//                             "Guest Bo" in P2, or as the guest in P2 of "Ann"'s room
//   RIG_NET_BIOS=open|agree|lacks  the members' firmware: the host on OpenBIOS; everybody with the
//                             proprietary dump; the host with it and a guest without
//   RIG_NET_SWAP=N            the other member asks N times to swap seats with this player
//   RIG_NET_QUEUES=N          the automatch queues (1 to 3; default 1)
//   RIG_NET_OFFER=1           joining a queue finds a match at once (Dee, 60 ms, 25 s to answer)
//   RIG_NET_HOST_MODS=1       the mod provider offers one feature of its own, "Track Pack" (off)
#pragma once
#include "host/startup/launcher_records.h"
#include "mods/launcher_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fake_netplay {

// Aggregate initializers give slot, name, account, host, local, ready and latency in that order.
// The firmware and card fields start at 0 and are set only by open_in_room and set_card_offer.
struct Member {
  int slot;
  std::string name, account;
  bool host, local, ready;
  int latency;
  int bios_info = 0, proprietary = 0, open_bios = 0;
  int can_bring_card = 0, has_card = 0, offers_card = 0;
};
// Initializers give author, text, own, system and sequence in that order; author_id and message_id
// stay empty unless given.
struct Line {
  std::string author, text;
  bool own, system;
  int sequence;
  std::string author_id = "", message_id = "";
};

// The defaults (signed in, sign_in_result 1 meaning the sign-in stays waiting, -1 for plan_grow
// and plan_shrink meaning off) hold until table() overwrites them from the environment. The pumps
// field counts every pump call and drives the mod plan, and counts feeds print_counts.
struct Service {
  int sign_in = 2, sign_in_after = -1, sign_in_result = 1, sign_in_pumps = 0;
  bool connected = false, lobby = false, hosting = false, launch = false;
  int lobby_max = 2, queue_state = 0, pumps = 0, plan_grow = -1, plan_shrink = -1;
  int guest_cards = 1, swaps_left = 0;
  std::vector<Member> members;
  std::vector<Line> lobby_chat, server_chat;
  std::map<std::string, int> counts;
  std::string url = "wss://lobby.rig.test";
};

// Shared by every function here; unlike the card service there is no reset.
inline Service& service() {
  static Service s;
  return s;
}
// The format may use up to two %s, filled from a and b in that order; the flush lets a test
// reading the output see each line at once.
inline void log(const char* fmt, const std::string& a = "", const std::string& b = "") {
  printf("[net] ");
  printf(fmt, a.c_str(), b.c_str());
  printf("\n");
  fflush(stdout);
}
inline void count(const char* name) { ++service().counts[name]; }
// An unset or empty variable gives the fallback; otherwise atoi, which gives 0 for text that is
// not a number.
inline int env_int(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}
// Cuts the text to fit the fixed array, always leaving it terminated.
template <size_t N>
inline void put(char (&out)[N], const std::string& text) {
  snprintf(out, N, "%s", text.c_str());
}

inline const char* lobby_url(void*) { return service().url.c_str(); }
inline void set_lobby_url(void*, const char* url) {
  service().url = url;
  log("set_lobby_url %s", url);
}
inline void connect_lobby_server(void*) {
  service().connected = true;
  log("connect_lobby_server");
}
inline int32_t lobby_server_connected(void*) { return service().connected; }
inline int32_t lobby_server_connecting(void*) { return 0; }
// Counts every pump, and ends a waiting sign-in once the pumps since start_sign_in reach
// RIG_NET_SIGNIN_AFTER. For example, AFTER=3 and RESULT=2 turn state 1 into 2 on the third pump.
// With the result left at 1 the sign-in never ends.
inline void pump(void*) {
  Service& s = service();
  count("pump");
  ++s.pumps;
  if (s.sign_in == 1 && s.sign_in_after >= 0 && ++s.sign_in_pumps >= s.sign_in_after && s.sign_in_result != 1) {
    s.sign_in = s.sign_in_result;
    printf("[net] sign_in_state -> %d\n", s.sign_in);
    fflush(stdout);
  }
}
inline void set_player_name(void*, const char* name) { log("set_player_name %s", name); }
// RIG_NET_NO_NAME only has to be set; its value is not read.
inline const char* saved_player_name(void*) { return getenv("RIG_NET_NO_NAME") ? "" : "Rig Host"; }
inline void refresh_lobbies(void*) { log("refresh_lobbies"); }
// The browser list empties while this player is in a lobby.
inline int32_t lobby_count(void*) { return service().lobby ? 0 : 2; }
// Row 0 is an online lobby with an estimated latency; row 1 is a LAN room with a password and
// latency -1; any other index gives 0 and leaves out untouched.
inline int32_t get_lobby(void*, int32_t i, ZivoLobbyRow* out) {
  if (i == 0) {
    put(out->address, "lobby:ann");
    put(out->name, "Ann's Lobby");
    out->players = 1;
    out->max_players = 4;
    out->latency_ms = 40;
    out->latency_estimated = 1;
    put(out->region, "de");
    return 1;
  }
  if (i == 1) {
    put(out->address, "lan:192.168.1.30:7777");
    put(out->name, "LAN Den");
    out->players = 1;
    out->max_players = 2;
    out->latency_ms = -1;
    out->password_required = 1;
    return 1;
  }
  return 0;
}
inline int32_t get_public_address(void*, char* out, size_t n) {
  snprintf(out, n, "203.0.113.7");
  return 1;
}
// The password itself is never printed, only whether one was given. The room is seeded with the
// host in slot 0, a ready Guest Bo in slot 1 and two chat lines, one of them a system line.
inline int32_t create_lobby(void*, const char* name, const char* address, const char* password, const ZivoHostSettings*,
                            int32_t lan, int32_t max) {
  Service& s = service();
  printf("[net] create_lobby name=%s address=%s password=%s lan=%d max=%d\n", name, address, *password ? "set" : "none",
         lan, max);
  fflush(stdout);
  s.lobby = s.hosting = true;
  s.lobby_max = max;
  s.members = {{0, "Rig Host", "acc-host", true, true, true, 0}, {1, "Guest Bo", "acc-bo", false, false, true, 49}};
  s.lobby_chat = {{"", "Guest Bo joined the lobby.", false, true, 1}, {"Guest Bo", "hello from Bo", false, false, 2}};
  return 0;
}
// Only "lobby:ann" succeeds. A LAN address with a password gives -2, and anything else gives -3,
// with the room state unchanged. On success this player sits in slot 1 of Ann's room and the lobby
// chat is emptied.
inline int32_t join_lobby(void*, const char* address, const char* password, const char* bind) {
  printf("[net] join_lobby address=%s password=%s bind=%s\n", address, *password ? "set" : "none", bind);
  fflush(stdout);
  Service& s = service();
  if (strcmp(address, "lobby:ann") != 0) return strncmp(address, "lan:", 4) == 0 && *password ? -2 : -3;
  s.lobby = true;
  s.hosting = false;
  s.lobby_max = 4;
  s.members = {{0, "Ann", "acc-ann", true, false, true, 40}, {1, "Rig Host", "acc-host", false, true, true, 0}};
  s.lobby_chat.clear();
  return 0;
}
// The members are kept, but member_count reports 0 once lobby is false.
inline void leave_lobby(void*) {
  service().lobby = false;
  log("leave_lobby");
}
inline int32_t in_lobby(void*) { return service().lobby; }
inline int32_t is_host(void*) { return service().hosting; }
inline int32_t member_count(void*) { return service().lobby ? (int32_t)service().members.size() : 0; }
// Indexes the member list, not the slots. RIG_NET_GUEST_FILES is read on every call and applies
// only to the non-local member.
inline int32_t get_member(void*, int32_t i, ZivoLobbyMember* out) {
  Service& s = service();
  if (i < 0 || i >= (int)s.members.size()) return 0;
  const Member& m = s.members[i];
  out->slot = m.slot;
  put(out->name, m.name);
  put(out->account_id, m.account);
  out->host = m.host;
  out->local = m.local;
  out->ready = m.ready;
  out->latency_ms = m.latency;
  out->has_bios_info = m.bios_info;
  out->proprietary_bios = m.proprietary;
  out->open_bios = m.open_bios;
  out->can_bring_card = m.can_bring_card;
  out->has_slot1_card = m.has_card;
  out->offers_card = m.offers_card;
  // RIG_NET_GUEST_FILES: the other player has its mods but must still pick these files.
  const char* files = getenv("RIG_NET_GUEST_FILES");
  if (files && !m.local) {
    out->mod_status_known = 1;
    out->missing_files = 1;
    put(out->missing_file_ids, files);
  }
  return 1;
}
// Returns the first member marked local, or null when there is none.
inline Member* local_member() {
  for (Member& m : service().members)
    if (m.local) return &m;
  return nullptr;
}
// Returns the first non-local member, or null when this player is alone.
inline Member* other_member() {
  for (Member& m : service().members)
    if (!m.local) return &m;
  return nullptr;
}
// Erases the first member in that slot; an empty slot changes nothing.
inline void kick_member(void*, int32_t slot) {
  printf("[net] kick_member %d\n", slot);
  fflush(stdout);
  std::vector<Member>& all = service().members;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].slot == slot) {
      all.erase(all.begin() + (long)i);
      break;
    }
}
// The other member keeps asking to swap while requests are left; each answer uses one.
inline int32_t incoming_swap(void*, char* name, size_t n, int32_t* slot) {
  Member* other = other_member();
  if (service().swaps_left <= 0 || !other) return 0;
  snprintf(name, n, "%s", other->name.c_str());
  *slot = other->slot;
  return 1;
}
// Each answer uses one request, whether it accepts or declines; slots are exchanged only on accept
// with both members present.
inline void answer_swap(void*, int32_t accept) {
  printf("[net] answer_swap %d\n", accept);
  fflush(stdout);
  --service().swaps_left;
  Member* a = local_member();
  Member* b = other_member();
  if (accept && a && b) std::swap(a->slot, b->slot);
}
// The PS1 profile's memory-card offer: the per-frame report (offer -1) is counted, a change printed.
inline void set_card_offer(void*, int32_t has_card, int32_t offer) {
  Member* me = local_member();
  if (me) me->has_card = has_card;
  if (offer < 0) {
    count("set_card_offer");
    return;
  }
  if (me) me->offers_card = offer;
  printf("[net] set_card_offer %d %d\n", has_card, offer);
  fflush(stdout);
}
inline int32_t guest_cards_allowed(void*) { return service().guest_cards; }
inline void set_guest_cards_allowed(void*, int32_t on) {
  service().guest_cards = on;
  printf("[net] set_guest_cards_allowed %d\n", on);
  fflush(stdout);
}
// A room the launcher finds at open (RIG_NET_ROOM), with the firmware of RIG_NET_BIOS.
inline void open_in_room(const std::string& how) {
  Service& s = service();
  s.lobby = true;
  s.hosting = how == "host";
  s.lobby_max = 4;
  if (s.hosting)
    s.members = {{0, "Rig Host", "acc-host", true, true, true, 0}, {1, "Guest Bo", "acc-bo", false, false, true, 49}};
  else
    s.members = {{0, "Ann", "acc-ann", true, false, true, 40}, {1, "Rig Host", "acc-host", false, true, true, 0}};
  Member& host = s.members[0];
  Member& guest = s.members[1];
  guest.can_bring_card = 1;
  if (s.hosting) guest.has_card = guest.offers_card = 1;
  const char* bios = getenv("RIG_NET_BIOS");
  std::string b = bios ? bios : "";
  if (!b.empty()) host.bios_info = guest.bios_info = 1;
  if (b == "open") host.open_bios = 1;
  if (b == "agree" || b == "lacks") host.proprietary = 1;
  if (b == "agree") guest.proprietary = 1;
  if (b == "lacks") guest.open_bios = 1;
}
// Returns 0 after moving the first member found in slot from, and 1 when nobody sits there. An
// occupied target slot is not checked.
inline int32_t move_member(void*, int32_t from, int32_t to) {
  printf("[net] move_member %d -> %d\n", from, to);
  fflush(stdout);
  for (Member& m : service().members)
    if (m.slot == from) {
      m.slot = to;
      return 0;
    }
  return 1;
}
// The pending launch stays set until launch_taken; take_launch reports the match but does not
// clear it.
inline int32_t start_match(void*, const ZivoHostSettings*) {
  service().launch = true;
  log("start_match");
  return 0;
}
// Nonzero from start_match until launch_taken.
inline int32_t launch_pending(void*) { return service().launch; }
inline void launch_taken(void*) {
  service().launch = false;
  log("launch_taken");
}
// Always fills a valid match with local slot 0 and the fixed session 0x5EED, whatever state the
// service is in.
inline int32_t take_launch(void*, ZivoNetplayMatch* out) {
  out->valid = 1;
  out->local_slot = 0;
  out->session = 0x5EED;
  log("take_launch");
  return 1;
}
inline int32_t get_interface(void*, int32_t i, ZivoNetInterface* out) {
  if (i != 0) return 0;
  put(out->address, "192.168.1.20");
  put(out->label, "Rig LAN");
  return 1;
}
inline int32_t get_lobby_max_players(void*) { return service().lobby_max; }
// The comma operator lets the print and its flush share one statement.
inline void set_input_delay(void*, int32_t d) { printf("[net] set_input_delay %d\n", d), fflush(stdout); }
inline void set_input_prediction(void*, int32_t p) { printf("[net] set_input_prediction %d\n", p), fflush(stdout); }
inline void set_rollback_enabled(void*, int32_t on) { printf("[net] set_rollback_enabled %d\n", on), fflush(stdout); }
// The sequence is one past the last line, or 1 for an empty chat; every sent line is marked as
// this player's own and signed "Rig Host".
inline int32_t send_chat(std::vector<Line>& chat, const char* text) {
  int seq = chat.empty() ? 1 : chat.back().sequence + 1;
  chat.push_back({"Rig Host", text, true, false, seq});
  log("send_chat %s", text);
  return 0;
}
// Indexes past either end give 0, which lets a caller stop its loop there.
inline int32_t get_chat(const std::vector<Line>& chat, int32_t i, ZivoChatLine* out) {
  if (i < 0 || i >= (int)chat.size()) return 0;
  put(out->author, chat[i].author);
  put(out->text, chat[i].text);
  put(out->author_id, chat[i].author_id);
  put(out->message_id, chat[i].message_id);
  out->own = chat[i].own;
  out->system = chat[i].system;
  out->sequence = chat[i].sequence;
  return 1;
}
inline int32_t send_lobby_chat(void*, const char* t) { return send_chat(service().lobby_chat, t); }
inline int32_t lobby_chat_count(void*) { return (int32_t)service().lobby_chat.size(); }
inline int32_t get_lobby_chat(void*, int32_t i, ZivoChatLine* o) { return get_chat(service().lobby_chat, i, o); }
inline int32_t send_server_chat(void*, const char* t) { return send_chat(service().server_chat, t); }
inline int32_t server_chat_count(void*) { return (int32_t)service().server_chat.size(); }
inline int32_t get_server_chat(void*, int32_t i, ZivoChatLine* o) { return get_chat(service().server_chat, i, o); }
inline int32_t online_player_count(void*) { return 3; }
// Index 0 is this player, index 1 is Ann hosting her lobby, and index 2 is Cy, with only a name
// and account id filled.
inline int32_t get_online_player(void*, int32_t i, ZivoOnlinePlayer* out) {
  if (i == 2) {  // browsing, and named by no other list
    put(out->name, "Cy");
    put(out->account_id, "acc-cy");
    return 1;
  }
  if (i > 1) return 0;
  put(out->name, i ? "Ann" : "Rig Host");
  put(out->account_id, i ? "acc-ann" : "acc-host");
  out->local = i == 0;
  out->in_lobby = out->hosting = i == 1;
  put(out->lobby_name, i ? "Ann's Lobby" : "");
  return 1;
}
inline int32_t sign_in_available(void*) { return 1; }
// Puts the state into waiting and restarts the pump count that pump checks against
// RIG_NET_SIGNIN_AFTER.
inline int32_t start_sign_in(void*) {
  Service& s = service();
  s.sign_in = 1;
  s.sign_in_pumps = 0;
  log("start_sign_in");
  return 0;
}
inline int32_t sign_in_state(void*) { return service().sign_in; }
// The account name is non-empty only while signed in.
inline const char* account_name(void*) { return service().sign_in == 2 ? "RigAccount" : ""; }
// The error text is non-empty only in the failed state.
inline const char* sign_in_error(void*) { return service().sign_in == 3 ? "Discord said no." : ""; }
inline void set_blocked_ids(void*, const char* text) { log("set_blocked_ids %s", text); }
inline void set_lobby_source(void*, int32_t) { count("set_lobby_source"); }
inline int32_t automatch_available(void*) { return 1; }
// Reads the environment on each call, so a change to RIG_NET_QUEUES applies at once.
inline int32_t queue_count(void*) { return env_int("RIG_NET_QUEUES", 1); }
// The tables hold three queues, so a RIG_NET_QUEUES above 3 still lists only three.
inline int32_t get_queue(void*, int32_t i, ZivoMatchQueue* out) {
  static const char* const ids[] = {"sprint", "cup", "relay"};
  static const char* const labels[] = {"Ranked Sprint", "Casual Cup", "Relay"};
  if (i < 0 || i >= 3 || i >= queue_count(nullptr)) return 0;
  put(out->id, ids[i]);
  put(out->label, labels[i]);
  put(out->description, "Best of three");
  put(out->release, "1.0");
  return 1;
}
// The offer is returned whatever the queue state is; the launcher decides when to ask for it.
inline int32_t get_match_offer(void*, ZivoMatchOffer* out) {
  put(out->opponent, "Dee");
  put(out->handle, "dee");
  put(out->queue, "Casual Cup");
  put(out->region, "fr");
  out->latency_ms = 60;
  out->seconds_left = 25;
  return 1;
}
// Accepting sets queue state 3 and declining leaves the queue (state 0).
inline void answer_match_offer(void*, int32_t accept) {
  printf("[net] answer_match_offer %d\n", accept);
  fflush(stdout);
  service().queue_state = accept ? 3 : 0;
}
inline int32_t report_messages(void*, const char* const* ids, int32_t n, int32_t reason, const char* note) {
  printf("[net] report_messages");
  for (int i = 0; i < n; ++i) printf(" %s", ids[i]);
  printf(" reason=%d note=%s\n", reason, note);
  fflush(stdout);
  return 0;
}
// With RIG_NET_OFFER set the queue goes straight to state 2 (a match found); otherwise it waits in
// state 1.
inline int32_t join_queue(void*, const char* id) {
  service().queue_state = getenv("RIG_NET_OFFER") ? 2 : 1;
  log("join_queue '%s'", id);
  return 0;
}
inline void leave_queue(void*) {
  service().queue_state = 0;
  log("leave_queue");
}
inline int32_t automatch_state(void*) { return service().queue_state; }
inline int32_t queue_seconds(void*) { return 65; }
// RIG_NET_WAITING sets the number of players shown waiting; the default is 2.
inline int32_t queue_waiting(void*) { return env_int("RIG_NET_WAITING", 2); }
inline int32_t get_max_players(void*, int32_t lan) { return lan ? 2 : 4; }
inline void list_open(void*, int32_t one) { printf("[net] list_open %d\n", one), fflush(stdout); }
inline void set_local_ready(void*, int32_t) { count("set_local_ready"); }

// The room's mods: one installed lobby mod whose features need files from this player. The plan
// has one file, two after RIG_NET_PLAN_GROW pumps and one again after RIG_NET_PLAN_SHRINK pumps.
inline bool guest_mods() { return service().lobby && !service().hosting && getenv("RIG_NET_GUEST_MODS"); }
// The conditional binds looser than &&. A room from RIG_NET_GUEST_MODS reports two mods; otherwise
// any lobby reports one mod once RIG_NET_PLAN_GROW is set, and there are none outside a lobby.
inline int32_t lobby_mod_count(void*) {
  return guest_mods() ? 2 : service().lobby && service().plan_grow >= 0 ? 1 : 0;
}
inline int32_t missing_mod_count(void*) { return guest_mods() ? 1 : 0; }
inline int32_t download_missing_mods(void*) {
  log("download_missing_mods");
  return 0;
}
inline int32_t download_mod(void*, int32_t i) {
  printf("[net] download_mod %d\n", i);
  fflush(stdout);
  return 0;
}
inline int32_t get_lobby_mod(void*, int32_t i, ZivoLobbyMod* out) {
  if (i == 1 && guest_mods()) {
    put(out->package_id, "rig.skins");
    put(out->version, "0.9");
    put(out->name, "Rig Skins");
    put(out->features, "skins");
    return 1;
  }
  if (i != 0) return 0;
  put(out->package_id, "rig.tracks");
  put(out->version, "1.2");
  put(out->name, "Rig Tracks");
  out->installed = 1;
  put(out->features, "tracks,music");
  return 1;
}
// True from plan_grow pumps until plan_shrink pumps. For example, GROW=5 and SHRINK=9 give true on
// pumps 5 to 8 and false from 9 on.
inline bool second_file_wanted() {
  const Service& s = service();
  return s.pumps >= s.plan_grow && (s.plan_shrink < 0 || s.pumps < s.plan_shrink);
}
// With no plan this is 0. Otherwise "tracks" always needs one file, and any other feature needs
// one only while second_file_wanted holds, so the plan counts one or two files.
inline int32_t resource_count(void*, const char*, const char* feature) {
  if (service().plan_grow < 0) return 0;
  return strcmp(feature, "tracks") == 0 || second_file_wanted() ? 1 : 0;
}
// Each feature has one file at index 0; the feature name alone picks its id and label.
inline int32_t resource_get(void*, const char*, const char* feature, int32_t i, ProviderResourceInfo* out) {
  if (i != 0) return 0;
  bool tracks = strcmp(feature, "tracks") == 0;
  put(out->id, tracks ? "track-rom" : "music-rom");
  put(out->label, tracks ? "Track data ROM" : "Music ROM");
  out->required = 1;
  return 1;
}
// The host's own mods (RIG_NET_HOST_MODS): one feature, off until the launcher turns it on.
inline bool& track_pack_on() {
  static bool on = false;
  return on;
}
// Any value of RIG_NET_HOST_MODS turns the feature on.
inline int32_t feature_count(void*) { return getenv("RIG_NET_HOST_MODS") ? 1 : 0; }
inline int32_t feature_get(void*, int32_t i, ProviderFeatureInfo* out) {
  if (i != 0 || !getenv("RIG_NET_HOST_MODS")) return 0;
  put(out->feature_id, "trackpack");
  put(out->package_id, "rig.trackpack");
  put(out->version, "2.0");
  put(out->package_name, "Rig Track Pack");
  put(out->name, "Track Pack");
  out->enabled = track_pack_on();
  return 1;
}
// The package and feature ids are only printed; any call sets the single flag.
inline int32_t feature_enable(void*, const char* package_id, const char* feature_id, int32_t on) {
  printf("[net] feature_enable %s %s %d\n", package_id, feature_id, on);
  fflush(stdout);
  track_pack_on() = on != 0;
  return 1;
}
inline void mod_set_changed(void*) { log("mod_set_changed"); }

// Each call re-reads the sign-in, plan and swap settings from the environment, resets the server
// chat to Ann's one line, and enters the room of RIG_NET_ROOM when it is set. Members and lobby
// state are otherwise left as they are. The static table is refilled every time, and the entries
// not assigned here stay null.
inline const ZivoNetplayService* table() {
  Service& s = service();
  s.sign_in = env_int("RIG_NET_SIGNIN", 2);
  s.sign_in_after = env_int("RIG_NET_SIGNIN_AFTER", -1);
  s.sign_in_result = env_int("RIG_NET_SIGNIN_RESULT", 1);
  s.plan_grow = env_int("RIG_NET_PLAN_GROW", -1);
  s.plan_shrink = env_int("RIG_NET_PLAN_SHRINK", -1);
  s.server_chat = {{"Ann", "anyone up for a race?", false, false, 1, "acc-ann", "msg-ann-1"}};
  s.swaps_left = env_int("RIG_NET_SWAP", 0);
  const char* room = getenv("RIG_NET_ROOM");
  if (room && *room) open_in_room(room);
  static ZivoNetplayService t{};
  t.lobby_url = lobby_url;
  t.set_lobby_url = set_lobby_url;
  // A null connect_lobby_server tells the launcher that online play is absent in this build.
  if (!getenv("RIG_NET_NO_ONLINE")) t.connect_lobby_server = connect_lobby_server;
  t.lobby_server_connected = lobby_server_connected;
  t.lobby_server_connecting = lobby_server_connecting;
  t.pump = pump;
  t.set_player_name = set_player_name;
  t.saved_player_name = saved_player_name;
  t.refresh_lobbies = refresh_lobbies;
  t.lobby_count = lobby_count;
  t.get_lobby = get_lobby;
  t.get_public_address = get_public_address;
  t.create_lobby = create_lobby;
  t.join_lobby = join_lobby;
  t.leave_lobby = leave_lobby;
  t.in_lobby = in_lobby;
  t.is_host = is_host;
  t.member_count = member_count;
  t.get_member = get_member;
  t.move_member = move_member;
  t.kick_member = kick_member;
  t.incoming_swap = incoming_swap;
  t.answer_swap = answer_swap;
  t.set_card_offer = set_card_offer;
  t.guest_cards_allowed = guest_cards_allowed;
  t.set_guest_cards_allowed = set_guest_cards_allowed;
  t.start_match = start_match;
  t.launch_pending = launch_pending;
  t.launch_taken = launch_taken;
  t.take_launch = take_launch;
  t.get_interface = get_interface;
  t.get_lobby_max_players = get_lobby_max_players;
  t.set_input_delay = set_input_delay;
  t.set_input_prediction = set_input_prediction;
  t.set_rollback_enabled = set_rollback_enabled;
  t.send_lobby_chat = send_lobby_chat;
  t.lobby_chat_count = lobby_chat_count;
  t.get_lobby_chat = get_lobby_chat;
  t.send_server_chat = send_server_chat;
  t.server_chat_count = server_chat_count;
  t.get_server_chat = get_server_chat;
  t.online_player_count = online_player_count;
  t.get_online_player = get_online_player;
  t.sign_in_available = sign_in_available;
  t.start_sign_in = start_sign_in;
  t.sign_in_state = sign_in_state;
  t.account_name = account_name;
  t.sign_in_error = sign_in_error;
  t.set_blocked_ids = set_blocked_ids;
  t.set_lobby_source = set_lobby_source;
  t.automatch_available = automatch_available;
  t.queue_count = queue_count;
  t.get_queue = get_queue;
  t.get_match_offer = get_match_offer;
  t.answer_match_offer = answer_match_offer;
  t.report_messages = report_messages;
  t.mod_set_changed = mod_set_changed;
  t.join_queue = join_queue;
  t.leave_queue = leave_queue;
  t.automatch_state = automatch_state;
  t.queue_seconds = queue_seconds;
  t.queue_waiting = queue_waiting;
  t.get_max_players = get_max_players;
  t.list_open_switch_1 = list_open;
  t.list_open_switch_2 = list_open;
  t.set_local_ready = set_local_ready;
  t.lobby_mod_count = lobby_mod_count;
  t.get_lobby_mod = get_lobby_mod;
  t.missing_mod_count = missing_mod_count;
  t.download_missing_mods = download_missing_mods;
  t.download_mod = download_mod;
  return &t;
}

// A mod provider with no features of its own but the resources the room's lobby mod asks for.
inline const LauncherProvider* provider() {
  // Only the five feature and resource entries are set; the others stay null, as static storage
  // starts zeroed.
  static LauncherProvider p{};
  p.feature_count = feature_count;
  p.feature_get = feature_get;
  p.feature_enable = feature_enable;
  p.feature_resource_count = resource_count;
  p.feature_resource_get = resource_get;
  return &p;
}

// The map prints its counts in alphabetical order of name, so the line's order stays the same from
// run to run.
inline void print_counts() {
  printf("[net] calls");
  for (const auto& [name, n] : service().counts) printf(" %s=%d", name.c_str(), n);
  printf("\n");
  fflush(stdout);
}

}  // namespace fake_netplay
