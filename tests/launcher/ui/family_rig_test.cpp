// The controller page of the psx, n64 and genesis families in the launcher window on a private X
// server: key and pad captures reaching each family's own files and the page's labels, psx "Map All
// Bindings" on a virtual pad that is really held, and the genesis controller kinds.
#include "launcher/rig/rig_client.h"
#include "launcher/rig/rig_pixels.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

class FamilyRig : public XvfbSuite {
 protected:
  static void SetUpTestSuite() { start_server("2000x1200x24"); }  // room for a 1,920 x 1,080 window
  // A folder whose config.ini puts player 1 on SOURCE (1 keyboard, 2 gamepad).
  static std::string folder(const char* tag, int source) {
    std::string dir = test_temp_dir(tag);
    std::ofstream(dir + "/config.ini") << "[Controller]\nSourceP1 = " << source << "\n";
    return dir;
  }
  static RigOutcome run(const std::string& dir, const std::string& script, const char* scenario,
                        std::vector<std::string> args = {}) {
    return rig_run(scenario, args, rig_env(x(), script), dir);
  }
};

// The GUID text the rig's virtual pad was given (player 1's device after the run).
std::string device_of_player1(const RigOutcome& r) {
  size_t at = r.output.find("[rig] player 1 source=2 pad=");
  if (at == std::string::npos) return "";
  at = r.output.find("device=", at);
  return r.output.substr(at + 7, r.output.find('\n', at) - at - 7);
}

// psx on the keyboard: a primary key by capture, an alternate by a click on its slot, both in
// keybinds.ini; the key that is now on two inputs is marked.
TEST_F(FamilyRig, PsxKeyCaptures) {
  std::string dir = folder("fam_psx_key", 1);
  // Wide enough for the key table's three columns, whose rows the clicks below find near its top.
  const std::string wide = "size:1280x1000;wait:2;";
  RigOutcome look = run(dir, wide + "view:controller;player:0;wait:2;quit", "psx");
  ASSERT_EQ(look.exit_code, 0) << look.output;
  EXPECT_TRUE(look.has("KEYBOARD BINDINGS - PLAYER 1")) << look.output;
  EXPECT_TRUE(look.has("bind Cross 0 = X")) << look.output;
  EXPECT_TRUE(look.has("bind Cross 1 = -")) << look.output;
  EXPECT_TRUE(look.has("Rename Gamepad (disabled)")) << look.output;
  ASSERT_TRUE(look.has("bind Triangle 1")) << look.output;
  RigOutcome r = run(dir, wide + "view:controller;player:0;wait:2;capbtn:6;wait:1;key:q;wait:2;" + look.click("bind Triangle 1") +
                              ";wait:2;key:p;wait:2;quit",
                     "psx");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("bind Cross 0 = Q (twice)")) << r.output;  // Q is L1's key too
  EXPECT_TRUE(r.has("bind Triangle 1 = P")) << r.output;
  std::string text = read_text(dir + "/keybinds.ini");
  EXPECT_EQ(text.rfind("# AmberTide Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u) << text;
  EXPECT_NE(text.find("[player1]\nup        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
                      "triangle  = A, P\ncircle    = S\ncross     = Q\n"),
            std::string::npos)
      << text;
  EXPECT_NE(read_text(dir + "/input.ini").find("[mapping]\nup        = dpup\n"), std::string::npos);

  // A slot's tooltip names the key and, for a key bound twice, the other slot: L1's Q, opened for
  // a capture and let go with Escape so that the pointer rests on it.
  ASSERT_TRUE(look.has("bind L1 0")) << look.output;
  RigOutcome shared = run(dir, wide + "view:controller;player:0;wait:2;" + look.click("bind L1 0") + ";wait:2;key:escape;wait:3;quit", "psx");
  // The pointer may start over another slot (where the last run left it): each run is asked
  // whether the tooltip of the slot it clicked was drawn.
  EXPECT_TRUE(shared.has(
      "tooltip:Primary bind: Q\nAlso bound to: Cross Primary\nClick to rebind (key or mouse button), right-click to clear"))
      << shared.output;
  RigOutcome single = run(dir, wide + "view:controller;player:0;wait:2;" + look.click("bind Triangle 1") + ";wait:2;key:escape;wait:3;quit", "psx");
  EXPECT_TRUE(single.has("tooltip:Alternate bind: P\nClick to rebind (key or mouse button), right-click to clear"))
      << single.output;
}

// psx on a virtual pad: the pad goes to the gamepad player, a held button binds its row in the
// device's section of input.ini, and "Map All Bindings" with D-pad Up held binds Up at once, then
// waits for the pad to be let go before Down counts.
TEST_F(FamilyRig, PsxPadCaptureAndMapAll) {
  std::string dir = folder("fam_psx_pad", 2);
  std::vector<std::string> pad{"--virtual-pad"};
  RigOutcome look = run(dir, "view:controller;player:0;wait:3;quit", "psx", pad);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  std::string guid = device_of_player1(look);
  ASSERT_EQ(guid.size(), 32u) << look.output;
  EXPECT_TRUE(look.has("GAMEPAD BINDINGS - PLAYER 1")) << look.output;
  EXPECT_TRUE(look.has("bind Triangle = y")) << look.output;
  ASSERT_TRUE(look.has("Map All Bindings")) << look.output;

  RigOutcome r = run(dir, "view:controller;player:0;wait-item:GAMEPAD BINDINGS - PLAYER 1;wait-item:Delete Gamepad;cappad:4;wait:1;"
                         "padhold:2,1;wait:2;padhold:2,0;wait:2;quit",
                     "psx", pad);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("bind Triangle = x")) << r.output;
  std::string store = read_text(dir + "/input.ini");
  size_t section = store.find("[mapping." + guid + "]\n");
  ASSERT_NE(section, std::string::npos) << store;
  EXPECT_NE(store.find("triangle  = x\n", section), std::string::npos) << store;
  EXPECT_NE(store.find("[gamepads]\n" + guid + " = rig virtual pad\n"), std::string::npos) << store;

  // Up moved away first, so that binding it again shows.
  std::ofstream(dir + "/input.ini") << "[mapping." << guid << "]\nup = a\n";
  // Each step waits for what the page shows rather than for a number of frames: the pad listed
  // for player 1 (its row's "Delete Gamepad" enabled: a busy machine reports the virtual pad
  // after the page is first drawn, and a run started before would capture keys), the sequence
  // holding on the release after Up, asking for Down once the pad is idle, and for Left once Down
  // was bound and let go.
  // Up is pressed while a capture of Triangle listens (which ignores the d-pad) and that capture
  // is let go with Escape: a press the page itself saw would turn on gamepad navigation, whose
  // repeats on a held d-pad stop the pointer hovering, so that on a slow machine the click on
  // "Map All Bindings" could fall on a frame that ignores the mouse.
  const std::string map_all = " (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All";
  RigOutcome all = run(dir, "view:controller;player:0;wait-item:GAMEPAD BINDINGS - PLAYER 1;wait-item:Delete Gamepad;"
                                "cappad:4;wait-item:status: Map an input to Triangle (Esc cancels, Backspace unbinds);"
                                "padhold:11,1;wait:2;key:escape;wait:2;" +
                                look.click("Map All Bindings") + ";wait-item:status: Release Button" + map_all +
                                ";padhold:11,0;wait-item:status: Map an input to Down" + map_all +
                                ";padhold:12,1;wait-item:status: Release Button" + map_all +
                                ";padhold:12,0;wait-item:status: Map an input to Left" + map_all + ";quit",
                       "psx", pad);
  ASSERT_EQ(all.exit_code, 0) << all.output;
  EXPECT_EQ(all.output.find("wait-item gave up"), std::string::npos) << all.output;
  EXPECT_TRUE(all.has("status: Release Button (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All")) << all.output;
  EXPECT_TRUE(all.has("status: Map an input to Left (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"))
      << all.output;
  store = read_text(dir + "/input.ini");
  section = store.find("[mapping." + guid + "]\n");
  ASSERT_NE(section, std::string::npos) << store;
  EXPECT_NE(store.find("up        = dpup\ndown      = dpdown\n", section), std::string::npos) << store;
}

// The psx and n64 gamepad rows: "Rename Gamepad" opens the dialog with the pad's name, whose OK
// stores the new name in the pad store; "Delete Gamepad" forgets the pad's mapping and puts the
// player back on the keyboard.
TEST_F(FamilyRig, RenameAndDeleteGamepad) {
  std::vector<std::string> pad{"--virtual-pad"};
  for (const char* scenario : {"psx", "n64"}) {
    SCOPED_TRACE(scenario);
    std::string dir = folder(scenario[0] == 'p' ? "fam_psx_rename" : "fam_n64_rename", 2);
    std::string open = "view:controller;player:0;wait-item:Rename Gamepad;";
    if (std::string(scenario) == "n64") {
      // n64 takes the pad from the source list.
      RigOutcome list = run(dir, "view:controller;player:0;wait:3;quit", scenario, pad);
      ASSERT_TRUE(list.has("source: Gamepad")) << list.output;
      std::string combo = list.click("source: Gamepad");
      RigOutcome listed = run(dir, "view:controller;player:0;wait:3;" + combo + ";wait:2;quit", scenario, pad);
      ASSERT_TRUE(listed.has("source rig virtual pad")) << listed.output;
      open = "view:controller;player:0;wait:3;" + combo + ";wait:2;" + listed.click("source rig virtual pad") +
             ";wait-item:Rename Gamepad;";
    }
    RigOutcome look = run(dir, open + "wait:2;shot:pad_row.png;quit", scenario, pad);
    ASSERT_TRUE(look.has("Rename Gamepad")) << look.output;
    // "Delete Gamepad" is drawn whole at the right: its face reaches its own right end (a button
    // aligned by less than its width runs past the page, which cuts its end off).
    ASSERT_TRUE(look.has("Delete Gamepad")) << look.output;
    EXPECT_TRUE(rig_button_drawn_whole(dir + "/pad_row.png", look.items.at("Delete Gamepad")));
    std::string guid = device_of_player1(look);
    ASSERT_FALSE(guid.empty()) << look.output;
    // The dialog sizes itself on its first frames and is centred after them.
    const std::string shown = open + look.click("Rename Gamepad") + ";wait-item:OK rename;wait:5;";
    const std::string field = scenario == std::string("psx") ? "##rename_pad" : "##n64_rename_pad";
    RigOutcome dialog = run(dir, shown + "quit", scenario, pad);
    ASSERT_TRUE(dialog.has(field)) << dialog.output;
    RigOutcome renamed = run(dir,
                             shown + dialog.click(field) +
                                 ";wait:2;text: 2;wait:2;" + dialog.click("OK rename") + ";wait:3;quit",
                             scenario, pad);
    ASSERT_EQ(renamed.exit_code, 0) << renamed.output;
    EXPECT_NE(read_text(dir + "/input.ini").find(guid + " = rig virtual pad 2\n"), std::string::npos)
        << read_text(dir + "/input.ini");
    // Escape closes the dialog even while its name field takes the keys: nothing typed is stored,
    // and the page behind takes clicks again (its Delete Gamepad button puts the player back on
    // the keyboard).
    std::string esc = folder(scenario[0] == 'p' ? "fam_psx_rename_esc" : "fam_n64_rename_esc", 2);
    RigOutcome cancelled = run(esc,
                               shown + dialog.click(field) + ";wait:2;text: 9;wait:2;key:escape;wait:3;" +
                                   look.click("Delete Gamepad") + ";wait:3;quit",
                               scenario, pad);
    ASSERT_EQ(cancelled.exit_code, 0) << cancelled.output;
    EXPECT_EQ(read_text(esc + "/input.ini").find("pad 9"), std::string::npos) << read_text(esc + "/input.ini");
    EXPECT_NE(cancelled.output.find("[rig] player 1 source=1 "), std::string::npos) << cancelled.output;
    ASSERT_TRUE(look.has("Delete Gamepad")) << look.output;
    RigOutcome gone = run(dir, open + look.click("Delete Gamepad") + ";wait:3;quit", scenario, pad);
    ASSERT_EQ(gone.exit_code, 0) << gone.output;
    EXPECT_NE(gone.output.find("[rig] player 1 source=1 "), std::string::npos) << gone.output;
    EXPECT_EQ(read_text(dir + "/input.ini").find("[mapping." + guid + "]"), std::string::npos)
        << read_text(dir + "/input.ini");
  }
}

// n64: a key capture writes the keyboard line of input.cfg; a pad chosen in the source list and a
// captured button reach the device's section of input.ini and the shared pad line of input.cfg.
TEST_F(FamilyRig, N64KeyAndPadCaptures) {
  std::string dir = folder("fam_n64", 1);
  RigOutcome key = run(dir, "view:controller;player:0;wait:2;capbtn:0;wait:1;key:v;wait:2;quit", "n64", {"--host-config"});
  ASSERT_EQ(key.exit_code, 0) << key.output;
  EXPECT_TRUE(key.has("INPUT BINDINGS - PLAYER 1")) << key.output;
  EXPECT_TRUE(key.has("bind A = V")) << key.output;
  EXPECT_NE(read_text(dir + "/input.cfg").find("kb.A.0=key:25\n"), std::string::npos) << read_text(dir + "/input.cfg");

  std::string pdir = folder("fam_n64_pad", 2);
  std::vector<std::string> pad{"--virtual-pad"};
  RigOutcome look = run(pdir, "view:controller;player:0;wait:3;quit", "n64", pad);
  ASSERT_TRUE(look.has("source: Gamepad")) << look.output;
  std::string combo = look.click("source: Gamepad");
  RigOutcome open = run(pdir, "view:controller;player:0;wait:3;" + combo + ";wait:2;quit", "n64", pad);
  ASSERT_TRUE(open.has("source rig virtual pad")) << open.output;
  RigOutcome r = run(pdir, "view:controller;player:0;wait:3;" + combo + ";wait:2;" + open.click("source rig virtual pad") +
                               ";wait:2;cappad:1;wait:1;padhold:3,1;wait:2;padhold:3,0;wait:2;quit",
                     "n64", pad);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("Rename Gamepad")) << r.output;
  EXPECT_TRUE(r.has("bind B = y")) << r.output;
  std::string guid = device_of_player1(r);
  ASSERT_FALSE(guid.empty()) << r.output;
  std::string store = read_text(pdir + "/input.ini");
  EXPECT_NE(store.find("[mapping." + guid + "]\n"), std::string::npos) << store;
  EXPECT_NE(store.find("b           = y\n"), std::string::npos) << store;
  EXPECT_NE(read_text(pdir + "/input.cfg").find("pad.B.0=button:3\n"), std::string::npos) << read_text(pdir + "/input.cfg");
}

// The binding rows the page drew: each records "bind NAME" beside "bind NAME = LABEL".
int bound_rows(const RigOutcome& r) {
  int n = 0;
  for (const auto& [label, rect] : r.items) n += label.rfind("bind ", 0) == 0 && label.find(" = ") == std::string::npos;
  return n;
}

// genesis: a key and a pad capture reach [input.p1] of settings.ini; switching player 1 from
// 3-Button to 6-Button shows the 12 rows.
TEST_F(FamilyRig, GenesisCapturesAndKinds) {
  std::string dir = folder("fam_gen", 2);
  RigOutcome r = run(dir, "view:controller;player:0;wait:2;capbtn:4;wait:1;key:q;wait:2;cappad:5;wait:1;padbutton:2;wait:2;quit",
                     "genesis");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("bind B = x")) << r.output;
  EXPECT_TRUE(r.has("bind Start = start")) << r.output;
  EXPECT_FALSE(r.has("bind Mode")) << r.output;
  EXPECT_EQ(bound_rows(r), 8) << r.output;  // 3-Button: the d-pad, A, B, C and Start
  std::string text = read_text(dir + "/settings.ini");
  EXPECT_EQ(text.rfind("\n[input.p1]\n", 0) == 0 || text.rfind("[input.p1]\n", 0) == 0, true) << text;
  EXPECT_NE(text.find("key.A = 20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pad.B = button:2\n"), std::string::npos) << text;

  RigOutcome card = run(dir, "view:dashboard;wait:2;quit", "genesis");
  ASSERT_TRUE(card.has("kind 3-Button (current)")) << card.output;
  ASSERT_TRUE(card.has("kind 6-Button")) << card.output;
  RigOutcome six = run(dir, "view:dashboard;wait:2;" + card.click("kind 6-Button") + ";wait:2;view:controller;wait:2;quit",
                       "genesis");
  ASSERT_EQ(six.exit_code, 0) << six.output;
  EXPECT_TRUE(six.has("kind 6-Button (current)")) << six.output;
  EXPECT_TRUE(six.has("bind Mode = back")) << six.output;  // SDL button 4
  EXPECT_TRUE(six.has("bind X = y")) << six.output;
  EXPECT_EQ(bound_rows(six), 12) << six.output;
}

// nes with a camera-driving mod: the 3D camera rows show the file's keys, and a key captured on
// "Look up" (and a Backspace on "Zoom in") reach [camera] of keybinds.ini.
TEST_F(FamilyRig, NesCameraRowsWriteCamera) {
  std::string dir = folder("fam_cam", 1);
  RigOutcome look = run(dir, "view:controller;player:0;wait:2;quit", "nes-camera");
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("section 3D CAMERA")) << look.output;
  EXPECT_TRUE(look.has("camera Look up = Keypad 8")) << look.output;
  ASSERT_TRUE(look.has("camera Zoom in")) << look.output;
  RigOutcome r = run(dir, "view:controller;player:0;wait:2;" + look.click("camera Look up") + ";wait:2;key:home;wait:2;" +
                              look.click("camera Zoom in") + ";wait:2;key:backspace;wait:2;quit",
                     "nes-camera");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("camera Look up = Home")) << r.output;
  EXPECT_TRUE(r.has("camera Zoom in = (unbound)")) << r.output;
  std::string text = read_text(dir + "/keybinds.ini");
  EXPECT_NE(text.find("[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
                      "look_up = Home\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("zoom_in = None\n"), std::string::npos) << text;
  // Without the mod the section is not drawn.
  EXPECT_FALSE(run(dir, "view:controller;wait:2;quit", "nes").has("section 3D CAMERA"));
}

}  // namespace

namespace {

// Every family's controller page stays whole down to the least window size: at 800 x 600 and at
// 640 x 480, on the keyboard and on a pad, no control of the player's blocks reaches past the
// card's right edge (24 pixels in from the window's), and at 800 x 600 the n64 "Delete Gamepad"
// and the psx bindings' rightmost shown button are drawn whole (their face reaches their right
// end).
TEST_F(FamilyRig, ControllerPagesStayWholeAtTheLeastWindowSize) {
  struct Size {
    const char* script;
    int w;
  } const sizes[] = {{"size:800x600", 800}, {"size:640x480", 640}};
  for (const char* scenario : {"snes", "nes", "gb", "n64", "psx", "genesis"})
    for (int source : {1, 2})
      for (const Size& s : sizes) {
        SCOPED_TRACE(std::string(scenario) + " source " + std::to_string(source) + " " + s.script);
        std::string dir = folder("fam_least", source);
        RigOutcome r = run(dir, std::string(s.script) + ";wait:3;view:controller;player:0;wait:6;shot:page.png;quit",
                           scenario, {"--virtual-pad"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        int controls = 0;
        std::string widest;
        float right = 0;
        for (const auto& [label, rect] : r.items) {
          if (label.rfind("tooltip:", 0) == 0) continue;
          ++controls;
          EXPECT_LE(rect.x1, s.w - 24 + 0.5f) << label;
          // The rightmost binding button above the footer (the page scrolls under it).
          if (label.rfind("bind ", 0) == 0 && label.find(" = ") == std::string::npos && rect.x1 > right &&
              rect.y1 < 600 - 120)
            right = rect.x1, widest = label;
        }
        EXPECT_GT(controls, 10) << r.output;
        if (s.w != 800) continue;
        if (std::string(scenario) == "n64") {
          ASSERT_TRUE(r.has("Delete Gamepad (disabled)") || r.has("Delete Gamepad")) << r.output;
          EXPECT_TRUE(rig_button_drawn_whole(
              dir + "/page.png", r.items.at(r.has("Delete Gamepad") ? "Delete Gamepad" : "Delete Gamepad (disabled)")));
        }
        if (std::string(scenario) == "psx") {
          ASSERT_FALSE(widest.empty()) << r.output;
          EXPECT_TRUE(rig_button_drawn_whole(dir + "/page.png", r.items.at(widest))) << widest;
        }
      }
}

}  // namespace

namespace {

// A button's label drawn whole inside it: on the middle third of its rows, the four columns just
// inside each end are its face's colour (the pixel 3 in from its left end on the same row), within
// 12 over the three channels. A label wider than its button, or a button cut off by its column,
// shows ink or the page there.
::testing::AssertionResult label_inside_button(const std::string& png, const RigRect& b) {
  int w = 0, h = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, nullptr, 3);
  if (!px) return ::testing::AssertionFailure() << png << " cannot be read";
  const int x0 = (int)b.x0, x1 = (int)b.x1, y0 = (int)b.y0, y1 = (int)b.y1, third = (y1 - y0) / 3;
  if (!(x0 >= 0 && x1 <= w && y0 >= 0 && y1 <= h && x1 - x0 > 16)) {
    stbi_image_free(px);
    return ::testing::AssertionFailure() << b.x0 << "," << b.x1 << " in " << w;
  }
  auto at = [&](int x, int y) { return px + ((size_t)y * w + x) * 3; };
  int off = 0;
  for (int y = y0 + third; y < y1 - third; ++y)
    for (int x : {x0 + 2, x0 + 4, x0 + 5, x1 - 6, x1 - 5, x1 - 4, x1 - 3}) {
      const unsigned char* face = at(x0 + 3, y);  // the face is striped: each row against its own
      const unsigned char* p = at(x, y);
      off += std::abs(p[0] - face[0]) + std::abs(p[1] - face[1]) + std::abs(p[2] - face[2]) > 12;
    }
  stbi_image_free(px);
  if (off) return ::testing::AssertionFailure() << off << " pixels at its ends are not its face";
  return ::testing::AssertionSuccess();
}

// The gb page's two key buttons of every action, the second beside the first ("W", "Right Shift",
// "(unbound)"), are drawn whole with their text at every window size the launcher allows: each
// button shown above the footer keeps its face to both ends and its label inside.
TEST_F(FamilyRig, GbKeyButtonsAreWholeAtEveryWindowSize) {
  struct Size {
    const char* script;
    int w, h;
  } const sizes[] = {{"size:1920x1080", 1920, 1080}, {"size:800x600", 800, 600}, {"size:640x480", 640, 480}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.script);
    std::string dir = folder("fam_gb_keys", 1);
    // Select loses its second key, so that one button reads "(unbound)".
    std::ofstream(dir + "/runtime_prefs.ini") << "keyboard.select.1=none\n";
    // The page scrolled down a little, so that at the least size the table's lower rows show.
    RigOutcome r = run(dir,
                       std::string(s.script) + ";wait:3;view:controller;player:0;wait:6;wheel:" +
                           std::to_string(s.w / 2) + "," + std::to_string(s.h / 2) + ",-2;wait:6;shot:page.png;quit",
                       "gb");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The page's top: where the dashboard, shown first, drew its first card.
    ASSERT_TRUE(r.has("game card")) << r.output;
    const float page_top = r.items.at("game card").y0;
    int shown = 0, second = 0;
    for (const auto& [label, rect] : r.items) {
      // The slot buttons: "bind NAME SLOT = TEXT".
      size_t eq = label.find(" = ");
      if (label.rfind("bind ", 0) != 0 || eq == std::string::npos || eq < 7 || label[eq - 2] != ' ' ||
          (label[eq - 1] != '0' && label[eq - 1] != '1'))
        continue;
      if (rect.y0 < page_top || rect.y1 > s.h - 120) continue;  // scrolled out or under the footer
      ++shown;
      second += label[eq - 1] == '1';
      EXPECT_TRUE(rig_button_drawn_whole(dir + "/page.png", rect)) << label;
      EXPECT_TRUE(label_inside_button(dir + "/page.png", rect)) << label;
    }
    EXPECT_GE(second, 2) << r.output;
    if (s.w == 1920) {
      EXPECT_EQ(shown, 16) << r.output;
      EXPECT_TRUE(r.has("bind select 1 = (unbound)") || r.has("bind Select 1 = (unbound)")) << r.output;
      EXPECT_TRUE(r.has("bind select 0 = Backspace") || r.has("bind Select 0 = Backspace")) << r.output;
    }
  }
}

}  // namespace
