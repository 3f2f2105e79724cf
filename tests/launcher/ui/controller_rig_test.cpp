// The controller configuration page in the launcher window on a private X server: captures started
// by the debug script, keys, pad buttons and axes pushed as a player's devices would send them, and
// the files the launcher wrote read back by the host's own readers.
#include "host/config/config_ini.h"
#include "host/input/hotkeys.h"
#include "host/input/keybinds.h"
#include "host/input/pad_bindings.h"
#include "launcher/rig/rig_client.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <SDL.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

// The items of [GamepadMap] Controls as the launcher wrote them ("" when absent).
std::string controls_line(const std::string& dir) {
  std::string text = read_text(dir + "/config.ini");
  size_t at = text.find("\nControls = ");
  if (at == std::string::npos) return "";
  at += 12;
  return text.substr(at, text.find('\n', at) - at);
}

class ControllerRig : public XvfbSuite {
 protected:
  // A folder whose config.ini puts player 1 on SOURCE (1 keyboard, 2 gamepad).
  static std::string folder(const char* tag, int source) {
    std::string dir = test_temp_dir(tag);
    std::ofstream(dir + "/config.ini") << "[Controller]\nSourceP1 = " << source << "\n";
    return dir;
  }
  static RigOutcome run(const std::string& dir, const std::string& script, const char* scenario = "snes",
                        std::vector<std::string> args = {}) {
    return rig_run(scenario, args, rig_env(x(), script), dir);
  }
};

// Player 1 on the keyboard: K rebinds A, Escape keeps the old key, Backspace unbinds.
TEST_F(ControllerRig, KeyboardCaptureRebindsA) {
  std::string dir = folder("ctl_key", 1);
  RigOutcome r = run(dir, "view:controller;player:0;wait:2;capbtn:4;wait:1;key:k;wait:2;quit");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("INPUT BINDINGS - PLAYER 1")) << r.output;
  EXPECT_TRUE(r.has("bind A = K")) << r.output;
  EXPECT_NE(read_text(dir + "/keybinds.ini").find("[player1]\na       = K\n"), std::string::npos);
  keybinds_set_defaults();
  ASSERT_TRUE(keybinds_load((dir + "/keybinds.ini").c_str()));
  EXPECT_EQ(g_keybinds[0].keys[0], SDL_SCANCODE_K);

  RigOutcome esc = run(dir, "view:controller;wait:2;capbtn:4;wait:1;key:escape;wait:1;key:j;wait:2;quit");
  ASSERT_EQ(esc.exit_code, 0) << esc.output;
  EXPECT_NE(read_text(dir + "/keybinds.ini").find("a       = K\n"), std::string::npos);
  EXPECT_FALSE(esc.has("bind A = J"));

  RigOutcome del = run(dir, "view:controller;wait:2;capbtn:4;wait:1;key:backspace;wait:2;quit");
  ASSERT_EQ(del.exit_code, 0) << del.output;
  EXPECT_TRUE(del.has("bind A = (unbound)")) << del.output;
  EXPECT_NE(read_text(dir + "/keybinds.ini").find("a       = None\n"), std::string::npos);
}

// Player 1 on a gamepad: button 0 on row A writes "A" into slot 6; the left trigger at 25000 on row
// L stores "L2", at 15000 nothing; a stick axis is refused. The host's gamepad map reads it.
TEST_F(ControllerRig, PadCaptureWritesGamepadMap) {
  std::string dir = folder("ctl_pad", 2);
  RigOutcome r = run(dir, "view:controller;player:0;wait:2;cappad:4;wait:1;padbutton:0;wait:2;"
                          "cappad:8;wait:1;padaxis:4,15000;wait:2;shot:listen.png;padaxis:4,25000;wait:2;"
                          "cappad:9;wait:1;padaxis:0,30000;wait:2;quit");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(controls_line(dir), "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, A, Y, X, L2, Rb");
  EXPECT_TRUE(r.has("bind A = A")) << r.output;
  EXPECT_TRUE(r.has("bind L = L2")) << r.output;
  EXPECT_TRUE(r.has("status: Listening... (Esc cancels, Backspace unbinds)")) << r.output;
  EXPECT_TRUE(r.has("bind R = [ press a button... ]")) << r.output;  // the stick push was refused
  config_set_player_count(2);
  gamepad_map_reload((dir + "/config.ini").c_str());
  EXPECT_EQ(gamepad_binding_lookup(kPadL2, 0), 11);
  EXPECT_EQ(gamepad_binding_lookup(kPadB, 0), 0);  // B held slot 6 before
}

// A hotkey capture writes [KeyMap] and the host's keymap takes it.
TEST_F(ControllerRig, HotkeyCaptureWritesKeyMap) {
  std::string dir = folder("ctl_hk", 1);
  RigOutcome r = run(dir, "wait:2;caphk:9;wait:1;key:f2;wait:2;quit");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(read_text(dir + "/config.ini").find("[KeyMap]\nDisplayPerf = F2\n"), std::string::npos)
      << read_text(dir + "/config.ini");
  keymap_reload((dir + "/config.ini").c_str());
  EXPECT_EQ(hotkey_lookup(SDLK_F2, 0), kCmdDisplayPerf);
}

// "Auto Map All" captures the rows in table order: Up, A, L, Down, ...
TEST_F(ControllerRig, AutoMapWalksTheTableOrder) {
  std::string dir = folder("ctl_auto", 1);
  RigOutcome look = run(dir, "view:controller;wait:2;quit");
  ASSERT_TRUE(look.has("Auto Map All")) << look.output;
  RigOutcome r = run(dir, "view:controller;wait:2;" + look.click("Auto Map All") +
                              ";wait:2;shot:auto.png;key:1;wait:2;key:2;wait:2;key:3;wait:2;key:4;wait:2;quit");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("status: Auto Map 1/12 - press Up")) << r.output;
  EXPECT_TRUE(r.has("status: Auto Map 5/12 - press B")) << r.output;
  std::string kb = read_text(dir + "/keybinds.ini");
  for (const char* line : {"a       = 2\n", "l       = 3\n", "up      = 1\n", "down    = 4\n"})
    EXPECT_NE(kb.find(line), std::string::npos) << line << kb;
}

// A virtual pad attached before the window opens goes to the gamepad player without a device.
TEST_F(ControllerRig, VirtualPadGoesToTheGamepadPlayer) {
  std::string dir = folder("ctl_vpad", 2);
  RigOutcome r = run(dir, "wait:3;quit", "snes", {"--virtual-pad"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  size_t at = r.output.find("[rig] virtual pad ");
  ASSERT_NE(at, std::string::npos) << r.output;
  int id = atoi(r.output.c_str() + at + 18);
  ASSERT_GE(id, 0);
  char want[64];
  snprintf(want, sizeof want, "[rig] player 1 source=2 pad=%d device=", id + 1);
  at = r.output.find(want);
  ASSERT_NE(at, std::string::npos) << r.output;
  std::string guid = r.output.substr(at + strlen(want), 32);
  EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos) << guid;
}

// The keys of SECTION in the INI text, each with its value ("key = value" lines up to the next
// section).
std::map<std::string, std::string> ini_section(const std::string& text, const std::string& section) {
  std::map<std::string, std::string> out;
  size_t at = text.find("[" + section + "]\n");
  if (at == std::string::npos) return out;
  at = text.find('\n', at) + 1;
  while (at < text.size() && text[at] != '[') {
    size_t eol = text.find('\n', at);
    std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    size_t eq = line.find(" = ");
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
    if (eol == std::string::npos) break;
    at = eol + 1;
  }
  return out;
}

// The "Rename Controller" dialog of a pad player: Enter takes the name typed, whether the name
// field has the keyboard (its own Enter) or not (a click on the dialog's free space right of OK
// took it away); Escape closes the dialog with nothing stored, in both states. Each time the
// dialog is gone after the key: "Save Profile" on the page behind takes the next click and writes
// the pad's section of config.ini with the name then in use.
TEST_F(ControllerRig, RenameDialogTakesEnterAndEscape) {
  const std::vector<std::string> pad{"--virtual-pad"};
  const std::string open =
      "view:controller;player:0;wait-item:Rename;wait:2;click-item:Rename;wait-item:OK rename;wait:5;";
  RigOutcome look = run(folder("ctl_rename_look", 2), open + "quit", "snes", pad);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  const std::string field = "##snes_rename_pad";
  for (const char* item : {"Rename", "Save Profile", "OK rename", "##snes_rename_pad"})
    ASSERT_TRUE(look.has(item)) << item << "\n" << look.output;
  size_t at = look.output.find("[rig] player 1 source=2 pad=");
  ASSERT_NE(at, std::string::npos) << look.output;
  at = look.output.find("device=", at) + 7;
  const std::string guid = look.output.substr(at, look.output.find('\n', at) - at);
  ASSERT_EQ(guid.size(), 32u) << look.output;
  const RigRect name = look.items.at(field), ok = look.items.at("OK rename");
  ASSERT_GT(name.x1 - ok.x1, 16) << "no free space right of OK";
  char away[64];
  snprintf(away, sizeof away, "click:%d,%d;wait:2;", (int)((ok.x1 + name.x1) / 2), (int)((ok.y0 + ok.y1) / 2));
  struct Case {
    const char* tag;
    const char* typed;
    bool field_left;  // the click on the dialog's free space before the key
    const char* key;
    const char* stored;  // the name the section holds after Save Profile
  } const cases[] = {
      {"ctl_rename_enter", " 2", false, "Return", "rig virtual pad 2"},
      {"ctl_rename_away_enter", " 3", true, "Return", "rig virtual pad 3"},
      {"ctl_rename_esc", " 9", false, "escape", "rig virtual pad"},
      {"ctl_rename_away_esc", " 8", true, "escape", "rig virtual pad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string dir = folder(c.tag, 2);
    RigOutcome r = run(dir,
                       open + look.click(field) + ";wait:2;text:" + c.typed + ";wait:2;" + (c.field_left ? away : "") +
                           "key:" + c.key + ";wait:3;" + look.click("Save Profile") + ";wait:3;quit",
                       "snes", pad);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string config = read_text(dir + "/config.ini");
    std::map<std::string, std::string> section = ini_section(config, "Controller." + guid);
    EXPECT_EQ(section.count("Controls"), 1u) << "Save Profile behind the dialog took no click\n" << config;
    EXPECT_EQ(section["Name"], c.stored) << config;
    EXPECT_EQ(section["NameCustom"], std::string(c.key) == "escape" ? "" : "1") << config;
  }
}

// Keyboard-and-mouse and motion offered: both sections show for player 1 on the keyboard;
// "Keyboard + Mouse" puts a gamepad player 1 on the keyboard with the mouse flag.
TEST_F(ControllerRig, KeyboardAndMouseAndMotion) {
  std::string kb = folder("ctl_kbm", 1);
  RigOutcome look = run(kb, "view:controller;wait:2;quit", "snes_kbm");
  ASSERT_EQ(look.exit_code, 0) << look.output;
  EXPECT_TRUE(look.has("section MOUSE")) << look.output;
  EXPECT_TRUE(look.has("section MOTION")) << look.output;
  EXPECT_TRUE(look.has("source: Keyboard")) << look.output;

  std::string pad = folder("ctl_kbm_pad", 2);
  RigOutcome pad_look = run(pad, "view:controller;wait:2;quit", "snes_kbm");
  EXPECT_FALSE(pad_look.has("section MOUSE"));  // a gamepad player has no mouse section
  EXPECT_TRUE(pad_look.has("section MOTION"));
  ASSERT_TRUE(pad_look.has("source: Gamepad")) << pad_look.output;
  std::string pad_combo = pad_look.click("source: Gamepad");
  RigOutcome pad_open = run(pad, "view:controller;wait:2;" + pad_combo + ";wait:2;quit", "snes_kbm");
  ASSERT_TRUE(pad_open.has("source Keyboard + Mouse")) << pad_open.output;
  RigOutcome pick = run(pad, "view:controller;wait:2;" + pad_combo + ";wait:2;" +
                                 pad_open.click("source Keyboard + Mouse") + ";wait:2;quit",
                        "snes_kbm");
  ASSERT_EQ(pick.exit_code, 0) << pick.output;
  EXPECT_EQ(pick.changed["input_source[0]"], "2 -> 1") << pick.output;
  EXPECT_EQ(pick.changed["mouse_enabled"], "0 -> 1") << pick.output;
  EXPECT_TRUE(pick.has("section MOUSE")) << pick.output;
  EXPECT_TRUE(pick.has("source: Keyboard + Mouse")) << pick.output;
  // Without the offer neither section shows.
  RigOutcome plain = run(kb, "view:controller;wait:2;quit");
  EXPECT_FALSE(plain.has("section MOUSE"));
  EXPECT_FALSE(plain.has("section MOTION"));
}

// Two alike pads: the second is listed as "(2)"; the one player 2 holds is disabled in player 1's
// list, and each player got its own pad.
TEST_F(ControllerRig, TwoAlikePadsInTheSourceList) {
  std::string dir = test_temp_dir("ctl_two");
  std::ofstream(dir + "/config.ini") << "[Controller]\nSourceP1 = 2\nSourceP2 = 2\n";
  std::vector<std::string> args{"--virtual-pad", "--virtual-pad"};
  RigOutcome look = run(dir, "view:controller;wait:3;quit", "snes", args);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("source: rig virtual pad")) << look.output;
  RigOutcome open = run(dir, "view:controller;wait:3;" + look.click("source: rig virtual pad") + ";wait:2;quit", "snes", args);
  EXPECT_TRUE(open.has("source rig virtual pad")) << open.output;
  EXPECT_TRUE(open.has("source rig virtual pad (2) (disabled)")) << open.output;
  EXPECT_NE(open.output.find("[rig] player 1 source=2 pad=1 "), std::string::npos) << open.output;
  EXPECT_NE(open.output.find("[rig] player 2 source=2 pad=2 "), std::string::npos) << open.output;
}

// The nes family: a key capture reaches its own keybinds.ini (with the [zapper] and [camera] parts
// of a fresh file) and the page's label.
TEST_F(ControllerRig, NesKeyCaptureWritesItsKeybinds) {
  std::string dir = folder("ctl_nes", 1);
  RigOutcome r = run(dir, "view:controller;player:0;wait:2;capbtn:4;wait:1;key:q;wait:2;quit", "nes");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("KEYBOARD BINDINGS - PLAYER 1")) << r.output;
  EXPECT_TRUE(r.has("bind A = Q")) << r.output;
  std::string text = read_text(dir + "/keybinds.ini");
  EXPECT_EQ(text.rfind("# NES Controller Keybinds\n", 0), 0u) << text;
  EXPECT_NE(text.find("[player1]\na = Q\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[camera]\n"), std::string::npos);
}

// The nes light-gun rows write [zapper]: "Mouse acts as the Zapper" unticked stores mouse = false.
TEST_F(ControllerRig, NesZapperRowsWriteZapper) {
  std::string dir = folder("ctl_zap", 1);
  RigOutcome look = run(dir, "view:controller;wait:2;quit", "nes");
  ASSERT_TRUE(look.has("section ZAPPER")) << look.output;
  ASSERT_TRUE(look.has("Mouse acts as the Zapper")) << look.output;
  RigOutcome r = run(dir, "view:controller;wait:2;" + look.click("Mouse acts as the Zapper") + ";wait:2;quit", "nes");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::string text = read_text(dir + "/keybinds.ini");
  EXPECT_NE(text.find("[zapper]\n# Mouse as the Zapper light gun (default on for Zapper games):\n"
                      "# left click = trigger, mouse position = aim.  Set false to disable.\nmouse = false\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("crosshair = true\n"), std::string::npos) << text;
  // The snes title offers no light gun.
  RigOutcome snes = run(folder("ctl_zap_snes", 1), "view:controller;wait:2;quit");
  EXPECT_FALSE(snes.has("section ZAPPER"));
}

// The gb family: a key capture reaches runtime_prefs.ini and the primary key's label; the
// alternate column shows the second key.
TEST_F(ControllerRig, GbKeyCaptureWritesRuntimePrefs) {
  std::string dir = folder("ctl_gb", 1);
  RigOutcome r = run(dir, "view:controller;player:0;wait:2;capbtn:7;wait:1;key:q;wait:2;quit", "gb");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("bind Select 0 = Q")) << r.output;
  EXPECT_TRUE(r.has("bind Select 1 = Right Shift")) << r.output;
  EXPECT_NE(read_text(dir + "/runtime_prefs.ini").find("keyboard.select.0=key:20\n"), std::string::npos)
      << read_text(dir + "/runtime_prefs.ini");
}

}  // namespace

namespace {

// A screenshot's pixel as R, G, B; all -1 outside.
struct ShotRgb {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  explicit ShotRgb(const std::string& path) { px = stbi_load(path.c_str(), &w, &h, nullptr, 3); }
  ~ShotRgb() { stbi_image_free(px); }
  void at(int x, int y, int rgb[3]) const {
    for (int k = 0; k < 3; ++k) rgb[k] = -1;
    if (!px || x < 0 || y < 0 || x >= w || y >= h) return;
    for (int k = 0; k < 3; ++k) rgb[k] = px[((size_t)y * w + x) * 3 + k];
  }
};

}  // namespace

// The Transfer Pak: the configuration page's "CONTROLLER PAK" combo selects it for player 1; a
// cartridge in player 1's pak puts the panel on the dashboard under a heading whose accent bar is
// drawn in the theme's violet, and "Remove" empties the pak while the Transfer Pak stays selected.
TEST_F(ControllerRig, TransferPakComboPanelAndRemove) {
  std::string dir = folder("ctl_tpak", 2);
  RigOutcome first = run(dir, "size:1100x800;view:controller;wait:2;quit", "tpak");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(first.has("section CONTROLLER PAK")) << first.output;
  ASSERT_TRUE(first.has("pak 1: None")) << first.output;
  RigOutcome pick = run(dir, "size:1100x800;view:controller;wait:2;" + first.click("pak 1: None") + ";wait:2;quit", "tpak");
  ASSERT_TRUE(pick.has("pak item Transfer Pak")) << pick.output;
  RigOutcome chosen = run(dir, "size:1100x800;view:controller;wait:2;" + first.click("pak 1: None") + ";wait:2;" +
                                   pick.click("pak item Transfer Pak") + ";wait:2;quit",
                          "tpak");
  ASSERT_EQ(chosen.exit_code, 0) << chosen.output;
  EXPECT_EQ(chosen.changed["tpak_switch[0]"], "0 -> 1") << chosen.output;
  EXPECT_TRUE(chosen.has("tpak 1: Empty / No cartridge")) << chosen.output;

  std::vector<std::string> env = rig_env(x(), "size:1100x800;wait:3;shot:" + dir + "/pak.png;quit");
  env.push_back("RIG_TPAK_CART=/carts/red.gb");
  RigOutcome dash = rig_run("tpak", {}, env, dir);
  ASSERT_EQ(dash.exit_code, 0) << dash.output;
  EXPECT_TRUE(dash.has("tpak 1: POCKET RALLY / RALLY.SAV  \xC2\xB7  ID A7")) << dash.output;
  ASSERT_TRUE(dash.has("PLAYER 1 - TRANSFER PAK")) << dash.output;
  RigRect bar = dash.items["PLAYER 1 - TRANSFER PAK"];
  ShotRgb shot(dir + "/pak.png");
  ASSERT_TRUE(shot.px);
  int in[3], left[3];
  shot.at((int)bar.x0 + 1, (int)((bar.y0 + bar.y1) / 2), in);
  shot.at((int)bar.x0 - 4, (int)((bar.y0 + bar.y1) / 2), left);
  // The bar: a violet with red and blue well above green; beside it the dark card.
  EXPECT_TRUE(in[2] > 180 && in[0] > 100 && in[1] < in[0] && in[1] < in[2]) << in[0] << "," << in[1] << "," << in[2];
  EXPECT_LT(left[0] + left[1] + left[2], 150);

  env = rig_env(x(), "size:1100x800;wait:3;" + dash.click("Remove") + ";wait:2;quit");
  env.push_back("RIG_TPAK_CART=/carts/red.gb");
  RigOutcome removed = rig_run("tpak", {}, env, dir);
  ASSERT_EQ(removed.exit_code, 0) << removed.output;
  EXPECT_NE(removed.changed["tpak_cart_path[0]"].find("/carts/red.gb ->"), std::string::npos) << removed.output;
  EXPECT_EQ(removed.changed["tpak_switch[0]"], "0 -> 1") << removed.output;
  EXPECT_TRUE(removed.has("tpak 1: Empty / No cartridge")) << removed.output;
}

// The identity page on a dashboard that lists it: the name typed goes to the console nickname.
TEST_F(ControllerRig, IdentityPageWritesTheNickname) {
  std::string dir = folder("ctl_identity", 2);
  RigOutcome first = run(dir, "size:1100x800;wait:2;quit", "identity");
  ASSERT_TRUE(first.has("##identity_name")) << first.output;
  RigOutcome typed = run(dir, "size:1100x800;wait:2;" + first.click("##identity_name") + ";wait:1;text:Renzo;wait:2;quit",
                         "identity");
  ASSERT_EQ(typed.exit_code, 0) << typed.output;
  EXPECT_NE(typed.changed["console_nickname"].find("-> Renzo"), std::string::npos) << typed.output;
}

// A raw-code title: a capture stores the key's code (K, USB usage 14) on row A, and "Reset to
// Defaults" puts back the code the launcher opened with (X, 27).
TEST_F(ControllerRig, RawCodesResetToTheOpeningCodes) {
  std::string dir = folder("ctl_raw", 1);
  std::vector<std::string> env = rig_env(x(), "view:controller;player:0;wait:2;capbtn:4;wait:1;key:k;wait:2;quit");
  env.push_back("RIG_RAW_CODES=1");
  RigOutcome bound = rig_run("snes", {}, env, dir);
  ASSERT_EQ(bound.exit_code, 0) << bound.output;
  EXPECT_EQ(bound.changed["key_codes[0][4]"], "27 -> 14") << bound.output;
  ASSERT_TRUE(bound.has("Reset to Defaults")) << bound.output;
  env = rig_env(x(), "view:controller;player:0;wait:2;capbtn:4;wait:1;key:k;wait:2;" + bound.click("Reset to Defaults") +
                          ";wait:2;quit");
  env.push_back("RIG_RAW_CODES=1");
  RigOutcome reset = rig_run("snes", {}, env, dir);
  ASSERT_EQ(reset.exit_code, 0) << reset.output;
  EXPECT_EQ(reset.changed.count("key_codes[0][4]"), 0u) << reset.output;
  EXPECT_TRUE(reset.has("bind A = X")) << reset.output;
}
