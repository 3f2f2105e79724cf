/*
 * Draws the launcher's single full-viewport ImGui window each frame. It paints a themed gradient
 * background, then a header with brand art, title and right-aligned screen buttons, and a body
 * chosen by the integer m->screen. A footer follows with PLAY (or RESUME) and per-screen controls,
 * then the confirmation, write-failure, FMV, file-browser and netplay dialogs. The active theme
 * and an optional item recorder sit in file-level globals set by the UI loop. Labelled controls
 * report their rectangles through zivo_record_item, under their untranslated labels, right after
 * they are drawn. The body gets the window's remaining height less the 92 pixels later given to
 * zivo_footer, so the two figures must change together.
 */
#include "launcher/ui/main_window.h"

#include "launcher/services/ini_writer.h"
#include "launcher/ui/backend.h"

#include "launcher/ui/system_pages.h"

#include "launcher/core/entry.h"
#include "launcher/core/jobs.h"
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/mods_screen.h"
#include "launcher/ui/netplay_screens.h"
#include "launcher/core/netplay_ops.h"
#include "launcher/ui/emoji.h"
#include "launcher/core/mod_ops.h"
#include "launcher/ui/pages.h"
#include "launcher/ui/controller_page.h"
#include "launcher/ui/debug_script.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Null until zivo_set_active_theme runs. zivo_paint_background returns early without it, but
// zivo_accent_button reads it unchecked, so a theme must be set before any accent button is drawn.
const ZivoTheme* g_theme;
// Null by default; zivo_record_item then only notes the label for the debug script and reports no
// rectangle.
ZivoItemRecorder g_recorder;

// The theme colour with its alpha multiplied by alpha_scale. Going through GetColorU32 also
// multiplies by the style alpha, so these colours fade inside BeginDisabled blocks.
ImU32 col(const ZivoTheme* t, int role, float alpha_scale = 1.0f) {
  const float* c = t->colours[role];
  return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3] * alpha_scale));
}
// Replaces the theme's alpha outright and converts directly, so unlike col the result ignores the
// style alpha and does not fade when disabled.
ImU32 col_alpha(const ZivoTheme* t, int role, float alpha) {
  const float* c = t->colours[role];
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], alpha));
}
// The raw theme colour as an ImVec4, for PushStyleColor.
ImVec4 vec(const ZivoTheme* t, int role) {
  const float* c = t->colours[role];
  return ImVec4(c[0], c[1], c[2], c[3]);
}

// Shows the translated label but records the untranslated one, so recorded names stay the same in
// every language.
bool plain_button(const char* label, ImVec2 size) {
  bool hit = ImGui::Button(zivo_tr(label), size);
  zivo_record_item(label);
  return hit;
}

// Draws one of the two yes/no dialogs; OPEN is the model flag that asks for it. The popup is
// centred and opened on the first frame OPEN is true. Each callback is expected to clear its
// matching model flag, so the check at the end closes the popup in the same frame.
void confirm_modal(const char* name, bool open, const char* body, const char* cancel, float cancel_w,
                   void (*on_cancel)(ZivoModel*), const char* ok, float ok_w, void (*on_ok)(ZivoModel*), ZivoModel* m) {
  if (open && !ImGui::IsPopupOpen(name)) {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::OpenPopup(name);
  }
  // Nothing else to draw while the popup is closed.
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
  ImGui::TextUnformatted(zivo_tr(body));
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  // Enter takes the confirming button, Escape cancels.
  ZivoModalKey key = zivo_modal_key();
  if (plain_button(cancel, ImVec2(cancel_w, 0)) || key == kZivoModalKeyCancel)
    on_cancel(m);
  ImGui::SameLine();
  if (plain_button(ok, ImVec2(ok_w, 0)) || key == kZivoModalKeyAccept) on_ok(m);
  // The dialog name picks the model flag to watch. The skip-launcher title reads
  // confirm_skip_launcher and any other name reads confirm_restore_defaults, so this helper serves
  // only these two dialogs.
  if (!open || (strcmp(name, "Skip the launcher on boot?") == 0 ? !m->confirm_skip_launcher
                                                               : !m->confirm_restore_defaults))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The lobby room's header line: the mods everyone in the room runs.
void room_mod_summary(ZivoModel* m, const ZivoTheme* t, float right, float h) {
  char text[192];
  const LauncherProvider* p = m->mods;
  if (!p) {
    snprintf(text, sizeof text, "%s", zivo_tr("LOBBY"));
  } else {
    // Without a feature_count callback the count is zero and the line reads as a vanilla match.
    int n = p->feature_count ? p->feature_count(p->user_data) : 0, on = 0;
    char first[128] = "";
    for (int i = 0; i < n; ++i) {
      ProviderFeatureInfo f;
      memset(&f, 0, sizeof f);
      // A feature counts only when it can be read, is enabled and passes zivo_mod_feature_usable;
      // the first that passes gives the name.
      if (!p->feature_get || !p->feature_get(p->user_data, i, &f) || !f.enabled || !zivo_mod_feature_usable(p, &f)) continue;
      if (on++ == 0) snprintf(first, sizeof first, "%.127s", f.name);
    }
    // Example: three usable features A, B and C give "Mods: A +2 more".
    if (on == 0)
      snprintf(text, sizeof text, "%s", zivo_tr("Mods: vanilla match"));
    else if (on == 1)
      snprintf(text, sizeof text, zivo_tr("Mods: %s"), first);
    else
      snprintf(text, sizeof text, zivo_tr("Mods: %s +%d more"), first, on - 1);
  }
  ImVec2 size = ImGui::CalcTextSize(text);
  // Right-aligned at RIGHT and centred vertically in the 34-pixel row starting 6 below the header
  // top, where the screen buttons sit on other screens.
  ImGui::SetCursorPos(ImVec2(right - size.x, h + 6 + (34 - size.y) / 2));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t, kThemeHighlight));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  zivo_record_item("room-mods");
}

// Lays out an optional brand picture, then the title at 1.55 times the font size over a wordmark
// picture or the console name. On the right it draws screen 0's screen buttons, screen 7's mod
// summary, or a Back button elsewhere. The right-hand parts are placed absolutely and the cursor
// is put back afterwards, so only the left group's height decides where the separator begins.
void header(ZivoModel* m, const ZivoTheme* t) {
  float h = ImGui::GetCursorPosY();
  float right = ImGui::GetWindowContentRegionMax().x;
  if (const ZivoTexture* brand = zivo_brand_picture()) {
    bool named = m->profile && m->profile->brand_image && *m->profile->brand_image;
    // The default box is 44 by 33. When the profile names its own brand image, the box is 32 high
    // and as wide as the picture's aspect ratio allows, capped at 130: a 256 by 64 picture gets
    // 128 by 32.
    float bw = 44, bh = 33;
    if (named && brand->height >= 1) {
      bw = std::min(130.0f, 32.0f * brand->width / brand->height);
      bh = 32;
    }
    // C is the picture's height once fitted in the box, using the tighter of the two scales: 256
    // by 64 in 128 by 32 scales by 0.5 to 32. A picture with no height counts as the full box
    // height.
    float c = brand->height < 1 ? bh : brand->height * std::min(bh / brand->height, bw / brand->width);
    float f = ImGui::GetFontSize();
    // Centres the picture against the text group, whose height is a 1.55-scale title line, one
    // item spacing and one normal line.
    ImGui::SetCursorPosY(h + (1.55f * f + ImGui::GetStyle().ItemSpacing.y + f - c) / 2);
    zivo_image_fit(brand, bw, bh);
    zivo_record_item("brand picture");
    ImGui::SameLine(0, 12);
    // Back to the header top so the text group starts level with it, beside the picture.
    ImGui::SetCursorPosY(h);
  }
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(zivo_tr(m->title ? m->title : ""));
  ImGui::SetWindowFontScale(1.0f);
  const ZivoTexture* wordmark = zivo_wordmark_picture();
  if (wordmark) {
    ImGui::Dummy(ImVec2(0, 2));
    // A wordmark with no size still reserves its 240 by 20 slot.
    if (wordmark->width < 1 || wordmark->height < 1) {
      ImGui::Dummy(ImVec2(240, 20));
    } else {
      // Fits the wordmark in 240 by 20 keeping its aspect: 480 by 20 scales by 0.5 to 240 by 10.
      float s = std::min(240.0f / wordmark->width, 20.0f / wordmark->height);
      zivo_image_fit(wordmark, s * wordmark->width, s * wordmark->height);
    }
    zivo_record_item("wordmark picture");
  } else if (m->console_name && *m->console_name) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t, kThemeTextDim));
    ImGui::TextUnformatted(zivo_tr(m->console_name));
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();
  // Saved so the cursor can return below the title group after the absolutely placed buttons.
  ImVec2 end = ImGui::GetCursorPos();
  // Screen buttons, right-aligned: Settings, then Mods with a mod service, Assist Tools when the
  // title offers them and Credits when it brings a credits text.
  if (m->screen == 0) {
    bool assist = m->descriptor && m->descriptor->offers_assist_tools;
    bool credits = m->descriptor && m->descriptor->credits && *m->descriptor->credits;
    // K counts the extra buttons. The row is K + 1 buttons of 110 plus K gaps of 6, so with all
    // three extras it is 4 × 110 + 3 × 6 = 458 wide, ending at RIGHT.
    int k = (m->mods ? 1 : 0) + (assist ? 1 : 0) + (credits ? 1 : 0);
    ImGui::SetCursorPos(ImVec2(right - ((k + 1) * 110 + k * 6), h + 6));
    if (plain_button("Settings", ImVec2(110, 34))) zivo_set_screen(m, 1);
    if (m->mods) {
      ImGui::SameLine(0, 6);
      // Mods stays visible but disabled until zivo_mod_options_editable allows it, and hovering it
      // still explains why.
      bool editable = zivo_mod_options_editable(m);
      ImGui::BeginDisabled(!editable);
      if (plain_button("Mods", ImVec2(110, 34))) zivo_set_screen(m, 4);
      ImGui::EndDisabled();
      if (!editable && zivo_item_hovered_even_disabled())
        ImGui::SetTooltip("%s", zivo_tr("Please select a valid game disc first."));
    }
    if (assist) {
      ImGui::SameLine(0, 6);
      if (plain_button("Assist Tools", ImVec2(110, 34))) zivo_set_screen(m, 5);
    }
    if (credits) {
      ImGui::SameLine(0, 6);
      if (plain_button("Credits", ImVec2(110, 34))) zivo_set_screen(m, 6);
    }
  } else if (m->screen == 7) {
    room_mod_summary(m, t, right, h);
  } else {
    if ((m->screen == 3 || m->screen == 8) && m->netplay_present) {
      // The name others see, and the way to change it.
      const char* name = zivo_netplay_display_name(m);
      char glyphs[96];
      // An empty or missing name shows the translated prompt instead; the text goes through
      // zivo_text_to_glyphs into a 96-byte buffer before it becomes the button label.
      zivo_text_to_glyphs(name && *name ? name : zivo_tr("Set player name"), glyphs, sizeof glyphs);
      // 170 wide, 6 pixels left of the 110-wide Back button.
      ImGui::SetCursorPos(ImVec2(right - 110 - 170 - 6, h + 6));
      bool open = ImGui::Button(glyphs, ImVec2(170, 34));
      zivo_record_item("player-name-button");
      if (open) zivo_netplay_open_player_name(m);
    }
    ImGui::SetCursorPos(ImVec2(right - 110, h + 6));
    // Back from the lobby list (3) or sign-in (9) returns to screen 8; from every other screen
    // drawn here it returns to screen 0.
    if (plain_button("< Back", ImVec2(110, 34)))
      zivo_set_screen(m, (m->screen == 3 || m->screen == 9) ? 8 : 0);
  }
  ImGui::SetCursorPos(end);
}

// Leaves an 8-pixel gap, then draws a 2-pixel bar across the content width. The bar is bright at
// the left edge and fades to the right (corners go upper-left, upper-right, lower-right,
// lower-left), glows over its left half, and has 12 pixels of space below.
void separator(const ZivoTheme* t) {
  ImGui::Dummy(ImVec2(0, 8));
  ImVec2 p = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), col_alpha(t, kThemeHighlight, 0.9f),
                              col_alpha(t, kThemeHighlight, 0.15f), col_alpha(t, kThemeHighlight, 0.15f),
                              col_alpha(t, kThemeHighlight, 0.9f));
  zivo_draw_glow(dl, p, ImVec2(p.x + w / 2, p.y + 2), 0, col(t, kThemeHighlight), 0.5f, 3);
  ImGui::Dummy(ImVec2(w, 2 + 12));
}

}  // namespace

void zivo_set_active_theme(const ZivoTheme* theme) { g_theme = theme; }
const ZivoTheme* zivo_active_theme() { return g_theme; }
void zivo_set_item_recorder(ZivoItemRecorder recorder) { g_recorder = recorder; }
// Uses the last submitted item's rectangle, so it must be called right after the item it names.
// The debug script is told the label even when no recorder is set.
void zivo_record_item(const char* label) {
  zivo_script_note_item(label);
  if (!g_recorder) return;
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  g_recorder(label, a.x, a.y, b.x, b.y);
}

// Writes only the first reason that applies, in this order: a missing named BIOS, any other
// missing BIOS, no valid game (a size text of "--" counts as none), an unverified disc (disc-based
// profiles only, verdicts 0 and 3), a running job, then the ROM verdict with its message. The
// no-valid-game text is the fallback. FILE_WORD defaults to "ROM".
void zivo_play_disabled_reason(const ZivoModel* m, char* out, size_t capacity) {
  const char* word = m->file_word && *m->file_word ? m->file_word : "ROM";
  // The named-BIOS text is skipped when the player marked the BIOS as not needed. If it is still
  // required and not ready, the generic BIOS text follows instead.
  if (m->bios_name && *m->bios_name && m->bios_required && !m->bios_ready && !m->bios_user_not_needed)
    snprintf(out, capacity, zivo_tr("Select the %s first"), m->bios_name);
  else if (m->bios_required && !m->bios_ready)
    snprintf(out, capacity, "%s", zivo_tr("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
  else if (!m->game_selected || strcmp(m->game_size_text, "--") == 0)
    snprintf(out, capacity, zivo_tr("Select a valid %s first"), word);
  else if (m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3))
    snprintf(out, capacity, zivo_tr("Select a verified %s first"), word);
  else if (m->job_running)
    snprintf(out, capacity, "%s", zivo_tr("Wait for the current setup job to finish"));
  else if (m->rom_message[0]) {
    char label[64];
    zivo_rom_verdict_label(m, label, sizeof label);
    // The label is a heading of its own: run straight into the message it would read as one
    // garbled word ("ROM not recognizedThis file ...").
    snprintf(out, capacity, "%s\n%s", label, m->rom_message);
  } else
    snprintf(out, capacity, zivo_tr("Select a valid %s first"), word);
}

// Two vertical gradients meet at 42% of the height (background, mid, background): on a 720-high
// viewport the middle sits at 302.4. An accent tint then fades out over the top 90 pixels. It is
// drawn on the background list so every window sits on top.
void zivo_paint_background(const ImVec2& pos, const ImVec2& size) {
  const ZivoTheme* t = g_theme;
  if (!t) return;
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  float mid = pos.y + 0.42f * size.y;
  ImU32 b = col(t, kThemeBackground), bm = col(t, kThemeBackgroundMid);
  bg->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, mid), b, b, bm, bm);
  bg->AddRectFilledMultiColor(ImVec2(pos.x, mid), ImVec2(pos.x + size.x, pos.y + size.y), bm, bm, b, b);
  ImU32 top = col_alpha(t, kThemeAccent, 0.1f), clear = col_alpha(t, kThemeAccent, 0.0f);
  bg->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, pos.y + 90), top, top, clear, clear);
  // Scanlines go on the foreground list, over every window: a 1-pixel shaded row every 3 pixels,
  // 240 rows on a 720-high viewport.
  if (t->scanlines) {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    ImU32 shade = col(t, kThemeShade);
    for (float y = pos.y; y < pos.y + size.y; y += 3)
      fg->AddRectFilled(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y + 1), shade);
  }
}

// An invisible button takes the input and the look is drawn by hand: glow (stronger on hover), a
// flat deep fill, a vertical accent-to-deep gradient, a border and a focus ring. When ENABLED is
// false the button sits inside a disabled block. PLAY_MARK adds a play triangle before the text.
bool zivo_accent_button(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_mark) {
  const ZivoTheme* t = g_theme;
  ImVec2 p = ImGui::GetCursorScreenPos();
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::InvisibleButton(id, size);
  bool hovered = enabled && ImGui::IsItemHovered();
  bool focused = zivo_item_has_nav_focus();
  ImVec2 q(p.x + size.x, p.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The theme's metrics entry 4 is the corner radius here; entry 10 below is the focus ring's
  // thickness.
  float r = t->metrics[4];
  zivo_draw_glow(dl, p, q, r, col(t, kThemeAccent), hovered ? 1.6f : 1.0f, 6);
  dl->AddRectFilled(p, q, col(t, kThemeAccentDeep), r);
  dl->PushClipRect(p, q, true);
  dl->AddRectFilledMultiColor(p, q, col(t, kThemeAccent), col(t, kThemeAccent), col(t, kThemeAccentDeep),
                              col(t, kThemeAccentDeep));
  dl->PopClipRect();
  dl->AddRect(p, q, col_alpha(t, kThemeAccent, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
  if (focused)
    dl->AddRect(ImVec2(p.x - 2, p.y - 2), ImVec2(q.x + 2, q.y + 2), col(t, kThemeInfo), r + 2, 0, t->metrics[10]);
  const char* text = zivo_tr(label);
  float tw = ImGui::CalcTextSize(text).x;
  // The 11-wide triangle and a 10-pixel gap are centred together with the text. Text 40 wide gives
  // a 61-wide block, so the triangle starts 30.5 left of centre and the text starts 21 further on.
  float block = play_mark ? 11 + 10 + tw : tw;
  float cx = p.x + size.x / 2, cy = p.y + size.y / 2;
  float x = cx - block / 2;
  ImU32 on = col(t, kThemeOnAccent);
  if (play_mark) {
    dl->AddTriangleFilled(ImVec2(x, cy - 6.05f), ImVec2(x, cy + 6.05f), ImVec2(x + 11, cy), on);
    x += 21;
  }
  dl->AddText(ImVec2(x, cy - ImGui::GetFontSize() / 2), on, text);
  if (!enabled) ImGui::EndDisabled();
  zivo_record_item(label);
  // A disabled button reports false whatever ImGui registered.
  return enabled && clicked;
}

// Draws a rule and, inside HEIGHT, a 46-high button row centred below it: with HEIGHT 92 the row
// top B is 1.5 + (92 − 1.5 − 46) / 2 = 23.75 below the rule's top. The left side holds screen 0's
// skip-launcher box or screen 1's Restore Defaults. The lobby screens draw their own footers;
// elsewhere the right side holds PLAY with QUIT GAME or NETPLAY to its left.
void zivo_footer(ZivoModel* m, const ZivoTheme* t, float height) {
  ImVec2 o = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImU32 l = col_alpha(t, kThemeBorder, 0.2f), r = col_alpha(t, kThemeHighlight, 0.7f);
  // A 1.5-pixel rule fading from a faint border colour at the left to the highlight at the right.
  dl->AddRectFilledMultiColor(o, ImVec2(o.x + w, o.y + 1.5f), l, r, r, l);
  float b = o.y + 1.5f + (height - 1.5f - 46) / 2;
  if (m->screen == 0) {
    ImGui::SetCursorScreenPos(ImVec2(o.x, b + (46 - ImGui::GetFrameHeight()) / 2));
    bool on = m->settings.skip_launcher != 0;
    // The box changes only when config.ini can take it; otherwise it keeps its tick and the window
    // says which file and why.
    if (ImGui::Checkbox(zivo_tr("Skip launcher on boot"), &on) && zivo_config_writable(zivo_binds_config_path()))
      zivo_skip_launcher_toggle(m);
    zivo_record_item("Skip launcher on boot");
  } else if (m->screen == 1 && m->has_defaults) {
    // This button only asks; the confirm dialog drawn by zivo_main_window does the reset.
    ImGui::SetCursorScreenPos(ImVec2(o.x, b + 6));
    if (plain_button("Restore Defaults", ImVec2(150, 34))) zivo_restore_defaults_ask(m);
  }
  // The lobby room and lobby list replace the rest of the footer with their own and return before
  // any PLAY button.
  if (m->screen == 7) {
    zivo_netplay_draw_lobby_footer(m, t, o.x, b, 46, w);
    return;
  }
  if (m->screen == 3) {
    zivo_netplay_draw_lobby_list_footer(m, t, o.x, b, w);
    return;
  }
  // Backspace or the pad's footer button moves keyboard focus to the next footer button submitted
  // below. This happens only while nothing is being typed, no item is active and no popup is open.
  if (!ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
      !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false) || zivo_pad_footer_pressed()))
    ImGui::SetKeyboardFocusHere();
  // PLAY is 210 wide against the right edge; the second button is 170 wide with a 12-pixel gap
  // (182 − 170).
  float play_x = o.x + w - 210;
  if (m->hosted_in_game) {
    ImGui::SetCursorScreenPos(ImVec2(play_x - 182, b));
    if (plain_button("QUIT GAME", ImVec2(170, 46))) m->action = kZivoActionClose;
  } else if (m->netplay_present && m->screen <= 2) {
    ImGui::SetCursorScreenPos(ImVec2(play_x - 182, b));
    if (plain_button("NETPLAY", ImVec2(170, 46))) zivo_set_screen(m, 8);
  }
  // Screen 8 has no PLAY button.
  if (m->screen != 8) {
    ImGui::SetCursorScreenPos(ImVec2(play_x, b));
    bool rebuild = zivo_bios_rebuild_offered(m);
    // A pending BIOS rebuild enables the button even when local setup is not ready, and a click
    // then opens the BIOS prompt instead of launching.
    bool enabled = zivo_local_ready(m) || rebuild;
    // Launching waits on zivo_prepare_patched_copy. If it fails while the ROM patch gate and
    // setting are on, the player is sent to the mods screen instead.
    if (zivo_accent_button("##play", m->hosted_in_game ? "RESUME" : "PLAY", ImVec2(210, 46), enabled, true)) {
      if (rebuild)
        zivo_bios_prompt_open(m);
      else if (zivo_prepare_patched_copy(m)) {
        // The mod service commits the selection first (at once, or through the preparation job).
        if (m->mods)
          zivo_mod_apply_before_play(m);
        else
          m->action = kZivoActionLaunch;
      }
      else if (m->gate_rom_patch && m->settings.rom_patch_enabled)
        zivo_set_screen(m, 4);  // the mods screen's ROM PATCH section says why
    }
    // When enabled, PLAY takes the default focus, so keyboard and pad navigation start there.
    if (enabled) ImGui::SetItemDefaultFocus();
    if (!enabled && zivo_item_hovered_even_disabled()) {
      // The label buffer is 16 bytes larger than the reason's, so the 8-byte "tooltip:" prefix
      // still fits with a full 1199-byte reason.
      char why[1200];
      zivo_play_disabled_reason(m, why, sizeof why);
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(32 * ImGui::GetFontSize());
      ImGui::TextUnformatted(why);
      // A test rig reads the reason the player sees through the recorder.
      char label[1216];
      snprintf(label, sizeof label, "tooltip:%s", why);
      zivo_record_item(label);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
}

// The title's credits, or a line saying it brought none.
static void credits_page(const ZivoModel* m, const ZivoTheme* t) {
  zivo_begin_growing_child("credits_page", 0, true);
  zivo_section_header(zivo_tr("CREDITS"));
  const char* text = m->descriptor && m->descriptor->credits && *m->descriptor->credits
                         ? m->descriptor->credits
                         : "Credits have not been supplied for this title.";
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t, kThemeText));
  ImGui::TextWrapped("%s", zivo_tr(text));
  ImGui::PopStyleColor();
  // Records the untranslated text after a "credits: " prefix.
  zivo_record_item((std::string("credits: ") + text).c_str());
  zivo_end_growing_child();
}

// Asks before the FMV playback training and rebuild starts.
static void fmv_optimize_modal(ZivoModel* m, const ZivoTheme* t) {
  const char* id = "Optimize FMV Playback?";
  // The popup lives while m->confirm_fmv_optimize is set. It opens when the flag is raised and
  // closes on the first frame the flag is found cleared; the Start and Cancel handlers are
  // expected to clear it.
  if (m->confirm_fmv_optimize && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) return;
  zivo_record_item(id);
  // A flag cleared elsewhere closes the popup before anything is drawn.
  if (!m->confirm_fmv_optimize) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
  ImGui::TextUnformatted(zivo_tr(
      "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open \u2014 do "
      "not close or interact with it), then rebuild the game with those profiles. Existing generated C is reused; "
      "the setup wizard is not run."));
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t, kThemeWarn));
  ImGui::TextUnformatted(zivo_tr("Expect several minutes. Keep this launcher open until training finishes, then the "
                                 "optimized binary relaunches."));
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t, kThemeTextDim));
  ImGui::TextUnformatted(zivo_tr("Each peer may run this independently for rollback netplay. Digests must still match."));
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  ZivoModalKey key = zivo_modal_key();
  // Enter starts the job and Escape cancels, the same as the two buttons.
  if (plain_button("Start training", ImVec2(160, 32)) || key == kZivoModalKeyAccept) zivo_start_fmv_optimize_job(m);
  ImGui::SameLine();
  if (plain_button("Cancel##fmv", ImVec2(100, 32)) || key == kZivoModalKeyCancel) zivo_fmv_optimize_cancel(m);
  // Checked after the handlers so the popup closes in the same frame it is answered.
  if (!m->confirm_fmv_optimize) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// A file the launcher could not write, named with the reason, until the player dismisses it.
static void write_failure_modal(const ZivoTheme* t) {
  const char* id = "Not saved##write_failure";
  // Opens whenever a failure text is pending; zivo_write_failure_clear empties that text so the
  // popup is not reopened next frame.
  if (zivo_write_failure()[0] && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(460, 0));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeWarn));
  ImGui::TextWrapped("%s", zivo_write_failure());
  ImGui::PopStyleColor();
  std::string label = std::string("write error: ") + zivo_write_failure();
  zivo_record_item(label.c_str());
  ImGui::Dummy(ImVec2(0, 8));
  // Its one button answers Enter and Escape as well as a click.
  if (plain_button("OK##write_failure", ImVec2(100, 34)) || zivo_modal_key_dismissed()) {
    zivo_write_failure_clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Builds the frame in a fixed order: background, the borderless transparent window, header and
// separator, the current screen's body, the footer, then the dialogs and pickers.
void zivo_main_window(ZivoModel* m, const ZivoTheme* t, int width) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  zivo_paint_background(vp->Pos, vp->Size);
  // The transparent background and zero border are taken at Begin, so both are popped right after
  // it.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // Runs before the header reads m->screen, so any change it makes to the model shows in this
  // frame.
  zivo_netplay_follow_lobby(m);
  header(m, t);
  separator(t);
  // The body takes all but the 92 pixels later given to the footer, and never less than 80: with
  // 600 available it gets 508.
  float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::BeginChild("body", ImVec2(0, body_h), false);
  // A screen number with no page here leaves the body empty.
  if (m->screen == 0)
    zivo_dashboard(m, t, width);
  else if (m->screen == 1)
    zivo_settings_screen(m, t);
  else if (m->screen == 2)
    zivo_controller_config_page(m, t);
  else if (m->screen == 4)
    zivo_mod_draw_screen(m, t);
  else if (m->screen == 5)
    zivo_assist_tools_screen(m, t);
  else if (m->screen == 3)
    zivo_netplay_draw_lobbies(m, t);
  else if (m->screen == 7)
    zivo_netplay_draw_lobby_room(m, t);
  else if (m->screen == 8)
    zivo_netplay_draw_mode_choice(m, t);
  else if (m->screen == 9)
    zivo_netplay_draw_sign_in(m, t);
  else if (m->screen == 6)
    credits_page(m, t);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // Must match the 92 reserved for the body above.
  zivo_footer(m, t, 92);
  confirm_modal("Skip the launcher on boot?", m->confirm_skip_launcher,
                "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                "\"SkipLauncher = 0\" in config.ini to bring it back.",
                "Cancel", 120, zivo_skip_launcher_cancel, "Skip on Boot", 140, zivo_skip_launcher_confirm, m);
  confirm_modal("Restore default settings?", m->confirm_restore_defaults,
                "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                "states are not changed.",
                "Cancel", 120, zivo_restore_defaults_cancel, "Restore Defaults", 150, zivo_restore_defaults, m);
  zivo_bios_switch_modal(m, t);
  zivo_bios_not_ready_modal(m, t);
  // A change on the settings and controller screens is kept only when its file can be written.
  if (m->screen == 1 || m->screen == 2)
    zivo_settings_guard(m, zivo_binds_config_path());
  else
    zivo_settings_guard_reset();
  write_failure_modal(t);
  fmv_optimize_modal(m, t);
  // A browser embedded in a screen is drawn by that screen; only a free-standing one becomes this
  // centred modal, opened whenever the browser is open.
  if (zivo_browser_is_open() && !zivo_browser_embedded()) {
    if (!ImGui::IsPopupOpen("##builtin_picker_modal")) ImGui::OpenPopup("##builtin_picker_modal");
    // 720 wide where the window has the room, else the window's width less a margin each side;
    // the browser keeps its height within the window by shortening its list.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(720.0f, vp->Size.x - 2 * kZivoBrowserMargin), 0), ImGuiCond_Always);
    if (ImGui::BeginPopupModal("##builtin_picker_modal", nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar)) {
      zivo_browser_draw(m, t, true);
      ImGui::EndPopup();
    }
  }
  // The netplay dialogs are submitted only when netplay is present.
  if (m->netplay_present) {
    zivo_netplay_draw_player_name(m, t);
    zivo_netplay_draw_network_settings(m, t);
    zivo_netplay_draw_host_lobby(m, t);
    zivo_netplay_draw_join_lobby(m, t);
    zivo_netplay_draw_join_direct(m, t);
    zivo_netplay_draw_automatch(m, t);
    zivo_netplay_draw_moderation(m, t);
    zivo_netplay_draw_report(m, t);
  }
  ImGui::End();
}
