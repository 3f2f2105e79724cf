// What the lobby room shows about itself and its mods: ROOM (where the lobby can be reached),
// MATCH SETTINGS (connection type, input delay, prediction, the multitap switch), the Lobby Mods
// dialog and "Mod files needed". Mods from a host are fetched only after the player confirmed a
// dialog naming each of them, and a fetched mod is never switched on here.
#include "launcher/ui/netplay_screens.h"

#include "host/config/text_helpers.h"
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_ops.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/mod_options.h"
#include "launcher/ui/widgets.h"
#include "launcher/ui/netplay_common.h"

#include <cstring>
#include <string>
#include <vector>

using namespace netplay_ui;

namespace {

// Set only here and cleared by zivo_netplay_match_settings_reread. While hosting, the match
// settings are pulled from the service once and then kept, until something clears this flag. A
// guest pulls them on every frame whatever its value.
bool g_host_settings_read;
// The download waiting for the player's confirmation: -1 every missing mod, else one mod's index.
int g_confirm_download = -2;

// The text stays in red at the foot of the Lobby Mods dialog while mods_status is non-empty;
// writing 0 into its first byte hides it again.
void mods_message(ZivoModel* m, const char* text) { text_copy(m->mods_status, sizeof m->mods_status, text); }
// Pins v into lo..hi, for example clampi(25, 2, 20) gives 20 and clampi(0, 2, 20) gives 2.
int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The square button's click result is ignored, so it serves only as a hover target. Its tooltip
// uses the even-disabled hover test, so the help still opens inside a BeginDisabled block such as
// a guest's match settings.
void help_button(const char* id, const char* text) {
  ImGui::SameLine();
  ImGui::Button(id, ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
  if (zivo_item_hovered_even_disabled()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

// The download arrow beside a lobby mod: drawn here (the fonts have no arrow glyph), pressable
// only while downloads are offered.
bool download_arrow(const ZivoTheme* t, float side, bool enabled) {
  // The top-left corner is taken before the item is submitted, so the drawing lands on the square
  // that the button or dummy reserves.
  ImVec2 p = ImGui::GetCursorScreenPos();
  bool clicked = false, hovered = false;
  if (enabled) {
    clicked = ImGui::InvisibleButton("##get", ImVec2(side, side));
    hovered = ImGui::IsItemHovered();
  } else {
    // The disabled case reserves the same square without a button, so the row layout does not
    // shift and a click does nothing.
    ImGui::Dummy(ImVec2(side, side));
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec4 c = colour(t, hovered ? kThemeHighlight : kThemeText);
  if (!enabled) c.w *= 0.35f;
  ImU32 u = ImGui::GetColorU32(c);
  if (hovered) dl->AddRectFilled(p, ImVec2(p.x + side, p.y + side), ImGui::GetColorU32(colour(t, kThemeControlHover)), 3);
  // With side 20 the shaft runs from y+4 to y+14.4, the head's base sits 4 px above the shaft's
  // end with its point 1 px below it, and the underline is at y+17 from x+4 to x+16.
  float cx = p.x + side / 2, top = p.y + side * 0.2f, tip = p.y + side * 0.72f;
  dl->AddLine(ImVec2(cx, top), ImVec2(cx, tip), u, 2);
  dl->AddTriangleFilled(ImVec2(cx - side * 0.22f, tip - side * 0.2f), ImVec2(cx + side * 0.22f, tip - side * 0.2f),
                        ImVec2(cx, tip + 1), u);
  dl->AddLine(ImVec2(p.x + side * 0.2f, p.y + side * 0.85f), ImVec2(p.x + side * 0.8f, p.y + side * 0.85f), u, 2);
  return clicked;
}

bool multitap_available(const ZivoModel* m) {
  // True only for the "psx" profile with more than two players; a missing profile or id gives
  // false.
  return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0 && m->player_count > 2;
}

// The confirmation before anything is fetched from the host: every mod it would bring, with its
// version and package id, and the warning that its code runs here.
void download_confirm(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table) {
  // The modal has to be reopened each frame it is wanted, because ImGui closes a popup that is not
  // submitted.
  if (g_confirm_download == -2) return;
  if (!ImGui::IsPopupOpen("Download mods from the host?")) ImGui::OpenPopup("Download mods from the host?");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Download mods from the host?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  zivo_record_item("dialog:Download mods from the host?");
  void* ud = table->user;
  // With g_confirm_download at -1, every not-installed lobby mod is listed; with an index, only
  // that one row is listed, installed or not.
  int count = table->lobby_mod_count ? table->lobby_mod_count(ud) : 0;
  for (int i = 0; i < count; ++i) {
    if (g_confirm_download >= 0 && i != g_confirm_download) continue;
    ZivoLobbyMod mod;
    memset(&mod, 0, sizeof mod);
    if (!table->get_lobby_mod || !table->get_lobby_mod(ud, i, &mod)) continue;
    if (g_confirm_download < 0 && mod.installed) continue;
    // Each fixed field is cut at the index used as its last byte, so the snprintf below always
    // finds an end even if the service filled the field completely.
    mod.name[63] = mod.version[31] = mod.package_id[95] = 0;
    char line[256];
    snprintf(line, sizeof line, "%s %s (%s)", mod.name, mod.version, mod.package_id);
    ImGui::BulletText("%s", line);
    record_text(line);
  }
  ImGui::Spacing();
  wrapped_in(t, kThemeWarn,
             zivo_tr("Downloading runs the host's code on your machine \xE2\x80\x94 only accept mods from a host you "
                     "trust."),
             460);
  ImGui::Spacing();
  bool close = false;
  // The modal key counts the same as pressing Cancel or Download, so the keyboard gets the same
  // paths as the buttons.
  ZivoModalKey key = zivo_modal_key();
  if (button(zivo_tr("Cancel"), ImVec2(120, 0), "download:Cancel") || key == kZivoModalKeyCancel) close = true;
  ImGui::SameLine();
  if (button(zivo_tr("Download"), ImVec2(120, 0), "download:Download") || key == kZivoModalKeyAccept) {
    close = true;
    // For Download All, a missing callback or a non-zero result shows the re-join hint; success
    // clears any earlier message.
    if (g_confirm_download < 0) {
      if (!table->download_missing_mods || table->download_missing_mods(ud) != 0)
        mods_message(m, "The download did not start. Leave and re-join to be offered these mods, or install them "
                        "yourself.");
      else
        m->mods_status[0] = 0;
    } else {
      // The mod is read here only for its name in the messages; a missing get_lobby_mod leaves the
      // name empty. A missing download_mod gives r = 1 and so reports "Could not start".
      ZivoLobbyMod mod;
      memset(&mod, 0, sizeof mod);
      if (table->get_lobby_mod) table->get_lobby_mod(ud, g_confirm_download, &mod);
      mod.name[63] = 0;
      int r = table->download_mod ? table->download_mod(ud, g_confirm_download) : 1;
      char text[256];
      // The -2 result gets its own message, asking the player to wait and retry. Any other
      // non-zero result is reported as a failure to start.
      if (r == -2) {
        snprintf(text, sizeof text, "Already downloading \xE2\x80\x94 let it finish, then get %s.", mod.name);
        mods_message(m, text);
      } else if (r != 0) {
        snprintf(text, sizeof text, "Could not start the download for %s.", mod.name);
        mods_message(m, text);
      } else {
        m->mods_status[0] = 0;
      }
    }
  }
  // Both buttons end here. Resetting to -2 makes the next frame's call return at the first check.
  if (close) {
    g_confirm_download = -2;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// After this, the next hosting draw of MATCH SETTINGS pulls delay, prediction and rollback from
// the service again, instead of keeping the model's values.
void zivo_netplay_match_settings_reread() { g_host_settings_read = false; }

// The frame is drawn at 65% of the panel colour with alpha kept, and the text is dim. The ReadOnly
// flag lets the player select and copy the text while ImGui leaves the buffer unchanged, which is
// why the const text can be passed here. The four pushes must match the PopStyleColor(4) below.
bool zivo_netplay_readonly_field(const char* id, const char* text, size_t size, const ZivoTheme* t) {
  ImVec4 panel = colour(t, kThemePanel);
  ImVec4 bg(panel.x * 0.65f, panel.y * 0.65f, panel.z * 0.65f, panel.w);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
  bool r = ImGui::InputText(id, const_cast<char*>(text), size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
  return r;
}

// A LAN lobby shows its LAN address, port and public address, then returns. Any other lobby shows
// the lobby server and, if the service offers one, the match relay.
void zivo_netplay_draw_room_info(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  heading(t, zivo_tr("ROOM"));
  ImGui::Spacing();
  void* ud = table->user;
  if (m->lan_lobby) {
    char address[64] = "", port[16] = "7777";
    if (m->lan_lobby_address[0]) {
      text_copy(address, sizeof address, m->lan_lobby_address);
      if (char* colon = strrchr(address, ':')) {
        text_copy(port, sizeof port, colon + 1);
        *colon = 0;
      }
    }
    // The public address is requested once per UI state, not every frame. A missing callback, a
    // failure or an empty reply all show "Unavailable", and byte 63 is forced to 0 before that
    // test.
    if (!ui.public_address_asked) {
      ui.public_address_asked = 1;
      ui.public_address[0] = 0;
      if (!table->get_public_address || !table->get_public_address(ud, ui.public_address, sizeof ui.public_address))
        ui.public_address[0] = 0;
      ui.public_address[63] = 0;
      if (!ui.public_address[0]) text_copy(ui.public_address, sizeof ui.public_address, "Unavailable");
    }
    float avail = ImGui::GetContentRegionAvail().x;
    muted(t, zivo_tr("LAN IP Address"));
    // The port label sits 96 px from the right. The IP field is avail-104 wide, which leaves an 8
    // px gap and 96 px for the port field.
    ImGui::SameLine(avail - 96);
    muted(t, zivo_tr("Port"));
    ImGui::SetNextItemWidth(avail - 104);
    zivo_netplay_readonly_field("##lobby_ip", address, sizeof address, t);
    record_text(address);
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(96);
    zivo_netplay_readonly_field("##lobby_port", port, sizeof port, t);
    record_text(port);
    ImGui::Spacing();
    muted(t, zivo_tr("Public IP Address"));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - 8);
    zivo_netplay_readonly_field("##lobby_public_ip", ui.public_address, sizeof ui.public_address, t);
    ImGui::SameLine(0, 8);
    help_button("?", zivo_tr(
        "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
        "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
        "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
        "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect."));
    return;
  }
  char server[256];
  const char* url = table->lobby_url ? table->lobby_url(ud) : nullptr;
  // Fallback order: the service's non-empty URL, then the model's lobby_server_url, then the
  // literal "lobby server".
  text_copy(server, sizeof server, url && *url ? url : m->lobby_server_url[0] ? m->lobby_server_url : "lobby server");
  muted(t, zivo_tr("Lobby Server"));
  ImGui::SetNextItemWidth(-1);
  zivo_netplay_readonly_field("##lobby_server", server, sizeof server, t);
  char relay[200] = "";
  // The comma expression forces a terminator at index 199 before the first byte is tested. The
  // relay block appears only when the callback returns true with non-empty text.
  if (table->match_relay_text && table->match_relay_text(ud, relay, sizeof relay) && (relay[199] = 0, relay[0])) {
    ImGui::Spacing();
    muted(t, zivo_tr("Match Relay"));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(relay);
    ImGui::PopTextWrapPos();
  }
}

void zivo_netplay_draw_match_settings(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting) {
  void* ud = table->user;
  heading(t, zivo_tr("MATCH SETTINGS"));
  if (!hosting) {
    ImGui::SameLine(0, 0);
    muted(t, zivo_tr(" (set by the host)"));
  }
  ImGui::Spacing();
  // A guest re-reads every frame, so changes by the host show up. A host reads once, after which
  // the model holds the values and the setters below push edits. Values from the service are
  // clamped, for example a delay of 1 shows as 2 and a prediction of 40 shows as 16.
  if (!hosting || !g_host_settings_read) {
    g_host_settings_read = true;
    if (table->get_input_delay) m->input_delay = table->get_input_delay(ud);
    if (table->get_input_prediction) m->input_prediction = table->get_input_prediction(ud);
    m->input_delay = clampi(m->input_delay, 2, 20);
    m->input_prediction = clampi(m->input_prediction, 2, 16);
    if (table->get_rollback_enabled) m->rollback_enabled = table->get_rollback_enabled(ud) != 0;
  }
  // Everything down to the final EndDisabled is locked for guests; the inner BeginDisabled calls
  // nest inside it.
  ImGui::BeginDisabled(!hosting);
  int types = table->connection_type_count && table->connection_type_name && table->connection_type
                  ? table->connection_type_count(ud)
                  : 0;
  // The combo needs all three callbacks. The preview is the name whose reported id equals the
  // current type, else "Unsupported connection type". A selection sends the row's id, not its
  // index, to set_connection_type.
  if (types > 0) {
    int current = table->connection_type(ud);
    const char* preview = "Unsupported connection type";
    for (int i = 0; i < types; ++i) {
      int id = -1;
      const char* name = table->connection_type_name(ud, i, &id);
      if (id == current && name) preview = name;
    }
    if (ImGui::BeginCombo(zivo_tr("Connection type"), zivo_tr(preview))) {
      for (int i = 0; i < types; ++i) {
        int id = -1;
        const char* name = table->connection_type_name(ud, i, &id);
        ImGui::PushID(i);
        if (ImGui::Selectable(name ? name : "", id == current) && table->set_connection_type)
          table->set_connection_type(ud, id);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  ImGui::TextUnformatted(zivo_tr("Manual Input Delay"));
  ImGui::SameLine();
  muted(t, zivo_tr("(frames)"));
  // The manual flag lives only on the model and is not sent to the service here.
  bool manual = m->input_delay_manual != 0;
  if (ImGui::Checkbox("##manual_input_delay", &manual)) m->input_delay_manual = manual;
  zivo_record_item("match:manual_input_delay");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", zivo_tr("Off (default): at match start the host sets input delay from the highest peer "
                                    "latency in the lobby.\n\nOn: use the frame value to the right for every player."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!manual);
  ImGui::SetNextItemWidth(140);
  int delay = m->input_delay;
  // Both a step-button change and a finished text edit are clamped and sent. For example, typing
  // 30 stores and sends 20.
  bool changed = ImGui::InputInt("##lobby_input_delay", &delay, 1, 1);
  zivo_record_item("match:input_delay");
  if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
    m->input_delay = clampi(delay, 2, 20);
    if (table->set_input_delay) table->set_input_delay(ud, m->input_delay);
  }
  ImGui::EndDisabled();
  // The automatic delay with delay-sync is (L + 32) / 33 + 3 frames for the highest latency L,
  // at least 4 and at most 20: the help says so.
  help_button("?##input_delay_help", zivo_tr(
      "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
      "(\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93" "80 \xE2\x86\x92 5, "
      "80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, "
      "200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
      "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = (RTT_ms + 32) / 33 + 3, "
      "rounded down  (min 4, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone."));
  ImGui::Spacing();
  ImGui::TextUnformatted(zivo_tr("Manual Input Prediction"));
  ImGui::SameLine();
  muted(t, zivo_tr("(frames)"));
  // Prediction is meaningful only with rollback, so the checkbox and field are disabled when it is
  // off. The two nested disables are closed in reverse order just before the help button, which is
  // why the help stays readable.
  bool rollback = m->rollback_enabled != 0;
  ImGui::BeginDisabled(!rollback);
  bool manual_p = m->input_prediction_manual != 0;
  if (ImGui::Checkbox("##manual_input_prediction", &manual_p)) m->input_prediction_manual = manual_p;
  zivo_record_item("match:manual_input_prediction");
  if (zivo_item_hovered_even_disabled())
    ImGui::SetTooltip("%s", zivo_tr("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. "
                                    "On: use the frame value to the right.\n\nLocked when Disable Rollback is on "
                                    "(delay-sync)."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!manual_p);
  ImGui::SetNextItemWidth(140);
  int prediction = m->input_prediction;
  // Same pattern as the delay field, with range 2..16; for example, 1 becomes 2 before
  // set_input_prediction.
  if (ImGui::InputInt("##lobby_input_prediction", &prediction, 1, 1) || ImGui::IsItemDeactivatedAfterEdit()) {
    m->input_prediction = clampi(prediction, 2, 16);
    if (table->set_input_prediction) table->set_input_prediction(ud, m->input_prediction);
  }
  ImGui::EndDisabled();
  ImGui::EndDisabled();
  help_button("?##input_prediction_help", zivo_tr(
      "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
      "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
      "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
      "refills; sustained freezes raise delay."));
  // The shown state comes from the service's getter when there is one, else from the model. A
  // toggle writes both the model setting and, if present, the service setter.
  if (multitap_available(m)) {
    bool on = table->get_multitap_analog ? table->get_multitap_analog(ud) != 0 : m->settings.multitap_analog != 0;
    if (ImGui::Checkbox(zivo_tr("Multitap analog (hack)"), &on)) {
      m->settings.multitap_analog = on ? 1 : 0;
      if (table->set_multitap_analog) table->set_multitap_analog(ud, on ? 1 : 0);
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", zivo_tr("Host-enforced DualShock sticks on multitap tap seats for this match "
                                      "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host "
                                      "setting at launch."));
  }
  ImGui::EndDisabled();
}

// Nothing is drawn unless the flag is set and a mod provider exists, or while the file browser is
// open. Closing by the title-bar button, the Close button or the dismiss key clears
// lobby_mods_open.
void zivo_netplay_lobby_mods_dialog(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting) {
  ZivoNetplayUi& ui = zivo_netplay_ui();
  const LauncherProvider* prov = m->mods;
  if (!ui.lobby_mods_open || !prov || zivo_browser_is_open()) return;
  if (!ImGui::IsPopupOpen("Lobby Mods")) ImGui::OpenPopup("Lobby Mods");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  if (!ImGui::BeginPopupModal("Lobby Mods", &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    ui.lobby_mods_open = 0;
    return;
  }
  zivo_record_item("dialog:Lobby Mods");
  void* ud = table->user;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  if (hosting) {
    ImGui::TextUnformatted(zivo_tr("Everyone in this lobby runs the mods you pick here."));
    // As host, only features that pass zivo_mod_feature_usable are listed. Toggling one goes
    // through the provider. On success the service is told the mod set changed, and enabling also
    // asks for the feature's next resource file. On failure the provider's error text is shown, or
    // a generic message.
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), true);
    int count = prov->feature_count ? prov->feature_count(prov->user_data) : 0;
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      ProviderFeatureInfo f;
      memset(&f, 0, sizeof f);
      if (!prov->feature_get || !prov->feature_get(prov->user_data, i, &f) || !zivo_mod_feature_usable(prov, &f)) continue;
      ++shown;
      // Pushing both the package and feature id keeps each row's "##en" checkbox and option
      // widgets distinct; both are popped at the row's end.
      ImGui::PushID(f.package_id);
      ImGui::PushID(f.feature_id);
      bool on = f.enabled != 0;
      if (ImGui::Checkbox("##en", &on)) {
        if (prov->feature_enable && prov->feature_enable(prov->user_data, f.package_id, f.feature_id, on ? 1 : 0)) {
          if (table->mod_set_changed) table->mod_set_changed(ud);
          if (on) zivo_mod_pick_next_resource(m, f.package_id, f.feature_id, 0);
        } else {
          const char* why = prov->error ? prov->error(prov->user_data) : nullptr;
          mods_message(m, why && *why ? why : "The mod operation failed.");
        }
      }
      char label[160];
      snprintf(label, sizeof label, "lobbymod:%s", f.feature_id);
      zivo_record_item(label);
      if (f.needs_attention) {
        ImGui::SameLine();
        error_text(t, "!");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.status);
      }
      ImGui::SameLine();
      ImGui::TextUnformatted(f.name);
      if (f.package_name[0] || f.package_id[0] || f.version[0]) {
        ImGui::SameLine();
        char line[300];
        snprintf(line, sizeof line, "(%s %s)", f.package_name[0] ? f.package_name : f.package_id, f.version);
        muted(t, line);
      }
      // Options are drawn only for enabled features, indented under their row.
      if (f.enabled && f.option_count > 0 && prov->feature_option_get) {
        ImGui::Indent(24);
        for (int k = 0; k < f.option_count; ++k) {
          ProviderOptionInfo o;
          memset(&o, 0, sizeof o);
          if (prov->feature_option_get(prov->user_data, f.package_id, f.feature_id, k, &o)) zivo_mod_draw_option(m, &f, &o);
        }
        ImGui::Unindent(24);
      }
      ImGui::Separator();
      ImGui::PopID();
      ImGui::PopID();
    }
    if (shown == 0) muted(t, zivo_tr("No mod features installed."));
    ImGui::EndChild();
  } else {
    // A guest sees the host's set. Each installed-and-usable or not-installed mod gets a status
    // mark, a version and status line, and a download arrow or a progress square.
    ImGui::TextUnformatted(zivo_tr("The host picks this lobby's mods. You will run this set when the match starts."));
    int mods = table->lobby_mod_count ? table->lobby_mod_count(ud) : 0;
    int missing = table->missing_mod_count ? table->missing_mod_count(ud) : 0;
    int progress = table->mod_download_progress ? table->mod_download_progress(ud) : -1;
    // A service without mod_downloads_supported is treated as able to download.
    bool downloads = !table->mod_downloads_supported || table->mod_downloads_supported(ud) != 0;
    bool other_image = false;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), true);
    if (mods <= 0) muted(t, zivo_tr("The host has not enabled any mods \xE2\x80\x94 vanilla match."));
    for (int i = 0; i < mods; ++i) {
      ZivoLobbyMod mod;
      memset(&mod, 0, sizeof mod);
      if (!table->get_lobby_mod || !table->get_lobby_mod(ud, i, &mod)) continue;
      // The fields are terminated at their last used byte before any string use, the same as in
      // download_confirm.
      mod.package_id[95] = mod.version[31] = mod.name[63] = mod.status[95] = mod.host_runs[191] = 0;
      // Installed mods that the provider reports as not usable are left out of the list.
      if (mod.installed && !zivo_mod_package_usable(prov, mod.package_id)) continue;
      // A not-installed mod whose status mentions "image" turns on the different-dump warning
      // below the list.
      if (!mod.installed && strstr(mod.status, "image")) other_image = true;
      // A row value of 0..99 means this mod is downloading and shows a progress square; -2 shows
      // "download failed"; any other value shows the arrow.
      int p = table->mod_progress ? table->mod_progress(ud, i) : -1;
      bool downloading = p >= 0 && p <= 99;
      ImGui::PushID(i);
      if (mod.installed)
        text_in(t, kThemeOk, "OK");
      else
        error_text(t, "--");
      ImGui::SameLine();
      ImGui::TextUnformatted(mod.name);
      ImGui::SameLine();
      const char* st = p == -2 ? "download failed" : mod.status[0] ? mod.status : mod.installed ? "" : "not installed";
      char line[300];
      // For example, version "1.2" with no status, not installed and not built-in gives "1.2  —
      // not installed".
      snprintf(line, sizeof line, "%s%s%s%s", mod.version, *st ? "  \xE2\x80\x94 " : "", st,
               mod.built_in ? "  [built-in]" : "");
      muted(t, line);
      float side = ImGui::GetTextLineHeight() + 4;
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - side);
      if (downloading) {
        ImGui::ProgressBar(p / 100.0f, ImVec2(side, side), "");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip(zivo_tr("Downloading\xE2\x80\xA6 %d%%"), p);
      } else {
        // Pressing the arrow only marks the row for confirmation; nothing is fetched until the
        // player accepts in download_confirm.
        if (download_arrow(t, side, downloads)) g_confirm_download = i;
        char label[160];
        snprintf(label, sizeof label, "get:%s", mod.package_id);
        zivo_record_item(label);
        if (zivo_item_hovered_even_disabled()) {
          if (!downloads)
            ImGui::SetTooltip(zivo_tr("%s %s cannot be downloaded from the host in this build"), mod.name, mod.version);
          else if (mod.installed)
            ImGui::SetTooltip(zivo_tr("Get %s %s from the host again (replaces your copy \xE2\x80\x94 use this if the mod "
                                      "is not working)"),
                              mod.name, mod.version);
          else
            ImGui::SetTooltip(zivo_tr("Download %s %s from the host"), mod.name, mod.version);
        }
      }
      // host_runs is split at each newline, and each piece gets its own "host runs: " line. For
      // example, "a\nb" gives two lines; a trailing newline ends the loop without an empty line.
      if (mod.host_runs[0]) {
        ImGui::Indent(24);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
        const char* s = mod.host_runs;
        while (*s) {
          const char* e = strchr(s, '\n');
          int n = e ? (int)(e - s) : (int)strlen(s);
          char host_line[220];
          snprintf(host_line, sizeof host_line, "host runs: %.*s", n, s);
          muted(t, host_line);
          s += n + (e ? 1 : 0);
        }
        ImGui::PopTextWrapPos();
        ImGui::Unindent(24);
      }
      ImGui::PopID();
    }
    ImGui::EndChild();
    char line[400];
    if (missing > 0) {
      snprintf(line, sizeof line, zivo_tr("%d mod(s) unavailable. The match cannot start until they are."), missing);
      error_text(t, line);
    }
    if (other_image)
      error_text(t, zivo_tr("One or more mods target a different dump of this game than yours. Downloading will not help "
                            "\xE2\x80\x94 the host and you need the same disc image."));
    if (downloads) {
      snprintf(line, sizeof line,
               zivo_tr("Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches "
                       "just that one. Downloading runs the host's code on your machine \xE2\x80\x94 only accept mods "
                       "from a host you trust."),
               missing);
      muted(t, line);
      // A batch progress outside 0..99 means no batch is running, so the Download button is
      // offered when mods are missing (labelled "Download" for one). Otherwise a bar and a Cancel
      // button are shown.
      if (progress < 0 || progress > 99) {
        if (missing > 0 && button(zivo_tr(missing > 1 ? "Download All" : "Download"), ImVec2(200, 0), "Download All"))
          g_confirm_download = -1;
      } else {
        ImGui::ProgressBar(progress / 100.0f, ImVec2(320, 0));
        ImGui::SameLine();
        if (button(zivo_tr("Cancel"), ImVec2(100, 0), "mods:Cancel") && table->cancel_mod_downloads)
          table->cancel_mod_downloads(ud);
      }
    } else {
      ImGui::TextUnformatted(zivo_tr("This build cannot download mods from the host yet. Install them yourself to play. "
                                     "You can stay in the lobby \xE2\x80\x94 the match simply will not start until every "
                                     "player has them."));
    }
    char transfer[256] = "";
    // The same comma-expression pattern as the relay text: the terminator is forced at 255 and the
    // message appears only for non-empty text.
    if (table->mod_transfer_error && table->mod_transfer_error(ud, transfer, sizeof transfer) && (transfer[255] = 0, transfer[0])) {
      snprintf(line, sizeof line, zivo_tr("Transfer failed: %s"), transfer);
      error_text(t, line);
    }
    if (missing == 0 && mods > 0) text_in(t, kThemeOk, zivo_tr("You have every mod this lobby needs."));
  }
  // mods_status is shown in both branches, including messages set by download_confirm on the
  // previous frame.
  if (m->mods_status[0]) error_text(t, m->mods_status);
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (button(zivo_tr("Close"), ImVec2(120, 0), "lobbymods:Close") || zivo_modal_key_dismissed()) open = false;
  // The confirmation is submitted inside this modal, so it opens stacked above the Lobby Mods
  // dialog.
  download_confirm(m, t, table);
  if (!open) {
    ui.lobby_mods_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void zivo_netplay_mod_files_dialog(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table, bool hosting) {
  static ZivoModPlanEntry plan[32];
  // The plan is rebuilt into the static 32-entry array on every call, and count tells how many
  // entries are valid.
  int count = zivo_lobby_mod_plan(m, table, plan, 32);
  bool wanted = zivo_mod_plan_wanted(plan, count);
  // The popup is opened only when the plan wants files, the file browser is closed, and the popup
  // is not already open.
  if (wanted && !zivo_browser_is_open() && !ImGui::IsPopupOpen("Mod files needed")) {
    ImGui::OpenPopup("Mod files needed");
    // A rig counts the openings (the dialog's own label stays recorded after it closed).
    static int openings;
    char label[48];
    snprintf(label, sizeof label, "opened:Mod files needed:%d", ++openings);
    zivo_record_item(label);
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Starting open from wanted means that once the plan stops wanting files, ImGui closes the modal
  // and BeginPopupModal returns false. In that case the dialog goes away without
  // zivo_mod_plan_decline.
  bool open = wanted;
  if (!ImGui::BeginPopupModal("Mod files needed", &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  zivo_record_item("dialog:Mod files needed");
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  ImGui::TextUnformatted(zivo_tr(hosting ? "Mods enabled for this lobby use files from your own copy of other games. "
                                           "Select them before you start the match."
                                         : "The host enabled mods that use files from your own copy of other games. "
                                           "Select them so the match can start."));
  ImGui::Spacing();
  for (int i = 0; i < count; ++i) {
    ZivoModPlanEntry& e = plan[i];
    // The package, feature and resource ids together give each row its own ImGui id scope, so the
    // repeated "Select file" buttons stay distinct.
    std::string id = std::string(e.package_id) + "/" + e.feature_id + "/" + e.resource.id;
    ImGui::PushID(id.c_str());
    ImGui::Separator();
    ImGui::TextUnformatted(e.resource.label);
    record_text(e.resource.label);
    ImGui::SameLine();
    char line[128];
    snprintf(line, sizeof line, "(%s)", e.package_name);
    muted(t, line);
    if (e.resource.description[0]) wrapped_in(t, kThemeTextDim, e.resource.description, 520);
    error_text(t, e.resource.status[0] ? e.resource.status : zivo_tr("Not selected"));
    // The request gets a copy of the entry's ids and resource, and its completion callback does
    // nothing. The row's new status shows up when the plan is rebuilt on a later frame.
    if (button(zivo_tr(e.resource.path[0] ? "Change file" : "Select file"), ImVec2(0, 0), "Select file")) {
      ZivoModPlanEntry copy = e;
      zivo_mod_request_resource_file(m, copy.package_id, copy.feature_id, &copy.resource, [](const char*, bool) {});
    }
    ImGui::PopID();
  }
  ImGui::Separator();
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  // Later, the title-bar close and the dismiss key all lead to zivo_mod_plan_decline before the
  // popup closes.
  if (button(zivo_tr("Later"), ImVec2(120, 0), "modfiles:Later") || zivo_modal_key_dismissed()) open = false;
  if (!open) {
    zivo_mod_plan_decline();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// One "package/feature" id's display names: the labels of the feature's required resources, or the
// feature id itself when it requires none; names already listed are not added again.
void zivo_mod_plan_entry_names(const ZivoModel* m, std::vector<std::string>& names, const char* id) {
  // An id without a slash, or a null one, adds nothing. The id splits at the first slash, for
  // example "pack/music" gives package "pack" and feature "music".
  const char* slash = id ? strchr(id, '/') : nullptr;
  if (!slash) return;
  std::string package(id, (size_t)(slash - id)), feature(slash + 1);
  auto add = [&names](const std::string& name) {
    for (const std::string& n : names)
      if (n == name) return;
    names.push_back(name);
  };
  const LauncherProvider* prov = m ? m->mods : nullptr;
  bool any = false;
  // Without a provider or either resource callback, count is 0, so the feature id itself is added.
  int count = prov && prov->feature_resource_count && prov->feature_resource_get
                  ? prov->feature_resource_count(prov->user_data, package.c_str(), feature.c_str())
                  : 0;
  for (int i = 0; i < count; ++i) {
    ProviderResourceInfo r;
    memset(&r, 0, sizeof r);
    // Only required resources contribute, each label cut at its last byte; a feature with no
    // required resources is named by its feature id.
    if (!prov->feature_resource_get(prov->user_data, package.c_str(), feature.c_str(), i, &r) || !r.required) continue;
    r.label[sizeof r.label - 1] = 0;
    add(r.label);
    any = true;
  }
  if (!any) add(feature);
}

// The list is split on ';' and empty pieces are skipped. For example, "a/x;;b/y" looks up two ids,
// and names repeated across them appear once, joined by ", ". A null or empty list gives "".
std::string zivo_mod_list_display(const ZivoModel* m, const char* list) {
  std::vector<std::string> names;
  for (const char* c = list ? list : ""; *c;) {
    const char* end = strchr(c, ';');
    std::string piece = end ? std::string(c, (size_t)(end - c)) : std::string(c);
    if (!piece.empty()) zivo_mod_plan_entry_names(m, names, piece.c_str());
    if (!end) break;
    c = end + 1;
  }
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}
