// The main window's confirmation modals, drawn by the real window code in an ImGui context with
// no renderer: a click on a recorded control goes through ImGui as a player's would.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/main_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Centres of the controls drawn in the latest frame, keyed by label; a label drawn twice keeps the
// later centre.
std::map<std::string, ImVec2> g_centres;

void record(const char* label, float x0, float y0, float x1, float y1) {
  // A control spanning (100,40) to (300,60) is stored at (200,50).
  g_centres[label] = ImVec2((x0 + x1) / 2, (y0 + y1) / 2);
}

struct Ui {
  ZivoTheme theme;
  Ui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No ini file is read or written, so each test starts from the same window state.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 880);
    unsigned char* px;
    int w, h;
    // Building the font atlas here lets NewFrame run without a renderer backend.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    zivo_default_theme(&theme);
    zivo_set_active_theme(&theme);
    zivo_set_item_recorder(record);
  }
  ~Ui() {
    // Unhooked before the context goes, so no frame can call back into a torn-down test.
    zivo_set_item_recorder(nullptr);
    zivo_set_active_theme(nullptr);
    ImGui::DestroyContext();
  }
  // The default pointer at (-1,-1) lies outside the display, so nothing is hovered.
  void frame(ZivoModel* m, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    // Cleared first, so a missing label means that control was not drawn this frame.
    g_centres.clear();
    ImGui::NewFrame();
    zivo_main_window(m, &theme, 1100);
    ImGui::Render();
  }
  // Moves there, presses and releases, then draws one more frame.
  void click(ZivoModel* m, const char* label) {
    // A fatal failure here leaves only click, not the calling test.
    ASSERT_TRUE(g_centres.count(label)) << label;
    ImVec2 at = g_centres[label];
    // Hover must be seen before the press, and ImGui reports a button's click on release.
    frame(m, at);
    frame(m, at, true);
    frame(m, at, false);
    frame(m, at);
  }
};

std::unique_ptr<ZivoModel> new_model() {
  auto m = std::make_unique<ZivoModel>();
  // Zeroing starts every flag and setting at 0, both confirmations closed.
  memset(m.get(), 0, sizeof(ZivoModel));
  m->title = "vortle";
  return m;
}

TEST(LauncherModals, SkipOnBootAsksFirstAndSetsTheWord) {
  Ui ui;
  auto m = new_model();
  ui.frame(m.get());
  ui.click(m.get(), "Skip launcher on boot");
  EXPECT_EQ(m->confirm_skip_launcher, 1);  // switching on asks first
  EXPECT_EQ(m->settings.skip_launcher, 0);
  ui.frame(m.get());
  EXPECT_TRUE(g_centres.count("Skip on Boot"));  // the question is drawn
  ui.click(m.get(), "Skip on Boot");
  EXPECT_EQ(m->settings.skip_launcher, 1);
  EXPECT_EQ(m->confirm_skip_launcher, 0);
  ui.frame(m.get());
  EXPECT_FALSE(g_centres.count("Skip on Boot"));
  // Switching off needs no question.
  ui.click(m.get(), "Skip launcher on boot");
  EXPECT_EQ(m->settings.skip_launcher, 0);
  EXPECT_EQ(m->confirm_skip_launcher, 0);
}

TEST(LauncherModals, SkipCancelKeepsTheWordAndRestoreDefaultsFollowsItsFlag) {
  Ui ui;
  auto m = new_model();
  m->confirm_skip_launcher = 1;
  // Cancel's centre comes from the second of these frames, once the modal is drawn.
  ui.frame(m.get());
  ui.frame(m.get());
  ui.click(m.get(), "Cancel");
  EXPECT_EQ(m->settings.skip_launcher, 0);
  EXPECT_EQ(m->confirm_skip_launcher, 0);
  ui.frame(m.get());
  EXPECT_FALSE(g_centres.count("Skip on Boot"));
  m->confirm_restore_defaults = 1;
  ui.frame(m.get());
  ui.frame(m.get());
  EXPECT_TRUE(g_centres.count("Restore Defaults"));
  ui.click(m.get(), "Cancel");
  EXPECT_EQ(m->confirm_restore_defaults, 0);
  ui.frame(m.get());
  EXPECT_FALSE(g_centres.count("Restore Defaults"));
}

}  // namespace
