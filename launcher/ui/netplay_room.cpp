// The lobby room (screen 7): the seats with drag-and-drop seat changes and kicks, the room chat,
// the seat-swap question, the "Game ROM needed" reminder, the Lobby Settings dialog and the room
// footer with the host's PLAY; and the main window's follow-up of the service's lobby.
#include "launcher/ui/netplay_screens.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_ops.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/widgets.h"
#include "launcher/ui/netplay_common.h"

#include <cstring>

using namespace netplay_ui;

namespace {

// Set by the reminder's "Later" button so the "Game ROM needed" dialog stays closed; cleared again
// once the local player is ready or when the room is left.
bool g_rom_needed_dismissed;
// Whether the "Game ROM needed" dialog should be showing; while it is set, rom_needed reopens the
// popup on any frame where it is not open.
bool g_rom_needed_open;
// ImGui time until which incoming seat-swap requests are answered "no" without asking; "Keep my
// seat" sets it 30 seconds ahead, and draw_players shows the countdown.
double g_decline_until;
// Shared by the room body and the footer, and each refills it from the service before reading it,
// so neither depends on which is drawn first.
ZivoRoomSnapshot g_snapshot;

// Hands out the service only when zivo_netplay_on reports netplay on; otherwise callers get null
// and draw nothing.
const ZivoNetplayService* table_of(const ZivoModel* m) { return zivo_netplay_on(m) ? m->netplay : nullptr; }
// The text lands in the model's netplay_status, which draw_players shows in the warning colour
// under the PLAYERS heading.
void status(ZivoModel* m, const char* text) { text_copy(m->netplay_status, sizeof m->netplay_status, text); }

// Prefers the service's own in_lobby callback and falls back to the model's lan_lobby flag when
// the service has none; without a service the answer is no.
bool in_lobby(const ZivoModel* m, const ZivoNetplayService* t) {
  if (!t) return false;
  return t->in_lobby ? t->in_lobby(t->user) != 0 : m->lan_lobby != 0;
}

// One seat table: a view on the snapshot.
struct SeatTable {
  // The ImGui table id, which must differ between the tables drawn in one frame.
  const char* id;
  // Caption drawn above the table; null draws none, as for a lone player table.
  const char* title;
  // The snapshot array the rows index into; several tables may share one array and differ only in
  // their row range.
  ZivoLobbyMember* rows;
  // Occupancy flags that run parallel to rows; a zero entry is drawn as an open seat.
  uint8_t* present;
  // Half-open row range [first_row, end_row); console B of the linked layout, for example, uses
  // rows 2 to 4.
  int first_row, end_row;
  // Added to the row index to get the slot number sent to the service, so row r of a table is slot
  // first_slot + r.
  int first_slot;
  bool spectator;
  // "P" or "S", used in the seat labels such as P2 or S1 and in the recorded item names.
  const char* prefix;
};

// Maps a service slot back to the table and row that hold it by testing first_slot + r for every
// row; the first match wins. Example: in the linked layout slot 3 is found in console B at row 3.
// When no table holds the slot it returns null and leaves *row untouched.
const SeatTable* table_holding(const SeatTable* tables, int count, int slot, int* row) {
  for (int k = 0; k < count; ++k) {
    const SeatTable& s = tables[k];
    for (int r = s.first_row; r < s.end_row; ++r)
      if (s.first_slot + r == slot) {
        *row = r;
        return &s;
      }
  }
  return nullptr;
}

// P2's memory-card icon: on the PS1 profile the second player may bring their slot-1 card, which
// becomes slot 2 for everyone in the match. The owner offers it; the host may turn guest cards off.
void p2_card_toggle(const ZivoTheme* t, const ZivoNetplayService* table, const ZivoLobbyMember& member, bool hosting,
                    int card_state) {
  // Draws the 26x18 card icon beside P2's name, flips the owner's offer or the host's guest-card
  // permission on click, and builds a tooltip that explains the current state.
  void* ud = table->user;
  // A service without a guest_cards_allowed callback counts as allowing guest cards.
  bool allowed = !table->guest_cards_allowed || table->guest_cards_allowed(ud) != 0;
  bool has_card = member.can_bring_card && member.has_slot1_card;
  // The card counts as in use only when the member can bring a card, has one in slot 1, offers it,
  // and guest cards are allowed.
  bool in_use = has_card && member.offers_card && allowed;
  bool own = member.local != 0;
  // The owner may toggle their own offer once they have a card; the host may toggle only while the
  // card is in use (to turn it off) or while guest cards are blocked (to allow them).
  bool clickable = (own && has_card) || (hosting && (in_use || !allowed));
  ImGui::SameLine(0, 10);
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Shifts the icon down so its 18-pixel height is centred on the text line.
  at.y += (ImGui::GetTextLineHeight() - 18) / 2;
  ImGui::SetCursorScreenPos(at);
  // The invisible button reserves the icon's area and reports clicks; the card itself is drawn by
  // hand below.
  bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
  zivo_record_item("p2card");
  bool hovered = ImGui::IsItemHovered();
  if (hovered && clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A small card: its outline, a stroke for the label and one for the contacts.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 q(at.x + 26, at.y + 18);
  // Corner radius scales with the icon height: 18 * 0.18 gives about 3.2 pixels.
  float round = 18 * 0.18f;
  ImVec4 line = colour(t, kThemeTextDim);
  if (in_use) {
    ImVec4 fill = colour(t, kThemeAccent);
    fill.w = hovered ? 0.55f : 0.35f;
    dl->AddRectFilled(at, q, ImGui::GetColorU32(fill), round);
    line = colour(t, kThemeAccent);
  } else if (has_card || (!allowed && member.can_bring_card)) {
    if (hovered && clickable) line = colour(t, kThemeInfo);
  } else {
    line.w *= 0.4f;  // the faint outline of a card nobody can bring
  }
  ImU32 c = ImGui::GetColorU32(line);
  dl->AddRect(at, q, c, round, 0, 1.5f);
  // The upper stroke stands for the label and the short lower stroke for the contacts.
  dl->AddLine(ImVec2(at.x + 5, at.y + 6), ImVec2(q.x - 5, at.y + 6), c, 1.5f);
  dl->AddLine(ImVec2(at.x + 5, q.y - 5), ImVec2(at.x + 13, q.y - 5), c, 1.5f);
  if (clicked && clickable) {
    if (own) {
      // The owner's click passes 1 or 0 from the card state and the opposite of the current offer,
      // so each click flips the offer.
      if (table->set_card_offer) table->set_card_offer(ud, card_state > 0 ? 1 : 0, member.offers_card ? 0 : 1);
    } else if (hosting && table->set_guest_cards_allowed) {
      // The host's click blocks guest cards while the card is in use and allows them otherwise.
      table->set_guest_cards_allowed(ud, in_use ? 0 : 1);
    }
  }
  // Everything below builds the tooltip, so it runs only while the icon is hovered.
  if (!hovered) return;
  char text[600];
  const char* name = member.name;
  // Tooltip cases are tried in order: in use, blocked by the host, an older launcher, no slot-1
  // card, the owner's own offer, and lastly another player's card not offered.
  if (in_use) {
    snprintf(text, sizeof text,
             zivo_tr("P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                     "match. The host's slot-2 card is not used.%s"),
             name, clickable ? zivo_tr("\nClick to turn it off.") : "");
  } else if (!allowed) {
    // While guest cards are blocked, an older launcher still gets its own explanation rather than
    // the host's setting.
    if (!member.can_bring_card)
      snprintf(text, sizeof text, zivo_tr("%s's launcher cannot bring a memory card (older build)."), name);
    else
      snprintf(text, sizeof text,
               zivo_tr("Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot "
                       "choices only.%s"),
               hosting ? zivo_tr("\nClick to allow P2's card.") : "");
  } else if (!member.can_bring_card) {
    snprintf(text, sizeof text, zivo_tr("%s's launcher cannot bring a memory card (older build)."), name);
  } else if (!member.has_slot1_card) {
    if (own)
      snprintf(text, sizeof text, "%s",
               zivo_tr("No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match."));
    else
      snprintf(text, sizeof text, zivo_tr("%s has no slot-1 memory card to bring."), name);
  } else if (own) {
    snprintf(text, sizeof text, "%s",
             zivo_tr("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for "
                     "games like Yu-Gi-Oh! where each\nplayer duels from their own card). Click to turn it on."));
  } else {
    snprintf(text, sizeof text, zivo_tr("%s has a memory card but has not offered it. Only %s can turn\nthat on."),
             name, name);
  }
  tooltip(text);
}

// Draws one seat row with six cells (drag handle, slot label, name, status, latency, kick) and
// handles drops onto the row, moving players directly when hosting or asking the service for a
// seat or a swap otherwise.
void member_row(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, const SeatTable& seat, int row,
                const SeatTable* all, int all_count, bool hosting) {
  void* ud = table->user;
  const ZivoLobbyMember& member = seat.rows[row];
  bool occupied = seat.present[row] != 0;
  int slot = seat.first_slot + row;
  // The slot scopes every widget id in the row, so the fixed ids below do not collide between
  // rows.
  ImGui::PushID(slot);
  // 42 pixels, the same height the drop selectable and the drag handle use.
  ImGui::TableNextRow(0, 42);
  ImGui::TableNextColumn();
  ImVec2 cell = ImGui::GetCursorScreenPos();
  // The drop target spans the row.
  ImGui::Selectable("##member_row_drop", false,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, 42));
  char label[160];
  // Recorded names look like "seat:P1" or "seat:S2", with the row shown 1-based.
  snprintf(label, sizeof label, "seat:%s%d", seat.prefix, row + 1);
  zivo_record_item(label);
  if (ImGui::BeginDragDropTarget()) {
    // The payload is the dragged row's slot number, set by the drag source further down.
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("NETPLAY_MEMBER_SLOT")) {
      int from = *static_cast<const int*>(p->Data);
      int from_row = 0;
      const SeatTable* source = table_holding(all, all_count, from, &from_row);
      // Drops from an unknown slot, or a row dropped onto itself, are ignored.
      if (source && from != slot) {
        const ZivoLobbyMember& mover = source->rows[from_row];
        // A move crosses tables when either end is the spectator table.
        bool crossing = source->spectator || seat.spectator;
        bool may_spectate = table->host_may_spectate && table->host_may_spectate(ud) != 0;
        char text[160];
        // The host moves any other member directly; the host moves themselves directly only across
        // tables and only when the room lets the host spectate.
        if (hosting && table->move_member && (!mover.local || (crossing && may_spectate))) {
          // A nonzero return is a refusal, reported through the status line.
          if (table->move_member(ud, from, slot) != 0) {
            snprintf(text, sizeof text, zivo_tr("Could not move %s to %s%d."), mover.name, seat.prefix, row + 1);
            status(m, text);
          }
        } else if (mover.local) {
          bool host_to_spectators = mover.host && seat.spectator;
          bool onto_host = source->spectator && occupied && member.host;
          // Refused before asking when the host would end up watching: either the host drops into
          // the spectator table, or a spectator drops onto the host's seat, which would swap the
          // host out.
          if (crossing && (host_to_spectators || onto_host) && !may_spectate) {
            status(m, "This room cannot run the match with the host in the spectator table.");
          } else if (!occupied) {
            // A service with no request_seat callback counts as a refusal.
            if (!table->request_seat || table->request_seat(ud, slot) != 0) {
              snprintf(text, sizeof text, zivo_tr("Could not move to %s%d (seat refused by the host)."), seat.prefix,
                       row + 1);
              status(m, text);
            }
          } else if (!table->request_swap) {
            snprintf(text, sizeof text, zivo_tr("%s%d is taken."), seat.prefix, row + 1);
            status(m, text);
          } else if (table->request_swap(ud, slot) != 0) {
            snprintf(text, sizeof text, zivo_tr("Could not ask %s to swap seats."), member.name);
            status(m, text);
          }
        }
      }
    }
    ImGui::EndDragDropTarget();
  }
  // The drag handle.
  ImGui::SetCursorScreenPos(cell);
  // The host can drag any occupied row when direct moves exist; others only their own row, and
  // only when a seat or swap request exists.
  bool draggable = occupied && ((hosting && table->move_member) ||
                                (member.local && (table->request_seat || table->request_swap)));
  // 28 pixels wide so it sits inside the 32-pixel move column.
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, 42));
  snprintf(label, sizeof label, "handle:%s%d", seat.prefix, row + 1);
  zivo_record_item(label);
  {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec4 c = colour(t, kThemeTextDim);
    if (!draggable) c.w *= 0.4f;
    // Three grip bars 6 pixels apart, at 15, 21 and 27 pixels down the 42-pixel row; faded when
    // the row cannot be dragged.
    for (int k = 0; k < 3; ++k) {
      float y = cell.y + 15 + k * 6;
      dl->AddLine(ImVec2(cell.x + 8, y), ImVec2(cell.x + 20, y), ImGui::GetColorU32(c), 2);
    }
  }
  if (draggable) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      ImGui::SetDragDropPayload("NETPLAY_MEMBER_SLOT", &slot, sizeof slot);
      // The drag preview repeats the seat, the name and a one-word role.
      ImGui::Text("%s%d  %s  %s", seat.prefix, row + 1, member.name,
                  zivo_tr(member.host ? "Host" : seat.spectator ? "Watching" : "Connected"));
      ImGui::EndDragDropSource();
    }
  }
  ImGui::TableNextColumn();
  ImGui::Text("%s%d", seat.prefix, row + 1);
  ImGui::TableNextColumn();
  if (occupied) {
    zivo_region_flag(t, member.region);
    char name[160];
    // The name goes through the glyph conversion before drawing, the same conversion the kick
    // button uses below.
    zivo_text_to_glyphs(member.name, name, sizeof name);
    ImGui::TextUnformatted(name);
    snprintf(label, sizeof label, "member:%s%d:%s", seat.prefix, row + 1, member.name);
    zivo_record_item(label);
    // Every member except the local player gets the player menu.
    if (!member.local) zivo_netplay_player_menu(m, t, member.account_id, member.name, nullptr);
    int card = zivo_netplay_card_state(m);
    // The card icon appears only on the player row for slot 1 (P2), and only when the service
    // takes card offers and the card state is not negative.
    if (!seat.spectator && slot == 1 && table->set_card_offer && card >= 0)
      p2_card_toggle(t, table, member, hosting, card);
  } else {
    muted(t, zivo_tr(seat.spectator ? "Open seat" : "Open slot"));
  }
  ImGui::TableNextColumn();
  if (occupied) {
    // Status shows the first that applies: host, watching, missing mods, missing files, not ready,
    // then connected. Example: missing_mods 0 and missing_files 2 with known status gives "Needs
    // files".
    if (member.host)
      text_in(t, kThemeOk, zivo_tr("Host"));
    else if (seat.spectator)
      muted(t, zivo_tr("Watching"));
    else if (member.mod_status_known && member.missing_mods > 0)
      error_text(t, zivo_tr("Needs mods"));
    else if (member.mod_status_known && member.missing_files > 0)
      error_text(t, zivo_tr("Needs files"));
    else if (!member.ready)
      error_text(t, zivo_tr("Not ready"));
    else
      text_in(t, kThemeOk, zivo_tr("Connected"));
    record_as("status:", member.name);
    if (ImGui::IsItemHovered()) {
      // The hover text picks the same order: spectator, not ready with no known missing items,
      // missing files only (listing them), and otherwise the BIOS details when the member reported
      // them.
      if (seat.spectator)
        ImGui::SetTooltip("%s", zivo_tr("Runs the match in sync. Its controllers do not reach the game."));
      else if (!member.ready && !(member.mod_status_known && (member.missing_mods || member.missing_files)))
        ImGui::SetTooltip("%s", zivo_tr("Has not selected their copy of the game yet."));
      else if (member.mod_status_known && !member.missing_mods && member.missing_files)
      {
        char text[600];
        snprintf(text, sizeof text, zivo_tr("Has to select: %s"), zivo_mod_list_display(m, member.missing_file_ids).c_str());
        tooltip(text);
      }
      else if (member.has_bios_info)
        ImGui::SetTooltip("BIOS: %s%s", member.open_bios ? "OpenBIOS" : "SCPH-1001",
                          member.proprietary_bios ? "" : " (no SCPH dump)");
    }
  } else {
    muted(t, zivo_tr("Waiting"));
  }
  ImGui::TableNextColumn();
  // Latency is shown only for remote members with a non-negative reading; the local row and
  // unknown values get a placeholder.
  if (occupied && !member.local && member.latency_ms >= 0)
    ImGui::Text("%d ms", member.latency_ms);
  else
    muted(t, "\xE2\x80\x94");
  ImGui::TableNextColumn();
  // The boot comes from the colour glyphs. Without a provider that draws it the font would show
  // its "?" (no font glyph reaches U+1F97E), so the font's heavy cross stands in, or a plain "x"
  // when the font lacks that too.
  char boot[16];
  zivo_text_to_glyphs("\xF0\x9F\xA5\xBE", boot, sizeof boot);
  // The string comes back unchanged when no provider drew the glyph, which is what triggers the
  // fallback.
  if (strcmp(boot, "\xF0\x9F\xA5\xBE") == 0)
    snprintf(boot, sizeof boot, "%s", ImGui::GetFont()->FindGlyphNoFallback((ImWchar)0x2716) ? "\xE2\x9C\x96" : "x");
  // Kicking is offered only to the host, on occupied rows that are not the host's own.
  if (hosting && occupied && !member.host && table->kick_member) {
    if (ImGui::Button(boot, ImVec2(34, 34))) table->kick_member(ud, slot);
    snprintf(label, sizeof label, "kick:%s%d", seat.prefix, row + 1);
    zivo_record_item(label);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Kick player"));
  } else {
    // A disabled button keeps the kick column the same width on every row.
    ImGui::BeginDisabled();
    ImGui::Button(boot, ImVec2(34, 34));
    ImGui::EndDisabled();
    // Reasons are picked in order, so a guest always sees "Only the host can kick" whatever the
    // row holds.
    const char* why = !hosting      ? "Only the host can kick"
                      : !occupied   ? (seat.spectator ? "Open seat" : "Open slot")
                      : member.host ? "Cannot kick the host"
                                    : "Kick unavailable";
    // A plain hover test ignores disabled items, so this helper is needed for the reason to show.
    if (zivo_item_hovered_even_disabled()) ImGui::SetTooltip("%s", zivo_tr(why));
  }
  ImGui::PopID();
}

// Draws an optional caption and a six-column table, one member_row per row in the seat's range;
// every table in the frame is passed on so a drop can find the row it was dragged from.
void seat_table(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, const SeatTable& seat,
                const SeatTable* all, int all_count, bool hosting) {
  if (seat.title) muted(t, zivo_tr(seat.title));
  // Nothing to end when BeginTable reports the table is not visible.
  if (!ImGui::BeginTable(seat.id, 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return;
  // Six columns, matching the six cells each member_row fills.
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn(zivo_tr("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(zivo_tr(seat.spectator ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(zivo_tr("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn(zivo_tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn(zivo_tr("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  for (int r = seat.first_row; r < seat.end_row; ++r) member_row(m, t, table, seat, r, all, all_count, hosting);
  ImGui::EndTable();
}

// The PS1 profile's note over the seated players: which firmware the session runs on. Save states
// made on one firmware do not load on the other, so the players are told before the match.
void bios_note(const ZivoModel* m, const ZivoTheme* t, const ZivoRoomSnapshot& s) {
  // Shown only for the PS1 profile, whose id is "psx".
  if (!m->profile || strcmp(m->profile->id, "psx") != 0) return;
  const ZivoLobbyMember* host = nullptr;
  bool any = false, all_proprietary = true;
  // At most eight player rows are read, even if max_players is larger.
  for (int r = 0; r < s.max_players && r < 8; ++r) {
    if (!s.player_present[r]) continue;
    const ZivoLobbyMember& p = s.players[r];
    any = true;
    if (p.host) host = &p;
    // A single seated player without BIOS info or without the proprietary dump is enough to clear
    // all_proprietary.
    if (!p.has_bios_info || !p.proprietary_bios) all_proprietary = false;
  }
  // No note when nobody is seated or the host is not in a player seat, for example while the host
  // spectates.
  if (!any || !host) return;
  const char* text;
  int role = kThemeOk;
  // The host's choice decides first: a host with no BIOS info or on OpenBIOS gives the OpenBIOS
  // note whatever the others have; only then does agreement among all seated players give the
  // SCPH1001 note, and otherwise the warning colour is used.
  if (!host->has_bios_info || host->open_bios) {
    text = "Host has selected OpenBIOS for this session.\nNote: Save states are not cross compatible with SCPH1001 and "
           "OpenBIOS sessions";
  } else if (all_proprietary) {
    text = "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save states are not cross "
           "compatible with SCPH1001 and OpenBIOS sessions";
  } else {
    text = "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.\nNote: Save states are "
           "not cross compatible with SCPH1001 and OpenBIOS sessions";
    role = kThemeWarn;
  }
  ImGui::Spacing();
  wrapped_in(t, role, zivo_tr(text), ImGui::GetContentRegionAvail().x);
  record_text(zivo_tr(text));
}

// Draws the PLAYERS heading, the seat tables built from the snapshot, and below them the P2 card
// note, the host-spectating note, the BIOS note, the swap state, the decline countdown and the
// host's drag hint.
void draw_players(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, ZivoRoomSnapshot& s) {
  void* ud = table->user;
  bool hosting = s.hosting != 0;
  heading(t, zivo_tr("PLAYERS"));
  ImGui::SameLine();
  char line[200];
  snprintf(line, sizeof line, zivo_tr("  %d / %d seated"), s.seated, s.max_players);
  muted(t, line);
  record_text(line);
  // The status line filled by failed moves and requests stays until something else overwrites it.
  if (m->netplay_status[0]) {
    wrapped_in(t, kThemeWarn, m->netplay_status, ImGui::GetContentRegionAvail().x);
    record_text(m->netplay_status);
  }
  ImGui::Spacing();
  // At most three tables: two linked consoles plus the spectators.
  SeatTable tables[3];
  int count = 0;
  int max = s.max_players;
  // In the linked layout console A holds rows 0 and 1 and console B rows 2 up to min(max_players,
  // 4); with max_players 3, console B has only row 2. Both start at slot 0, so slot equals row.
  if (s.linked_layout) {
    text_in(t, kThemeAccent, "PSX-Link lobby");
    ImGui::SameLine(0, 0);
    muted(t, zivo_tr(" \xE2\x80\x94 two linked consoles, 2 players each"));
    tables[count++] = {"lobby_players_a", "Console A \xE2\x80\x94 Players 1 & 2", s.players, s.player_present, 0, 2, 0,
                       false, "P"};
    tables[count++] = {"lobby_players_b", "Console B \xE2\x80\x94 Players 3 & 4", s.players, s.player_present, 2,
                       max < 4 ? max : 4, 0, false, "P"};
  } else {
    // A single player table gets its caption only when a spectator table is drawn under it.
    tables[count++] = {"lobby_players", s.spectator_seats > 0 ? "Players" : nullptr, s.players, s.player_present, 0,
                       max, 0, false, "P"};
  }
  // Spectator rows map to slots from first_spectator_slot, so row r is slot first_spectator_slot +
  // r.
  if (s.spectator_seats > 0)
    tables[count++] = {"lobby_spectators", "Spectators", s.spectators, s.spectator_present, 0, s.spectator_seats,
                       s.first_spectator_slot, true, "S"};
  for (int k = 0; k < count; ++k) {
    if (k > 0) ImGui::Spacing();
    seat_table(m, t, table, tables[k], tables, count, hosting);
    // The note follows console B, the second table, when both of its seats are empty.
    if (s.linked_layout && k == 1 && !s.player_present[2] && !s.player_present[3])
      muted(t, zivo_tr("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
  }
  // The conditions repeat those p2_card_toggle uses for an in-use card, so the note and the lit
  // icon agree.
  if (max > 1 && s.player_present[1] && table->set_card_offer && zivo_netplay_card_state(m) >= 0) {
    const ZivoLobbyMember& p2 = s.players[1];
    bool allowed = !table->guest_cards_allowed || table->guest_cards_allowed(ud) != 0;
    if (p2.can_bring_card && p2.has_slot1_card && p2.offers_card && allowed) {
      snprintf(line, sizeof line, zivo_tr("P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match."),
               p2.name);
      muted(t, line);
      record_text(line);
    }
  }
  // Only the first spectating host found is described.
  for (int r = 0; r < s.spectator_seats; ++r)
    if (s.spectator_present[r] && s.spectators[r].host) {
      wrapped_in(t, kThemeTextDim,
                 zivo_tr(hosting ? "You are hosting from the spectator table: you keep save states and the host "
                                   "controls; your controller is not in the game."
                                 : "The host is spectating and still runs the match."),
                 ImGui::GetContentRegionAvail().x);
      break;
    }
  bios_note(m, t, s);
  // Swap states as handled here: 1 waits, -1 shows the refusal until OK clears it, 2 is cleared at
  // once with no message; a service without the callback counts as 0.
  int swap = table->swap_state ? table->swap_state(ud) : 0;
  if (swap == 1) {
    muted(t, zivo_tr("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
  } else if (swap == -1) {
    error_text(t, zivo_tr("That player kept their seat."));
    ImGui::SameLine();
    if (ImGui::SmallButton("OK##swapres") && table->clear_swap_state) table->clear_swap_state(ud);
  } else if (swap == 2 && table->clear_swap_state) {
    table->clear_swap_state(ud);
  }
  double left = g_decline_until - ImGui::GetTime();
  if (left > 0) {
    // Whole seconds are rounded up: 12.3 seconds left shows as 13.
    snprintf(line, sizeof line, zivo_tr("Declining seat requests for another %d s."), (int)left + 1);
    muted(t, line);
    record_text(line);
  }
  // The hint is shown only to a host who can move or kick.
  if (hosting && (table->move_member || table->kick_member)) {
    ImGui::Spacing();
    muted(t, zivo_tr(s.spectator_seats > 0
                         ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                         : "Drag a row to move a player to another seat."));
  }
}

// Shows the modal that asks the local player whether to accept another player's swap request, and
// answers the service with the choice.
void swap_question(const ZivoTheme* t, const ZivoNetplayService* table, const ZivoRoomSnapshot& s) {
  if (!table->incoming_swap) return;
  void* ud = table->user;
  // who and from outlive the frame because the modal is drawn on later frames, after the request
  // has been read.
  static char who[64];
  static int from = -1;
  char name[64] = "";
  int slot = -1;
  // A nonzero return means a request is waiting; a request read while the modal is already open
  // does not replace who and from.
  if (table->incoming_swap(ud, name, sizeof name, &slot) != 0) {
    if (g_decline_until > ImGui::GetTime()) {
      // Inside the decline window every request is refused without opening the modal.
      if (table->answer_swap) table->answer_swap(ud, 0);
    } else if (!ImGui::IsPopupOpen("Swap seats?")) {
      // Forces termination in case the service filled all 64 bytes.
      name[63] = 0;
      text_copy(who, sizeof who, name);
      from = slot;
      ImGui::OpenPopup("Swap seats?");
    }
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  char line[200];
  snprintf(line, sizeof line, zivo_tr("%s wants to swap seats with you."), who[0] ? who : zivo_tr("Another player"));
  ImGui::TextUnformatted(line);
  record_text(line);
  if (from >= 0) {
    // A slot at or past first_spectator_slot is a spectator seat: with first_spectator_slot 4,
    // slot 5 reads as S2; otherwise slot 0 reads as P1.
    if (s.spectator_seats > 0 && from >= s.first_spectator_slot)
      snprintf(line, sizeof line,
               zivo_tr("They are watching from S%d; you would move there and they would take your seat."),
               from - s.first_spectator_slot + 1);
    else
      snprintf(line, sizeof line, zivo_tr("They are in P%d; you would move there."), from + 1);
    muted(t, line);
    record_text(line);
  }
  ZivoModalKey key = zivo_modal_key();
  // The modal's accept and cancel keys act like the two buttons.
  if (button(zivo_tr("Swap"), ImVec2(120, 0), "swap:Swap") || key == kZivoModalKeyAccept) {
    if (table->answer_swap) table->answer_swap(ud, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (button(zivo_tr("Keep my seat"), ImVec2(140, 0), "swap:Keep my seat") || key == kZivoModalKeyCancel) {
    if (table->answer_swap) table->answer_swap(ud, 0);
    // Declining also refuses further requests for 30 seconds.
    g_decline_until = ImGui::GetTime() + 30;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Shows the "Game ROM needed" modal while the local player has no usable game file, until they
// select one or press Later.
void rom_needed(ZivoModel* m, const ZivoTheme* t) {
  bool ready = zivo_local_ready(m);
  // Becoming ready resets both flags, so losing readiness later brings the reminder back.
  if (ready) {
    g_rom_needed_dismissed = false;
    g_rom_needed_open = false;
  } else if (!g_rom_needed_dismissed && !zivo_browser_is_open() && !g_rom_needed_open) {
    g_rom_needed_open = true;
  }
  if (g_rom_needed_open && !ImGui::IsPopupOpen("Game ROM needed")) {
    ImGui::OpenPopup("Game ROM needed");
    // A rig counts the openings (the dialog's own label stays recorded after it closed).
    static int openings;
    char label[48];
    snprintf(label, sizeof label, "opened:Game ROM needed:%d", ++openings);
    zivo_record_item(label);
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Game ROM needed", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  zivo_record_item("dialog:Game ROM needed");
  // Falls back to "ROM" and "this game" when the model has no word or title.
  const char* word = m->file_word && *m->file_word ? m->file_word : "ROM";
  const char* title = m->title && *m->title ? m->title : "this game";
  char line[400];
  snprintf(line, sizeof line, zivo_tr("Every player runs the match from their own copy of %s. Select your %s so the match can start."),
           title, word);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  ImGui::TextUnformatted(line);
  ImGui::PopTextWrapPos();
  record_text(line);
  // A selected game that still leaves the player not ready is reported as not recognised, naming
  // the part after the last '/'.
  if (m->game_selected) {
    const char* path = zivo_model_game_path(m);
    const char* base = path ? strrchr(path, '/') : nullptr;
    snprintf(line, sizeof line, zivo_tr("%s is not a recognized copy of %s."), base ? base + 1 : path ? path : "", title);
    error_text(t, line);
    record_text(line);
  }
  char select[64];
  snprintf(select, sizeof select, zivo_tr("Select %s\xE2\x80\xA6"), word);
  ZivoModalKey key = zivo_modal_key();
  // Selecting keeps the modal open; once the player becomes ready, the flag reset at the top
  // closes it on a later frame.
  if (button(select, ImVec2(180, 0), "rom:Select") || key == kZivoModalKeyAccept) zivo_pick_game_file(m);
  ImGui::SameLine();
  if (button(zivo_tr("Later"), ImVec2(120, 0), "rom:Later") || key == kZivoModalKeyCancel) {
    g_rom_needed_dismissed = true;
    g_rom_needed_open = false;
  }
  // Closing follows the flag, so both Later and readiness end the modal here.
  if (!g_rom_needed_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Shows the Lobby Settings modal with the room info and the match settings while the UI flag is
// set, and writes the close state back to that flag.
void lobby_settings(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  if (ui.lobby_settings_open && !ImGui::IsPopupOpen("Lobby Settings")) ImGui::OpenPopup("Lobby Settings");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Fixed 520-pixel width; a height of 0 lets the modal fit its contents.
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Always);
  bool open = ui.lobby_settings_open != 0;
  // The title-bar close writes false into open; when the modal is not showing at all, the flag is
  // cleared so the footer button has to set it again.
  if (!ImGui::BeginPopupModal("Lobby Settings", &open)) {
    ui.lobby_settings_open = 0;
    return;
  }
  zivo_record_item("dialog:Lobby Settings");
  zivo_netplay_draw_room_info(m, t, table);
  ImGui::Dummy(ImVec2(0, 14));
  zivo_netplay_draw_match_settings(m, t, table, hosting);
  ImGui::Spacing();
  if (button(zivo_tr("Close"), ImVec2(120, 0), "settings:Close") || zivo_modal_key_dismissed()) open = false;
  ui.lobby_settings_open = open;
  if (!open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

// Clears the per-room UI state so the next room starts with no LAN flag, closed dialogs, no joined
// seat count and a fresh ROM reminder.
void zivo_netplay_room_left(ZivoModel* m) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  m->lan_lobby = 0;
  ui.lobby_settings_open = 0;
  ui.lobby_mods_open = 0;
  m->joined_max_players = 0;
  g_rom_needed_dismissed = false;
  g_rom_needed_open = false;
}

// Keeps the main window on the lobby screen (7) exactly while the service reports a lobby, and
// returns it to screen 3 when the lobby is gone; both changes reread the match settings.
void zivo_netplay_follow_lobby(ZivoModel* m) {
  if (!m->netplay_present) return;
  const ZivoNetplayService* t = m->netplay;
  bool lobby = in_lobby(m, t);
  if (lobby && m->screen != 7) {
    zivo_set_screen(m, 7);
    zivo_netplay_match_settings_reread();
  } else if (!lobby && m->screen == 7) {
    ZivoNetplayUi& ui = zivo_netplay_ui();
    m->lan_lobby = 0;
    ui.lobby_settings_open = 0;
    ui.lobby_mods_open = 0;
    zivo_netplay_match_settings_reread();
    zivo_set_screen(m, 3);
    // Cleared on the way back to screen 3, as the footer's Leave button also does.
    m->lobby_list_pending = 0;
  }
}

// Draws the room body; each frame it pumps the service, takes its errors, pushes the card state
// and the local ready flag, takes a pending launch, then draws the seats, the chat and the room's
// dialogs from a fresh snapshot.
void zivo_netplay_draw_lobby_room(ZivoModel* m, const ZivoTheme* t) {
  const ZivoNetplayService* table = table_of(m);
  if (!table) return;
  void* ud = table->user;
  zivo_netplay_display_choice(m);
  // Pumping first lets the snapshot taken below see the latest state.
  if (table->pump) table->pump(ud);
  zivo_netplay_take_error(m, table);
  int card = zivo_netplay_card_state(m);
  // The third argument of -1 is passed on every frame, unlike the card click, which passes 0 or 1.
  if (table->set_card_offer && card >= 0) table->set_card_offer(ud, card, -1);
  if (table->set_local_ready) table->set_local_ready(ud, zivo_local_ready(m) ? 1 : 0);
  if (table->launch_pending && table->launch_pending(ud)) zivo_netplay_take_launch(m);
  // Once the service reports no lobby, only a short notice is drawn; zivo_netplay_follow_lobby
  // changes the screen.
  if (!in_lobby(m, table)) {
    muted(t, zivo_tr("Leaving lobby\xE2\x80\xA6"));
    return;
  }
  zivo_netplay_room_snapshot(m, table, &g_snapshot);
  float w = ImGui::GetContentRegionAvail().x;
  // From 920 pixels the seats and the chat sit side by side: seats get w - 400, then a 20-pixel
  // gap and a 380-pixel side panel. Narrower windows stack them, with a 320-pixel chat.
  bool wide = w >= 920;
  if (wide)
    ImGui::BeginChild("lobby_seats", ImVec2(w - 400, 0), false);
  else
    zivo_begin_growing_child("lobby_seats", 0, false);
  draw_players(m, t, table, g_snapshot);
  if (wide) {
    ImGui::EndChild();
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("lobby_side", ImVec2(380, 0), false);
  } else {
    zivo_end_growing_child();
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::BeginChild("lobby_side", ImVec2(0, 320), false);
  }
  if (table->send_lobby_chat && table->lobby_chat_count && table->get_lobby_chat) {
    ZivoChatSlots slots{table->send_lobby_chat, table->lobby_chat_count,
                        reinterpret_cast<int (*)(void*, int, ZivoChatLine*)>(table->get_lobby_chat)};
    zivo_netplay_chat_panel(m, t, slots, "lobby_chat", "CHAT", "Say hello \xE2\x80\x94 everyone in the room sees this.",
                            "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.",
                            &zivo_netplay_ui().lobby_chat);
  } else {
    heading(t, zivo_tr("CHAT"));
    wrapped_in(t, kThemeTextDim, zivo_tr("This build does not have lobby chat."), 360);
  }
  ImGui::EndChild();
  // The dialogs come after the layout so they open over the finished room, and all of them read
  // this frame's snapshot.
  bool hosting = g_snapshot.hosting != 0;
  lobby_settings(m, t, table, hosting);
  swap_question(t, table, g_snapshot);
  rom_needed(m, t);
  zivo_netplay_lobby_mods_dialog(m, t, table, hosting);
  // The mod files dialog waits until the mods dialog is closed and the local player is ready.
  if (!zivo_netplay_ui().lobby_mods_open && zivo_local_ready(m)) zivo_netplay_mod_files_dialog(m, t, table, hosting);
}

// Draws the room footer at (x, b) with height h and width w: Leave Lobby, Settings or Room Info,
// the mods button when the model has mods, and at the right either PLAY for the host, a select
// button for a guest without a game, or a waiting notice.
void zivo_netplay_draw_lobby_footer(ZivoModel* m, const ZivoTheme* t, float x, float b, float h, float w) {
  const ZivoNetplayService* table = table_of(m);
  if (!table) return;
  ZivoNetplayUi& ui = zivo_netplay_ui();
  zivo_netplay_room_snapshot(m, table, &g_snapshot);
  const ZivoRoomSnapshot& s = g_snapshot;
  bool hosting = s.hosting != 0;
  ImGui::SetCursorScreenPos(ImVec2(x, b));
  // Four colours are pushed for the red Leave button and all four are popped right after it.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  bool leave = button(zivo_tr("Leave Lobby"), ImVec2(150, h), "Leave Lobby");
  ImGui::PopStyleColor(4);
  // Local state is reset before the service leaves, then the screen returns to 3 and the rest of
  // the footer is skipped for this frame.
  if (leave) {
    zivo_netplay_room_left(m);
    if (table->leave_lobby) table->leave_lobby(table->user);
    zivo_set_screen(m, 3);
    m->lobby_list_pending = 0;
    return;
  }
  // Buttons sit at fixed offsets: Leave at x (150 wide), Settings at x + 160, Mods at x + 300, and
  // the 210-wide right slot at x + w - 210.
  ImGui::SetCursorScreenPos(ImVec2(x + 160, b));
  if (button(zivo_tr(hosting ? "Settings" : "Room Info"), ImVec2(130, h), hosting ? "Settings" : "Room Info")) {
    ui.lobby_settings_open = 1;
    // Opening the dialog rereads the match settings so it shows current values.
    zivo_netplay_match_settings_reread();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", zivo_tr(hosting ? "Room address, match settings, and the mod plan"
                                            : "Room address and the settings the host chose"));
  if (m->mods) {
    ImGui::SetCursorScreenPos(ImVec2(x + 300, b));
    if (button(zivo_tr(hosting ? "Mods" : "View Mods"), ImVec2(130, h), hosting ? "room:Mods" : "room:View Mods"))
      ui.lobby_mods_open = 1;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", zivo_tr(hosting ? "Pick the mods everyone in this lobby will run"
                                              : "See the mods the host has enabled for this lobby"));
  }
  ImGui::SetCursorScreenPos(ImVec2(x + w - 210, b));
  bool local_ready = zivo_local_ready(m);
  if (hosting) {
    // The first unmet condition becomes the reason and leaves PLAY disabled; null enables it.
    // Example: two seated, local ready, no files to select, one player not ready gives "Waiting
    // for every player to be ready…".
    const char* why = s.seated < 2            ? "Waiting for another player to join"
                      : !local_ready          ? "Select your copy of the game first"
                      : s.files_to_select > 0 ? "Select the files this lobby's mods need first"
                      : s.not_ready > 0 ? "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"
                      : s.need_files > 0 ? "Waiting for every player to select the files this lobby's mods need"
                                         : nullptr;
    if (zivo_accent_button("##lobby_play", "PLAY", ImVec2(210, h), why == nullptr, true)) zivo_netplay_start_match(m, table);
    if (why && zivo_item_hovered_even_disabled()) tooltip(zivo_tr(why));
  } else if (!local_ready) {
    const char* word = m->file_word && *m->file_word ? m->file_word : "ROM";
    char label[64];
    snprintf(label, sizeof label, zivo_tr("Select %s\xE2\x80\xA6"), word);
    if (zivo_accent_button("##lobby_select_rom", label, ImVec2(210, h), true, false)) zivo_pick_game_file(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("The match cannot start until you select your copy of the game."));
  } else {
    // A ready guest sees text centred in the same 210-pixel slot instead of a button.
    const char* text = zivo_tr("Waiting for the host to start\xE2\x80\xA6");
    ImVec2 size = ImGui::CalcTextSize(text);
    float left = x + w - 210 + (210 - size.x) / 2;
    if (left + size.x > x + w) left = x + w - size.x;  // a longer translation stays inside the footer
    ImGui::GetWindowDrawList()->AddText(ImVec2(left, b + (h - size.y) / 2),
                                        ImGui::GetColorU32(colour(t, kThemeTextDim)), text);
  }
}
