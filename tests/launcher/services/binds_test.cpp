// The launcher's binding files for the Super Nintendo family: keybinds.ini as the launcher keeps
// it, the gamepad mapping and device profiles in config.ini, the per-frame pad step over given pad
// lists, the [KeyMap] hotkeys, and the host's own readers taking what the launcher wrote.
#include "host/config/config_ini.h"
#include "host/input/hotkeys.h"
#include "host/input/keybinds.h"
#include "host/input/pad_bindings.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/keybinds_file.h"
#include "launcher/services/pad_slots.h"
#include "platform/sdl_adapter.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// A model of the snes profile with two players, its files in a fresh folder.
struct Fixture {
  std::unique_ptr<ZivoModel> model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  std::string dir, config, keybinds;
  explicit Fixture(const char* tag, const char* profile = "snes") {
    memset(m, 0, sizeof *m);
    m->profile = zivo_profile_by_id(profile);
    m->player_count = 2;
    dir = test_temp_dir(tag);
    config = dir + "/config.ini";
    keybinds = dir + "/keybinds.ini";
    zivo_binds_set_paths(config.c_str(), nullptr);
    zivo_keybinds_reset_all();
  }
  void load_keybinds() { zivo_keybinds_load((dir + "/program").c_str()); }
  std::string controls(int index = 0) {
    char names[kSnesMappingSlots][kSnesMappingName];
    zivo_binds_snes_read_mapping(index, names);
    std::string s;
    for (int i = 0; i < kSnesMappingSlots; ++i) s += (i ? "," : "") + std::string(names[i]);
    return s;
  }
};

ZivoPadInfo pad(uint32_t id, const char* name, const char* guid) {
  ZivoPadInfo p{};
  p.instance_id = id;
  snprintf(p.name, sizeof p.name, "%s", name);
  snprintf(p.guid, sizeof p.guid, "%s", guid);
  return p;
}

constexpr const char* kDefaults = "DpadUp,DpadDown,DpadLeft,DpadRight,Back,Start,B,A,Y,X,Lb,Rb";

// ---- keybinds.ini -------------------------------------------------------------------------

TEST(LauncherKeybinds, FileCasesAndTheHostReadsTheWrittenFile) {
  struct Case {
    const char* name;
    const char* file;
    int player, button, scancode;  // a binding the load must give
    const char* written_has;       // text the rewrite keeps or gains (null: none)
    const char* written_lacks;
  } const cases[] = {
      // No [player2]: player 2 keeps its defaults and the rewrite gains the whole section.
      {"no player2", "[player1]\na = K\n", 2, 0, 27, "[player2]\na       = X\n", nullptr},
      // [player5] all None stays; an absent player 6 stays absent.
      {"player5 none", "[player5]\na = None\nb = None\n", 5, 0, 0, "[player5]\na       = None\n", "[player6]"},
      // Headers are compared exactly: [Player1] selects nobody.
      {"capital header", "[Player1]\na = K\n", 1, 0, 27, nullptr, nullptr},
      // SDL's lookup ignores case; "rshift" is an alias; an unknown name unbinds.
      {"right shift", "[player1]\nselect = right shift\n", 1, 7, 229, "select  = Right Shift\n", nullptr},
      {"rshift", "[player1]\nl = rshift\n", 1, 4, 229, nullptr, nullptr},
      {"unknown", "[player1]\nr = nosuchkey\n", 1, 5, 0, "r       = None\n", nullptr},
      // A byte order mark hides no header, and the rewrite keeps it and the CRLF line ends.
      {"byte order mark", "\xEF\xBB\xBF[player1]\r\na = K\r\n", 1, 0, 14, "[player1]\r\na       = K\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f("keybinds");
    write_text(f.keybinds, c.file);
    f.load_keybinds();
    EXPECT_EQ(zivo_keybinds_get(c.player, c.button), c.scancode);
    zivo_keybinds_save();
    std::string out = read_text(f.keybinds);
    const bool bom = out.rfind("\xEF\xBB\xBF", 0) == 0;
    EXPECT_EQ(out.rfind(bom ? "\xEF\xBB\xBF# Controller Keybinds\r\n" : "# Controller Keybinds\n", 0), 0u) << out;
    if (c.written_has) EXPECT_NE(out.find(c.written_has), std::string::npos) << out;
    if (c.written_lacks) EXPECT_EQ(out.find(c.written_lacks), std::string::npos) << out;
  }
}

TEST(LauncherKeybinds, OutOfRangeAndMissingFile) {
  Fixture f("keybinds_range");
  f.load_keybinds();  // no file: written with the defaults
  EXPECT_NE(read_text(f.keybinds).find("[player1]\na       = X\nb       = Z\n"), std::string::npos);
  zivo_keybinds_set(1, 20, 5);
  EXPECT_EQ(zivo_keybinds_get(1, 16), 0);
  zivo_keybinds_set(0, 0, 14);  // player 0 addresses player 1
  EXPECT_EQ(zivo_keybinds_get(9, 0), 14);
  // A folder too long for the 512-byte path: the working directory's file.
  zivo_keybinds_load((std::string(499, 'd') + "/x").c_str());
  EXPECT_STREQ(zivo_keybinds_path(), "keybinds.ini");
}

// A pipe at keybinds.ini is refused at once, with the reason, and left as it is: the launcher
// neither waits for a writer nor writes its defaults over it.
TEST(LauncherKeybinds, APipeAtTheNameIsRefusedWithoutWaiting) {
  Fixture f("keybinds_pipe");
  ASSERT_EQ(mkfifo(f.keybinds.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  f.load_keybinds();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Keybinds] not loaded: " + f.keybinds + ": refused, a pipe, not a regular file"), std::string::npos)
      << err;
  EXPECT_EQ(zivo_keybinds_get(1, 0), 27);  // X, the default
  struct stat st;
  ASSERT_EQ(lstat(f.keybinds.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Rebinding A of player 1 to K writes "a       = K" and the host's reader gives A the K scancode;
// Reset to Defaults puts X back in both files.
TEST(LauncherKeybinds, SetKeyThroughTheDispatchReachesTheHost) {
  Fixture f("keybinds_host");
  f.load_keybinds();
  zivo_binds_set_key(f.m, 1, 4, SDL_SCANCODE_K);  // row 4 is A
  EXPECT_STREQ(f.m->players[0].key_labels[4], "K");
  EXPECT_NE(read_text(f.keybinds).find("[player1]\na       = K\n"), std::string::npos);
  keybinds_set_defaults();
  ASSERT_TRUE(keybinds_load(f.keybinds.c_str()));
  EXPECT_EQ(g_keybinds[0].keys[0], SDL_SCANCODE_K);
  zivo_binds_set_key(f.m, 1, 11, 0);  // Select unbound
  EXPECT_STREQ(f.m->players[0].key_labels[11], "(unbound)");
  zivo_binds_reset_player(f.m, 1);
  EXPECT_STREQ(f.m->players[0].key_labels[4], "X");
  EXPECT_STREQ(f.m->players[0].key_labels[11], "Right Shift");
  EXPECT_EQ(f.controls(), kDefaults);
  // A "gba" profile has 10 rows: row 10 does nothing.
  Fixture g("keybinds_gba", "gba");
  g.load_keybinds();
  std::string before = read_text(g.keybinds);
  zivo_binds_set_key(g.m, 1, 10, SDL_SCANCODE_K);
  EXPECT_EQ(read_text(g.keybinds), before);
}

// ---- the gamepad mapping in config.ini ----------------------------------------------------

TEST(LauncherSnesMapping, ControlsParsing) {
  struct Case {
    const char* name;
    const char* file;
    const char* mapping;
  } const cases[] = {
      {"two items", "[GamepadMap]\nControls = DpadUp, Start\n",
       "DpadUp,Start,DpadLeft,DpadRight,Back,Start,B,A,Y,X,Lb,Rb"},
      {"comment", "[gamepadmap]\n  controls=A,B # my pad\n", "A,B,DpadLeft,DpadRight,Back,Start,B,A,Y,X,Lb,Rb"},
      {"thirteenth item", "[GamepadMap]\nControls = 1,2,3,4,5,6,7,8,9,10,11,12,13\n", "1,2,3,4,5,6,7,8,9,10,11,12"},
      {"empty item", "[GamepadMap]\nControls = A,,C\n", "A,,C,DpadRight,Back,Start,B,A,Y,X,Lb,Rb"},
      {"other section", "[KeyMap]\nControls = A\n", kDefaults},
      {"first line wins", "[GamepadMap]\nControls = A\nControls = B\n", "A,DpadDown,DpadLeft,DpadRight,Back,Start,B,A,Y,X,Lb,Rb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f("mapping");
    write_text(f.config, c.file);
    EXPECT_EQ(f.controls(), c.mapping);
  }
}

TEST(LauncherSnesMapping, PadInputsLabelsAndTheHostsGamepadMap) {
  Fixture f("mapping_pad");
  write_text(f.config, "[GamepadMap]\nControls = DpadUp, DpadDown\n[Controller]\nSourceP1 = 2\n");
  struct Case {
    int row, kind, code, sign;
    bool taken;
    int slot;
    const char* name;
    const char* label;
  } const cases[] = {
      {4, 1, 0, 0, true, 6, "A", "A"},        // south button on row A
      {8, 2, 4, 1, true, 10, "L2", "L2"},     // left trigger pulled on row L
      {9, 2, 5, -1, false, 11, "Rb", "R1"},   // a trigger's negative side is refused
      {9, 2, 0, 1, false, 11, "Rb", "R1"},    // a stick axis is refused
      {0, 1, 9, 0, true, 0, "Lb", "L1"},      // left shoulder on Up
      {11, 0, 0, 0, true, 4, "", "(unbound)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(zivo_binds_snes_set_pad_input(f.m, 0, c.row, c.kind, c.code, c.sign), c.taken);
    char names[kSnesMappingSlots][kSnesMappingName];
    zivo_binds_snes_read_mapping(0, names);
    EXPECT_STREQ(names[c.slot], c.name);
    if (c.taken) EXPECT_STREQ(f.m->players[0].pad_labels[c.row], c.label);
  }
  // Saving writes all twelve even though the file held two.
  EXPECT_NE(read_text(f.config).find("Controls = Lb, DpadDown, DpadLeft, DpadRight, , Start, A, A, Y, X, L2, Rb\n"),
            std::string::npos)
      << read_text(f.config);
  // The host's reader: L2 of player 1 runs command 11 (slot 10), Up's command 1 sits on L1.
  config_set_player_count(2);
  gamepad_map_reload(f.config.c_str());
  EXPECT_EQ(gamepad_binding_lookup(kPadL2, 0), 11);
  EXPECT_EQ(gamepad_binding_lookup(kPadL1, 0), 1);
  EXPECT_EQ(gamepad_binding_lookup(kPadDpadUp, 0), 0);
  // Player 2 writes ControlsP2.
  EXPECT_TRUE(zivo_binds_snes_set_pad_input(f.m, 1, 4, 1, 3, 0));
  EXPECT_NE(read_text(f.config).find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, Y, A"),
            std::string::npos);
}

TEST(LauncherSnesMapping, PadInputLabels) {
  struct Case {
    const char* name;
    const char* label;
  } const cases[] = {{"dpadup", "D-Pad Up"}, {"Lb", "L1"}, {"R1", "R1"}, {"Rb", "R1"}, {"Guide", "Guide"},
                     {"Whatever", "Whatever"}, {"", "(unbound)"}, {nullptr, "(unbound)"}, {"DpadUpX", "DpadUpX"}};
  for (const Case& c : cases) {
    char out[32];
    zivo_binds_pad_input_label(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.label) << (c.name ? c.name : "null");
  }
  char key[32];
  zivo_binds_key_label(513, key, sizeof key);
  EXPECT_STREQ(key, "Mouse1");
  zivo_binds_key_label(0, key, sizeof key);
  EXPECT_STREQ(key, "(unbound)");
  zivo_binds_key_label(SDL_SCANCODE_RSHIFT, key, sizeof key);
  EXPECT_STREQ(key, "Right Shift");
}

// ---- device profiles ----------------------------------------------------------------------

TEST(LauncherSnesProfiles, SaveDeleteChosenAndRename) {
  Fixture f("profiles");
  write_text(f.config, "[GamepadMap]\nControls = DpadUp, DpadDown\n");
  zivo_set_player_input_source(f.m, 0, 2, 5, "Pad", "03abc");
  f.m->settings.deadzone_percent[0] = 33;
  zivo_binds_snes_profile_save(f.m, 1);
  std::string saved = read_text(f.config);
  EXPECT_NE(saved.find("[Controller.03abc]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, "
                       "Lb, Rb\nDeadzone = 33\nName = Pad\n"),
            std::string::npos)
      << saved;
  // Another mapping in use, then the pad chosen again: the profile's mapping, deadzone and name.
  EXPECT_TRUE(zivo_binds_snes_set_pad_input(f.m, 0, 4, 1, 2, 0));
  zivo_binds_snes_pad_rename(f.m, 1, "Blue pad");
  EXPECT_STREQ(f.m->players[0].pad_display_name, "Blue pad");
  f.m->settings.deadzone_percent[0] = 0;
  zivo_binds_snes_pad_chosen(f.m, 1);
  EXPECT_EQ(f.m->settings.deadzone_percent[0], 33);
  EXPECT_EQ(f.controls(), "DpadUp,DpadDown,DpadLeft,DpadRight,Back,Start,B,A,Y,X,Lb,Rb");
  EXPECT_STREQ(f.m->players[0].pad_display_name, "Blue pad");
  EXPECT_NE(read_text(f.config).find("NameCustom = 1\n"), std::string::npos);
  // Delete keeps the lines with empty values; choosing the pad then keeps the mapping in use
  // (an empty Controls is not copied) and gives the deadzone 10.
  EXPECT_TRUE(zivo_binds_snes_set_pad_input(f.m, 0, 4, 1, 2, 0));
  zivo_binds_snes_profile_delete(f.m, 1);
  EXPECT_NE(read_text(f.config).find("[Controller.03abc]\nControls = \nDeadzone = \nName = \nNameCustom = 0\n"),
            std::string::npos)
      << read_text(f.config);
  zivo_binds_snes_pad_chosen(f.m, 1);
  EXPECT_EQ(f.m->settings.deadzone_percent[0], 10);
  EXPECT_EQ(f.controls(), "DpadUp,DpadDown,DpadLeft,DpadRight,Back,Start,X,A,Y,X,Lb,Rb");
  // A pad name carrying a line break is written on one line.
  zivo_binds_snes_pad_rename(f.m, 1, "Two\nLines");
  EXPECT_NE(read_text(f.config).find("Name = Two Lines\n"), std::string::npos);
  // Without a device id nothing is written.
  std::string before = read_text(f.config);
  zivo_set_player_input_source(f.m, 1, 1, 0, nullptr, nullptr);
  zivo_binds_snes_profile_save(f.m, 2);
  zivo_binds_snes_pad_rename(f.m, 2, "x");
  EXPECT_EQ(read_text(f.config), before);
}

// ---- the per-frame pad step ---------------------------------------------------------------

TEST(LauncherSnesPadsSync, IdenticalPadsUnplugAndReturn) {
  Fixture f("sync");
  zivo_set_player_input_source(f.m, 0, 2, -1, nullptr, nullptr);
  zivo_set_player_input_source(f.m, 1, 2, -1, nullptr, nullptr);
  ZivoHostSettings& s = f.m->settings;
  s.device_id[0][0] = s.device_id[1][0] = 0;
  s.pad_number[0] = s.pad_number[1] = 0;
  ZivoPadInfo two[2] = {pad(3, "Twin", "0300aa"), pad(4, "Twin", "0300aa")};
  zivo_binds_snes_pads_sync(f.m, two, 2);
  EXPECT_EQ(s.pad_number[0], 4);
  EXPECT_EQ(s.pad_number[1], 5);
  EXPECT_STREQ(s.device_id[1], "0300aa");
  EXPECT_EQ(s.deadzone_percent[0], 10);
  // The second pad leaves: player 2 keeps its device id and name, loses the connected number.
  zivo_binds_snes_pads_sync(f.m, two, 1);
  EXPECT_EQ(s.pad_number[1], 0);
  EXPECT_STREQ(s.device_id[1], "0300aa");
  EXPECT_STREQ(f.m->players[1].pad_display_name, "Twin");
  // A pad with the same GUID text comes back under a new number and is found again.
  ZivoPadInfo back[2] = {pad(3, "Twin", "0300aa"), pad(9, "Twin", "0300aa")};
  zivo_binds_snes_pads_sync(f.m, back, 2);
  EXPECT_EQ(s.pad_number[1], 10);
  EXPECT_EQ(f.m->players[1].pad_instance, 9);
  // A saved name in [Controller.<guid>] wins over the pad's own.
  write_text(f.config, "[Controller.0300aa]\nName = Left twin\n");
  zivo_binds_snes_pads_sync(f.m, nullptr, 0);
  EXPECT_STREQ(f.m->players[0].pad_display_name, "Left twin");
  // Another family's profile: nothing changes.
  Fixture g("sync_psx", "psx");
  zivo_set_player_input_source(g.m, 0, 2, -1, nullptr, nullptr);
  g.m->settings.pad_number[0] = 0;
  zivo_binds_snes_pads_sync(g.m, two, 2);
  EXPECT_EQ(g.m->settings.pad_number[0], 0);
}

// ---- hotkeys ------------------------------------------------------------------------------

TEST(LauncherHotkeys, LabelsFromKeyMap) {
  Fixture f("hotkeys");
  write_text(f.config,
             "[KeyMap]\nPause = none\nReset = Shift+p   # mine\nTurbo =\n# DisplayPerf = F3\n[Other]\nFullscreen = F1\n");
  zivo_binds_hotkey_labels(f.m);
  EXPECT_STREQ(f.m->hotkey_labels[2], "(unbound)");
  EXPECT_STREQ(f.m->hotkey_labels[1], "Shift+p");
  EXPECT_STREQ(f.m->hotkey_labels[4], "(unbound)");
  EXPECT_STREQ(f.m->hotkey_labels[9], "F");            // a commented line is not read
  EXPECT_STREQ(f.m->hotkey_labels[0], "Alt+Return");  // another section's line is not read
  EXPECT_STREQ(f.m->hotkey_labels[5], "");             // WindowBigger has no default
  EXPECT_STREQ(f.m->hotkey_labels[19], "Shift+F5");
}

TEST(LauncherHotkeys, SetHotkeyWritesKeyMapAndTheHostReadsIt) {
  Fixture f("hotkeys_set");
  write_text(f.config, "[KeyMap]\nDisplayPerf = F\n");
  zivo_binds_set_hotkey(f.m, 9, SDLK_F2, 0);
  EXPECT_NE(read_text(f.config).find("DisplayPerf = F2\n"), std::string::npos);
  EXPECT_STREQ(f.m->hotkey_labels[9], "F2");
  zivo_binds_set_hotkey(f.m, 0, SDLK_RETURN, KMOD_LCTRL | KMOD_RALT);
  EXPECT_STREQ(f.m->hotkey_labels[0], "Ctrl+Alt+Return");
  zivo_binds_set_hotkey(f.m, 3, 0, KMOD_LSHIFT);
  EXPECT_STREQ(f.m->hotkey_labels[3], "(unbound)");
  std::string text = read_text(f.config);
  EXPECT_NE(text.find("Fullscreen = Ctrl+Alt+Return\n"), std::string::npos) << text;
  EXPECT_NE(text.find("PauseDimmed = None\n"), std::string::npos) << text;
  zivo_binds_set_hotkey(f.m, 20, SDLK_a, 0);  // no such hotkey
  EXPECT_EQ(read_text(f.config), text);
  keymap_reload(f.config.c_str());
  EXPECT_EQ(hotkey_lookup(SDLK_F2, 0), kCmdDisplayPerf);
  EXPECT_EQ(hotkey_lookup(SDLK_RETURN, KMOD_LCTRL | KMOD_LALT), kCmdFullscreen);
}

}  // namespace
