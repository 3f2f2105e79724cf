// The launcher's text and widget helpers in an ImGui frame with no renderer: text measured by
// ImGui's default font, sizes read back from the items the helpers took.
#include "launcher/core/profiles.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct Frame {
  ZivoTheme theme;
  Frame() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    zivo_default_theme(&theme);
    zivo_set_active_theme(&theme);
    ImGui::NewFrame();
    ImGui::Begin("w");
  }
  ~Frame() {
    ImGui::End();
    ImGui::EndFrame();
    zivo_set_active_theme(nullptr);
    ImGui::DestroyContext();
  }
};

float width_of(const char* s) { return ImGui::CalcTextSize(s).x; }

// Every byte sequence in S is a whole UTF-8 character.
bool whole_characters(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(LauncherWidgets, FitTextShortensAtCharacterBoundaries) {
  Frame f;
  // ImGui's default font gives the dots three full cells, so "Höhle" itself fits wherever "Höh..."
  // does: the longer word of the same start shows the cut.
  const std::string hoehle = "H\xC3\xB6hleneingang";
  struct Case {
    float width;
    std::string want;
  } cases[] = {
      {width_of(hoehle.c_str()), hoehle},                     // fits as it is
      {width_of("H\xC3\xB6h..."), "H\xC3\xB6h..."},           // room for three characters and the dots
      {width_of("H\xC3\xB6...") + 0.5f, "H\xC3\xB6..."},      // never half of the two bytes of ö
      {width_of("H..."), "H..."},
      {1.0f, "..."},                                          // everything removed
  };
  for (const Case& c : cases) {
    std::string got = zivo_fit_text(hoehle, c.width);
    EXPECT_EQ(got, c.want) << c.width;
    EXPECT_TRUE(whole_characters(got)) << c.width;
  }
}

TEST(LauncherWidgets, EllipsizeFrontKeepsTheLongestTailOnACharacter) {
  Frame f;
  const char* path = "C:/games/roms/file.sfc";
  struct Case {
    const char* text;
    float width;
    const char* want;
  } cases[] = {
      {path, width_of(path), path},
      {path, width_of("\xE2\x80\xA6/file.sfc"), "\xE2\x80\xA6/file.sfc"},  // ten characters of room
      {path, width_of("\xE2\x80\xA6") + 1.0f, "\xE2\x80\xA6"},            // less than one character and the ellipsis
      // A multi-byte tail: a byte offset inside "ß" would start the tail with a lone continuation
      // byte, which measures as one glyph and draws broken.
      {"/spiele/gro\xC3\x9F" "e.sfc", width_of("\xE2\x80\xA6\xC3\x9F" "e.sfc"), "\xE2\x80\xA6\xC3\x9F" "e.sfc"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", width_of("\xE2\x80\xA6\xC3\xBC\xC3\x9F"), "\xE2\x80\xA6\xC3\xBC\xC3\x9F"},
  };
  for (const Case& c : cases) {
    char out[64];
    zivo_ellipsize_front(c.text, c.width, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.text;
    EXPECT_TRUE(whole_characters(out)) << c.text;
  }
  // With a proportional font a lone continuation byte (drawn as the narrow fallback glyph) can fit
  // where its whole character does not: the tail then skips to the next character.
  ImFont* font = ImGui::GetFont();
  float fallback = font->FallbackAdvanceX;
  font->FallbackAdvanceX = 2;  // "…" and a stray byte 2 wide, "ß" and the letters 7
  char cut[64];
  zivo_ellipsize_front("/spiele/gro\xC3\x9F" "e.sfc", width_of("\xE2\x80\xA6" "e.sfc") + 3, cut, sizeof cut);
  EXPECT_STREQ(cut, "\xE2\x80\xA6" "e.sfc");
  font->FallbackAdvanceX = fallback;
  char small[4];
  zivo_ellipsize_front(path, 1000, small, sizeof small);
  EXPECT_STREQ(small, "C:/");  // cut at the buffer, NUL included
}

TEST(LauncherWidgets, CoverAndImageFitTakeTheirComputedSizes) {
  Frame f;
  ZivoTexture pic{7, 400, 300};
  struct Case {
    const ZivoTexture* texture;
    float h, w;
    ImVec2 want;
  } cases[] = {
      {&pic, 150, 150, ImVec2(150, 112.5f)},   // narrowed to the box: 150 x 300 / 400
      {&pic, 90, 150, ImVec2(120, 90)},        // 90 x 400 / 300
      {nullptr, 150, 150, ImVec2(108, 150)},   // the cartridge: min(150, 0.72 x 150)
      {nullptr, 150, 80, ImVec2(80, 150)},
  };
  for (const Case& c : cases) {
    float x = ImGui::GetCursorPosX();
    zivo_draw_cover(c.texture, c.h, c.w);
    ImVec2 size = ImGui::GetItemRectSize();
    EXPECT_FLOAT_EQ(size.x, c.want.x) << c.h << " " << c.w;
    EXPECT_FLOAT_EQ(size.y, c.want.y) << c.h << " " << c.w;
    // Centred in the box.
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x - ImGui::GetWindowPos().x, x + (c.w - c.want.x) / 2);
  }
  zivo_image_fit(&pic, 100, 100);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 100);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 75);
  zivo_image_fit(nullptr, 60, 40);  // no picture: an empty item of the box
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 60);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 40);
}

TEST(LauncherWidgets, HeaderMarkWidenAndGlow) {
  Frame f;
  float fs = ImGui::GetFontSize();
  zivo_section_header("AB");
  // 10 to the first letter, then each letter's width and 2.2 of letter spacing.
  EXPECT_NEAR(ImGui::GetItemRectSize().x, 10 + width_of("A") + 2.2f + width_of("B") + 2.2f, 0.01f);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, fs);
  zivo_draw_verdict_mark(true, &f.theme);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, fs);
  float w = 10;
  zivo_widen_to_text("Settings", &w);
  EXPECT_FLOAT_EQ(w, width_of("Settings"));
  zivo_widen_to_text("A", &w);
  EXPECT_FLOAT_EQ(w, width_of("Settings"));  // never narrows

  // Three layers of an opaque colour at strength 1: alphas 0.1 x 1/3, 2/3 and 3/3, outermost first.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;  // no fringe vertices: each layer's own colour
  int first = dl->VtxBuffer.Size;
  zivo_draw_glow(dl, ImVec2(100, 100), ImVec2(200, 150), 0, IM_COL32(255, 0, 0, 255), 1.0f, 3);
  const ImDrawVert& outer = dl->VtxBuffer[first];
  EXPECT_NEAR((int)(outer.col >> IM_COL32_A_SHIFT), 255 * 0.1 / 3, 1);
  float right = 0;
  for (int i = first; i < dl->VtxBuffer.Size; ++i) right = std::max(right, dl->VtxBuffer[i].pos.x);
  EXPECT_FLOAT_EQ(right, 200 + 6);  // the outermost grown by 2 x 3
  const ImDrawVert& inner = dl->VtxBuffer[dl->VtxBuffer.Size - 1];
  EXPECT_NEAR((int)(inner.col >> IM_COL32_A_SHIFT), 255 * 0.1, 1);
  EXPECT_EQ(zivo_color_with_alpha(ImVec4(1, 1, 1, 0.5f), 0.5f) >> IM_COL32_A_SHIFT, 64u);
}

TEST(LauncherWidgets, WidgetStyleTakesTheThemesSizesAndColours) {
  Frame f;
  zivo_widget_style(&f.theme);
  const ImGuiStyle& s = ImGui::GetStyle();
  // Default theme metrics 4, 8, 16, 24, 6, 14, ...
  EXPECT_EQ(s.WindowPadding.x, 24);
  EXPECT_EQ(s.WindowPadding.y, 24);
  EXPECT_EQ(s.WindowRounding, 14);
  EXPECT_EQ(s.ChildRounding, 14);
  EXPECT_EQ(s.FramePadding.x, 16);
  EXPECT_EQ(s.FramePadding.y, 8);
  EXPECT_EQ(s.ItemSpacing.x, 16);
  EXPECT_EQ(s.ItemSpacing.y, 8);
  EXPECT_EQ(s.FrameRounding, 6);
  EXPECT_EQ(s.GrabRounding, 6);
  EXPECT_EQ(s.FrameBorderSize, 1);
  struct Case {
    int entry, role;
  } cases[] = {{ImGuiCol_Text, kThemeText},           {ImGuiCol_WindowBg, kThemeBackground},
               {ImGuiCol_PopupBg, kThemePanel},       {ImGuiCol_Separator, kThemeBorder},
               {ImGuiCol_Button, kThemeControl},      {ImGuiCol_HeaderHovered, kThemeControlHover},
               {ImGuiCol_CheckMark, kThemeAccent},    {ImGuiCol_ButtonActive, kThemeAccent},
               {ImGuiCol_NavHighlight, kThemeInfo}};
  for (const Case& c : cases) {
    const float* want = f.theme.colours[c.role];
    EXPECT_EQ(s.Colors[c.entry].x, want[0]) << c.entry;
    EXPECT_EQ(s.Colors[c.entry].w, want[3]) << c.entry;
  }
  ImGuiStyle dark;
  ImGui::StyleColorsDark(&dark);
  EXPECT_EQ(s.Colors[ImGuiCol_TitleBg].x, dark.Colors[ImGuiCol_TitleBg].x);  // the rest keeps the dark preset
}

}  // namespace
