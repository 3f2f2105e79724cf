// The launcher's netplay screens and dialogs over the title's `ZivoNetplayService`: the mode choice
// (screen 8), the sign-in (screen 9), the lobby list (screen 3) with its footer, the lobby room
// (screen 7) with its footer, and the dialogs for hosting, joining, automatch, the player name,
// the network settings, moderation, lobby settings and lobby mods. Every service call goes through
// the table; the launcher itself sends nothing.
#pragma once
#include <string>
#include <vector>
#include <cstddef>

struct ZivoModel;
struct ZivoTheme;
struct ZivoNetplayService;
struct ZivoRoomSnapshot;

// Shared pieces.
void zivo_netplay_display_choice(ZivoModel* m);
bool zivo_netplay_mode_card(const ZivoTheme* t, const char* id, const char* title, const char* text, float width,
                            bool online, bool enabled);
void zivo_region_flag(const ZivoTheme* t, const char* code);
// The chat panel over one chat's three slots.
struct ZivoChatSlots {
  int (*send)(void* ud, const char* text);
  int (*count)(void* ud);
  int (*get)(void* ud, int index, struct ZivoChatLine* out);
};
struct ZivoChatMemory {
  char input[256];
  int newest;
  bool refocus;
};
void zivo_netplay_chat_panel(ZivoModel* m, const ZivoTheme* t, const ZivoChatSlots& slots, const char* id,
                             const char* title, const char* empty_text, const char* hint, const char* failure,
                             ZivoChatMemory* memory);
// True while the player can host (and join from the list): netplay on and a usable game.
bool zivo_netplay_can_host(const ZivoModel* m);
int zivo_netplay_card_state(const ZivoModel* m);

// Screens 8, 9 and 3.
void zivo_netplay_draw_mode_choice(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_sign_in(ZivoModel* m, const ZivoTheme* t);
bool zivo_netplay_sign_in_widget(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_lobbies(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_players_online(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table);
// The lobby list's footer (screen 3) from the footer's left edge X, button top B and width W.
void zivo_netplay_draw_lobby_list_footer(ZivoModel* m, const ZivoTheme* t, float x, float b, float w);
// The automatch button's label ("⚡ Automatch", "⚡ Queued 1:05") in the glyph text the fonts draw.
void zivo_netplay_automatch_label(const ZivoNetplayService* table, char* out, size_t size);
const char* zivo_netplay_automatch_tooltip(const ZivoNetplayService* table);

// Screen 7.
void zivo_netplay_draw_lobby_room(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_lobby_footer(ZivoModel* m, const ZivoTheme* t, float x, float b, float h, float w);
// The main window's lobby follow-up: into the room while the service reports a lobby, back to the
// list when it ends.
void zivo_netplay_follow_lobby(ZivoModel* m);
// Leaving the room (the footer's Leave Lobby): forgets the room's dialogs and dismissals.
void zivo_netplay_room_left(ZivoModel* m);

// Dialogs (Host Lobby, Join Lobby, Join Direct, Automatch and Match found, Player Name).
void zivo_netplay_begin_host_lobby(ZivoModel* m);
void zivo_netplay_automatch_toggle(const ZivoNetplayService* table, bool queued, ZivoModel* m);
void zivo_netplay_open_player_name(ZivoModel* m);
void zivo_netplay_open_join_direct(ZivoModel* m);
void zivo_netplay_draw_host_lobby(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_join_lobby(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_join_direct(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_automatch(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_player_name(ZivoModel* m, const ZivoTheme* t);

// Network settings and moderation.
void zivo_netplay_open_network_settings(ZivoModel* m);
void zivo_netplay_draw_network_settings(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_moderation(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_draw_report(ZivoModel* m, const ZivoTheme* t);
void zivo_netplay_player_menu(ZivoModel* m, const ZivoTheme* t, const char* account_id, const char* name,
                              const char* message_id);

// Lobby settings and lobby mods.
void zivo_netplay_draw_room_info(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table);
bool zivo_netplay_readonly_field(const char* id, const char* text, size_t size, const ZivoTheme* t);
void zivo_netplay_draw_match_settings(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting);
void zivo_netplay_lobby_mods_dialog(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting);
void zivo_netplay_mod_files_dialog(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting);
// Forgets that the host's match settings were read (entering the room, reopening its settings).
void zivo_netplay_match_settings_reread();

// The shared state of the netplay screens and dialogs that is not in the model (one opening).
struct ZivoNetplayUi {
  int automatch_open, match_found_open, match_offer_shown;
  int join_direct_open, network_settings_open, moderation_open, report_open;
  int lobby_settings_open, lobby_mods_open;
  char player_name_edit[64];
  char host_error[160];
  char network_url[256];
  char report_message_id[40], report_name[64], report_note[512], report_error[160];
  int report_reason;
  ZivoChatMemory server_chat, lobby_chat;
  char public_address[64];
  int public_address_asked;
};
ZivoNetplayUi& zivo_netplay_ui();

// Display names for a lobby's ';'-joined "package/feature" ids, joined with ", ".
std::string zivo_mod_list_display(const ZivoModel* m, const char* list);
void zivo_mod_plan_entry_names(const ZivoModel* m, std::vector<std::string>& names, const char* id);
