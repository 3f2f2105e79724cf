// The nes family's keybinds.ini: an old file gaining [camera] at its end, the [zapper] words, keys
// set and reset in their sections, and the dispatch over a model of the nes profile.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/binds_nes.h"
#include "launcher/services/ini_writer.h"
#include "platform/sdl_adapter.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}
void write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

const char kCameraSection[] =
    "\n[camera]\nlook_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
    "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n";

TEST(NesKeybinds, GoldenLoads) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;  // the file after the load ("" = unchanged)
    bool mouse, crosshair;
  } const cases[] = {
      {"old file gains [camera] at its end", "[player1]\na = Q\n", std::string("[player1]\na = Q\n") + kCameraSection,
       true, true},
      {"Yes and 1 are true", std::string("[zapper]\nmouse = Yes\ncrosshair = 1\n") + kCameraSection, "", true, true},
      {"on and a commented True are false",
       std::string("[zapper]\nmouse = on\ncrosshair = True # shown\n") + kCameraSection, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = test_temp_dir("nes") + "/keybinds.ini";
    write_text(path, c.before);
    zivo_nes_keys_load(path.c_str());
    EXPECT_EQ(read_text(path), c.after.empty() ? c.before : c.after);
    bool mouse = !c.mouse, crosshair = !c.crosshair;
    zivo_nes_zapper_get(path.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, c.mouse);
    EXPECT_EQ(crosshair, c.crosshair);
  }
}

// The reader compares section names exactly, so the writer must too: a key set for player 1 in a
// file holding only [Player1] goes into a new [player1] section and survives the next load, and
// the line of the skipped [Player1] section stays as it was.
TEST(NesKeybinds, SectionNamesAgreeBetweenWriterAndReader) {
  std::string path = test_temp_dir("nes_case") + "/keybinds.ini";
  write_text(path, std::string("[Player1]\na = Q\n") + kCameraSection);
  zivo_nes_keys_load(path.c_str());
  zivo_nes_keys_set(path.c_str(), 0, 4, SDL_SCANCODE_K);
  EXPECT_EQ(read_text(path), std::string("[Player1]\na = Q\n") + kCameraSection + "\n[player1]\na = K\n");
  zivo_nes_keys_unload();
  EXPECT_EQ(zivo_nes_keys_get(path.c_str(), 0, 4), SDL_SCANCODE_K);
  // The config.ini writer keeps matching sections without case, as its readers do.
  std::string cfg = test_temp_dir("ini_case") + "/config.ini";
  write_text(cfg, "[controller.x]\ndeadzone=10\n");
  zivo_ini_set_value(cfg.c_str(), "Controller.X", "Deadzone", "25");
  EXPECT_EQ(read_text(cfg), "[controller.x]\nDeadzone = 25\n");
}

TEST(NesKeybinds, KeysCameraAndDefaultFile) {
  std::string dir = test_temp_dir("nes_keys");
  std::string path = dir + "/keybinds.ini";
  std::string capital = dir + "/capital.ini";
  write_text(capital, "[Player1]\na = Q\n");
  zivo_nes_keys_load(capital.c_str());
  EXPECT_EQ(zivo_nes_keys_get(capital.c_str(), 0, 4), SDL_SCANCODE_Z);  // [Player1] is not a player section
  write_text(path, "[player1]\nb = W\n[gamepad1]\na = a,b\n");
  zivo_nes_keys_load(path.c_str());
  EXPECT_EQ(zivo_nes_keys_get(path.c_str(), 0, 5), SDL_SCANCODE_W);
  EXPECT_EQ(zivo_nes_keys_get(path.c_str(), 1, 7), SDL_SCANCODE_RSHIFT);
  EXPECT_EQ(zivo_nes_camera_get(path.c_str(), 11), SDL_SCANCODE_KP_0);
  zivo_nes_keys_set(path.c_str(), 2, 0, SDL_SCANCODE_I);
  zivo_nes_camera_set(path.c_str(), 0, SDL_SCANCODE_HOME);
  zivo_binds_nes_zapper_set(path.c_str(), false, true);
  std::string text = read_text(path);
  EXPECT_NE(text.find("[gamepad1]\na = a,b\n"), std::string::npos) << text;  // kept
  EXPECT_NE(text.find("look_up = Home\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\n[player3]\nup = I\n"), std::string::npos) << text;  // a new section at the end
  EXPECT_NE(text.find("[zapper]\nmouse = false\ncrosshair = true\n"), std::string::npos) << text;
  zivo_nes_keys_reset_player(path.c_str(), 0);
  EXPECT_EQ(zivo_nes_keys_get(path.c_str(), 0, 5), SDL_SCANCODE_X);
  EXPECT_NE(read_text(path).find("[player1]\nb = X\nup = Up\ndown = Down\nleft = Left\nright = Right\na = Z\n"),
            std::string::npos)
      << read_text(path);
  // No file: the whole default file.
  std::string fresh = dir + "/fresh.ini";
  zivo_nes_keys_load(fresh.c_str());
  std::string def = read_text(fresh);
  EXPECT_EQ(def.rfind("# NES Controller Keybinds\n", 0), 0u);
  EXPECT_NE(def.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"), std::string::npos) << def;
  EXPECT_NE(def.find("[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\n"), std::string::npos) << def;
  EXPECT_NE(def.find("mouse = true\n# Show a crosshair at the aim point (and hide the OS cursor).\ncrosshair = true\n\n"),
            std::string::npos);
  EXPECT_NE(def.find("[gamepad2]\na = a,b\nb = x,y\n"), std::string::npos);
  EXPECT_EQ(def.find("[player3]"), std::string::npos);
}

// The dispatch for the nes profile: labels, a key set through the model, and the host's light-gun
// flag that leaves the camera alone.
TEST(NesKeybinds, Dispatch) {
  auto holder = std::make_unique<ZivoModel>();
  ZivoModel* m = holder.get();
  memset(m, 0, sizeof *m);
  m->profile = zivo_profile_by_id("nes");
  m->player_count = 4;
  std::string dir = test_temp_dir("nes_dispatch");
  std::string path = dir + "/keybinds.ini";
  write_text(path, "[zapper]\nmouse = no\n");
  zivo_binds_load(m, (dir + "/config.ini").c_str(), path.c_str());
  EXPECT_EQ(m->zapper_mouse_on, 0);
  EXPECT_EQ(m->zapper_crosshair_on, 1);
  EXPECT_STREQ(m->players[0].key_labels[4], "Z");
  EXPECT_STREQ(m->players[4].key_labels[0], "(unbound)");
  EXPECT_STREQ(m->camera_labels[0], "Keypad 8");
  zivo_binds_set_key(m, 2, 6, SDL_SCANCODE_P);
  EXPECT_STREQ(m->players[1].key_labels[6], "P");
  EXPECT_NE(read_text(path).find("[player2]\nstart = P\n"), std::string::npos);
  zivo_binds_set_key(m, 5, 0, SDL_SCANCODE_P);  // players 1..4 only
  zivo_binds_set_key(m, 1, 8, SDL_SCANCODE_P);  // rows 0..7 only
  EXPECT_EQ(read_text(path).find("[player5]"), std::string::npos);
  m->host_keeps_lightgun = 1;
  zivo_binds_nes_camera_set(m, 0, SDL_SCANCODE_HOME);
  EXPECT_STREQ(m->camera_labels[0], "Keypad 8");
  EXPECT_NE(read_text(path).find("look_up = Keypad 8\n"), std::string::npos);
  zivo_set_player_input_source(m, 0, 1, 0, nullptr, nullptr);
  zivo_binds_set_key(m, 1, 0, SDL_SCANCODE_I);  // player keys still work
  EXPECT_NE(read_text(path).find("up = I\n"), std::string::npos);
  m->host_keeps_lightgun = 0;
  zivo_binds_nes_camera_set(m, 1, SDL_SCANCODE_END);
  EXPECT_STREQ(m->camera_labels[1], "End");
}

}  // namespace
