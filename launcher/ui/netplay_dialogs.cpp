// The netplay dialogs: Host Lobby, Join Lobby, Join Direct, Automatch with its "Match found" offer,
// Player Name, Network Settings, the player menu, "Ignored & Blocked" and "Report Message".
// Passwords stay in hidden fields and go to the service only.
#include "launcher/ui/netplay_screens.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_helpers.h"
#include "launcher/core/netplay_ops.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/netplay_common.h"
#include "launcher/ui/widgets.h"

#include <cstring>

using namespace netplay_ui;

namespace {

// Returns the service table only while zivo_netplay_on reports netplay is on, so every dialog
// below reads a null table as "no service" and skips the service calls.
const ZivoNetplayService* table_of(const ZivoModel* m) { return zivo_netplay_on(m) ? m->netplay : nullptr; }
// Sets the shared status line, which Join Lobby and Join Direct show and the automatch calls also
// write; text_copy bounds the text to the field.
void status(ZivoModel* m, const char* text) { text_copy(m->netplay_status, sizeof m->netplay_status, text); }

// The key the modal drawn last by begin_modal answers this frame (Enter its default, Escape its
// cancel).
ZivoModalKey g_key;

// A centred modal opened while OPEN holds; false when it is not drawn this frame.
bool begin_modal(const char* name, bool open, float first_width = 0) {
  // Opens the popup only on a frame where OPEN holds and it isn't already open, so calling this
  // every frame doesn't reopen it.
  if (open && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  // While OPEN is false nothing is drawn; each dialog closes its popup itself with
  // CloseCurrentPopup on the frame its flag drops.
  if (!open) return false;
  // The centring applies only on the frame the window appears, so a modal the player has dragged
  // keeps its place afterwards.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // FIRST_WIDTH fixes only the width on appearing; height 0 together with AlwaysAutoResize lets
  // the content decide the size.
  if (first_width > 0) ImGui::SetNextWindowSize(ImVec2(first_width, 0), ImGuiCond_Appearing);
  // A false return means ImGui isn't drawing the popup, so the caller returns early and must not
  // call EndPopup.
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  // Records, for example, "dialog:Host Lobby" so a test rig can see which modal is showing.
  char label[96];
  snprintf(label, sizeof label, "dialog:%s", name);
  zivo_record_item(label);
  // The key is read once per frame and kept in g_key, so the buttons below test one value; a modal
  // drawn later in the same frame overwrites it.
  g_key = zivo_modal_key();
  return true;
}

// Yields a name only when both functions exist and sign_in_state reports 2; an empty name counts
// as none, so callers fall back to netplay_name.
const char* account_name(const ZivoNetplayService* t) {
  if (!t || !t->sign_in_state || !t->account_name || t->sign_in_state(t->user) != 2) return nullptr;
  const char* n = t->account_name(t->user);
  return n && *n ? n : nullptr;
}

// Character filter for the port fields: returns 0 to keep an ASCII digit and 1 to drop anything
// else, including every character at or above 256.
int digits_only(ImGuiInputTextCallbackData* data) {
  return data->EventChar < 256 && data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

// The bind address of a join; false (with the status set) when no port near 7778 is free.
bool bind_address(ZivoModel* m, char* out, size_t size) {
  // A return of 0 means OUT now holds the address; any other result leaves the status text for the
  // open dialog to show.
  if (zivo_netplay_default_bind_address(out, size) == 0) return true;
  status(m, "No free UDP port near 7778. Try again.");
  return false;
}

}  // namespace

// Seeds the edit buffer from the current display name so the dialog starts from what other players
// already see, and drops any earlier error.
void zivo_netplay_open_player_name(ZivoModel* m) {
  text_copy(zivo_netplay_ui().player_name_edit, sizeof zivo_netplay_ui().player_name_edit, zivo_netplay_display_name(m));
  m->player_name_error[0] = 0;
  m->player_name_open = 1;
}

// Empties the shared password buffer so a password typed for another lobby isn't sent again.
void zivo_netplay_open_join_direct(ZivoModel* m) {
  m->join_password[0] = 0;
  zivo_netplay_ui().join_direct_open = 1;
}

// Checks in order: a hostable dump, then a name, then connects and lists interfaces before showing
// the dialog; with neither account nor name it opens Player Name instead, and Host must be pressed
// again.
void zivo_netplay_begin_host_lobby(ZivoModel* m) {
  const ZivoNetplayService* t = table_of(m);
  if (!zivo_netplay_can_host(m)) {
    status(m, "Mount the supported .cue dump before hosting.");
    return;
  }
  const char* account = account_name(t);
  if (!account && !m->netplay_name[0]) {
    zivo_netplay_open_player_name(m);
    return;
  }
  // Mode 1 is the LAN mode (see the lan flag in the Host Lobby dialog); other modes connect to the
  // service first.
  if (m->netplay_mode != 1) zivo_netplay_connect(m);
  zivo_netplay_list_interfaces(m);
  // Fills a default only when the name is empty, e.g. name "Kit" gives "Kit's Lobby"; a name
  // already typed is kept.
  if (!m->lobby_name[0]) snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", account ? account : m->netplay_name);
  // Clears the previous attempt's error before the dialog shows again.
  zivo_netplay_ui().host_error[0] = 0;
  m->host_lobby_open = 1;
  m->join_password[0] = 0;
}

// Draws Host Lobby each frame while host_lobby_open holds; a successful create or Cancel clears
// the flag, which closes the popup at the end of the same frame.
void zivo_netplay_draw_host_lobby(ZivoModel* m, const ZivoTheme* t) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  // While the dialog is closed the error is kept empty, so it never shows stale text on reopening.
  if (!m->host_lobby_open) ui.host_error[0] = 0;
  if (!begin_modal("Host Lobby", m->host_lobby_open, 520)) return;
  const ZivoNetplayService* table = table_of(m);
  void* ud = table ? table->user : nullptr;
  bool lan = m->netplay_mode == 1;
  muted(t, zivo_tr("Lobby name"));
  ImGui::SetNextItemWidth(430);
  if (ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name)) m->lobby_name_error[0] = 0;
  zivo_record_item("host_lobby_name");
  {
    char label[128];
    snprintf(label, sizeof label, "lobby-name:%s", m->lobby_name);
    zivo_record_item(label);
  }
  if (m->lobby_name_error[0]) error_text(t, m->lobby_name_error);
  // The lobby type picker appears only when the service reports support; any type other than 1 is
  // shown as Standard.
  bool types = table && table->lobby_types_supported && table->lobby_types_supported(ud) != 0;
  int type = types && table->lobby_type ? table->lobby_type(ud) : 0;
  if (types) {
    ImGui::TextUnformatted(zivo_tr("Lobby Type"));
    ImGui::SetNextItemWidth(220);
    static const char* kTypes[2] = {"Standard \xE2\x80\x94 1 console, 2 players", "PSX-Link \xE2\x80\x94 2 consoles, 4 players"};
    if (ImGui::BeginCombo("##host_lobby_kind", zivo_tr(kTypes[type == 1 ? 1 : 0]))) {
      for (int k = 0; k < 2; ++k)
        if (ImGui::Selectable(zivo_tr(kTypes[k]), k == type) && table->set_lobby_type) table->set_lobby_type(ud, k);
      ImGui::EndCombo();
    }
    if (type == 1) {
      ImGui::SameLine();
      ImGui::TextUnformatted(zivo_tr("P1/P2 on console A, P3/P4 on console B"));
    }
    // With types the player count follows the type: 4 for type 1, otherwise 2.
    m->lobby_max_players = type == 1 ? 4 : 2;
  }
  // Clamps the stored count into [2, seats] with seats capped at 8, e.g. seats 2 and a stored 4
  // gives 2.
  int seats = zivo_lobby_max_players(m, lan);
  if (seats > 8) seats = 8;
  if (m->lobby_max_players < 2) m->lobby_max_players = 2;
  if (m->lobby_max_players > seats) m->lobby_max_players = seats;
  // The count can't be chosen when only 2 fits or when the lobby type sets it.
  bool fixed = seats < 3 || types;
  ImGui::SetNextItemWidth(140);
  ImGui::BeginDisabled(fixed);
  char preview[16];
  snprintf(preview, sizeof preview, "%d", m->lobby_max_players);
  if (ImGui::BeginCombo("##host_max_players", preview)) {
    for (int n = 2; n <= seats; ++n) {
      char item[16];
      snprintf(item, sizeof item, "%d", n);
      if (ImGui::Selectable(item, n == m->lobby_max_players)) {
        m->lobby_max_players = n;
        // Each count may come with its own rollback default; a negative answer, or no function,
        // leaves the player's current rollback choice alone.
        int rb = table && table->rollback_default ? table->rollback_default(ud, n) : -1;
        if (rb >= 0) m->rollback_enabled = rb != 0;
      }
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  // Compares against the online seat count so LAN hosts learn online allows more, e.g. LAN 2 and
  // online 4 prints both lines.
  int online_seats = zivo_lobby_max_players(m, false);
  ImGui::SameLine();
  if (lan && !types && seats < online_seats) {
    char line[96];
    snprintf(line, sizeof line, zivo_tr("(LAN / Direct IP rooms are %d-player)"), seats);
    muted(t, line);
    snprintf(line, sizeof line, zivo_tr("Host online for up to %d players."), online_seats);
    muted(t, line);
  } else if (fixed) {
    muted(t, zivo_tr(types ? (type == 1 ? "(set by lobby type)" : "(one console seats 2)") : "(this game is 2-player)"));
  } else {
    // Ends the SameLine above when no note is drawn, so the next row starts on a new line.
    ImGui::NewLine();
  }
  // Spectators are offered only online and only when the service has both getter and setter; the
  // checkbox reads the live value each frame.
  if (!lan && table && table->spectators_allowed && table->set_spectators_allowed) {
    bool on = table->spectators_allowed(ud) != 0;
    if (ImGui::Checkbox(zivo_tr("Allow Spectators"), &on)) table->set_spectators_allowed(ud, on ? 1 : 0);
    ImGui::SameLine();
    char line[64];
    snprintf(line, sizeof line, zivo_tr("up to %d, on top of the players"), 4);
    muted(t, line);
  }
  if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    muted(t, zivo_tr("Advertised IP Address"));
    ImGui::TableNextColumn();
    muted(t, zivo_tr("Port"));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    // With fewer than two interfaces there is nothing to choose, so the address is shown
    // read-only.
    if (m->net_interface_count < 2) {
      zivo_netplay_readonly_field("##host_ip", m->lan_address, sizeof m->lan_address, t);
    } else {
      // Preselects the interface whose address equals lan_address; with no match the first entry
      // is shown.
      int pick = 0;
      for (int k = 0; k < m->net_interface_count; ++k)
        if (strcmp(m->net_interfaces[k][0], m->lan_address) == 0) pick = k;
      // Labels an entry "name (address)" when the interface has a name, else the bare address.
      auto entry = [&](int k, char* out, size_t n) {
        if (m->net_interfaces[k][1][0])
          snprintf(out, n, "%s (%s)", m->net_interfaces[k][1], m->net_interfaces[k][0]);
        else
          snprintf(out, n, "%s", m->net_interfaces[k][0]);
      };
      char shown[160];
      entry(pick, shown, sizeof shown);
      if (ImGui::BeginCombo("##host_ip", shown)) {
        for (int k = 0; k < m->net_interface_count; ++k) {
          entry(k, shown, sizeof shown);
          if (ImGui::Selectable(shown, k == pick)) {
            text_copy(m->lan_address, sizeof m->lan_address, m->net_interfaces[k][0]);
            // The pick becomes both the advertised and the preferred address and is written to
            // settings at once.
            text_copy(m->preferred_address, sizeof m->preferred_address, m->net_interfaces[k][0]);
            zivo_netplay_settings_write(m);
          }
        }
        ImGui::EndCombo();
      }
    }
    zivo_record_item("host_ip");
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##host_port", m->host_port, sizeof m->host_port, ImGuiInputTextFlags_CallbackCharFilter, digits_only);
    zivo_record_item("host_port");
    // Settings are written only when editing of the port ends, not on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) zivo_netplay_settings_write(m);
    ImGui::EndTable();
  }
  ImGui::TextUnformatted(zivo_tr("Password (optional)"));
  ImGui::SetNextItemWidth(430);
  ImGui::InputText("##host_password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
  zivo_record_item("host_password");
  // Cancel or Escape closes the dialog and drops the error.
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "host:Cancel") || g_key == kZivoModalKeyCancel) {
    ui.host_error[0] = 0;
    m->host_lobby_open = 0;
  }
  ImGui::SameLine();
  bool can_host = zivo_netplay_can_host(m);
  // Rejects an empty address and the two placeholder texts lan_address can hold, "Unavailable" and
  // "Detecting...".
  bool address_ok = m->lan_address[0] && strcmp(m->lan_address, "Unavailable") != 0 &&
                    strcmp(m->lan_address, "Detecting...") != 0;
  bool enabled = digits_port(m->host_port) && address_ok && can_host;
  ImGui::BeginDisabled(!enabled);
  // Enter counts as Create even while the button is disabled, which is why the step below also
  // tests enabled.
  bool create = button(zivo_tr("Create Lobby"), ImVec2(150, 0), "Create Lobby") || g_key == kZivoModalKeyAccept;
  ImGui::EndDisabled();
  // The tooltip shows on hover even though the button is disabled.
  if (!can_host && zivo_item_hovered_even_disabled()) tooltip(zivo_tr("Mount the supported .cue dump for netplay."));
  if (create && enabled) {
    // A one-pass loop, so each failed check can break out with its message and leave the dialog
    // open.
    do {
      // The service may refuse the name; the error shows under the name field until it is edited.
      if (m->lobby_name[0] && table && table->name_rejected && table->name_rejected(ud, m->lobby_name)) {
        text_copy(m->lobby_name_error, sizeof m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        break;
      }
      // Checked again here because Enter can reach this point on the same frame the dump stops
      // being hostable.
      if (!zivo_netplay_can_host(m)) {
        text_copy(ui.host_error, sizeof ui.host_error, "Disc TOC not valid for netplay.");
        break;
      }
      // Without create_lobby nothing happens and the dialog stays open.
      if (!table || !table->create_lobby) break;
      // Online hosts connect before creating; LAN hosts don't need the server.
      if (!lan) zivo_netplay_connect(m);
      char address[96];
      snprintf(address, sizeof address, "%s:%s", m->lan_address[0] ? m->lan_address : "127.0.0.1",
               m->host_port[0] ? m->host_port : "7777");
      int port = zivo_netplay_parse_port(address);
      char taken_online[160], taken_lan[160];
      // Both messages are built before branching so a -4 from create_lobby can reuse the one for
      // the current mode.
      snprintf(taken_online, sizeof taken_online, zivo_tr("No free UDP port near %s. Try again."), m->host_port);
      snprintf(taken_lan, sizeof taken_lan, zivo_tr("Port %s is already in use. Choose a different port for this LAN lobby."),
               m->host_port);
      if (!lan) {
        // Online, up to 32 ports from the asked one are tried and the address is rewritten to the
        // free one; LAN needs the typed port to be free as typed.
        int free_port = zivo_netplay_find_free_port(port, 32);
        if (free_port <= 0 || (free_port != port && zivo_netplay_set_port(address, sizeof address, free_port) != 0)) {
          text_copy(ui.host_error, sizeof ui.host_error, taken_online);
          break;
        }
      } else if (!zivo_netplay_port_free(port)) {
        text_copy(ui.host_error, sizeof ui.host_error, taken_lan);
        break;
      }
      const char* name = m->lobby_name[0] ? m->lobby_name : "Netplay Lobby";
      // Clamped again because seats may differ from when the count was stored, e.g. a stored 6
      // with 4 seats sends 4.
      int max = m->lobby_max_players < 2 ? 2 : m->lobby_max_players > seats ? seats : m->lobby_max_players;
      // Rollback, prediction and delay are given to the service before create_lobby so the new
      // lobby starts with them.
      if (table->set_rollback_enabled) table->set_rollback_enabled(ud, m->rollback_enabled ? 1 : 0);
      if (table->set_input_prediction) table->set_input_prediction(ud, m->input_prediction);
      if (table->set_input_delay) table->set_input_delay(ud, m->input_delay);
      int r = table->create_lobby(ud, name, address, m->join_password, &m->settings, lan ? 1 : 0, max);
      // -4 is reported with the same port-in-use text as the checks above.
      if (r == -4) {
        text_copy(ui.host_error, sizeof ui.host_error, lan ? taken_lan : taken_online);
        break;
      }
      // Any other nonzero result is a generic failure; the dialog stays open showing it.
      if (r != 0) {
        text_copy(ui.host_error, sizeof ui.host_error, "Could not create lobby.");
        break;
      }
      // Stores the port actually used, e.g. 7777 busy and 7778 free turns host_port into "7778".
      snprintf(m->host_port, sizeof m->host_port, "%d", zivo_netplay_parse_port(address));
      text_copy(m->lan_lobby_address, sizeof m->lan_lobby_address, address);
      m->joined_max_players = max;
      text_copy(m->preferred_address, sizeof m->preferred_address, m->lan_address);
      zivo_netplay_settings_write(m);
      ui.host_error[0] = 0;
      // An online lobby created without a lobby server connection is still marked as a LAN lobby.
      bool connected = table->lobby_server_connected && table->lobby_server_connected(ud);
      m->lan_lobby = lan || !connected;
      m->host_lobby_open = 0;
    } while (false);
  }
  if (ui.host_error[0]) {
    wrapped_in(t, kThemeWarn, ui.host_error, 480);
    record_text(ui.host_error);
  }
  // Closes on the same frame the flag dropped, before EndPopup pairs with BeginPopupModal.
  if (!m->host_lobby_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Join Lobby asks only for a password; the lobby is the one selected in the list, identified by
// m->selected_lobby.
void zivo_netplay_draw_join_lobby(ZivoModel* m, const ZivoTheme* t) {
  if (!begin_modal("Join Lobby", m->join_lobby_open)) return;
  const ZivoNetplayService* table = table_of(m);
  ImGui::TextUnformatted(zivo_tr("Password"));
  ImGui::SetNextItemWidth(320);
  ImGui::InputText("##join_password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
  zivo_record_item("join_password");
  if (m->netplay_status[0]) {
    error_text(t, m->netplay_status);
    record_text(m->netplay_status);
  }
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "join:Cancel") || g_key == kZivoModalKeyCancel) m->join_lobby_open = 0;
  ImGui::SameLine();
  // Join needs both get_lobby and join_lobby; without them the button and Enter do nothing.
  if ((button(zivo_tr("Join"), ImVec2(120, 0), "join:Join") || g_key == kZivoModalKeyAccept) && table && table->get_lobby && table->join_lobby) {
    ZivoLobbyRow row;
    memset(&row, 0, sizeof row);
    char bind[64];
    // The row is fetched again at join time because the selected lobby may have left the list.
    if (!table->get_lobby(table->user, m->selected_lobby, &row)) {
      status(m, "Selected lobby is no longer available.");
    } else if (bind_address(m, bind, sizeof bind)) {
      // Forces a terminator at the last byte so the address is a string before it reaches
      // join_lobby.
      row.address[sizeof row.address - 1] = 0;
      int r = table->join_lobby(table->user, row.address, m->join_password, bind);
      if (r == 0) {
        // Rows whose address starts with "lan:" are LAN lobbies; the prefix is stripped for
        // lan_lobby_address, and online joins store an empty one.
        bool lan = strncmp(row.address, "lan:", 4) == 0;
        m->lan_lobby = lan;
        text_copy(m->lan_lobby_address, sizeof m->lan_lobby_address, lan ? row.address + 4 : "");
        // Uses the row's player count when it is at least 2, otherwise the mode's default count.
        m->joined_max_players = row.max_players >= 2 ? row.max_players : zivo_lobby_max_players(m, lan);
        m->netplay_status[0] = 0;
        m->join_lobby_open = 0;
      } else {
        // -2 and -3 get their own messages; every other failure gets the generic one, and the
        // dialog stays open.
        status(m, r == -2 ? "Incorrect password." : r == -3 ? "No LAN/Direct IP lobby at that address." : "Could not join lobby.");
      }
    }
  }
  if (!m->join_lobby_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Join Direct joins a LAN lobby by typed address and port, using the same join_lobby call as the
// list with a "lan:" address.
void zivo_netplay_draw_join_direct(ZivoModel* m, const ZivoTheme* t) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  if (!begin_modal("Join Direct", ui.join_direct_open)) return;
  const ZivoNetplayService* table = table_of(m);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  ImGui::TextUnformatted(zivo_tr(
      "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts announce "
      "via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room open. Use their "
      "LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. Online (Vask) lobbies: join "
      "from the server list instead."));
  ImGui::PopTextWrapPos();
  ImGui::TextUnformatted(zivo_tr("Host IP"));
  ImGui::SetNextItemWidth(280);
  ImGui::InputText("##join_host", m->join_address, 64);
  zivo_record_item("join_host");
  ImGui::TextUnformatted(zivo_tr("Port"));
  ImGui::SetNextItemWidth(160);
  ImGui::InputText("##join_port", m->join_port, sizeof m->join_port, ImGuiInputTextFlags_CallbackCharFilter, digits_only);
  zivo_record_item("join_port");
  ImGui::TextUnformatted(zivo_tr("Password (optional)"));
  ImGui::SetNextItemWidth(280);
  ImGui::InputText("##join_direct_password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
  if (m->netplay_status[0]) {
    error_text(t, m->netplay_status);
    record_text(m->netplay_status);
  }
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "direct:Cancel") || g_key == kZivoModalKeyCancel) ui.join_direct_open = 0;
  ImGui::SameLine();
  // Join needs a host address and a port of 1 to 65535 written in digits only.
  bool enabled = m->join_address[0] && digits_port(m->join_port);
  ImGui::BeginDisabled(!enabled);
  bool join = button(zivo_tr("Join Direct"), ImVec2(140, 0), "direct:Join Direct") || g_key == kZivoModalKeyAccept;
  ImGui::EndDisabled();
  if (join && enabled && table && table->join_lobby) {
    char address[96], bind[64];
    // The precisions cap the host at 60 and the port at 15 characters, so "lan:" plus both and the
    // colon fit in 80 of the 96 bytes.
    snprintf(address, sizeof address, "lan:%.60s:%.15s", m->join_address[0] ? m->join_address : "127.0.0.1",
             m->join_port[0] ? m->join_port : "7777");
    if (bind_address(m, bind, sizeof bind)) {
      int r = table->join_lobby(table->user, address, m->join_password, bind);
      if (r == 0) {
        m->lan_lobby = 1;
        // Skips the four-character "lan:" prefix, leaving "host:port".
        text_copy(m->lan_lobby_address, sizeof m->lan_lobby_address, address + 4);
        m->joined_max_players = zivo_lobby_max_players(m, true);
        m->netplay_status[0] = 0;
        ui.join_direct_open = 0;
      } else {
        status(m, r == -2   ? "Incorrect password."
                  : r == -3 ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                              "forwarded, and the firewall allows the game port."
                            : "Could not join (lobby full, already started, or game/version mismatch).");
      }
    }
  }
  if (!ui.join_direct_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Leaves the queue when queued; otherwise more than one queue opens the picker, and zero or one
// joins with an empty id, a missing join_queue counting as failure.
void zivo_netplay_automatch_toggle(const ZivoNetplayService* table, bool queued, ZivoModel* m) {
  if (!table) return;
  void* ud = table->user;
  if (queued) {
    if (table->leave_queue) table->leave_queue(ud);
    return;
  }
  if (table->queue_count && table->queue_count(ud) > 1) {
    zivo_netplay_ui().automatch_open = 1;
    return;
  }
  int r = table->join_queue ? table->join_queue(ud, "") : 1;
  if (r != 0) {
    const char* why = table->matchmaking_message ? table->matchmaking_message(ud) : nullptr;
    status(m, why && *why ? why : "Could not join the automatch queue.");
  } else {
    m->netplay_status[0] = 0;
  }
}

// Draws two modals: the queue picker while automatch_open holds, then the "Match found" offer
// driven by the service's automatch state.
void zivo_netplay_draw_automatch(ZivoModel* m, const ZivoTheme* t) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  const ZivoNetplayService* table = table_of(m);
  void* ud = table ? table->user : nullptr;
  if (begin_modal("Automatch", ui.automatch_open)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
    ImGui::TextUnformatted(zivo_tr("Pick a queue. The server owns these settings for the whole match -- both players agreed "
                                   "to them by queueing here, so neither side can change them once a pair is found."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    int count = table && table->queue_count ? table->queue_count(ud) : 0;
    for (int i = 0; i < count; ++i) {
      ZivoMatchQueue q;
      memset(&q, 0, sizeof q);
      // Queues the service can't return are skipped, so fewer buttons than count may show.
      if (!table->get_queue || !table->get_queue(ud, i, &q)) continue;
      // Terminates each field at a fixed last byte so the prints below stop inside the struct.
      q.id[47] = q.label[63] = q.description[127] = q.release[51] = 0;
      ImGui::PushID(i);
      char record[80];
      snprintf(record, sizeof record, "queue:%s", q.id);
      // Shows the label, or the id when the label is empty, and records the button as
      // "queue:<id>".
      if (button(q.label[0] ? q.label : q.id, ImVec2(280, 34), record)) {
        int r = table->join_queue ? table->join_queue(ud, q.id) : 1;
        if (r != 0) {
          const char* why = table->matchmaking_message ? table->matchmaking_message(ud) : nullptr;
          status(m, why && *why ? why : "Could not join the automatch queue.");
        } else {
          m->netplay_status[0] = 0;
        }
        // The picker closes whether or not the join worked; a failure shows through the status
        // line.
        ui.automatch_open = 0;
      }
      if (q.description[0]) muted(t, q.description);
      if (q.release[0]) {
        char line[80];
        snprintf(line, sizeof line, zivo_tr("Release %s"), q.release);
        muted(t, line);
      }
      ImGui::PopID();
    }
    if (count == 0) error_text(t, zivo_tr("This server has no automatch queues."));
    if (button(zivo_tr("Cancel"), ImVec2(120, 0), "automatch:Cancel") || g_key == kZivoModalKeyCancel)
      ui.automatch_open = 0;
    if (!ui.automatch_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // States 2 and 3 mean an offer exists; match_offer_shown latches so the modal opens once per
  // offer, and leaving those states resets both flags for the next one.
  int state = table && table->automatch_state ? table->automatch_state(ud) : 0;
  bool offer = state == 2 || state == 3;
  if (offer && !ui.match_offer_shown) {
    ui.match_offer_shown = 1;
    ui.match_found_open = 1;
  } else if (!offer) {
    ui.match_offer_shown = 0;
    ui.match_found_open = 0;
  }
  // Reaching past here needs a table: without one the state is 0, so match_found_open stays
  // cleared.
  if (!begin_modal("Match found", ui.match_found_open != 0)) return;
  ZivoMatchOffer o;
  memset(&o, 0, sizeof o);
  bool has = table->get_match_offer && table->get_match_offer(ud, &o);
  // Terminates the fields; region keeps at most three characters for the flag.
  o.opponent[63] = o.handle[63] = o.queue[63] = o.region[3] = 0;
  if (has) {
    zivo_region_flag(t, o.region);
    ImGui::TextUnformatted(o.opponent[0] ? o.opponent : zivo_tr("Opponent"));
    record_as("opponent:", o.opponent[0] ? o.opponent : zivo_tr("Opponent"));
    if (o.handle[0]) {
      ImGui::SameLine();
      char h[80];
      snprintf(h, sizeof h, "@%s", o.handle);
      muted(t, h);
    }
    ImGui::Spacing();
    char line[128];
    if (o.queue[0]) {
      snprintf(line, sizeof line, zivo_tr("Queue: %s"), o.queue);
      muted(t, line);
      record_text(line);
    }
    // A negative latency means the service doesn't know it.
    if (o.latency_ms < 0)
      snprintf(line, sizeof line, "%s", zivo_tr("Estimated latency: unknown"));
    else
      snprintf(line, sizeof line, zivo_tr("Estimated latency: ~%d ms"), o.latency_ms);
    ImGui::TextUnformatted(line);
    record_text(line);
  } else {
    ImGui::TextUnformatted(zivo_tr("An opponent is ready."));
  }
  // State 3 only waits on the opponent; state 2 shows the countdown and the Accept and Decline
  // buttons.
  if (state == 3) {
    char line[128];
    snprintf(line, sizeof line, zivo_tr("Waiting for %s to accept..."),
             has && o.opponent[0] ? o.opponent : zivo_tr("the other player"));
    ImGui::TextUnformatted(line);
    record_text(line);
    muted(t, zivo_tr("If they decline you go back to the front of the queue, not the back."));
  } else {
    char line[64];
    snprintf(line, sizeof line, zivo_tr("Auto-declines in %ds"), o.seconds_left);
    // The countdown turns to the warning colour at 5 seconds or less.
    text_in(t, o.seconds_left > 5 ? kThemeInfo : kThemeWarn, line);
    record_text(line);
    // Enter accepts and Escape declines; the modal stays until the service's state leaves 2 and 3.
    if ((button(zivo_tr("Accept"), ImVec2(140, 34), "offer:Accept") || g_key == kZivoModalKeyAccept) &&
        table->answer_match_offer)
      table->answer_match_offer(ud, 1);
    ImGui::SameLine();
    if ((button(zivo_tr("Decline"), ImVec2(140, 34), "offer:Decline") || g_key == kZivoModalKeyCancel) &&
        table->answer_match_offer)
      table->answer_match_offer(ud, 0);
    muted(t, zivo_tr("Declining or letting this lapse puts you on a short queue cooldown."));
  }
  ImGui::EndPopup();
}

// Player Name edits a scratch buffer; nothing reaches the model or service until Save passes the
// checks below.
void zivo_netplay_draw_player_name(ZivoModel* m, const ZivoTheme* t) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  if (!begin_modal("Player Name", m->player_name_open)) return;
  const ZivoNetplayService* table = table_of(m);
  void* ud = table ? table->user : nullptr;
  // The sign-in widget's result picks both the label and which save path runs.
  bool signed_in = zivo_netplay_sign_in_widget(m, t);
  ImGui::TextUnformatted(zivo_tr(signed_in ? "Display name (other players see this)" : "Player name"));
  ImGui::SetNextItemWidth(320);
  bool enter = ImGui::InputText("##player_name", ui.player_name_edit, sizeof ui.player_name_edit,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  zivo_record_item("player_name");
  if (ImGui::IsItemEdited()) m->player_name_error[0] = 0;
  if (m->player_name_error[0]) wrapped_in(t, kThemeWarn, m->player_name_error, 320);
  // Cancel restores the shown name; if there is still no name, it clears player_name_asked and
  // switches to screen 0.
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "name:Cancel") || g_key == kZivoModalKeyCancel) {
    text_copy(ui.player_name_edit, sizeof ui.player_name_edit, zivo_netplay_display_name(m));
    m->player_name_open = 0;
    m->player_name_error[0] = 0;
    if (!zivo_netplay_display_name(m)[0]) {
      m->player_name_asked = 0;
      zivo_set_screen(m, 0);
    }
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!ui.player_name_edit[0]);
  bool save = button(zivo_tr("Save"), ImVec2(120, 0), "name:Save") || g_key == kZivoModalKeyAccept;
  ImGui::EndDisabled();
  // Saves on the Save button, Enter as the modal key, or Enter in the field; an empty name never
  // saves.
  if ((save || enter) && ui.player_name_edit[0]) {
    const char* rejected = "That name can't be used. Please pick another one.";
    // Three outcomes: a name the service rejects shows an error, signed-out players set the local
    // name, signed-in players set the account name.
    if (table && table->name_rejected && table->name_rejected(ud, ui.player_name_edit)) {
      text_copy(m->player_name_error, sizeof m->player_name_error, rejected);
    } else if (!signed_in) {
      // The lobby name follows the new player name only if empty or still the old default, e.g.
      // "Kit's Lobby" becomes "Rae's Lobby" when Kit is renamed Rae; a custom lobby name is kept.
      char old_default[96];
      snprintf(old_default, sizeof old_default, "%s's Lobby", m->netplay_name);
      bool follows = !m->lobby_name[0] || strcmp(m->lobby_name, old_default) == 0;
      // Stored in both the model and its settings copy.
      text_copy(m->netplay_name, sizeof m->netplay_name, ui.player_name_edit);
      text_copy(m->settings.netplay_name, sizeof m->settings.netplay_name, ui.player_name_edit);
      if (follows) {
        const char* account = account_name(table);
        snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", account ? account : m->netplay_name);
      }
      if (table && table->set_player_name) table->set_player_name(ud, m->netplay_name);
      m->player_name_open = 0;
      m->player_name_error[0] = 0;
    } else if (table && table->set_account_name && table->set_account_name(ud, ui.player_name_edit) != 0) {
      text_copy(m->player_name_error, sizeof m->player_name_error, rejected);
    } else {
      if (table && table->set_player_name) table->set_player_name(ud, ui.player_name_edit);
      m->player_name_open = 0;
      m->player_name_error[0] = 0;
    }
  }
  if (!m->player_name_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Copies the service's current URL into the edit buffer on opening, so edits apply only on Save.
void zivo_netplay_open_network_settings(ZivoModel* m) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  const ZivoNetplayService* table = table_of(m);
  const char* url = table && table->lobby_url ? table->lobby_url(table->user) : nullptr;
  text_copy(ui.network_url, sizeof ui.network_url, url ? url : "");
  ui.network_settings_open = 1;
}

void zivo_netplay_draw_network_settings(ZivoModel* m, const ZivoTheme* t) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  if (!begin_modal("Network Settings", ui.network_settings_open, 520)) return;
  const ZivoNetplayService* table = table_of(m);
  muted(t, zivo_tr("Lobby server URL"));
  ImGui::SetNextItemWidth(440);
  bool enter = ImGui::InputText("##lobby_server_url", ui.network_url, sizeof ui.network_url,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  zivo_record_item("lobby_server_url");
  ImGui::Spacing();
  // Cancel reloads the service's URL so a later open doesn't show the abandoned edit.
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "network:Cancel") || g_key == kZivoModalKeyCancel) {
    const char* url = table && table->lobby_url ? table->lobby_url(table->user) : nullptr;
    text_copy(ui.network_url, sizeof ui.network_url, url ? url : "");
    ui.network_settings_open = 0;
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!ui.network_url[0]);
  bool save = button(zivo_tr("Save"), ImVec2(120, 0), "network:Save") || g_key == kZivoModalKeyAccept;
  ImGui::EndDisabled();
  // Save sets the URL on the service and in the model, writes settings, then reconnects so the new
  // server is used at once.
  if ((save || enter) && ui.network_url[0]) {
    if (table && table->set_lobby_url) table->set_lobby_url(table->user, ui.network_url);
    text_copy(m->lobby_server_url, sizeof m->lobby_server_url, ui.network_url);
    zivo_netplay_settings_write(m);
    zivo_netplay_connect(m);
    ui.network_settings_open = 0;
  }
  if (!ui.network_settings_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Only in mode 2; attaches a right-click menu to the item drawn just before, under an id resolved
// in the current ID stack.
void zivo_netplay_player_menu(ZivoModel* m, const ZivoTheme* t, const char* account_id, const char* name,
                              const char* message_id) {
  if (m->netplay_mode != 2) return;
  ZivoNetplayUi& ui = zivo_netplay_ui();
  ImGui::OpenPopupOnItemClick("##player_menu", ImGuiPopupFlags_MouseButtonRight);
  if (!ImGui::BeginPopup("##player_menu")) return;
  muted(t, name && *name ? name : zivo_tr("Player"));
  ImGui::Separator();
  if (account_id && *account_id) {
    // listed means ignored or blocked; Ignore toggles between kinds 0 and 1 and is disabled while
    // blocked, Block toggles between 0 and 2.
    bool blocked = zivo_moderation_is_blocked(account_id);
    bool listed = zivo_moderation_kind(account_id) != 0;
    ImGui::BeginDisabled(blocked);
    if (ImGui::MenuItem(zivo_tr("Ignore Player"), nullptr, listed)) zivo_moderation_set(account_id, name, listed ? 0 : 1);
    zivo_record_item("menu:Ignore Player");
    ImGui::EndDisabled();
    if (zivo_item_hovered_even_disabled())
      ImGui::SetTooltip("%s", zivo_tr(blocked ? "Already blocked, which includes this"
                                              : "Hide their chat. They can still be in your lobby."));
    if (ImGui::MenuItem(zivo_tr("Block Player"), nullptr, blocked)) zivo_moderation_set(account_id, name, blocked ? 0 : 2);
    zivo_record_item("menu:Block Player");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", zivo_tr("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
    const ZivoNetplayService* table = table_of(m);
    // Reporting needs a message id and the service's report_messages.
    if (message_id && *message_id && table && table->report_messages) {
      ImGui::Separator();
      if (ImGui::MenuItem(zivo_tr("Report Message..."))) {
        // The precisions cap the copies at 39 and 63 characters; note, reason and error reset so
        // each report starts fresh.
        snprintf(ui.report_message_id, sizeof ui.report_message_id, "%.39s", message_id);
        snprintf(ui.report_name, sizeof ui.report_name, "%.63s", name && *name ? name : "Player");
        ui.report_note[0] = 0;
        ui.report_reason = 0;
        ui.report_error[0] = 0;
        ui.report_open = 1;
      }
      zivo_record_item("menu:Report Message...");
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", zivo_tr("Send this line to the server's moderation queue. The server records what IT "
                                        "relayed, not text from here."));
    }
    ImGui::Separator();
    if (ImGui::MenuItem(zivo_tr("Moderation list..."))) ui.moderation_open = 1;
    zivo_record_item("menu:Moderation list...");
  } else {
    ImGui::TextUnformatted(zivo_tr("Signed-out players cannot be ignored:"));
    muted(t, zivo_tr("there is no account to remember."));
  }
  ImGui::EndPopup();
}

// Lists every ignored or blocked account with a Remove button; kind 2 shows as Blocked, any other
// as Ignored.
void zivo_netplay_draw_moderation(ZivoModel* m, const ZivoTheme* t) {
  (void)m;
  ZivoNetplayUi& ui = zivo_netplay_ui();
  if (!begin_modal("Ignored & Blocked", ui.moderation_open, 520)) return;
  int count = zivo_moderation_count();
  if (count > 0) {
    muted(t, zivo_tr("Names are only labels -- the list follows the account, so renaming does not escape it."));
    ImGui::Spacing();
    if (ImGui::BeginTable("##mod_list", 3)) {
      ImGui::TableSetupColumn(zivo_tr("Player"), ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn(zivo_tr("State"), ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
      for (int i = 0; i < count; ++i) {
        char id[64], name[96];
        int kind = 0;
        // Entries zivo_moderation_get can't read are skipped.
        if (!zivo_moderation_get(i, id, sizeof id, name, sizeof name, &kind)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(name[0] ? name : zivo_tr("(unknown)"));
        ImGui::TableNextColumn();
        if (kind == 2)
          error_text(t, zivo_tr("Blocked"));
        else
          muted(t, zivo_tr("Ignored"));
        ImGui::TableNextColumn();
        bool removed = ImGui::Button(zivo_tr("Remove"), ImVec2(84, 0));
        char label[160];
        snprintf(label, sizeof label, "moderation:Remove:%s", name);
        zivo_record_item(label);
        ImGui::PopID();
        // After a removal the list has changed, so drawing rows stops for this frame; the rest
        // show again on the next.
        if (removed) {
          zivo_moderation_set(id, name, 0);
          break;
        }
      }
      ImGui::EndTable();
    }
  } else {
    ImGui::TextUnformatted(zivo_tr("Nobody is ignored or blocked."));
    muted(t, zivo_tr("Right-click a player's name to add one."));
  }
  ImGui::Spacing();
  // Any modal key closes this dialog, Enter as well as Escape.
  if (button(zivo_tr("Close"), ImVec2(120, 0), "moderation:Close") || g_key != kZivoModalKeyNone) ui.moderation_open = 0;
  if (!ui.moderation_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Report Message sends the reason index and note for the one message chosen in the player menu.
void zivo_netplay_draw_report(ZivoModel* m, const ZivoTheme* t) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  if (!begin_modal("Report Message", ui.report_open, 520)) return;
  static const char* kLabels[7] = {"Harassment", "Hate speech", "Threats", "Sexual content", "Spam", "Cheating claim",
                                   "Something else"};
  muted(t, zivo_tr("Reporting a message from"));
  ImGui::SameLine(0, 5);
  ImGui::TextUnformatted(ui.report_name);
  ImGui::Spacing();
  // Brings the reason back into 0 to 6 before it indexes kLabels.
  if (ui.report_reason < 0 || ui.report_reason > 6) ui.report_reason = 0;
  muted(t, zivo_tr("Reason"));
  ImGui::SetNextItemWidth(260);
  bool reasons = ImGui::BeginCombo("##report_reason", zivo_tr(kLabels[ui.report_reason]));
  zivo_record_item("report_reason");
  if (reasons) {
    for (int i = 0; i < 7; ++i) {
      if (ImGui::Selectable(zivo_tr(kLabels[i]), i == ui.report_reason)) ui.report_reason = i;
      // Records each reason under its untranslated label, whatever the language shown.
      record_as("reason:", kLabels[i]);
    }
    ImGui::EndCombo();
  }
  ImGui::Spacing();
  muted(t, zivo_tr("Anything to add (optional)"));
  ImGui::SetNextItemWidth(460);
  ImGui::InputTextWithHint("##report_note", zivo_tr("What happened, in a sentence"), ui.report_note, sizeof ui.report_note);
  zivo_record_item("report_note");
  wrapped_in(t, kThemeTextDim,
             zivo_tr("The server already has the message and records its own copy, along with a little of the "
                     "conversation around it. Nothing is sent from here except the reason and your note."),
             460);
  if (ui.report_error[0]) error_text(t, ui.report_error);
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "report:Cancel") || g_key == kZivoModalKeyCancel) ui.report_open = 0;
  ImGui::SameLine();
  const ZivoNetplayService* table = table_of(m);
  // Send needs the service's report_messages and a message id.
  bool enabled = table && table->report_messages && ui.report_message_id[0];
  ImGui::BeginDisabled(!enabled);
  bool send = button(zivo_tr("Send Report"), ImVec2(150, 0), "report:Send Report") || g_key == kZivoModalKeyAccept;
  ImGui::EndDisabled();
  if (send && enabled) {
    const char* ids[1] = {ui.report_message_id};
    // A nonzero result keeps the dialog open with an error; success closes it and posts a status
    // line.
    if (table->report_messages(table->user, ids, 1, ui.report_reason, ui.report_note) != 0) {
      text_copy(ui.report_error, sizeof ui.report_error, "Could not send the report. Are you still connected?");
    } else {
      ui.report_open = 0;
      status(m, "Report sent to the moderation queue.");
    }
  }
  if (!ui.report_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
