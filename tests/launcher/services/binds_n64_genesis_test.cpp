// The n64 family's input.cfg (index lines in order, explicit unbinds kept, the shared keyboard
// mapping, a captured stick direction reaching both files) and the genesis family's settings.ini
// (a missing player section appended, lines replaced in place, axis fields read and written back).
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/binds_genesis.h"
#include "launcher/services/binds_n64.h"
#include "launcher/services/pad_binds.h"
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
// Every field of the model starts at zero before the profile is set. Four players let the dispatch
// tests below address player 3 and player 4.
std::unique_ptr<ZivoModel> model_of(const char* profile) {
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof *m);
  m->profile = zivo_profile_by_id(profile);
  m->player_count = 4;
  return m;
}

struct Bind {
  int kind, code;
};
// The -9 start differs from every expected kind and code, so a get that writes nothing fails the
// check instead of passing as zero.
Bind n64_get(const std::string& path, int device, int input, int index) {
  Bind b = {-9, -9};
  zivo_n64_cfg_get(path.c_str(), device, input, index, &b.kind, &b.code);
  return b;
}

// Each case writes its own input.cfg, loads it and reads one binding. {0, -1} is an unbound slot.
// {1, 27} is the default key of kb.A.0 (labelled "X" below), which stays when the case's line is
// not taken.
TEST(N64InputCfg, GoldenReads) {
  enum { kA = 0, kZ = 2 };
  struct Case {
    const char* name;
    const char* file;
    int device, input, index;
    Bind want;
  } const cases[] = {
      {"index 1 before index 0 is lost", "pad.Z.1=axis+:5\npad.Z.0=axis+:4\n", 1, kZ, 1, {0, -1}},
      {"index 1 after index 0 stays", "pad.Z.0=axis+:4\npad.Z.1=axis-:5\n", 1, kZ, 1, {4, 5}},
      {"kb.A.0=none unbinds", "kb.A.0=none\n", 0, kA, 0, {0, -1}},
      {"a lower-case input is ignored", "kb.a.0=key:4\n", 0, kA, 0, {1, 27}},
      {"leading blanks are ignored", "  kb.A.0=key:4\n", 0, kA, 0, {1, 27}},
      {"an unknown kind is ignored", "kb.A.0=hat:1\n", 0, kA, 0, {1, 27}},
      {"a joystick button", "pad.A.0=joybtn:3\n", 1, kA, 0, {5, 3}},
  };
  for (const Case& c : cases) {
    // Each failure in the loop body carries the case's name.
    SCOPED_TRACE(c.name);
    std::string path = test_temp_dir("n64_read") + "/input.cfg";
    write_text(path, c.file);
    zivo_n64_cfg_load(path.c_str());
    Bind b = n64_get(path, c.device, c.input, c.index);
    EXPECT_EQ(b.kind, c.want.kind);
    EXPECT_EQ(b.code, c.want.code);
  }
}

// A set on one input writes the whole file. kb.A.0=none must come back as a line and load again as
// unbound, not fall back to the default.
TEST(N64InputCfg, ExplicitUnbindSurvivesARewrite) {
  std::string path = test_temp_dir("n64_none") + "/input.cfg";
  write_text(path, "kb.A.0=none\n");
  zivo_n64_cfg_load(path.c_str());
  // This sets device 0 (keyboard), input 1, index 0, kind 1 (a key) to V. It comes out as
  // kb.B.0=key:25, so input 1 is B and V's scancode is 25.
  zivo_n64_cfg_set(path.c_str(), 0, 1, 0, 1, SDL_SCANCODE_V);  // another input changes: the whole file is written
  std::string text = read_text(path);
  EXPECT_EQ(text.rfind("# CobaltArenaPort input bindings - managed by the launcher's\n", 0), 0u);
  EXPECT_NE(text.find("#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\nkb.A.0=none\nkb.B.0=key:25\n"
                      "kb.Z.0=key:225\nkb.Z.1=key:44\nkb.START.0=key:40\nkb.START.1=key:88\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("pad.A.0=button:0\n"), std::string::npos);
  EXPECT_NE(text.find("pad.C_UP.0=axis-:3\n"), std::string::npos);
  EXPECT_EQ(text.find("kb.A.1"), std::string::npos);  // unbound by default: not written
  // Reloading reads the rewritten file, so the {0, -1} below proves the none line made the round
  // trip.
  zivo_n64_cfg_load(path.c_str());
  Bind a = n64_get(path, 0, 0, 0);
  EXPECT_EQ(a.kind, 0);
  EXPECT_EQ(a.code, -1);
}

// Known kinds name the control, and other codes fall back to generic text ("Key 0", "Button",
// "Axis-"). Kind 0 with code -1 has its own unbound text.
TEST(N64InputCfg, Labels) {
  struct Case {
    int kind, code;
    const char* label;
  } const cases[] = {{1, 27, "X"},          {2, 13, "D-Pad Left"}, {2, 15, "Button"}, {3, 0, "L-Stick Right"},
                     {4, 1, "L-Stick Up"},  {3, 5, "RT"},          {4, 6, "Axis-"},   {5, 2, "Btn 2"},
                     {6, 1, "Axis 1+"},     {7, 0, "Axis 0-"},     {0, -1, "\xE2\x80\x94"}, {1, 0, "Key 0"}};
  for (const Case& c : cases) {
    char out[32];
    zivo_n64_binding_label(c.kind, c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.kind << " " << c.code;
  }
}

TEST(N64InputCfg, DispatchKeysPadsAndProfiles) {
  // Starts from an empty pad-binding store, so nothing an earlier test left there shows in the
  // labels.
  pad_binds_clear_all();
  std::string dir = test_temp_dir("n64_dispatch");
  std::string cfg = dir + "/input.cfg";
  auto holder = model_of("n64");
  ZivoModel* m = holder.get();
  // No file was written beforehand, so both labels checked here are the defaults.
  zivo_binds_load(m, (dir + "/config.ini").c_str(), cfg.c_str());
  EXPECT_STREQ(m->players[0].key_labels[0], "X");
  EXPECT_STREQ(m->players[0].pad_labels[16], "leftx-");
  // A key set for player 3 is the one keyboard mapping every player shows.
  zivo_binds_set_key(m, 3, 0, SDL_SCANCODE_V);
  EXPECT_STREQ(m->players[0].key_labels[0], "V");
  EXPECT_STREQ(m->players[2].key_labels[0], "V");
  EXPECT_NE(read_text(cfg).find("kb.A.0=key:25\n"), std::string::npos);
  // A left-stick push to the left captured on STICK_LEFT: axis- 0 in input.cfg, leftx- in the store.
  zivo_set_player_input_source(m, 1, 2, 3, "Pad", "0300aa");
  // Player 2, row 14, an axis (kind 2), the left stick's x axis, negative side. input.cfg gets
  // axis-:0 and input.ini gets leftx- under the pad's GUID.
  zivo_binds_set_pad_input(m, 2, 14, 2, SDL_CONTROLLER_AXIS_LEFTX, -1);
  EXPECT_NE(read_text(cfg).find("pad.STICK_UP.0=axis-:0\n"), std::string::npos) << read_text(cfg);
  std::string store = read_text(dir + "/input.ini");
  // A GUID section written for the first time starts with deadzone 15 and name_custom 0.
  EXPECT_NE(store.find("[mapping.0300aa]\ndeadzone    = 15\nname_custom = 0\na           = a\n"), std::string::npos)
      << store;
  EXPECT_NE(store.find("stick_up    = leftx-\n"), std::string::npos) << store;
  EXPECT_STREQ(m->players[1].pad_labels[14], "leftx-");
  // Rename and save profile; "Delete Gamepad" puts every player of that pad on the keyboard.
  zivo_set_player_input_source(m, 3, 2, 3, "Pad", "0300aa");
  zivo_binds_n64_pad_rename(m, 2, "Grey Pad");
  EXPECT_STREQ(m->players[1].pad_display_name, "Grey Pad");
  // The 140 is saved as 100.
  m->settings.deadzone_percent[1] = 140;
  zivo_binds_n64_profile_save(m, 2);
  EXPECT_NE(read_text(dir + "/input.ini").find("[mapping.0300aa]\ndeadzone    = 100\nname_custom = 1\n"), std::string::npos);
  // Both players on pad 0300aa go back to input source 1, and the GUID's section leaves input.ini.
  zivo_binds_n64_pad_forget(m, 2);
  EXPECT_EQ(m->settings.input_source[1], 1);
  EXPECT_EQ(m->settings.input_source[3], 1);
  EXPECT_EQ(read_text(dir + "/input.ini").find("0300aa"), std::string::npos);
  // Resetting a keyboard player brings the keyboard mapping back.
  zivo_binds_reset_player(m, 1);
  EXPECT_STREQ(m->players[2].key_labels[0], "X");
}

// The exact text the writer gives a new [input.p1]. key values are scancodes and pad values are
// SDL button numbers.
const char kP1Defaults[] =
    "key.Up = 82\nkey.Down = 81\nkey.Left = 80\nkey.Right = 79\nkey.A = 4\nkey.B = 27\nkey.C = 6\nkey.Start = 40\n"
    "key.X = 4\nkey.Y = 22\nkey.Z = 7\nkey.Mode = 42\n"
    "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\npad.A = button:1\n"
    "pad.B = button:0\npad.C = button:2\npad.Start = button:6\npad.X = button:3\npad.Y = button:9\npad.Z = button:10\n"
    "pad.Mode = button:4\n";

TEST(GenesisSettings, GoldenRewrites) {
  std::string rest(kP1Defaults);
  // In the second case key.A already exists and is replaced in place, so the appended defaults are
  // the others, without it.
  rest.erase(rest.find("key.A = 4\n"), strlen("key.A = 4\n"));
  // In the first case the file's last line has no line break: the writer ends it, then leaves one
  // blank line before the new section.
  struct Case {
    const char* name;
    std::string before, after;
  } const cases[] = {
      {"a missing [input.p1] is appended", "[video]\nscale = 2\n[input.p2]\nkey.A = 17",
       std::string("[video]\nscale = 2\n[input.p2]\nkey.A = 17\n\n[input.p1]\n") + kP1Defaults},
      {"lines replaced in place, the others after the last non-blank line",
       "[input.p1]\nkey.A = 29\n# mine\n\n\n[input.p2]\nkey.A = 17\n",
       "[input.p1]\nkey.A = 4\n# mine\n" + rest + "\n\n[input.p2]\nkey.A = 17\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = test_temp_dir("genesis") + "/settings.ini";
    write_text(path, c.before);
    zivo_genesis_load(path.c_str());
    // The raw calls take 0-based players: player 0, row 4 (key.A) is set to A, scancode 4.
    zivo_genesis_set_key(path.c_str(), 0, 4, SDL_SCANCODE_A);
    EXPECT_EQ(read_text(path), c.after);
    // Reloaded so the get reads the rewritten text: player index 1's key.A = 17 must survive the
    // rewrite.
    zivo_genesis_load(path.c_str());
    EXPECT_EQ(zivo_genesis_get_key(path.c_str(), 1, 4), SDL_SCANCODE_N);  // the file's 17
  }
}

TEST(GenesisSettings, PadFieldsAndDispatch) {
  std::string dir = test_temp_dir("genesis_pad");
  std::string path = dir + "/settings.ini";
  // Each pad field is a different form: an axis with a sign, an unbind, and a hat, which the
  // reader does not take.
  write_text(path, "[input.p1]\npad.Up = axis:1:-\npad.Down = none\npad.Left = hat:0\nkey.Up = 12\n");
  auto holder = model_of("genesis");
  ZivoModel* m = holder.get();
  zivo_binds_load(m, (dir + "/config.ini").c_str(), path.c_str());
  int kind, code, sign;
  // "axis:1:-" reads as kind 2, code 1, sign -1.
  zivo_genesis_get_pad(path.c_str(), 0, 0, &kind, &code, &sign);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(sign, -1);
  // Row 2 (Left) held hat:0, which gives kind 0.
  zivo_genesis_get_pad(path.c_str(), 0, 2, &kind, &code, &sign);
  EXPECT_EQ(kind, 0);
  EXPECT_STREQ(m->players[0].pad_labels[0], "lefty-");
  EXPECT_STREQ(m->players[0].pad_labels[1], "(unbound)");
  EXPECT_STREQ(m->players[0].pad_labels[4], "b");  // SDL button 1
  // key.Up = 12 is scancode 12, shown as "I".
  EXPECT_STREQ(m->players[0].key_labels[0], "I");
  // Player 3 has no section in the file.
  EXPECT_STREQ(m->players[2].key_labels[0], "(unbound)");
  // Player 1, row 7, button kind, GUIDE. This writes the whole [input.p1]: pad.Left's hat line
  // becomes none in place and pad.Start = button:5 is appended.
  zivo_binds_set_pad_input(m, 1, 7, 1, SDL_CONTROLLER_BUTTON_GUIDE, 0);
  EXPECT_STREQ(m->players[0].pad_labels[7], "guide");
  std::string text = read_text(path);
  EXPECT_EQ(text.rfind("[input.p1]\npad.Up = axis:1:-\npad.Down = none\npad.Left = none\nkey.Up = 12\n", 0), 0u) << text;
  EXPECT_NE(text.find("pad.Start = button:5\n"), std::string::npos);
  zivo_binds_set_key(m, 3, 0, SDL_SCANCODE_P);  // players 1 and 2 only
  EXPECT_EQ(read_text(path).find("[input.p3]"), std::string::npos);
  zivo_binds_set_key(m, 2, 0, SDL_SCANCODE_P);
  // The new [input.p2] follows a blank line, and P is written as scancode 19.
  EXPECT_NE(read_text(path).find("\n\n[input.p2]\nkey.Up = 19\n"), std::string::npos);
  EXPECT_STREQ(m->players[1].key_labels[0], "P");
  // The reset puts player 1's defaults back: key.Up 82 shows "Up" and the pad's Up shows "dpup".
  zivo_binds_reset_player(m, 1);
  EXPECT_STREQ(m->players[0].key_labels[0], "Up");
  EXPECT_STREQ(m->players[0].pad_labels[0], "dpup");
}

}  // namespace
