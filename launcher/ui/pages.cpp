/*
 * Draws the launcher's dashboard and settings screens, the game card, the save row and the
 * Transfer Pak panels. Each page is a registry row with an id, two layout numbers, an optional
 * visibility test and a draw function. zivo_page_find returns a row only when the profile's
 * dashboard or settings list names it and its test passes, so a page missing from the list never
 * shows. zivo_dashboard stores the window height and the game card's fixed-height flag, and
 * zivo_settings_screen stores the two-column flag, before they call the row draws that read them;
 * draws made outside them read whatever an earlier frame left. The save row edits the password and
 * imports or clears battery saves through a file request that remembers the last import folder,
 * and each Transfer Pak panel reads its player's raw cartridge record.
 */
#include "launcher/ui/pages.h"

#include "launcher/ui/backend.h"
#include "launcher/ui/card_manager.h"
#include "launcher/ui/system_pages.h"

#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/core/save_files.h"
#include "launcher/ui/disc_media.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/controller_page.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Layout values one function writes and another reads within a frame.
float g_dashboard_height;
// Set by zivo_dashboard just before the game row draws. It is true only in the wide layout with no
// save card, where the game card fills a fixed 400-wide column instead of growing.
bool g_game_fixed_height;
// Set by zivo_settings_screen each frame before any settings card draws. draw_video_row and
// draw_audio_row read it, and zivo_settings_two_columns returns it.
bool g_two_columns;

// Registry draw for the game page. Its fixed-height flag comes from this frame's dashboard layout.
void draw_game_row(ZivoModel* m, const ZivoTheme* t) { zivo_game_page(m, t, g_game_fixed_height); }

// The settings pages' cards: bordered, growing with their content; the display and audio cards of a
// short page fill their column instead.
void page_card(const char* id, bool grow, void (*page)(ZivoModel*, const ZivoTheme*), ZivoModel* m,
               const ZivoTheme* t) {
  // A growing card sizes itself to its content. The other branch takes the whole region left, with
  // scrolling turned off, so the page must fit the space its column gives it.
  if (grow) {
    zivo_begin_growing_child(id, 0, true);
    page(m, t);
    zivo_end_growing_child();
  } else {
    ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    page(m, t);
    ImGui::EndChild();
  }
  // Each card is recorded as "card:" plus its id, for example "card:disp" for the display page.
  // The 48-byte buffer truncates longer ids.
  char label[48];
  snprintf(label, sizeof label, "card:%s", id);
  zivo_record_item(label);
}
// In one column the display card always grows. In two columns it fills its column unless the page
// reports itself tall; the audio card below follows the same rule.
void draw_video_row(ZivoModel* m, const ZivoTheme* t) {
  page_card("disp", !g_two_columns || zivo_display_page_tall(m), zivo_display_page, m, t);
}
void draw_audio_row(ZivoModel* m, const ZivoTheme* t) {
  page_card("audio", !g_two_columns || zivo_audio_page_tall(m), zivo_audio_page, m, t);
}
void draw_input_row(ZivoModel* m, const ZivoTheme* t) { page_card("input", true, zivo_input_page, m, t); }
void draw_hotkeys_row(ZivoModel* m, const ZivoTheme* t) { page_card("hotkeys", true, zivo_hotkeys_page, m, t); }
bool input_visible(const ZivoModel* m) { return zivo_input_page_visible(m); }
void draw_system_row(ZivoModel* m, const ZivoTheme* t) { page_card("system", true, zivo_system_page, m, t); }
void draw_solar_row(ZivoModel* m, const ZivoTheme* t) { page_card("solar", true, zivo_solar_page, m, t); }
bool system_visible(const ZivoModel* m) { return zivo_system_page_visible(m); }
bool solar_visible(const ZivoModel* m) { return m->gate_solar != 0; }
bool identity_visible(const ZivoModel* m) { return m->gate_identity != 0; }
// The Transfer Pak row shows when some input player has the Transfer Pak selected.
bool tpak_visible(const ZivoModel* m) {
  if (!m->gate_tpak) return false;
  for (int p = 0; p < zivo_input_player_count(m) && p < 8; ++p)
    if (zivo_pak_kind(m, p) == 1) return true;
  return false;
}
// Memory cards on a card profile; battery saves when the title gives a save path.
bool save_visible(const ZivoModel* m) {
  // Save kind 2 shows the row on its own. Kind 1 also needs a non-empty save path. Any other kind,
  // or no profile, hides it.
  if (!m->profile) return false;
  return m->profile->save_kind == 2 || (m->profile->save_kind == 1 && m->save_path && *m->save_path);
}

// Each row holds an id, two layout numbers, a visibility test (null means always visible) and a
// draw function. The settings screen tests the column number and places column-1 rows under audio.
// The null-id row ends the table, and zivo_page_find's loop stops on it.
const ZivoPageRow kRegistry[] = {
    {"game", 0, 0, nullptr, draw_game_row},
    {"controller", 0, 1, nullptr, zivo_controller_card},
    {"identity", 0, 1, identity_visible, zivo_identity_page},
    {"video", 1, 0, nullptr, draw_video_row},
    {"audio", 1, 1, nullptr, draw_audio_row},
    {"input", 1, 1, input_visible, draw_input_row},
    {"hotkeys", 1, 2, nullptr, draw_hotkeys_row},
    {"save", 0, 2, save_visible, zivo_dashboard_save_page},
    {"tpak", 0, 1, tpak_visible, zivo_tpak_page},
    {"system", 1, 1, system_visible, draw_system_row},
    {"solar", 1, 1, solar_visible, draw_solar_row},
    {"controller_config", 2, 2, nullptr, zivo_controller_config_page},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Walks a null-terminated id list. A null list or a null id counts as not listed.
bool listed(const char* const* list, const char* id) {
  if (!list || !id) return false;
  for (; *list; ++list)
    if (strcmp(*list, id) == 0) return true;
  return false;
}

// Index 0 picks the dashboard's page list and any other index the settings list. With no profile
// both are null, so zivo_page_find finds nothing.
const char* const* profile_list(const ZivoModel* m, int which) {
  if (!m->profile) return nullptr;
  return which == 0 ? m->profile->dashboard_pages : m->profile->settings_pages;
}

ImVec4 colour(const ZivoTheme* t, int role) { return zivo_theme_colour(t, role); }

// Whether the dashboard's save page draws the memory-card row, which ends with the Quick Mods card.
bool card_row_shown(const ZivoModel* m, const ZivoPageRow* save) {
  // Only a memory-card profile (save kind 2) whose save row was found draws that card row.
  return save && m->profile && m->profile->save_kind == 2;
}

// The Quick Mods card, for a title that wants it, below the controller card when there is no
// memory-card row for it to close.
void quick_mods(ZivoModel* m, float gap, bool in_card_row) {
  // Drawn only when the title asks for it and has mods. It is skipped when the memory-card row
  // already carries the card, so the card never appears twice. The card is a fixed 180 pixels
  // high.
  if (!m->quick_mods || !m->mods || in_card_row) return;
  ImGui::Dummy(ImVec2(0, gap));
  ImGui::BeginChild("quick_mods_card", ImVec2(0, 180), true);
  zivo_quick_mods_card(m);
  ImGui::EndChild();
  zivo_record_item("Quick Mods card");
}

}  // namespace

const ZivoPageRow* zivo_page_registry() { return kRegistry; }

// A row needs three things: its id in the profile's list, a registry entry and a passing
// visibility test. For example, a "tpak" id listed by the profile still yields null while no
// player has a Transfer Pak selected.
const ZivoPageRow* zivo_page_find(const char* const* list, const char* id, const ZivoModel* m) {
  if (!list || !id || !listed(list, id)) return nullptr;
  for (const ZivoPageRow* r = kRegistry; r->id; ++r)
    if (strcmp(r->id, id) == 0) return (!r->visible || r->visible(m)) ? r : nullptr;
  return nullptr;
}

// Needs both a selected game and the verified verdict.
bool zivo_rom_verified(const ZivoModel* m) { return m->game_selected && m->rom_verdict == kRomVerified; }

// The BIOS note shows only when the title needs a BIOS, the user has not marked it as not needed,
// and none is ready.
bool zivo_bios_note_needed(const ZivoModel* m) {
  return m->bios_required && !m->bios_user_not_needed && !m->bios_ready;
}

void zivo_dashboard(ZivoModel* m, const ZivoTheme* t, int width) {
  // Stored for zivo_game_page, which sizes its cover picture from this height in the same frame.
  g_dashboard_height = ImGui::GetWindowHeight();
  const char* const* list = profile_list(m, 0);
  const ZivoPageRow* game = zivo_page_find(list, "game", m);
  const ZivoPageRow* controller = zivo_page_find(list, "controller", m);
  const ZivoPageRow* tpak = zivo_page_find(list, "tpak", m);
  const ZivoPageRow* save = zivo_page_find(list, "save", m);
  const ZivoPageRow* identity = zivo_page_find(list, "identity", m);
  // metrics[2] is the gap used for every spacing below.
  float g = t->metrics[2];
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // The cards under the controller: Transfer Pak, then identity, then Quick Mods when no
  // memory-card row already shows it.
  auto right_stack = [&]() {
    if (tpak) {
      ImGui::Dummy(ImVec2(0, g));
      tpak->draw(m, t);
    }
    if (identity) {
      ImGui::Dummy(ImVec2(0, g));
      identity->draw(m, t);
    }
    quick_mods(m, g, card_row_shown(m, save));
  };
  // Wider than 819 pixels, the game card takes a 400-wide left column and the other cards sit to
  // its right. Narrower, every card stacks in one column.
  if (width > 819) {
    if (game) {
      // Without a save card the game card fills the column's height. With one it grows with its
      // content, and the save card goes in the right column.
      g_game_fixed_height = !save;
      if (save)
        zivo_begin_growing_child("dash_l", 400, false);
      else
        ImGui::BeginChild("dash_l", ImVec2(400, 0), false);
      game->draw(m, t);
      if (save)
        zivo_end_growing_child();
      else
        ImGui::EndChild();
      ImGui::SameLine(0, g);
    }
    if (controller) {
      // With no save card, the right column takes all the space left and scrolls its controller
      // and stacked cards together.
      if (!save) {
        ImGui::BeginChild("dash_r", ImVec2(0, 0), false);
        controller->draw(m, t);
        right_stack();
        ImGui::EndChild();
      } else if (zivo_visible_player_count(m) < 3) {
        zivo_begin_growing_child("dash_r", 0, false);
        controller->draw(m, t);
        right_stack();
        ImGui::Dummy(ImVec2(0, g));
        save->draw(m, t);
        zivo_end_growing_child();
      } else {
        // Three or more players make the controller card long: it scrolls in what the column
        // leaves above 300 pixels, and the save cards take the rest of the column's height.
        float column = std::max(80.0f, ImGui::GetContentRegionAvail().y);
        ImGui::BeginChild("dash_r", ImVec2(0, column), false, ImGuiWindowFlags_NoScrollbar);
        // Example: with 700 pixels left and a gap of 10, the controller child gets 700 - 300 - 10
        // = 390 pixels of height. It never drops below 100, and the outer column never below 80.
        ImGui::BeginChild("dash_ctrl", ImVec2(0, std::max(100.0f, ImGui::GetContentRegionAvail().y - 300 - g)), false);
        controller->draw(m, t);
        ImGui::EndChild();
        zivo_record_item("dash_ctrl");
        right_stack();
        ImGui::Dummy(ImVec2(0, g));
        // The tall flag is set only around this one save draw and cleared right after, so no other
        // draw of the save page sees it.
        zivo_set_save_page_tall(true);
        save->draw(m, t);
        zivo_set_save_page_tall(false);
        ImGui::EndChild();
      }
    }
  } else {
    // Stacked cards grow, so the game card never takes the fixed height here.
    g_game_fixed_height = false;
    bool first = true;
    // The order is game, controller, Transfer Pak, identity, save. Spacing goes only between cards
    // that are drawn, never before the first.
    for (const ZivoPageRow* r : {game, controller, tpak, identity, save}) {
      if (!r) continue;
      if (!first) ImGui::Spacing();
      first = false;
      r->draw(m, t);
    }
    // Quick Mods closes the stack under the same rule as in the wide layout.
    quick_mods(m, g, card_row_shown(m, save));
  }
  ImGui::PopStyleColor();
}

bool zivo_settings_fits_two_columns(float available, float g) {
  // Each half must hold the translated "Affine background smoothing" label plus 150 pixels and
  // three gaps. Example: 900 pixels with a gap of 10 give halves of 445. If the label measures
  // 250, the need is 250 + 150 + 30 = 430, so two columns fit.
  float half = (available - g) / 2;
  return half >= ImGui::CalcTextSize(zivo_tr("Affine background smoothing")).x + 150 + 3 * g;
}

bool zivo_settings_two_columns() { return g_two_columns; }

void zivo_settings_screen(ZivoModel* m, const ZivoTheme* t) {
  if (m->config_bridge_active) {
    ImGui::TextDisabled("%s", zivo_tr("Changes are saved when you press Play or close the launcher."));
    ImGui::Spacing();
  }
  float g = t->metrics[2];
  float avail = ImGui::GetContentRegionAvail().x;
  // Decided before any card draws, because draw_video_row and draw_audio_row read g_two_columns
  // when the registry calls them.
  g_two_columns = zivo_settings_fits_two_columns(avail, g);
  float column = g_two_columns ? (avail - g) / 2 : avail;
  const char* const* list = profile_list(m, 1);
  const ZivoPageRow* video = zivo_page_find(list, "video", m);
  const ZivoPageRow* audio = zivo_page_find(list, "audio", m);
  const ZivoPageRow* hotkeys = zivo_page_find(list, "hotkeys", m);
  float mx = ImGui::GetCursorScreenPos().x;
  // mx is the left edge, o the bottom of the left card, v the bottom of the right column so far,
  // and tx the right column's left edge. o and v start at the top, so an empty column measures
  // from there.
  float o = ImGui::GetCursorScreenPos().y, v = o, tx = mx;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // A short page's card fills a 240-high column beside the other; a tall one grows with its rows.
  auto column_child = [&](const char* id, bool tall, const ZivoPageRow* r) {
    if (g_two_columns && !tall) {
      ImGui::BeginChild(id, ImVec2(column, 240), false);
      r->draw(m, t);
      ImGui::EndChild();
    } else {
      zivo_begin_growing_child(id, column, false);
      r->draw(m, t);
      zivo_end_growing_child();
    }
  };
  if (video) {
    column_child("set_l", zivo_display_page_tall(m), video);
    // The left card's bottom, used later to start whatever follows below the taller column.
    o = ImGui::GetItemRectMax().y;
    if (audio) {
      // Two columns put audio beside video. One column puts it under video, at the left edge and
      // one gap lower.
      if (g_two_columns)
        ImGui::SameLine(0, g);
      else
        ImGui::SetCursorScreenPos(ImVec2(mx, o + g));
    }
  }
  // Wherever the cursor now sits is where audio starts, so later right-column cards line up under
  // it.
  tx = ImGui::GetCursorScreenPos().x;
  if (audio) {
    column_child("set_r", zivo_audio_page_tall(m), audio);
    v = ImGui::GetItemRectMax().y;
  }
  // Only a profile whose id is "psx" takes hotkeys into the right column. Every other profile
  // draws hotkeys full-width at the end.
  bool psx = m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0;
  bool drew = false;
  for (const char* const* id = list; id && *id; ++id) {
    // Skips empty ids and the two cards already placed.
    if (!**id || strcmp(*id, "video") == 0 || strcmp(*id, "audio") == 0) continue;
    bool is_hotkeys = strcmp(*id, "hotkeys") == 0;
    if (is_hotkeys && !psx) continue;
    const ZivoPageRow* r = zivo_page_find(list, *id, m);
    // Only column-1 rows, or hotkeys under the rule above, go into the right column. Rows that are
    // not found or are hidden are skipped.
    if (!r || !(r->column == 1 || is_hotkeys)) continue;
    // With an audio card, each row goes one gap under the last right-column item, in a child named
    // "set_r_" plus its id. Without audio the row just draws where the cursor is.
    if (audio) {
      ImGui::SetCursorScreenPos(ImVec2(tx, v + g));
      char name[48];
      snprintf(name, sizeof name, "set_r_%s", *id);
      zivo_begin_growing_child(name, column, false);
      r->draw(m, t);
      zivo_end_growing_child();
    } else {
      r->draw(m, t);
    }
    v = ImGui::GetItemRectMax().y;
    drew = true;
  }
  // Moves below whichever column ends lower, so what follows overlaps neither. When nothing was
  // drawn under audio, the cursor stays where audio left it.
  if (drew && audio) ImGui::SetCursorScreenPos(ImVec2(mx, std::max(o, v) + g));
  if (hotkeys && !psx) hotkeys->draw(m, t);
  ImGui::PopStyleColor();
}

// The last Import's or Clear's outcome under the save row: what was done, or why nothing was.
// It appears below the buttons, where a short window or a card that scrolls may have no room
// left: for its first frames whatever holds it scrolls to bring it whole into view.
static void save_import_outcome(const ZivoModel* m, const ZivoTheme* t) {
  // Kept across frames: the outcome last seen, and how many more frames still scroll it into view.
  static std::string s_shown;
  static int s_result = 0, s_bring = 0;
  // A zero result or empty text means there is no outcome to show.
  if (!m->save_import_result || !m->save_import_text[0]) return;
  // A changed result or text counts as a new outcome and restarts the scrolling. The same outcome
  // redrawn does not.
  if (s_result != m->save_import_result || s_shown != m->save_import_text) {
    s_result = m->save_import_result;
    s_shown = m->save_import_text;
    s_bring = 8;  // frames: a card that grows with its content takes one to grow
  }
  // Positive results take the info colour. Others take the warning colour and are recorded as
  // refused.
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, m->save_import_result > 0 ? kThemeInfo : kThemeWarn));
  ImGui::TextWrapped("%s", m->save_import_text);
  ImGui::PopStyleColor();
  if (s_bring > 0) {
    --s_bring;
    ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                        ImGuiScrollFlags_KeepVisibleEdgeY);
  }
  std::string label = std::string(m->save_import_result > 0 ? "save import: " : "save import refused: ") +
                      m->save_import_text;
  zivo_record_item(label.c_str());
}

void zivo_save_page(ZivoModel* m, const ZivoTheme* t) {
  // One edit state is shared by every caller of the page. The editing flag and the field's text
  // persist across frames until Save or Cancel.
  static bool editing;
  static char field[128];
  float small = t->metrics[1], gap = t->metrics[2], wide = t->metrics[3];
  ImVec4 dim = colour(t, kThemeTextDim);
  // The password line shows when either the text or the record password file is named and
  // non-empty.
  bool password = (m->password_text_file && *m->password_text_file) ||
                  (m->password_record_file && *m->password_record_file);
  if (password) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(dim, "%s", zivo_tr(m->password_label ? m->password_label : "Password"));
    ImGui::SameLine(0, wide);
    if (editing) {
      // Leaves room for the two 84-wide buttons and their two small gaps, and is never narrower
      // than 80.
      ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * small));
      ImGui::InputText("##pwedit", field, sizeof field);
      zivo_record_item("##pwedit");
      ImGui::SameLine(0, small);
      if (ImGui::Button(zivo_tr("Save"), ImVec2(84, 30))) {
        // Stores the typed text and closes the editor. Cancel closes it without storing.
        zivo_password_store(m, field);
        editing = false;
      }
      zivo_record_item("Save password");
      ImGui::SameLine(0, small);
      if (ImGui::Button(zivo_tr("Cancel"), ImVec2(84, 30))) editing = false;
      zivo_record_item("Cancel password");
    } else {
      if (m->password_display[0])
        ImGui::TextUnformatted(m->password_display);
      else
        ImGui::TextColored(dim, "%s", zivo_tr("(Not set)"));
      zivo_record_item(m->password_display[0] ? "password shown" : "password not set");
      // Edit sits 84 pixels, the button's width, from the content's right edge.
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 84);
      if (ImGui::Button(zivo_tr("Edit"), ImVec2(84, 30))) {
        // The editor opens on the current password text. The text is copied in only here, so an
        // edit in progress is not overwritten on later frames.
        snprintf(field, sizeof field, "%s", m->password_display);
        editing = true;
      }
      zivo_record_item("Edit password");
    }
    // Without a save path the page ends after the password line, before the spacer.
    if (!m->save_path || !*m->save_path) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!m->save_path || !*m->save_path) return;
  // The file the selected game plays from (its own TITLE-CRC.srm when that is its file).
  const std::string save_file = zivo_save_file(m);
  const char* name = save_file.c_str();
  // Keeps what follows the last '/' or '\\', so "saves/Game.srm" shows as "Game.srm".
  for (const char* s = save_file.c_str(); *s; ++s)
    if (*s == '/' || *s == '\\') name = s + 1;
  bool exists = zivo_save_file_exists(m);
  float x = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(dim, "%s", zivo_tr("Save"));
  // The buttons at the right are sized by the loaded font; the text between gets what is left.
  float import_w = zivo_button_width(zivo_tr("Import"), 84), clear_w = zivo_button_width(zivo_tr("Clear"), 84);
  float save_w = ImGui::CalcTextSize(zivo_tr("Save")).x;
  // The label column is at least 76 wide, or the label plus a gap when that is wider.
  float label_w = std::max(76.0f, save_w + gap);
  // The text runs up to Import's left edge, less a few pixels so that it never touches the button.
  float buttons = import_w + clear_w + small + 4;
  if (!exists) {
    // "no save yet" is drawn whole: where the label column leaves it too little room, it moves
    // left, as far as a small gap after "Save".
    float need = ImGui::CalcTextSize(zivo_tr("no save yet")).x;
    // Example: a content right edge of 400, x of 10, label column of 76 and buttons of 84 + 84 + 4
    // + 4 = 176 leave 138. A 150-wide text needs 12 more, so the label column shrinks to 64,
    // though never below the label plus a small gap.
    float room_at = ImGui::GetWindowContentRegionMax().x - (x + label_w) - buttons;
    if (need > room_at) label_w = std::max(save_w + small, label_w - (need - room_at));
  }
  ImGui::SameLine(x + label_w);
  float room = ImGui::GetContentRegionAvail().x - buttons;
  if (!exists) {
    ImGui::TextColored(dim, "%s", zivo_fit_text(zivo_tr("no save yet"), room).c_str());
    zivo_record_item("save: none");
  } else {
    char shown[160];
    // The file name is capped at 127 bytes before it is measured.
    snprintf(shown, sizeof shown, "%.127s", name);
    if (room > 0 && ImGui::CalcTextSize(shown).x > room) {
      // The longest prefix that fits with the ellipsis, cut on a character.
      size_t n = strlen(shown);
      char cut[160];
      snprintf(cut, sizeof cut, "\xE2\x80\xA6");
      // Tries the longest prefix first and shrinks it one byte at a time. A byte of the form
      // 10xxxxxx continues a UTF-8 character, so no cut is made there. If no prefix fits, only the
      // ellipsis remains.
      for (size_t k = n; k > 0; --k) {
        if (((unsigned char)shown[k] & 0xC0) == 0x80) continue;
        char candidate[160];
        snprintf(candidate, sizeof candidate, "%.*s\xE2\x80\xA6", (int)k, shown);
        if (ImGui::CalcTextSize(candidate).x <= room) {
          snprintf(cut, sizeof cut, "%s", candidate);
          break;
        }
      }
      snprintf(shown, sizeof shown, "%s", cut);
    }
    ImGui::TextUnformatted(shown);
    char label[180];
    snprintf(label, sizeof label, "save: %s", shown);
    zivo_record_item(label);
  }
  // Import and Clear stand at the right edge, whatever width the text before them took.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - import_w - clear_w - small);
  if (ImGui::Button(zivo_tr("Import"), ImVec2(import_w, 30))) zivo_sram_import_request(m);
  zivo_record_item("Import");
  ImGui::SameLine(0, small);
  // Clear needs an existing save file, while Import is always offered.
  if (!exists) ImGui::BeginDisabled();
  if (ImGui::Button(zivo_tr("Clear"), ImVec2(clear_w, 30))) zivo_sram_clear(m);
  if (!exists) ImGui::EndDisabled();
  zivo_record_item(exists ? "Clear" : "Clear (disabled)");
  save_import_outcome(m, t);
}

namespace {

// The folder the last import was taken from ("" before one).
std::string g_last_import_folder;

// True only for an existing directory. An empty path, or one that stat cannot read, gives false.
bool is_folder_path(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where an import starts: the folder of the last import, else the save file's folder, else the
// nearest folder above it that exists, else the working folder. Always a folder, so that the
// name field starts empty (never with the game image's path).
std::string import_start_folder(const ZivoModel* m) {
  // A remembered folder is used only while it still exists.
  if (is_folder_path(g_last_import_folder)) return g_last_import_folder;
  std::string p = m->save_path ? m->save_path : "";
  // A relative save path is made absolute from the working folder so the walk up can reach "/". If
  // the working folder cannot be read, the path stays relative.
  if (!p.empty() && p[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  // Strips one part per pass and takes the first folder that exists. "/games/saves/a.srm" tries
  // "/games/saves", then "/games", then "/". A relative path without a slash ends the walk at
  // once.
  for (;;) {
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) break;
    p = slash == 0 ? "/" : p.substr(0, slash);
    if (is_folder_path(p)) return p;
    if (p == "/") break;
  }
  char cwd[4096];
  // Falls back to "." when the working folder cannot be read.
  return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

}  // namespace

void zivo_sram_import_request(ZivoModel* m) {
  ZivoFileRequest r;
  r.kind = 0;
  r.title = "Import SRAM save";
  r.patterns = {"*.srm", "*.sav"};
  r.pattern_description = "Battery save (.srm .sav)";
  r.start_path = import_start_folder(m);
  // For a chosen file, remembers its folder before importing, so the next import starts there even
  // if this one is refused. A file at the root gives "/". A null path changes nothing.
  r.callback = [m](const char* path) {
    if (!path) return;
    std::string folder = path;
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos) g_last_import_folder = slash == 0 ? "/" : folder.substr(0, slash);
    zivo_sram_import(m, path);
  };
  zivo_file_request_run(m, std::move(r));
}

void zivo_game_page(ZivoModel* m, const ZivoTheme* t, bool fixed_height) {
  if (fixed_height)
    ImGui::BeginChild("game", ImVec2(0, 0), true);
  else
    zivo_begin_growing_child("game", 0, true);
  // b is the card's content width, used by the cover, the buttons and every wrapped text.
  float b = ImGui::GetContentRegionAvail().x;
  bool disc = m->profile && m->profile->disc_based;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Room kept under the picture for what follows it.
  float h = disc ? 372 : 198;
  // Each block drawn under the picture adds its height here: a disc choice, the save row, the
  // password row, wrapped error and ROM texts, the built-in browser note, and the msu1 offer.
  if (m->disc_count >= 2) h += 62;
  if (m->save_path && *m->save_path) h += 96;
  if (m->password_text_file || m->password_record_file) h += 96;
  if (m->job_error[0]) h += ImGui::CalcTextSize(m->job_error, nullptr, false, b).y + style.ItemSpacing.y;
  if (!disc && m->rom_message[0]) h += ImGui::CalcTextSize(m->rom_message, nullptr, false, b).y + 40;
  if (!m->cache_path_fixed && (zivo_picker_failed() || !zivo_native_picker_available())) h += 84;
  if (m->msu1_offer_ready) h += 190;
  // Example: a cartridge game with a save path reserves 198 + 96 = 294. With a dashboard 800 high
  // and padding of 8, the cover gets min(368, 800 - 16 - 294) = 368.
  float p = std::min(368.0f, g_dashboard_height - 2 * style.WindowPadding.y - h);
  // Below 96 pixels the picture is left out entirely rather than drawn tiny.
  if (p >= 96) {
    // Without a supplied box art the card draws the cartridge placeholder in its place.
    if (disc) {
      zivo_cover_gallery(m, p, b);
    } else {
      zivo_draw_cover(zivo_cover_picture(), p, b);
      zivo_record_item(zivo_cover_picture() ? "cover: box art" : "cover: cartridge");
    }
    ImGui::Dummy(ImVec2(0, 10));
  }
  if (disc) zivo_disc_verdict_panel(m, t, b);
  if (!disc) {
    bool ok = zivo_rom_verified(m);
    char label[64];
    zivo_rom_verdict_label(m, label, sizeof label);
    float f = ImGui::GetFontSize();
    // Centres the mark, a 6-pixel gap and the label, taking the mark as one font size wide. With b
    // of 300, font size 16 and a 100-wide label, the row starts (300 - 122) / 2 = 89 pixels in.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (b - (f + 6 + ImGui::CalcTextSize(label).x)) / 2);
    zivo_draw_verdict_mark(ok, t);
    ImGui::SameLine(0, 6);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(t, ok ? kThemeOk : kThemeWarn));
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    char verdict[96];
    snprintf(verdict, sizeof verdict, "verdict:%s:%s", ok ? "ok" : "warn", label);
    zivo_record_item(verdict);
    if (m->rom_message[0]) {
      ImGui::Dummy(ImVec2(0, 4));
      ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + b);
      ImGui::TextUnformatted(m->rom_message);
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      zivo_record_item((std::string("rom message: ") + m->rom_message).c_str());
      // The copied text comes from zivo_rom_details_text and is capped at 2048 bytes.
      if (ImGui::SmallButton(zivo_tr("Copy details"))) {
        char details[2048];
        zivo_rom_details_text(m, details, sizeof details);
        ImGui::SetClipboardText(details);
      }
      zivo_record_item("Copy details");
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Copy this file's checksums and the required ROM"));
    }
  }
  ImGui::Dummy(ImVec2(0, 10));
  if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    auto row = [&](const char* k, const char* value) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr(k));
      ImGui::TableSetColumnIndex(1);
      ImGui::TextUnformatted(value);
    };
    // Region shows only for cartridge games with a subtitle. Discs show only the file.
    if (!disc && m->subtitle && *m->subtitle) row("Region", m->subtitle);
    row("File", m->game_display_name);
    char file_item[160];
    snprintf(file_item, sizeof file_item, "file: %s", m->game_display_name);
    zivo_record_item(file_item);
    ImGui::EndTable();
  }
  ImGui::Dummy(ImVec2(0, 12));
  // A disc fixed before the start cannot be changed here, so no browse buttons are offered.
  if (m->cache_path_fixed) {
    ImGui::TextDisabled("%s", zivo_tr("This disc was chosen before the game started. To change it, quit and start again."));
  } else {
    // The file word defaults to "ROM" when the title gives none or an empty one.
    const char* word = m->file_word && *m->file_word ? m->file_word : "ROM";
    std::vector<std::string> patterns;
    std::string description;
    zivo_game_file_patterns(m, &patterns, &description);
    // A set of discs browses for the current one by its number.
    int n = m->disc_count >= 2 ? zivo_disc_number(m, zivo_current_disc(m)) : 0;
    const char* sbi = m->sbi_hook ? " / SBI" : "";
    char label[48];
    // Example: the word "Disc", disc 2 and an SBI hook give "Browse For Disc 2 / SBI". The
    // picker's title is then "Select Disc 2", because a numbered title leaves out the SBI suffix.
    if (n >= 1)
      snprintf(label, sizeof label, "%s %s %d%s", zivo_tr("Browse For"), word, n, sbi);
    else
      snprintf(label, sizeof label, "%s %s%s", zivo_tr("Browse For"), word, sbi);
    if (ImGui::Button(label, ImVec2(b, 34))) {
      char title[64];
      if (n >= 1)
        snprintf(title, sizeof title, "Select %s %d", word, n);
      else
        snprintf(title, sizeof title, "Select %s%s", word, sbi);
      zivo_open_game_file_picker(m, title, patterns, description.c_str());
    }
    zivo_record_item(label);
    // The built-in browser, offered when the desktop has no chooser or its chooser failed.
    if (zivo_picker_failed() || !zivo_native_picker_available()) {
      ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + b);
      // The platform's only desktop chooser is zenity: the card names no other.
      const char* why = zivo_picker_failed() ? "The desktop file picker could not run."
                                             : "No desktop file picker (zenity) found.";
      ImGui::TextUnformatted(zivo_tr(why));
      zivo_record_item((std::string("picker: ") + why).c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      char builtin[64];
      snprintf(builtin, sizeof builtin, "%s %s (built-in)", zivo_tr("Browse For"), word);
      if (ImGui::Button(builtin, ImVec2(b, 28))) {
        char title[64];
        snprintf(title, sizeof title, "Select %s", word);
        ZivoFileRequest r = zivo_game_file_request(m, title, patterns, description.c_str(), false);
        // A null path leaves the selection as it was.
        r.callback = [m](const char* path) {
          if (path) zivo_select_game_file(m, path);
        };
        zivo_browser_open(m, std::move(r));
      }
      zivo_record_item(builtin);
    }
  }
  if (m->job_error[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeWarn));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + b);
    ImGui::TextUnformatted(m->job_error);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  zivo_msu1_offer_block(m, t, b);
  // The save section follows when there is a save path or a password file. zivo_save_page itself
  // decides which lines to draw.
  if ((m->save_path && *m->save_path) || (m->password_text_file && *m->password_text_file) ||
      (m->password_record_file && *m->password_record_file)) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 6));
    zivo_save_page(m, t);
  }
  if (fixed_height) {
    ImGui::EndChild();
  } else {
    zivo_end_growing_child();
  }
  zivo_record_item("game card");
}

// ---- the identity and Transfer Pak pages ---------------------------------------------------

void zivo_identity_page(ZivoModel* m, const ZivoTheme* t) {
  zivo_begin_growing_child("identity", 0, true);
  zivo_section_header(zivo_tr("ONLINE"));
  ImGui::TextUnformatted(zivo_tr("Player name"));
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  // The field edits the settings' console nickname in place. The hint shows while it is empty.
  ImGui::InputTextWithHint("##identity_name", zivo_tr("console default"), m->settings.console_nickname,
                           sizeof m->settings.console_nickname);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", zivo_tr("The name other players see online (the console nickname). Leave empty for the default."));
  zivo_record_item("##identity_name");
  if (m->identity_note && *m->identity_note) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
    ImGui::TextWrapped("%s", m->identity_note);
    ImGui::PopStyleColor();
  }
  zivo_end_growing_child();
}

void zivo_tpak_page(ZivoModel* m, const ZivoTheme* t) {
  int players[4];
  int n = 0;
  // Gathers at most four players with a Transfer Pak (pak kind 1). With none, the page draws
  // nothing.
  for (int p = 0; p < zivo_input_player_count(m) && n < 4; ++p)
    if (zivo_pak_kind(m, p) == 1) players[n++] = p;
  if (n == 0) return;
  float g = t->metrics[2];
  float a = ImGui::GetContentRegionAvail().x;
  // Each column wants 300 pixels plus a gap. At 620 wide with a gap of 10, floor(630 / 310) = 2
  // columns of (620 - 10) / 2 = 305. The count stays between 1 and the number of panels.
  int columns = std::clamp((int)std::floor((a + g) / (g + 300)), 1, n);
  float width = (a - (columns - 1) * g) / columns;
  if (width < 1) width = a;
  // A new row of panels starts after a gap. The others go beside the previous one.
  for (int i = 0; i < n; ++i) {
    if (i % columns != 0)
      ImGui::SameLine(0, g);
    else if (i > 0)
      ImGui::Dummy(ImVec2(0, g));
    zivo_pak_panel(m, t, players[i], width);
  }
}

namespace {

// The title's cartridge record: title, battery-save name, id text, colour number 1..4.
struct TpakRecord {
  // The record is copied raw from a player's input state, so its layout is fixed: 64 + 48 + 36
  // bytes of text and a 4-byte colour make the 152 bytes checked below.
  char title[64];
  char save_name[48];
  char id[36];
  int32_t colour;
};
static_assert(sizeof(TpakRecord) == 152, "the cartridge record is 152 bytes");

// Returns the part after the last '/' or '\\', or the whole path when it has neither.
const char* file_name_of(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  return name;
}

}  // namespace

void zivo_tpak_panel(ZivoModel* m, const ZivoTheme* t, int p) {
  // Only players 0 to 3 have panels. Any other index draws nothing.
  if (p < 0 || p >= 4) return;
  const char* cart = m->settings.tpak_cart_path[p];
  bool has_cart = cart[0] != 0;
  const PlayerInput& in = m->players[p];
  TpakRecord rec;
  memcpy(&rec, in.tpak_record, sizeof rec);
  // Forces a zero into each string's last byte, so a record without terminators still prints
  // within its field.
  rec.title[sizeof rec.title - 1] = rec.save_name[sizeof rec.save_name - 1] = rec.id[sizeof rec.id - 1] = 0;
  // The record counts only when a cartridge is set and the player's input reports it as
  // identified.
  bool known = has_cart && in.tpak_identified;
  ImVec2 at = ImGui::GetCursorPos();
  float a = std::min(420.0f, ImGui::GetContentRegionAvail().x);
  // The panel is at most 420 wide. Its buttons take that width less the 100-pixel picture column,
  // with a minimum of 80.
  float f = std::max(80.0f, a - 100);
  ImGui::PushID(p);
  if (const ZivoTexture* pak = zivo_tpak_picture())
    zivo_image_fit(pak, 88, 112);
  else
    ImGui::Dummy(ImVec2(88, 112));
  ImGui::SetCursorPos(ImVec2(at.x + 100, at.y));
  // An unidentified cartridge, or a colour outside 1..4, asks for icon 0.
  int icon = known && rec.colour >= 1 && rec.colour <= 4 ? rec.colour : 0;
  if (const ZivoTexture* tex = zivo_cartridge_icon(icon))
    zivo_image_fit(tex, 28, 28);
  else
    ImGui::Dummy(ImVec2(28, 28));
  // The title falls back from "Empty", to the record's title, to the cartridge's file name.
  const char* title = !has_cart ? zivo_tr("Empty") : known && rec.title[0] ? rec.title : file_name_of(cart);
  char line[128];
  zivo_ellipsize_front(title, f - 32, line, sizeof line);
  float font = ImGui::GetFontSize();
  ImGui::SetCursorPos(ImVec2(at.x + 132, at.y + 2));
  ImGui::TextColored(colour(t, has_cart ? kThemeText : kThemeTextDim), "%s", line);
  char sub[160];
  // The second line names the save and the id when both are known, the save alone when only it is
  // known, and otherwise a placeholder.
  if (!has_cart)
    snprintf(sub, sizeof sub, "%s", zivo_tr("No cartridge"));
  else if (known && rec.save_name[0] && rec.id[0])
    snprintf(sub, sizeof sub, "%s  \xC2\xB7  ID %s", rec.save_name, rec.id);
  else if (known && rec.save_name[0])
    snprintf(sub, sizeof sub, "%s", rec.save_name);
  else
    snprintf(sub, sizeof sub, "%s", zivo_tr("No save data"));
  zivo_ellipsize_front(sub, f - 32, line, sizeof line);
  ImGui::SetCursorPos(ImVec2(at.x + 132, at.y + 2 + font + 4));
  ImGui::TextColored(colour(t, kThemeTextDim), "%s", line);
  char rec_line[200];
  snprintf(rec_line, sizeof rec_line, "tpak %d: %s / %s", p + 1, title, sub);
  zivo_record_item(rec_line);

  // The buttons sit right of the picture, 48 and 80 pixels down. The panel's lower part starts 122
  // down, under the 112-high picture.
  ImGui::SetCursorPos(ImVec2(at.x + 100, at.y + 48));
  const char* change = has_cart ? "Change cartridge..." : "Insert cartridge...";
  if (ImGui::Button(zivo_tr(change), ImVec2(f, 28)))
    zivo_request_open_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                           [m, p](const char* path) {
                             // Empty or null paths from the picker are ignored, so cancelling
                             // keeps the current cartridge.
                             if (path && *path) zivo_tpak_set_cartridge(m, p, path);
                           });
  zivo_record_item(change);
  if (has_cart) {
    ImGui::SetCursorPos(ImVec2(at.x + 100, at.y + 80));
    if (ImGui::Button(zivo_tr("Remove"), ImVec2(f, 26))) {
      zivo_tpak_remove_cartridge(m, p);
      // An emptied Transfer Pak stays selected.
      if (zivo_pak_kind(m, p) == 0) zivo_tpak_toggle(m, p);
    }
    zivo_record_item("Remove");
  }
  ImGui::SetCursorPos(ImVec2(at.x, at.y + 122));
  if (!has_cart) {
    // Without a cartridge the panel ends here. The zero-size item makes the jump to 122 pixels
    // count in the window's extent.
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::PopID();
    return;
  }
  ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr("Battery save"));
  const char* save = m->settings.tpak_save_path[p];
  // An empty save path shows the default note. A set path shows only its file name.
  zivo_ellipsize_front(save[0] ? file_name_of(save) : zivo_tr("Default (runtime chooses)"), a, sub, sizeof sub);
  ImGui::TextUnformatted(sub);
  float s = t->metrics[1];
  // Browse and Use default each take half the width, less the small gap between them.
  float half = (a - s) / 2;
  if (ImGui::Button(zivo_tr("Browse save..."), ImVec2(half, 26)))
    zivo_request_open_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                           [m, p](const char* path) {
                             if (path && *path) zivo_tpak_set_save_path(m, p, path);
                           });
  zivo_record_item("Browse save...");
  ImGui::SameLine(0, s);
  // An empty path puts the battery save back to the default.
  if (ImGui::Button(zivo_tr("Use default"), ImVec2(half, 26))) zivo_tpak_set_save_path(m, p, "");
  zivo_record_item("Use default");
  ImGui::PopID();
}
