// Emoji clusters, the flag sheet and the glyph cache: units and clusters by the published emoji
// sequence rules, a flag sheet written here, and a stand-in colour rasteriser.
#include "launcher/core/profiles.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/main_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

std::string u8(std::initializer_list<uint32_t> cps) {
  std::string s;
  for (uint32_t c : cps) {
    char b[4];
    s.append(b, (size_t)zivo_utf8_encode(c, b));
  }
  return s;
}

// A solid 16 x 16 square (any size asked), standing in for a colour-emoji source.
bool square(const char*, size_t, int, ZivoEmojiImage* out) {
  out->width = out->height = 16;
  out->pixels = (unsigned char*)malloc(16 * 16 * 4);
  for (int i = 0; i < 16 * 16; ++i) memcpy(out->pixels + i * 4, "\xC8\x64\x32\xFF", 4);
  return true;
}

class Emoji : public ::testing::Test {
 protected:
  void SetUp() override { zivo_glyph_cache_clear(); }
  void TearDown() override {
    zivo_emoji_set_rasterizer(nullptr, nullptr);
    zivo_glyph_cache_clear();
  }
};

TEST_F(Emoji, Utf8DecodeLengthsAndBrokenSequences) {
  struct Case {
    std::string bytes;
    int length;
    uint32_t cp;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xB6", 2, 0xF6},
      {"\xE2\x80\xA6", 3, 0x2026},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\x9F", 1, 0xFFFD},              // a lone continuation byte
      {"\xE2\x80", 1, 0xFFFD},          // cut short
      {"\xC3\x41", 1, 0xFFFD},          // no continuation byte
      {"\xFF", 1, 0xFFFD},
  };
  for (const Case& c : cases) {
    uint32_t cp = 0;
    EXPECT_EQ(zivo_utf8_decode(c.bytes.data(), c.bytes.size(), &cp), c.length) << c.bytes;
    EXPECT_EQ(cp, c.cp) << c.bytes;
  }
  uint32_t cp = 0;
  EXPECT_EQ(zivo_utf8_decode("", 0, &cp), 0);
}

TEST_F(Emoji, UnitLengths) {
  struct Case {
    const char* name;
    std::string text;
    size_t unit;
  } cases[] = {
      {"keycap", u8({'1', 0xFE0F, 0x20E3}), 7},
      {"keycap without selector", u8({'#', 0x20E3}), 4},
      {"digit alone", "1", 0},
      {"flag pair F R", u8({0x1F1EB, 0x1F1F7}), 8},
      {"one regional indicator", u8({0x1F1EB, 'x'}), 4},
      {"heart alone (text default)", u8({0x2764}), 0},
      {"heart with selector", u8({0x2764, 0xFE0F}), 6},
      {"text default, selector, tone", u8({0x261D, 0xFE0F, 0x1F3FD}), 10},
      {"waving hand with skin tone", u8({0x1F44B, 0x1F3FD}), 8},
      {"skin tone alone", u8({0x1F3FB, 'a'}), 4},
      {"tone after tone stays out", u8({0x1F3FB, 0x1F3FC}), 4},
      {"black flag with tags and cancel", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), 28},
      {"black flag, tags without cancel", u8({0x1F3F4, 0xE0067, 0xE0062}), 4},
      {"in both tables: presentation", u8({0x26CE}), 3},
      {"plain letter", "a", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zivo_emoji_unit_length(c.text.data(), c.text.size()), c.unit) << c.name;
  EXPECT_TRUE(zivo_emoji_is_presentation(0x26CE));
  EXPECT_TRUE(zivo_emoji_is_text_default(0x26CE));
}

TEST_F(Emoji, ClustersJoinUnitsAcrossZeroWidthJoiners) {
  std::string family = u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
  struct Case {
    std::string text;
    size_t from, start, length;
    bool found;
  } cases[] = {
      {"hi " + family + " there", 0, 3, 25, true},          // four people, three joiners: 16 + 9
      {"x" + family + u8({0x200D}) + "y", 0, 1, 25, true},  // the trailing joiner stays outside
      {u8({0x1F600, 0x1F601}), 1, 4, 4, true},              // from inside the first: the next one
      {"plain \xC3\xB6 text", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    size_t start = 99, length = 99;
    ASSERT_EQ(zivo_emoji_find_cluster(c.text.data(), c.text.size(), c.from, &start, &length), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

// A sheet of 520 x 390 has cells of 20 x 15: a flag drawn 30 high is 40 wide. The cell of F R is
// red on its left half and transparent on its right.
TEST_F(Emoji, FlagSheetCellsAndScaledFlags) {
  std::string dir = test_temp_dir("flags");
  std::string bad = dir + "/bad.png", good = dir + "/flags.png";
  std::vector<unsigned char> small(52 * 39 * 4, 255);
  ASSERT_TRUE(stbi_write_png(bad.c_str(), 52, 39, 4, small.data(), 52 * 4));
  EXPECT_FALSE(zivo_flag_sheet_load(bad.c_str()));  // 39 is no multiple of 26
  std::vector<unsigned char> sheet(520 * 390 * 4, 0);
  int row = 'F' - 'A', col = 'R' - 'A';
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 10; ++x) memcpy(&sheet[((size_t)(row * 15 + y) * 520 + col * 20 + x) * 4], "\xFF\x00\x00\xFF", 4);
  ASSERT_TRUE(stbi_write_png(good.c_str(), 520, 390, 4, sheet.data(), 520 * 4));
  ASSERT_TRUE(zivo_flag_sheet_load(good.c_str()));
  EXPECT_TRUE(zivo_flag_sheet_loaded());
  EXPECT_TRUE(zivo_flag_cell_present('F', 'R'));
  EXPECT_TRUE(zivo_flag_cell_present('f', 'r'));
  EXPECT_FALSE(zivo_flag_cell_present('R', 'F'));
  EXPECT_FALSE(zivo_flag_cell_present('1', 'R'));
  std::string fr = u8({0x1F1EB, 0x1F1F7});
  char a = 0, b = 0;
  ASSERT_TRUE(zivo_flag_letters(fr.data(), fr.size(), &a, &b));
  EXPECT_EQ(a, 'F');
  EXPECT_EQ(b, 'R');
  EXPECT_FALSE(zivo_flag_letters(fr.data(), 4, &a, &b));
  ZivoEmojiImage img{};
  ASSERT_TRUE(zivo_emoji_rasterize(fr.data(), fr.size(), 30, &img));  // the sheet serves flags
  EXPECT_EQ(img.width, 40);
  EXPECT_EQ(img.height, 30);
  EXPECT_EQ(0, memcmp(img.pixels + (10 * 40 + 5) * 4, "\xFF\x00\x00\xFF", 4));   // left half red
  EXPECT_EQ(0, memcmp(img.pixels + (10 * 40 + 35) * 4, "\x00\x00\x00\x00", 4));  // right half clear
  zivo_emoji_image_free(&img);
  EXPECT_EQ(img.pixels, nullptr);
  EXPECT_FALSE(zivo_flag_rasterize('F', 'R', 0, &img));
  std::string fg = u8({0x1F1EB, 0x1F1EC});
  EXPECT_FALSE(zivo_emoji_rasterize(fg.data(), fg.size(), 30, &img));  // absent cell, no rasteriser
}

// 1,100 different emoji: the first 1,024 become U+E000 ... U+E3FF, the rest stay as text, and
// the glyph text maps back to the same bytes.
TEST_F(Emoji, GlyphCacheMapsAtMost1024ClustersAndMapsBack) {
  std::string one = u8({0x1F300});  // the first of the text below
  EXPECT_EQ(zivo_glyph_for_cluster(one.data(), one.size()), 0u);  // before the first font build
  zivo_emoji_set_rasterizer("test", square);
  EXPECT_STREQ(zivo_emoji_backend_name(), "test");
  zivo_glyph_cache_rebuild(nullptr, nullptr, 16);
  std::string text;
  std::vector<uint32_t> cps;
  for (uint32_t c = 0x1F300; c <= 0x1F9FF && cps.size() < 1100; ++c) {
    bool emoji = (c <= 0x1F64F && !(c >= 0x1F3FB && c <= 0x1F3FF)) || (c >= 0x1F680 && c <= 0x1F6FF) || c >= 0x1F900;
    if (!emoji) continue;
    cps.push_back(c);
    text += u8({c}) + " ";
  }
  ASSERT_EQ(cps.size(), 1100u);
  std::vector<char> glyphs(text.size() + 16), back(text.size() + 16);
  zivo_text_to_glyphs(text.c_str(), glyphs.data(), glyphs.size());
  EXPECT_EQ(zivo_glyph_cache_count(), 1024);
  EXPECT_TRUE(zivo_fonts_rebuild_requested());
  std::string expected;
  for (size_t i = 0; i < cps.size(); ++i) expected += (i < 1024 ? u8({0xE000 + (uint32_t)i}) : u8({cps[i]})) + " ";
  EXPECT_EQ(std::string(glyphs.data()), expected);
  zivo_glyphs_to_text(glyphs.data(), back.data(), back.size());
  EXPECT_EQ(std::string(back.data()), text);  // byte for byte
  EXPECT_EQ(zivo_glyph_for_cluster(one.data(), one.size()), 0xE000u);  // the same cluster, the same point

  // Short buffers: a private code point is never cut, and the result always ends.
  char small[6];
  zivo_text_to_glyphs(("ab" + one + one).c_str(), small, sizeof small);
  EXPECT_STREQ(small, ("ab" + u8({0xE000})).c_str());
  zivo_glyphs_to_text(("a" + u8({0xE000})).c_str(), small, 4);
  EXPECT_STREQ(small, "a");  // the cluster's four bytes do not fit behind it
}

// The atlas build puts each colour picture into the atlas as the glyph of its code point, one
// pixel wider in advance, with the picture's pixels.
TEST_F(Emoji, FontBuildPlacesColourGlyphsInTheAtlas) {
  ImGui::CreateContext();
  ZivoTheme theme;
  zivo_default_theme(&theme);
  zivo_emoji_set_rasterizer("test", square);
  zivo_fonts_build(&theme, 1, "no-such-font.ttf", "", nullptr, nullptr);
  std::string smile = u8({0x1F600});
  uint32_t cp = zivo_glyph_for_cluster(smile.data(), smile.size());
  ASSERT_EQ(cp, 0xE000u);
  ASSERT_TRUE(zivo_fonts_rebuild_requested());
  zivo_fonts_build(&theme, 1, "no-such-font.ttf", "", nullptr, nullptr);
  EXPECT_FALSE(zivo_fonts_rebuild_requested());
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const ImFontGlyph* g = font->FindGlyphNoFallback((ImWchar)cp);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->AdvanceX, 17);
  EXPECT_EQ(g->X1 - g->X0, 16);
  EXPECT_EQ(g->Y0, (18 - 16) / 2.0f);  // centred on the 18-pixel font
  unsigned char* px;
  int w, h;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  int x = (int)(g->U0 * (float)w + 0.5f), y = (int)(g->V0 * (float)h + 0.5f);
  EXPECT_EQ(0, memcmp(px + ((size_t)(y + 3) * w + x + 3) * 4, "\xC8\x64\x32\xFF", 4));
  EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, theme.metrics[3]);  // the widget style came with it
  ImGui::DestroyContext();
}

// A typed emoji becomes its glyph at once and the cursor stays behind the same text.
TEST_F(Emoji, EditCallbackRemapsTheFieldAndKeepsTheCursor) {
  zivo_emoji_set_rasterizer("test", square);
  zivo_glyph_cache_rebuild(nullptr, nullptr, 16);
  char buf[64];
  std::string typed = "go " + u8({0x1F600}) + "!";
  snprintf(buf, sizeof buf, "%s", typed.c_str());
  ImGuiInputTextCallbackData d;
  d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  d.Buf = buf;
  d.BufSize = sizeof buf;
  d.BufTextLen = (int)typed.size();
  d.CursorPos = 7;  // behind the emoji
  EXPECT_EQ(zivo_emoji_edit_callback(&d), 0);
  std::string want = "go " + u8({0xE000}) + "!";
  EXPECT_STREQ(buf, want.c_str());
  EXPECT_EQ(d.CursorPos, 6);
  EXPECT_EQ(d.SelectionStart, 6);
  EXPECT_EQ(d.SelectionEnd, 6);
  d.EventFlag = ImGuiInputTextFlags_CallbackAlways;  // other events change nothing
  snprintf(buf, sizeof buf, "%s", typed.c_str());
  zivo_emoji_edit_callback(&d);
  EXPECT_STREQ(buf, typed.c_str());
}

}  // namespace

namespace {

// The alpha of a glyph's box in the built RGBA atlas, row by row.
std::vector<unsigned char> glyph_alpha(const ImFontGlyph* g, int* gw, int* gh) {
  unsigned char* px;
  int w, h;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  int x0 = (int)(g->U0 * (float)w + 0.5f), y0 = (int)(g->V0 * (float)h + 0.5f);
  *gw = (int)((g->U1 - g->U0) * (float)w + 0.5f);
  *gh = (int)((g->V1 - g->V0) * (float)h + 0.5f);
  std::vector<unsigned char> out;
  for (int y = 0; y < *gh; ++y)
    for (int x = 0; x < *gw; ++x) out.push_back(px[((size_t)(y0 + y) * w + x0 + x) * 4 + 3]);
  return out;
}

// The rows (from the glyph's top, in font pixels) that hold any ink.
std::pair<float, float> ink_rows(const ImFontGlyph* g) {
  int gw = 0, gh = 0;
  std::vector<unsigned char> a = glyph_alpha(g, &gw, &gh);
  int top = gh, bottom = -1;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x)
      if (a[(size_t)y * gw + x] > 96) top = std::min(top, y), bottom = std::max(bottom, y);
  return {g->Y0 + (float)top, g->Y0 + (float)bottom};
}

}  // namespace

// The texts' ellipsis, dashes, arrow, tick and lightning sign: from the system font where it is
// installed, and without any font file drawn as ASCII by the built-in font, never as its "?".
TEST_F(Emoji, TextSignsHaveGlyphsWithAndWithoutAFontFile) {
  const uint32_t signs[] = {0x2026, 0x2014, 0x2013, 0x2192, 0x2713, 0x26A1};
  ZivoTheme theme;
  zivo_default_theme(&theme);
  ImGui::CreateContext();
  zivo_fonts_build(&theme, 1, "no-such-font.ttf", "", "no-such-font.ttf", nullptr);
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const ImFontGlyph* question = font->FindGlyphNoFallback('?');
  const ImFontGlyph* dot = font->FindGlyphNoFallback('.');
  ASSERT_TRUE(question && dot);
  for (uint32_t c : signs) {
    const ImFontGlyph* g = font->FindGlyphNoFallback((ImWchar)c);
    ASSERT_NE(g, nullptr) << std::hex << c;
    EXPECT_NE(g, font->FallbackGlyph) << std::hex << c;
  }
  // The ellipsis is three of the font's full stops: three advances wide, and its ink sits on the
  // baseline, below where the "?" starts.
  const ImFontGlyph* ellipsis = font->FindGlyphNoFallback(0x2026);
  EXPECT_FLOAT_EQ(ellipsis->AdvanceX, 3 * dot->AdvanceX);
  EXPECT_GT(ink_rows(ellipsis).first, ink_rows(question).first + 4);
  EXPECT_NEAR(ink_rows(ellipsis).second, ink_rows(dot).second, 1);
  // The dash is one thin row band at the middle, where the "?" runs from top to baseline.
  auto dash = ink_rows(font->FindGlyphNoFallback(0x2014)), q = ink_rows(question);
  EXPECT_LT(dash.second - dash.first, 3);
  EXPECT_GT(q.second - q.first, 6);
  ImGui::DestroyContext();

  const char* system = zivo_system_font_path();
  if (!*system) GTEST_SKIP() << "no DejaVu Sans installed (scripts/install-deps installs it)";
  ImGui::CreateContext();
  zivo_fonts_build(&theme, 1, system, "", system, nullptr);
  font = ImGui::GetIO().Fonts->Fonts[0];
  for (uint32_t c : signs) {
    const ImFontGlyph* g = font->FindGlyphNoFallback((ImWchar)c);
    ASSERT_NE(g, nullptr) << std::hex << c;
    EXPECT_GT(g->AdvanceX, 4) << std::hex << c;
  }
  EXPECT_GT(ink_rows(font->FindGlyphNoFallback(0x2026)).first, ink_rows(font->FindGlyphNoFallback('?')).first + 4);
  ImGui::DestroyContext();
}
