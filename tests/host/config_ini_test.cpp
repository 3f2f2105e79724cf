// config.ini: the built-in template, reading with its refusals, includes, config.local.ini, the
// migrations and the rewrite that keeps the player's text.
#include "host/config/config_ini.h"

#include "host/input/hotkeys.h"
#include "host/input/pad_bindings.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Binary mode writes the bytes exactly. A failed ASSERT only returns from this helper, so the
// calling test carries on.
void write(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}
std::string read(const std::string& path) {
  auto b = test_read_file(path);
  return std::string(b.begin(), b.end());
}
// Expected files live under tests/host/golden in the source tree, not in the temp folder.
std::string golden(const std::string& name) { return test_source_dir() + "/tests/host/golden/" + name; }

// Shorthand for hotkey_lookup, with no modifiers unless given.
int key(SDL_Keycode k, uint16_t mods = 0) { return hotkey_lookup(k, mods); }
}  // namespace

// Settings, key tables and title switches are globals. Each test therefore gets a fresh temp
// folder and resets the player count, function-key layout, launcher key, rewind ownership and
// title template.
class Config : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    dir = test_temp_dir("config");
    config_set_player_count(2);
    config_function_key_defaults(false);
    config_ingame_launcher_defaults(false);
    config_title_rewind_on(false);
    config_set_title_default_text(nullptr);
  }
  // Reads TEXT as config.ini (no config.local.ini) and returns what went to standard error.
  std::string load(const std::string& text, const std::string& name = "config.ini") {
    std::string path = dir + "/" + name;
    write(path, text);
    testing::internal::CaptureStderr();
    // Passing nullptr skips the local file.
    config_read_with_local(path.c_str(), nullptr);
    return testing::internal::GetCapturedStderr();
  }
};

std::string cwd_now() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST_F(Config, GeneratedTemplateReadsCleanly) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // config_generate writes config.ini into the current folder, so the test moves into its temp
  // folder first and moves back before comparing.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  testing::internal::CaptureStdout();
  config_generate("/nowhere/game");
  std::string out = testing::internal::GetCapturedStdout();
  // The hint names the file by its full path.
  EXPECT_EQ(out, "[config.ini] Generated " + std::string(cwd_now()) + "/config.ini\n");
  std::string text = read("config.ini");
  testing::internal::CaptureStdout();
  config_generate("/nowhere/game");  // an existing file is left alone
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(chdir(cwd), 0);
  // The file holds exactly the template text.
  EXPECT_EQ(text, config_default_text());

  // The untouched template must read without any message and give the values below.
  std::string err = load(text);
  EXPECT_EQ(err, "");
  EXPECT_EQ(g_config.window_scale, 3);
  EXPECT_EQ(g_config.new_renderer, 1);
  EXPECT_EQ(g_config.no_sprite_limits, 1);
  EXPECT_EQ(g_config.audio_freq, 32000);
  EXPECT_EQ(key(SDLK_RETURN, KMOD_LALT), kCmdFullscreen);
  EXPECT_EQ(key(SDLK_UP, KMOD_LCTRL), kCmdWindowBigger);
  EXPECT_EQ(key(SDLK_KP_PLUS), kCmdVolumeUp);
  // F10 is the tenth Load slot, kCmdLoad + 9, and Shift with the same key is the matching Save
  // slot.
  EXPECT_EQ(key(SDLK_F10), kCmdLoad + 9);
  EXPECT_EQ(key(SDLK_F10, KMOD_RSHIFT), kCmdSave + 9);
  EXPECT_EQ(key(SDLK_F11), kCmdSaveStateMenu);
  // The template's Controls rows: SNES A on the east button, B on the south button.
  EXPECT_EQ(gamepad_binding_lookup(kPadB, 0), kCmdControls + 6);
  EXPECT_EQ(gamepad_binding_lookup(kPadA, 0), kCmdControls + 7);
  EXPECT_EQ(gamepad_binding_lookup(kPadButtonsPerPlayer + kPadDpadUp, 0), kCmdControlsP2);
  // A fresh template needs neither migration.
  EXPECT_FALSE(config_volume_keys_migrated());
  EXPECT_FALSE(config_deadzone_migrated());
}

TEST_F(Config, FunctionKeyTemplateAndDefaults) {
  // With function-key defaults on, F7 and F8 go to the menu and to rewind, and F11 and F12 take
  // the seventh and eighth Load slots.
  config_function_key_defaults(true);
  std::string text = config_default_text();
  EXPECT_NE(text.find("SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\nSave = "),
            std::string::npos);
  EXPECT_EQ(text.find("F12\n# Load"), std::string::npos);
  // The template reads back without messages.
  EXPECT_EQ(load(text), "");
  EXPECT_EQ(key(SDLK_F7), kCmdSaveStateMenu);
  EXPECT_EQ(key(SDLK_F8), kCmdRewind);
  EXPECT_EQ(key(SDLK_F11), kCmdLoad + 6);
  EXPECT_EQ(key(SDLK_F12), kCmdLoad + 7);
  // An old file listing F7 and F8 as the seventh and eighth Load keys reads them as F11 and F12.
  EXPECT_EQ(load("[KeyMap]\nLoad = F1,F2,F3,F4,F5,F6,F7,F8\n"), "");
  EXPECT_EQ(key(SDLK_F11), kCmdLoad + 6);
  // F7 stays with the menu, so the old row's F7 was moved to F11 rather than refused.
  EXPECT_EQ(key(SDLK_F7), kCmdSaveStateMenu);

  config_function_key_defaults(false);
  // A title's own template replaces the built-in text, and config_default_text returns it
  // verbatim.
  config_set_title_default_text("[General]\nAutosave = 1\n");
  EXPECT_STREQ(config_default_text(), "[General]\nAutosave = 1\n");
}

// Each case is one key passed to config_handle_key, and accepted says whether it must return true.
// Section and key names match without regard to case.
TEST_F(Config, KeysOfEachSectionAndTheirRefusals) {
  // 600 characters, which the Shader row refuses.
  const std::string kLongShader(600, 'x');
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    bool accepted;
  } const cases[] = {
      {"General", "Autosave", "2", true},           {"General", "SkipLauncher", "maybe", false},
      {"General", "Unknown", "1", false},           {"general", "runahead", "3", true},
      {"Graphics", "WindowSize", "1280x960", true}, {"Graphics", "WindowSize", "big", false},
      {"Graphics", "WindowSize", "99999x99999", false}, {"Graphics", "WindowSize", "-640x480", false},
      {"Graphics", "WindowSize", "640x0", false},   {"Graphics", "WindowSize", "640xabc", false},
      {"Graphics", "WindowScale", "-2", false},     {"Graphics", "WindowScale", "two", false},
      {"Graphics", "WindowScale", "4", true},
      {"Graphics", "Fullscreen", "3", false},       {"Graphics", "Fullscreen", "2", true},
      {"GamepadMap", "GamepadDeadzone", "40000", false}, {"GamepadMap", "GamepadDeadzone", "-5", false},
      {"Graphics", "DisplayAspect", "squarepixels", true}, {"Graphics", "DisplayAspect", "16:9", false},
      {"Graphics", "Mode7Scale", "64", true},       {"Graphics", "Mode7Scale", "65", false},
      {"Graphics", "Mode7Scale", "0", false},       {"Graphics", "Mode7Scale", "8x", false},
      {"Graphics", "Mode7Supersample", "4", true},  {"Graphics", "Mode7Supersample", "5", false},
      {"Graphics", "VSync", "adaptive", true},      {"Graphics", "Vsync", "sometimes", false},
      {"Graphics", "Shader", kLongShader.c_str(), false},
      {"Sound", "Volume", "140", true},             {"Sound", "Msu1Enabled", "1", false},
      {"KeyMap", "Pause", "Shift+P", true},         {"KeyMap", "Jump", "Space", false},
      {"GamepadMap", "EnableGamepad3", "yes", true}, {"GamepadMap", "EnableGamepad9", "yes", false},
      {"GamepadMap", "EnableGamepad1x", "yes", false}, {"GamepadMap", "GamepadDeadzone", "4000", true},
      {"Controller", "SourceP2", "2", true},        {"Controller", "SourceP2", "3", false},
      {"Controller", "SourceP9", "7", true},        {"Controller", "AnythingElse", "x", true},
      {"Controller.Pad1", "Whatever", "x", true},   {"Netplay", "PlayerName", "Ada", true},
      {"Netplay", "Server", "x", false},            {"Video", "LinearFilter", "on", true},
      {"Emulation", "Unknown", "x", true},          {"Rewind", "Depth", "90", true},
      {"Rewind", "Unknown", "x", true},             {"Diagnostics", "CoverageCapture", "off", true},
      {"Diagnostics", "CoverageCapture", "2", false}, {"Diagnostics", "Other", "1", false},
      {"Features", "Anything", "1", false},
  };
  // Defaults are set once, so the checks below see only what the accepted rows changed. Later rows
  // overwrite earlier ones.
  config_reset_defaults();
  for (const Case& c : cases)
    EXPECT_EQ(config_handle_key(c.section, c.key, c.value), c.accepted) << c.section << " " << c.key << "=" << c.value;
  EXPECT_EQ(g_config.window_width, 1280);
  EXPECT_EQ(g_config.window_height, 960);
  EXPECT_EQ(g_config.window_scale, 4);
  EXPECT_EQ(g_config.fullscreen, 2);
  // 40000 and -5 were refused, so the deadzone holds the accepted 4000.
  EXPECT_EQ(g_config.gamepad_deadzone, 4000);
  // squarepixels is stored as 1, and adaptive VSync below as 2.
  EXPECT_EQ(g_config.display_aspect, 1);
  EXPECT_EQ(g_config.mode7_scale, 64u);
  EXPECT_EQ(g_config.mode7_supersample, 4u);
  EXPECT_EQ(g_config.vsync, 2);
  // The accepted Volume of 140 is stored as 100.
  EXPECT_EQ(g_config.volume, 100);
  EXPECT_EQ(g_config.enable_gamepad[2], 1);
  // SourceP2 lands in source[1], while config_source_given takes the player number counted from 1.
  EXPECT_EQ(g_config.source[1], 2);
  EXPECT_TRUE(config_source_given(2));
  EXPECT_FALSE(config_source_given(3));
  EXPECT_EQ(g_config.linear_filtering, 1);
  EXPECT_EQ(g_config.rewind_depth, 90);
  // CoverageCapture = off is stored as 0.
  EXPECT_EQ(g_config.coverage_capture, 0);
  EXPECT_EQ(g_config.run_ahead, 3);
  EXPECT_STREQ(g_config.player_name, "Ada");
}

TEST_F(Config, BadLinesAreReportedWithFileAndLine) {
  // Errors in the file carry its path and line number; key-map errors carry neither.
  std::string err = load(
      "Volume = 50\n"            // 1: before any section
      "[Sound]\n"                // 2
      "Volume 50\n"              // 3: no '='
      "Volume = 60\n"            // 4
      "[Nonsense]\n"             // 5
      "Volume = 70\n"            // 6: ignored with its section
      "[Features]\n"             // 7
      "Anything = 1\n"           // 8
      "[Controller.Pad1]\n"      // 9
      "Deadzone = 5\n"           // 10
      "[KeyMap]\n"               // 11
      "Pause = NoSuchKey, P\n"); // 12
  // An unknown section is reported once and its rows are skipped, so Volume = 70 never applies.
  // [Controller.Pad1] rows pass silently.
  std::string f = dir + "/config.ini";
  EXPECT_EQ(err, f + ":1: Expecting [section]\n" + f + ":3: Expecting 'key=value'\n" + f +
                     ":5: Invalid .ini section [Nonsense]\n" + f + ":8: Can't parse 'Anything'\n" +
                     "Unknown key: 'NoSuchKey'\nDuplicate key: 'P'\n");
  // The last Volume read, 60 from the fourth line, holds.
  EXPECT_EQ(g_config.volume, 60);
}

// Each level sets Depth, includes the next level and then sets Interval. The order of assignments
// therefore shows both the depth limit and where reading resumes.
TEST_F(Config, IncludesNestUpToElevenLevels) {
  // config.ini includes level 1, which includes level 2, and so on to level 12.
  for (int level = 1; level <= 12; ++level) {
    // Level 12 is last and includes nothing.
    std::string next = level < 12 ? "!include \"inc " + std::to_string(level + 1) + ".ini\"\n" : "";
    write(dir + "/inc " + std::to_string(level) + ".ini",
          "[Rewind]\nDepth = " + std::to_string(level) + "\n" + next + "Interval = " + std::to_string(level) + "\n");
  }
  // The unquoted !include inc names a file that does not exist. The quoted form allows the space
  // in the name.
  std::string err = load("[Sound]\n!include inc\n!include \"inc 1.ini\"\nVolume = 40\n");
  // Reading stops at level 11, since the include of level 12 fails with a warning. Depth therefore
  // ends at 11. Interval ends at 1 because level 1 sets it last, after all deeper levels return.
  EXPECT_EQ(err, "Warning: Unable to read " + dir + "/inc\nWarning: Unable to read " + dir + "/inc 12.ini\n");
  EXPECT_EQ(g_config.rewind_depth, 11);
  EXPECT_EQ(g_config.rewind_interval, 1);
  // The included files end inside [Rewind]; the including file's section carries on after them.
  EXPECT_EQ(g_config.volume, 40);
}

TEST_F(Config, LocalFileOverridesAndDefaultKeysFillTheRest) {
  // config.local.ini is read after config.ini, so its keys replace the main file's, and the rest
  // of the main file stays.
  write(dir + "/config.ini", "[Sound]\nVolume = 30\nAudioFreq = 44100\n[KeyMap]\nPause = F5\nLoad = None\n");
  write(dir + "/config.local.ini", "[Sound]\nVolume = 70\n[KeyMap]\nReset = Ctrl+T\n");
  testing::internal::CaptureStderr();
  config_read_with_local((dir + "/config.ini").c_str(), (dir + "/config.local.ini").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // 70 from the local file wins over 30. AudioFreq, given only in the main file, keeps 44100.
  EXPECT_EQ(g_config.volume, 70);
  EXPECT_EQ(g_config.audio_freq, 44100);
  EXPECT_EQ(key(SDLK_F5), kCmdPause);
  EXPECT_EQ(key(SDLK_t, KMOD_LCTRL), kCmdReset);
  EXPECT_EQ(key(SDLK_r, KMOD_LCTRL), 0);      // the default Reset key is not added when a file gave one
  EXPECT_EQ(key(SDLK_F1), 0);                 // Load = None keeps the slots unbound
  EXPECT_EQ(key(SDLK_F1, KMOD_LSHIFT), kCmdSave);  // rows seen nowhere get their defaults
  EXPECT_EQ(key(SDLK_p), kCmdPauseDimmed);
  EXPECT_EQ(key(SDLK_TAB), kCmdTurbo);
  EXPECT_EQ(key(SDLK_RSHIFT, KMOD_RSHIFT), kCmdControls + 4);  // the Select key, its own Shift left out
  EXPECT_EQ(key(SDLK_w, KMOD_LALT), kCmdToggleWidescreen);
  // Ctrl+L stays free until the title asks for the launcher key.
  EXPECT_EQ(key(SDLK_l, KMOD_LCTRL), 0);

  // A title with an in-game launcher gets Ctrl+L for it.
  config_ingame_launcher_defaults(true);
  load("[Sound]\n");
  // The lookup with right Ctrl finds the launcher binding.
  EXPECT_EQ(key(SDLK_l, KMOD_RCTRL), kCmdOpenLauncher);
}

TEST_F(Config, MigrationsRewriteTheFile) {
  std::string path = dir + "/config.ini";
  // Reading a file with the former values flags both migrations and applies the new values in
  // memory before the file is touched.
  load("[GamepadMap]\nGamepadDeadzone = 10000\n[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\n");
  EXPECT_TRUE(config_deadzone_migrated());
  EXPECT_TRUE(config_volume_keys_migrated());
  // The former deadzone of 10000 becomes 3277.
  EXPECT_EQ(g_config.gamepad_deadzone, 3277);
  EXPECT_EQ(key(SDLK_KP_PLUS), kCmdVolumeUp);
  EXPECT_EQ(key(SDLK_EQUALS, KMOD_LSHIFT), 0);
  testing::internal::CaptureStderr();
  // config_run_migrations returns true after rewriting the file, with one message per migration
  // naming the file.
  EXPECT_TRUE(config_run_migrations(path.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting " + path + ")\n"),
            std::string::npos) << err;
  EXPECT_NE(err.find("config: GamepadDeadzone moved from the former default 10000 (30%) to 3277 (10%) (rewriting " + path + ")\n"),
            std::string::npos) << err;
  std::string text = read(path);
  // The rewritten rows stay where they were: the deadzone row still opens the file.
  EXPECT_EQ(text.find("[GamepadMap]\nGamepadDeadzone = 3277\n"), 0u) << text;
  EXPECT_NE(text.find("[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\n"), std::string::npos) << text;
  // Reading the rewritten file needs no further migration.
  load(text);
  EXPECT_FALSE(config_deadzone_migrated());
  EXPECT_FALSE(config_volume_keys_migrated());
}

// The expected output is a golden file, so a change to the writer's layout must update
// config_write_expected.ini along with it.
TEST_F(Config, WriteKeepsThePlayersTextAgainstGolden) {
  // Three players and a title that owns rewind add rows that a two-player title without rewind
  // never gets.
  config_set_player_count(3);
  config_title_rewind_on(true);
  std::string path = dir + "/config.ini";
  std::string input = read(golden("config_write_input.ini"));
  ASSERT_FALSE(input.empty());
  load(input);
  HostConfig& c = g_config;
  c.skip_launcher = 1;
  c.run_ahead = 2;
  c.window_scale = 4;
  c.fullscreen = 1;
  snprintf(c.shader, sizeof c.shader, "shaders/crt.glslp");
  c.vsync = 2;
  c.mode7_scale = 16;
  c.mode7_supersample = 2;
  c.display_aspect = 1;
  c.output_method = 2;
  c.frame_blend = 1;
  c.volume = 55;
  c.audio_freq = 48000;
  c.enable_gamepad[1] = 0;
  c.enable_gamepad[2] = 1;
  snprintf(c.player_name, sizeof c.player_name, "Ada");
  c.source[1] = 2;
  c.rewind_depth = 120;
  c.rewind_interval = 3;
  // Writes into the file that load just placed at PATH.
  ASSERT_TRUE(WriteConfigFile(path.c_str()));
  EXPECT_EQ(read(path), read(golden("config_write_expected.ini")));

  // What was written reads back to the same settings, and writing again changes nothing.
  std::string first = read(path);
  load(first);
  EXPECT_EQ(g_config.vsync, 2);
  EXPECT_STREQ(g_config.shader, "shaders/crt.glslp");
  EXPECT_EQ(g_config.enable_gamepad[1], 0);
  EXPECT_EQ(g_config.rewind_depth, 120);
  // A second write of the same settings must produce the same bytes.
  ASSERT_TRUE(WriteConfigFile(path.c_str()));
  EXPECT_EQ(read(path), first);
}

TEST_F(Config, ActiveLineWinsOverItsCommentedCopy) {
  std::string path = dir + "/config.ini";
  // A commented copy of a row is left as it is, while each active copy, including a repeated one,
  // takes the new value.
  load("[Graphics]\n# Fullscreen = 0\nFullscreen = 0\nWindowScale = 2\nWindowScale = 2\n");
  g_config.fullscreen = 1;
  g_config.window_scale = 5;
  ASSERT_TRUE(WriteConfigFile(path.c_str()));
  std::string text = read(path);
  EXPECT_EQ(text.find("[Graphics]\n# Fullscreen = 0\nFullscreen = 1\nWindowScale = 5\nWindowScale = 5\n"), 0u) << text;
  load(text);
  EXPECT_EQ(g_config.fullscreen, 1);
  EXPECT_EQ(g_config.window_scale, 5);
}

TEST_F(Config, WriteIntoNewAndUnwritablePlaces) {
  // No file yet: every row lands in its own section, [Rewind] only for a title that owns it.
  config_reset_defaults();
  // With no file, the writer lays out every section itself. There is no EnableGamepad3 row with
  // two players, and no VolumeUp row.
  std::string path = dir + "/fresh.ini";
  ASSERT_TRUE(WriteConfigFile(path.c_str()));
  std::string text = read(path);
  // rfind from position 0 only tests the prefix: the text must begin with a blank line followed by
  // [Graphics].
  EXPECT_EQ(text.rfind("\n[Graphics]\nMode7Enabled = 1\nMode7Scale = 8\n", 0), 0u) << text;
  EXPECT_NE(text.find("WindowScale = 3\n"), std::string::npos);
  EXPECT_NE(text.find("Renderer = auto\n"), std::string::npos);
  EXPECT_EQ(text.find("[Rewind]"), std::string::npos);
  EXPECT_EQ(text.find("EnableGamepad3"), std::string::npos);
  EXPECT_EQ(text.find("VolumeUp"), std::string::npos);

  // Once the title owns rewind, a file without [Rewind] gains the section with its defaults.
  config_title_rewind_on(true);
  write(path, "[Sound]\nVolume = 100\n");
  ASSERT_TRUE(WriteConfigFile(path.c_str()));
  text = read(path);
  EXPECT_NE(text.find("\n[Rewind]\nEnabled = 1\nDepth = 60\nInterval = 6\n"), std::string::npos) << text;

  // A missing folder fails the write, and the message gives the system's reason.
  std::string bad = dir + "/missing/config.ini";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteConfigFile(bad.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: unable to write config file " + bad +
                                                        " (No such file or directory); the changed settings were not saved\n");

  // A file the player made read-only keeps its bytes, whoever runs the program.
  std::string locked = dir + "/locked.ini";
  write(locked, "[Sound]\nVolume = 100\n");
  // 0444 clears every write bit. The writer refuses the file even for a process that could write
  // it anyway, and leaves the bytes as they were.
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  g_config.volume = 35;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteConfigFile(locked.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: unable to write config file " + locked +
                                                        " (the file is read-only); the changed settings were not saved\n");
  EXPECT_EQ(read(locked), "[Sound]\nVolume = 100\n");
}

// keymap_reload and gamepad_map_reload re-read only their own sections. Volume therefore keeps its
// value, and keys drop out of the table once the file no longer names them.
TEST_F(Config, ReloadsRebuildOnlyTheirTables) {
  std::string path = dir + "/config.ini";
  load("[KeyMap]\nPause = Home\n[GamepadMap]\nEnableGamepad2 = false\nControls = A\n");
  EXPECT_EQ(key(SDLK_HOME), kCmdPause);
  write(path, "[Sound]\nVolume = 5\n[KeyMap]\nPause = End\n[GamepadMap]\nEnableGamepad2 = true\nEnableGamepad3 = yes\nControls = B\n");
  testing::internal::CaptureStderr();
  keymap_reload(path.c_str());
  gamepad_map_reload(path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(key(SDLK_HOME), 0);
  EXPECT_EQ(key(SDLK_END), kCmdPause);
  // Default keys the file does not name come back after the reload.
  EXPECT_EQ(key(SDLK_TAB), kCmdTurbo);
  EXPECT_EQ(g_config.volume, 100);           // other sections are not re-read
  EXPECT_EQ(g_config.enable_gamepad[1], 0);  // nor the first two gamepad switches
  // The third gamepad switch is re-read, though the first two are not.
  EXPECT_EQ(g_config.enable_gamepad[2], 1);
  // The new Controls row binds B alone, and player 1 again gets the default layout.
  EXPECT_EQ(gamepad_binding_lookup(kPadB, 0), kCmdControls);
  EXPECT_EQ(gamepad_binding_lookup(kPadA, 0), 0);
  EXPECT_EQ(gamepad_binding_lookup(kPadButtonsPerPlayer + kPadDpadUp, 0), kCmdControlsP2);
}
