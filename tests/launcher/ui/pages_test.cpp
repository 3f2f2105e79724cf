// The page registry, the settings screen's column choice and the game card's "Copy details", in
// an ImGui frame with no renderer.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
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
