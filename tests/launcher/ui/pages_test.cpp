// The page registry, the settings screen's column choice and the game card's "Copy details", in
// an ImGui frame with no renderer.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/card_manager.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/pages.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

std::map<std::string, ImVec2> g_centres;
std::string g_clipboard;

void record(const char* label, float x0, float y0, float x1, float y1) {
  g_centres[label] = ImVec2((x0 + x1) / 2, (y0 + y1) / 2);
}
void set_clipboard(void*, const char* text) { g_clipboard = text; }

struct Ui {
  ZivoTheme theme;
  Ui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1400, 900);
    io.SetClipboardTextFn = set_clipboard;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    zivo_default_theme(&theme);
    zivo_set_active_theme(&theme);
    zivo_set_item_recorder(record);
  }
  ~Ui() {
    zivo_set_item_recorder(nullptr);
    zivo_set_active_theme(nullptr);
    ImGui::DestroyContext();
  }
  // One frame of a window whose content is exactly CONTENT_W wide, drawing DRAW.
  template <typename F>
  void frame(float content_w, F draw, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    g_centres.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(content_w + 2 * ImGui::GetStyle().WindowPadding.x, 880));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoTitleBar);
    draw();
    ImGui::End();
    ImGui::Render();
  }
};

std::unique_ptr<ZivoModel> snes_model() {
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof(ZivoModel));
  m->profile = zivo_profile_by_id("snes");
  m->file_word = "ROM";
  m->title = "Rig Rally";
  return m;
}

TEST(LauncherPages, PageFindNeedsTheProfileListTheRegistryAndTheTest) {
  auto m = snes_model();
  const char* const dash[] = {"game", "controller", nullptr};
  const char* const other[] = {"controller", nullptr};
  ASSERT_NE(zivo_page_find(dash, "game", m.get()), nullptr);
  EXPECT_STREQ(zivo_page_find(dash, "game", m.get())->id, "game");
  EXPECT_EQ(zivo_page_find(dash, "game", m.get())->screen, 0);
  EXPECT_EQ(zivo_page_find(other, "game", m.get()), nullptr);  // the profile does not list it
  EXPECT_EQ(zivo_page_find(dash, "nothing", m.get()), nullptr);
  EXPECT_EQ(zivo_page_find(nullptr, "game", m.get()), nullptr);
  EXPECT_EQ(zivo_page_find(dash, nullptr, m.get()), nullptr);
}

// Half the width, (A - 16) / 2, against the measured "Affine background smoothing" + 150 + 3 x 16.
TEST(LauncherPages, SettingsTakeTwoColumnsWhereHalfReachesTheLongestLabelAnd198) {
  Ui ui;
  auto m = snes_model();
  ImGui::NewFrame();
  float need = ImGui::CalcTextSize("Affine background smoothing").x + 198;
  ImGui::EndFrame();
  float exact = 2 * need + 16;
  struct Case {
    float width;
    bool two;
  } cases[] = {{exact, true}, {exact - 1, false}, {exact + 1, true}, {600, false}};
  for (const Case& c : cases) {
    ui.frame(c.width, [&] { zivo_settings_screen(m.get(), &ui.theme); });
    EXPECT_EQ(zivo_settings_two_columns(), c.two) << c.width;
  }
}

// The save page's card row with the 8-pixel gap: a card is 300 wide, or the whole width when one
// card fits and the width is below 300; a row holds floor((A + 8) / (width + 8)) cards, at least
// one, at most the count.
TEST(LauncherPages, CardRowTakes300WideCardsAsManyAsFit) {
  struct Case {
    int count;
    float available;
    float width;
    int per_row;
  } cases[] = {
      {2, 700, 300, 2},   // 708 / 308 = 2.3
      {3, 700, 300, 2},   // the Quick Mods card wraps to a second row
      {3, 1000, 300, 3},  // 1008 / 308 = 3.3
      {3, 915, 300, 2},   // 923 / 308 = 2.997: two only
      {3, 916, 300, 3},   // 924 / 308 = 3 exactly
      {1, 1000, 300, 1},  // never more than the count
      {2, 250, 250, 1},   // narrower than a card: the card takes the width
      {1, 299, 299, 1},
      {2, 300, 300, 1},   // 300 is not below 300
      {0, 250, 250, 1},   // no card counts as one
  };
  for (const Case& c : cases) {
    ZivoCardRow row = zivo_card_row_layout(c.count, c.available, 8);
    EXPECT_EQ(row.width, c.width) << c.count << " cards in " << c.available;
    EXPECT_EQ(row.per_row, c.per_row) << c.count << " cards in " << c.available;
  }
}

// The slot picture: 108 high, or in the tall layout half the slot's width x 1.1081082, at most the
// height less 110, kept between 92 and 200.
TEST(LauncherPages, CardPictureGrowsWithTheTallSlot) {
  struct Case {
    bool tall;
    float width, height, want;
  } cases[] = {
      {false, 300, 600, 108},
      {true, 300, 600, 166.21623f},  // 150 x 1.1081082
      {true, 300, 250, 140},         // the height less 110
      {true, 300, 150, 92},          // 40, raised to 92
      {true, 500, 800, 200},         // 277, cut to 200
      {true, 100, 800, 92},          // 55.4, raised to 92
  };
  for (const Case& c : cases)
    EXPECT_NEAR(zivo_card_picture_height(c.tall, c.width, c.height), c.want, 0.001f) << c.width << "x" << c.height;
}

TEST(LauncherPages, CopyDetailsPutsTheDetailsTextOnTheClipboard) {
  Ui ui;
  auto m = snes_model();
  m->game_selected = 1;
  strcpy(m->game_path, "/games/other.sfc");
  strcpy(m->game_display_name, "other.sfc");
  m->rom_verdict = kRomUnknown;
  strcpy(m->rom_sha256_hex, "5a5a");
  strcpy(m->rom_message, "This file matches no known dump.");
  auto draw = [&] { zivo_game_page(m.get(), &ui.theme, false); };
  ui.frame(400, draw);
  ASSERT_TRUE(g_centres.count("Copy details"));
  ImVec2 at = g_centres["Copy details"];
  g_clipboard.clear();
  ui.frame(400, draw, at);
  ui.frame(400, draw, at, true);
  ui.frame(400, draw, at, false);
  char want[2048];
  zivo_rom_details_text(m.get(), want, sizeof want);
  EXPECT_EQ(g_clipboard, want);
  EXPECT_NE(g_clipboard.find("File: /games/other.sfc"), std::string::npos);
}

}  // namespace
