/*
 * Draws the shared launcher widgets into the current ImGui window and derives the widget style
 * from a theme. Colours come from the theme passed in, or from the active theme when that is null,
 * through role_colour. Text helpers shorten strings at UTF-8 character boundaries by measuring
 * them with the current font. Picture helpers keep a texture's aspect ratio and reserve their area
 * with a Dummy item so that layout moves on. The modal key helpers read keys only while the modal,
 * or a window inside it, has focus.
 */
#include "launcher/ui/widgets.h"

#include "launcher/core/entry.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "platform/sdl_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const ZivoTheme* theme_or_active(const ZivoTheme* t) { return t ? t : zivo_active_theme(); }

ImU32 role_colour(const ZivoTheme* t, int role) {
  t = theme_or_active(t);
  // With neither a given nor an active theme, every role draws white.
  if (!t) return IM_COL32_WHITE;
  return ImGui::GetColorU32(zivo_theme_colour(t, role));
}

float text_width(const char* text) { return ImGui::CalcTextSize(text).x; }

}  // namespace

// Expects a non-null theme: the role indexes the theme's colour table directly.
ImVec4 zivo_theme_colour(const ZivoTheme* t, int role) {
  const float* c = t->colours[role];
  return ImVec4(c[0], c[1], c[2], c[3]);
}

void zivo_section_header(const char* text) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float f = ImGui::GetFontSize();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImU32 c = role_colour(nullptr, kThemeHighlight);
  // The bar is 3 px wide and spans 0.12 to 0.9 of the font height beside the text.
  dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * f), ImVec2(p.x + 3, p.y + 0.9f * f), c, 1.5f);
  float x = p.x + 10;
  // Each UTF-8 character is drawn on its own with 2.2 px added after it, which spreads the letters
  // apart.
  for (const char* s = text; *s;) {
    unsigned int cp = 0;
    int n = ImTextCharFromUtf8(&cp, s, nullptr);
    // An undecodable byte ends the header early.
    if (n <= 0) break;
    dl->AddText(ImVec2(x, p.y), c, s, s + n);
    x += ImGui::CalcTextSize(s, s + n).x + 2.2f;
    s += n;
  }
  // Reserves the drawn width, so the next item starts below the header.
  ImGui::Dummy(ImVec2(x - p.x, f));
  ImGui::Spacing();
}

std::string zivo_fit_text(std::string text, float width) {
  // Text that already fits is returned without an ellipsis.
  if (text_width(text.c_str()) <= width) return text;
  // Drops one whole character per pass until text plus "..." fits; if nothing fits, only "..." is
  // returned.
  while (!text.empty()) {
    if (text_width((text + "...").c_str()) <= width) break;
    // The last character: its lead byte and the continuation bytes after it.
    size_t n = text.size() - 1;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
    text.resize(n);
  }
  return text + "...";
}

void zivo_ellipsize_front(const char* text, float width, char* out, size_t size) {
  if (!out || size == 0) return;
  static const char kEllipsis[] = "\xE2\x80\xA6";
  const char* result = kEllipsis;
  char candidate[320];
  // Tries tails from the shortest cut onwards, so the first tail that fits is the longest one; if
  // none fits, out gets the ellipsis alone.
  if (text_width(text) <= width) {
    result = text;
  } else {
    size_t len = strlen(text);
    for (size_t i = 1; i < len; ++i) {
      // A tail cut inside a character would draw a broken glyph: tails start on a character.
      if (((unsigned char)text[i] & 0xC0) == 0x80) continue;
      snprintf(candidate, sizeof candidate, "%s%s", kEllipsis, text + i);
      if (text_width(candidate) <= width) {
        result = candidate;
        break;
      }
    }
  }
  snprintf(out, size, "%s", result);
}

void zivo_widen_to_text(const char* text, float* width) {
  // Measures the translated text, because that is what gets drawn.
  float w = text_width(zivo_tr(text));
  if (w > *width) *width = w;
}

void zivo_draw_verdict_mark(bool ok, const ZivoTheme* theme) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float f = ImGui::GetFontSize();
  // The mark is centred vertically on the current text line.
  float y = p.y + f / 2;
  ImU32 c = role_colour(theme, ok ? kThemeOk : kThemeWarn);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ok) {
    ImVec2 pts[3] = {ImVec2(p.x + 0.16f * f, y), ImVec2(p.x + 0.40f * f, y + 0.26f * f),
                     ImVec2(p.x + 0.84f * f, y - 0.26f * f)};
    dl->AddPolyline(pts, 3, c, 0, 2.0f);
  } else {
    dl->AddLine(ImVec2(p.x + 0.22f * f, y - 0.24f * f), ImVec2(p.x + 0.78f * f, y + 0.24f * f), c, 2.0f);
    dl->AddLine(ImVec2(p.x + 0.78f * f, y - 0.24f * f), ImVec2(p.x + 0.22f * f, y + 0.24f * f), c, 2.0f);
  }
  // Reserves the font-size square the mark was drawn in.
  ImGui::Dummy(ImVec2(f, f));
}

void zivo_info_row(const char* label, const char* value, const ZivoTheme* theme, bool mark, bool kind) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(role_colour(theme, kThemeTextDim)));
  ImGui::TextUnformatted(zivo_tr(label));
  ImGui::PopStyleColor();
  ImGui::TableSetColumnIndex(1);
  // A null value shows as an empty cell.
  ImGui::TextUnformatted(value ? value : "");
  if (mark) {
    ImGui::TableSetColumnIndex(2);
    zivo_draw_verdict_mark(kind, theme);
  }
}

void zivo_image_fit(const ZivoTexture* t, float w, float h) {
  // Without a usable texture or area, keeps an empty item of the requested size, with negative
  // sizes clamped to 0.
  if (!t || !t->id || t->width <= 0 || t->height <= 0 || w <= 0 || h <= 0) {
    ImGui::Dummy(ImVec2(std::max(w, 0.0f), std::max(h, 0.0f)));
    return;
  }
  // For a 200x100 texture in 100x100, s = min(0.5, 1) = 0.5, which draws it at 100x50.
  float s = std::min(w / (float)t->width, h / (float)t->height);
  ImGui::Image((ImTextureID)(uintptr_t)t->id, ImVec2(s * (float)t->width, s * (float)t->height), ImVec2(0, 0),
               ImVec2(1, 1));
}

void zivo_draw_cover(const ZivoTexture* t, float h, float w) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (t && t->id && t->width > 0 && t->height > 0) {
    // Height H first; for a 300x200 texture with H=120 and W=150, pw=180 is too wide, so it
    // becomes 150x100.
    float pw = h * (float)t->width / (float)t->height, ph = h;
    if (pw > w) {
      pw = w;
      ph = w * (float)t->height / (float)t->width;
    }
    // Shifts the cursor so the picture is centred in W.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - pw) / 2);
    ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + pw, a.y + ph);
    dl->AddImageRounded((ImTextureID)(uintptr_t)t->id, a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4);
    dl->AddRect(a, b, role_colour(nullptr, kThemeBorder), 4, 0, 1);
    ImGui::Dummy(ImVec2(pw, ph));
    return;
  }
  // The cartridge placeholder: a body with a label, three stripes over its top and an inset.
  float d = std::min(w, 0.72f * h);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - d) / 2);
  ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + d, a.y + h);
  dl->AddRectFilled(a, b, role_colour(nullptr, kThemePanelRaised), 6);
  dl->AddRect(a, b, role_colour(nullptr, kThemeBorder), 6, 0, 1);
  // The label is 0.52 of the body width and 1.04 times as tall as it is wide, centred in the body.
  float dlw = 0.52f * d, lh = 1.04f * dlw;
  float lx = a.x + (d - dlw) / 2, ly = a.y + (h - lh) / 2;
  dl->AddRectFilled(ImVec2(lx, ly), ImVec2(lx + dlw, ly + lh), role_colour(nullptr, kThemeAccentDeep), 0.1f * dlw);
  for (int i = 0; i < 3; ++i) {
    float sx = lx + (0.2f + 0.24f * (float)i) * dlw;
    dl->AddRectFilled(ImVec2(sx, ly - 0.05f * lh), ImVec2(sx + 0.12f * dlw, ly + 0.1f * lh),
                      role_colour(nullptr, kThemeAccent), 0.03f * dlw);
  }
  dl->AddRectFilled(ImVec2(lx + 0.16f * dlw, ly + 0.3f * lh), ImVec2(lx + dlw - 0.16f * dlw, ly + lh - 0.16f * lh),
                    role_colour(nullptr, kThemePanel), 0.04f * dlw);
  ImGui::Dummy(ImVec2(d, h));
}

void zivo_draw_glow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImU32 colour, float strength,
                    int layers) {
  if (layers <= 0) return;
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
  // Outer layers are drawn first, so the inner, stronger ones overlay them; with 3 layers and
  // strength 1, grow 6, 4 and 2 px get 1/30, 2/30 and 3/30 of the colour's alpha.
  for (int k = layers; k >= 1; --k) {
    float grow = 2.0f * (float)k;
    float alpha = c.w * strength * 0.1f * (float)(layers - k + 1) / (float)layers;
    list->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                        ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, std::min(alpha, 1.0f))), rounding + grow);
  }
}

ImU32 zivo_color_with_alpha(const ImVec4& colour, float factor) {
  // GetColorU32 with a vector also applies the style's global alpha.
  return ImGui::GetColorU32(ImVec4(colour.x, colour.y, colour.z, colour.w * factor));
}

void zivo_widget_style(const ZivoTheme* t) {
  // Starts from fresh dark defaults so no earlier style change carries over; the metrics slots
  // give padding, spacing and rounding.
  ImGuiStyle s;
  ImGui::StyleColorsDark(&s);
  const float* m = t->metrics;
  s.WindowPadding = ImVec2(m[3], m[3]);
  s.WindowRounding = s.ChildRounding = m[5];
  s.ChildBorderSize = s.FrameBorderSize = 1;
  s.FramePadding = ImVec2(m[2], m[1]);
  s.ItemSpacing = ImVec2(m[2], m[1]);
  s.FrameRounding = s.GrabRounding = m[4];
  ImVec4* c = s.Colors;
  auto r = [t](int role) { return zivo_theme_colour(t, role); };
  c[ImGuiCol_Text] = r(kThemeText);
  c[ImGuiCol_TextDisabled] = r(kThemeTextDim);
  c[ImGuiCol_WindowBg] = r(kThemeBackground);
  c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = r(kThemePanel);
  c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = r(kThemeBorder);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = r(kThemeControl);
  c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] =
      c[ImGuiCol_HeaderHovered] = c[ImGuiCol_ScrollbarGrabHovered] = r(kThemeControlHover);
  c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = r(kThemeAccent);
  // 1.86 keeps no text-link colour: a link takes `highlight` where it is drawn.
  c[ImGuiCol_NavHighlight] = r(kThemeInfo);
  // The whole style is replaced in one assignment.
  ImGui::GetStyle() = s;
}

void zivo_link(const char* label, const char* url, const ZivoTheme* theme) {
  if (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0) {
    ImGui::TextColored(zivo_theme_colour(theme, kThemeTextDim), "%s", label);
    // The plain label is recorded under a "plain:" prefix, which keeps it apart from a link with
    // the same label.
    zivo_record_item((std::string("plain:") + label).c_str());
    return;
  }
  // The link colour is fixed and does not come from the theme.
  ImGui::TextColored(ImVec4(0.45f, 0.7f, 1.0f, 1.0f), "%s", label);
  zivo_record_item(label);
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", url);
    // A click counts only while the label is hovered.
    if (ImGui::IsItemClicked()) SDL_OpenURL(url);  // a missing opener is ignored
  }
}

float zivo_button_width(const char* label, float least) {
  // The label is measured with everything from "##" on hidden, matching what the button shows.
  float need = ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
  return need > least ? need : least;
}

bool zivo_modal_key_dismissed() {
  // A focused text field keeps Enter and Escape for itself; key repeat does not count.
  if (ImGui::GetIO().WantTextInput || !ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return false;
  for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Escape})
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false)) return true;
  return false;
}

ZivoModalKey zivo_modal_key() {
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return kZivoModalKeyNone;
  // Escape is checked before the text-input test, so it cancels even while a field is being typed
  // in.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return kZivoModalKeyCancel;
  if (ImGui::GetIO().WantTextInput) return kZivoModalKeyNone;
  for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter})
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false)) return kZivoModalKeyAccept;
  return kZivoModalKeyNone;
}
