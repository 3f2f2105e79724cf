// The launcher bridge against a scripted launcher: the records the host fills, the settings it
// takes back, and what each launcher result leads to.
#include "host/startup/cmdline.h"
#include "host/config/config_ini.h"
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/rom_check.h"
#include "host/startup/title_descriptor.h"
#include "mods/hd_mode7_package.h"
#include "mods/launcher_provider.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cstring>
#include <string>

namespace {

// The built-in HD Mode 7 package over the provider table, as the program installs it.
[[maybe_unused]] const bool kPackageInstalled = (g_mod_runtime.interpose_provider = hd_mode7_interpose, true);

// Two rows of known dumps. The first holds the title's SHA-256 in upper case along with its CRC,
// so it tests the case-blind comparison. The second has another digest and a null CRC, and the
// fill must report it as not accepted.
const KnownRomRow kRows[] = {
    {"Game (USA)", "AAAA000000000000000000000000000000000000000000000000000000000000", nullptr, "11111111", nullptr},
    {"Game (Beta)", "bbbb000000000000000000000000000000000000000000000000000000000000", nullptr, nullptr, "beta"},
};
// The title's own display choices. Installing them at 474 must replace the host's three aspect
// entries with these two.
const char* const kTitleOptions[] = {"Wide", "Narrow"};

// Builds a two-player title with the in-game launcher set. The flag decides whether the title
// offers a display aspect, which controls whether the descriptor gets the host's aspect list and
// whether applied aspect values reach g_config.
TitleDescriptor make_title(bool offer_aspect) {
  TitleDescriptor t{};
  t.display_name = "Game";
  t.region = "USA";
  t.rom_sha256 = "aaaa000000000000000000000000000000000000000000000000000000000000";
  t.rom_crc32 = "11111111";
  t.game_info = reinterpret_cast<const GameInfo*>(&t);  // never called here
  t.max_players = 2;
  t.offer_display_aspect = offer_aspect ? 1 : 0;
  t.known_roms = kRows;
  // This count has to match the length of kRows, because the host reads that many rows from the
  // pointer.
  t.known_rom_count = 2;
  t.ingame_launcher = 1;
  return t;
}

// The scripted launcher: answers RESULT, edits the settings with EDIT and hands back PATH.
struct Scripted {
  // The value run_window hands back as the launcher's answer, for example kZivoLaunch or
  // kZivoQuit.
  int result;
  // Copied into the caller's buffer; null is handed back as an empty path.
  const char* path;
  // Runs on the settings record before the answer is returned. The results test uses it to tell
  // applied settings (volume 30) from discarded ones (volume 70).
  void (*edit)(ZivoHostSettings*);
  int calls;
  // Incremented by relaunch. relaunch_path keeps the last path passed to it.
  int relaunches;
  std::string relaunch_path;
};
// A global, because run_window and relaunch are plain function pointers with no user data. SetUp
// resets it for each test.
Scripted g_launcher;

// Has the launcher window's entry signature. snprintf cuts the path to size and terminates it, so
// a short buffer gets a truncated path, not an overrun.
int run_window(const char*, ZivoHostSettings* s, const ZivoDescriptor*, const char*, const char*, char* out,
               size_t size) {
  ++g_launcher.calls;
  if (g_launcher.edit) g_launcher.edit(s);
  snprintf(out, size, "%s", g_launcher.path ? g_launcher.path : "");
  return g_launcher.result;
}
void relaunch(const char* path) {
  ++g_launcher.relaunches;
  g_launcher.relaunch_path = path;
}

// Each test starts from a fresh title installed as g_title, a rebuilt known-dump list, default
// config, an empty temporary folder and a cleared g_run. Both scripted entries are installed, and
// TearDown removes them again.
class LauncherBridge : public ::testing::Test {
 protected:
  TitleDescriptor title;
  std::string dir;
  void SetUp() override {
    title = make_title(false);
    // g_title is set before host_known_roms_build because the build reads the title's rows.
    // KnownDumpsComeFromTheHostsList rebuilds after changing them for the same reason.
    g_title = &title;
    host_known_roms_build();
    config_reset_defaults();
    dir = test_temp_dir("launcher");
    config_path = dir + "/config.ini";
    // g_run is cleared, and only its config path is then pointed at the fixture's string. That
    // pointer stays valid only while config_path is not reassigned during the test.
    memset(&g_run, 0, sizeof(g_run));
    g_run.config_path = config_path.c_str();
    g_launcher = Scripted{};
    LauncherEntries e{};
    e.run_window = run_window;
    e.codegen_relaunch_after_exit = relaunch;
    launcher_set_entries(&e);
  }
  void TearDown() override {
    launcher_set_entries(nullptr);
    g_title = nullptr;
    // Rebuilds with g_title null, so the next test does not see this title's rows.
    host_known_roms_build();
  }
  std::string config_path;
};

TEST_F(LauncherBridge, SettingsAndDescriptorAreFilledFromConfigAndTitle) {
  // Window scale 0 must come out as 2, vsync 2 as setting 3, and a deadzone of 3277 out of 32,767
  // as 10 percent in every pad slot.
  g_config.window_scale = 0;
  g_config.vsync = 2;
  g_config.gamepad_deadzone = 3277;
  g_config.display_aspect = 7;
  g_config.enable_gamepad[1] = 1;
  g_config.gamepad_device[1] = 3;
  snprintf(g_config.renderer, sizeof g_config.renderer, "opengl");
  ZivoHostSettings s;
  ZivoDescriptor d;
  // The match record is filled with 0x77 first, so a valid flag of 0 afterwards proves the fill
  // wrote it rather than inheriting it.
  memset(&s.netplay_match, 0x77, sizeof s.netplay_match);
  launcher_descriptor_fill(&s, &d, config_path.c_str(), false);
  EXPECT_EQ(s.pad_number[1], 3);  // the pad player 2 used last
  EXPECT_EQ(s.pad_number[0], 0);
  EXPECT_STREQ(s.renderer_id, "opengl");
  EXPECT_EQ(s.netplay_match.valid, 0u);  // no match is carried into a new opening
  EXPECT_EQ(s.device_id[1][0], 0);
  EXPECT_EQ(s.window_scale, 2);
  EXPECT_EQ(s.vsync_setting, 3);
  EXPECT_EQ(s.deadzone_percent[0], 10);
  EXPECT_EQ(s.deadzone_percent[7], 10);
  EXPECT_EQ(s.display_aspect, 0);
  // Player 1's source follows enable_gamepad (2 for a pad, 1 otherwise). Player 2 gets 2 because
  // gamepad 1 is enabled. Player 3 is 0 because max_players is 2.
  EXPECT_EQ(s.input_source[0], g_config.enable_gamepad[0] ? 2 : 1);
  EXPECT_EQ(s.input_source[1], 2);
  EXPECT_EQ(s.input_source[2], 0);
  EXPECT_STREQ(d.game_title, "Game");
  EXPECT_STREQ(d.region_tag, "(USA)");
  EXPECT_STREQ(d.console_name, "SUPER NINTENDO");
  EXPECT_STREQ(d.media_word, "ROM");
  EXPECT_EQ(d.console_key, nullptr);
  EXPECT_EQ(d.launcher_feature_flag, 0u);  // the title's value replaces the profile's 1
  ASSERT_EQ(d.known_dump_count, 2);
  EXPECT_EQ(d.known_dumps[0].accepted, 1u);  // digests compare without regard to case
  EXPECT_EQ(d.known_dumps[1].accepted, 0u);
  EXPECT_EQ(d.display_options, nullptr);  // no aspect offer and no list of the title's own
  EXPECT_EQ(d.offers_display_aspect, 0);
  EXPECT_STREQ(d.config_path, config_path.c_str());
  EXPECT_EQ(d.save_path, title.save_path);
  EXPECT_EQ(d.describe_unknown_dump != nullptr, true);
  ASSERT_NE(d.provider, nullptr);
  // No mod runtime: an empty table but for the built-in package's eleven entries.
  int filled = 0;
  // With no mod provider from the title, only the built-in package's eleven slots are non-null.
  for (void* slot : d.provider->slots) filled += slot != nullptr;
  EXPECT_EQ(filled, 11);
  const auto* bare = reinterpret_cast<const LauncherProvider*>(d.provider);
  EXPECT_EQ(bare->package_count(nullptr), 1);  // the built-in package alone
  // The bare table accepts a commit and counts one package even with null user data. A set_option
  // for a package that is not the built-in one returns 0.
  EXPECT_EQ(bare->commit(nullptr, "game.sfc"), 1);
  EXPECT_EQ(bare->set_option(nullptr, "other", "scale", "2"), 0);
  EXPECT_NE(d.dump_note, nullptr);

  title.offer_display_aspect = 1;
  // The second call passes a null config path and true for the last argument. This must set
  // opened_in_game, and with the aspect offer on it yields the host's three entries under the
  // label "Display aspect".
  launcher_descriptor_fill(&s, &d, nullptr, true);
  ASSERT_EQ(d.display_option_count, 3u);
  EXPECT_STREQ(d.display_options[1], "8:7 (Square pixels)");
  EXPECT_STREQ(d.display_option_label, "Display aspect");
  EXPECT_EQ(d.opened_in_game, 1u);
  EXPECT_EQ(d.save_path, nullptr);
  title.display_options = kTitleOptions;
  title.display_option_count = 2;
  launcher_descriptor_fill(&s, &d, nullptr, false);
  EXPECT_EQ(d.display_option_count, 2u);  // the title's own list replaces the host's
  EXPECT_STREQ(d.display_option_label, "Aspect ratio");
}

// A provider of the test's own with two packages and one feature: the built-in package comes
// after them, its options are the Mode 7 settings, and every other package reaches the provider.
struct FakeProvider {
  int set_calls = 0, enable_calls = 0, feature_calls = 0;
  std::string last_option;
};
FakeProvider g_fake;
// The lambdas capture nothing, so they convert to the table's function pointers and record calls
// in g_fake. feature_enable and feature_option_get stay null, which is why feature_enable on pkg0
// at 601 returns 0.
LauncherProvider make_fake() {
  LauncherProvider p{};
  p.user_data = &g_fake;
  p.package_count = [](void*) { return 2; };
  p.package_get = [](void* user, int32_t index, ProviderPackageInfo* out) {
    EXPECT_EQ(user, &g_fake);
    snprintf(out->id, sizeof out->id, "pkg%d", index);
    return 1;
  };
  p.option_get = [](void*, const char* id, int32_t, ProviderOptionInfo* out) {
    snprintf(out->id, sizeof out->id, "%s-opt", id);
    return 1;
  };
  p.set_option = [](void*, const char*, const char* option, const char*) {
    ++g_fake.set_calls;
    g_fake.last_option = option;
    return 1;
  };
  p.enable = [](void*, const char*, int32_t) { return ++g_fake.enable_calls, 1; };
  p.commit = [](void*, const char*) { return 7; };
  p.feature_count = [](void*) { return 1; };
  p.feature_get = [](void*, int32_t, ProviderFeatureInfo* out) {
    snprintf(out->feature_id, sizeof out->feature_id, "theirs");
    return 1;
  };
  p.feature_set_option = [](void*, const char*, const char*, const char*, const char*) {
    return ++g_fake.feature_calls, 1;
  };
  return p;
}
// A global, because get_mod_provider is a captureless lambda that can only return the address of
// static storage.
LauncherProvider g_fake_table;

TEST_F(LauncherBridge, TheBuiltInMode7PackageFollowsTheProvidersOwn) {
  g_fake = FakeProvider{};
  g_fake_table = make_fake();
  title.get_mod_provider = []() -> const void* { return &g_fake_table; };
  ZivoHostSettings s;
  ZivoDescriptor d;
  launcher_descriptor_fill(&s, &d, config_path.c_str(), false);
  const auto* p = reinterpret_cast<const LauncherProvider*>(d.provider);
  void* u = p->user_data;
  EXPECT_EQ(u, &g_fake);
  // Three packages means the provider's two plus the built-in one at index 2. Likewise two
  // features means "theirs" at 0 and gpu-mode7 at 1.
  ASSERT_EQ(p->package_count(u), 3);
  ASSERT_EQ(p->feature_count(u), 2);
  ProviderPackageInfo pkg;
  // The record is filled with 0x55 so that license[0] reading 0 shows package_get clears it before
  // writing.
  memset(&pkg, 0x55, sizeof pkg);
  ASSERT_EQ(p->package_get(u, 2, &pkg), 1);
  EXPECT_STREQ(pkg.id, "snes-hd-mode7");
  EXPECT_STREQ(pkg.name, "High-resolution Mode 7");
  EXPECT_STREQ(pkg.author, "quartzline contributors");
  EXPECT_EQ(pkg.option_count, 2);
  EXPECT_EQ(pkg.license[0], 0);  // the record is cleared first
  ASSERT_EQ(p->package_get(u, 1, &pkg), 1);
  EXPECT_STREQ(pkg.id, "pkg1");
  ProviderFeatureInfo feat{};
  ASSERT_EQ(p->feature_get(u, 1, &feat), 1);
  EXPECT_STREQ(feat.feature_id, "gpu-mode7");
  EXPECT_STREQ(feat.group, "Presentation");
  EXPECT_STREQ(feat.status, g_config.mode7_enabled ? "Enabled" : "Native resolution");
  ASSERT_EQ(p->feature_get(u, 0, &feat), 1);
  EXPECT_STREQ(feat.feature_id, "theirs");

  // The option rows show the settings; 65 and 0 are refused, supersample 4 is taken.
  g_config.mode7_scale = 8;
  g_config.mode7_supersample = 1;
  ProviderOptionInfo opt;
  ASSERT_EQ(p->option_get(u, "snes-hd-mode7", 0, &opt), 1);
  EXPECT_STREQ(opt.id, "scale");
  EXPECT_STREQ(opt.label, "HD detail");
  EXPECT_STREQ(opt.value, "8");
  EXPECT_STREQ(opt.default_value, "8");
  // The scale option is type 2 with range 1 to 64 in steps of 1. The supersample option's maximum
  // is 4.
  EXPECT_EQ(opt.type, 2);
  EXPECT_EQ(opt.min, 1);
  EXPECT_EQ(opt.max, 64);
  EXPECT_EQ(opt.step, 1);
  ASSERT_EQ(p->feature_option_get(u, "snes-hd-mode7", "gpu-mode7", 1, &opt), 1);
  EXPECT_STREQ(opt.id, "supersample");
  EXPECT_EQ(opt.max, 4);
  // Only two option rows exist, at indices 0 and 1, so index 2 is refused.
  EXPECT_EQ(p->option_get(u, "snes-hd-mode7", 2, &opt), 0);
  struct Set {
    const char* option;
    const char* value;
    int accepted;
  } sets[] = {{"scale", "65", 0},       {"scale", "0", 0},  {"scale", "", 0},          {"scale", "1x", 0},
              {"scale", "99999999999", 0}, {"scale", "16", 1}, {"supersample", "4", 1}, {"supersample", "5", 0},
              {"other", "1", 0}};
  for (const Set& e : sets) {
    // The flag is cleared before each attempt, so only accepted values may set it. A refused value
    // must leave it false.
    g_settings_changed = false;
    EXPECT_EQ(p->set_option(u, "snes-hd-mode7", e.option, e.value), e.accepted) << e.option << "=" << e.value;
    EXPECT_EQ(g_settings_changed, e.accepted == 1);
  }
  EXPECT_EQ(g_config.mode7_scale, 16u);
  EXPECT_EQ(g_config.mode7_supersample, 4u);
  // 64 is the maximum itself, and it is accepted through the feature path as well.
  EXPECT_EQ(p->feature_set_option(u, "snes-hd-mode7", "gpu-mode7", "scale", "64"), 1);
  EXPECT_EQ(g_config.mode7_scale, 64u);
  ASSERT_EQ(p->option_get(u, "snes-hd-mode7", 1, &opt), 1);
  EXPECT_STREQ(opt.value, "4");
  EXPECT_EQ(p->enable(u, "snes-hd-mode7", 1), 1);
  EXPECT_EQ(g_config.mode7_enabled, 1);
  EXPECT_EQ(p->feature_enable(u, "snes-hd-mode7", "gpu-mode7", 0), 1);
  EXPECT_EQ(g_config.mode7_enabled, 0);

  // Other packages reach the provider, with its own user data.
  EXPECT_EQ(p->set_option(u, "pkg0", "x", "1"), 1);
  EXPECT_EQ(g_fake.set_calls, 1);
  EXPECT_EQ(g_fake.last_option, "x");
  EXPECT_EQ(p->enable(u, "pkg1", 1), 1);
  EXPECT_EQ(g_fake.enable_calls, 1);
  EXPECT_EQ(p->feature_set_option(u, "pkg0", "theirs", "x", "1"), 1);
  EXPECT_EQ(g_fake.feature_calls, 1);
  ASSERT_EQ(p->option_get(u, "pkg0", 0, &opt), 1);
  EXPECT_STREQ(opt.id, "pkg0-opt");
  EXPECT_EQ(p->commit(u, "game.sfc"), 7);
  EXPECT_EQ(p->feature_enable(u, "pkg0", "theirs", 1), 0);  // absent in the provider
  title.get_mod_provider = nullptr;
}

// Fills from config, then edits the record as the launcher would and applies it. Volume 140 is
// clamped to 100, and pad number 5 becomes gamepad_device with enable_gamepad set. Vsync setting 2
// comes out as vsync 0, and the config file is rewritten.
TEST_F(LauncherBridge, AppliedSettingsAreClampedAndLimitedToTheTitle) {
  g_config.display_aspect = 1;
  g_config.enable_audio = 0;
  ZivoHostSettings s;
  ZivoDescriptor d;
  launcher_descriptor_fill(&s, &d, config_path.c_str(), false);
  s.volume = 140;
  s.enable_audio = 0;
  s.display_aspect = 2;
  s.input_source[0] = 2;
  s.pad_number[0] = 5;
  s.input_source[2] = 1;  // player 3 of a two-player title
  s.deadzone_percent[0] = 20;
  s.vsync_setting = 2;
  s.audio_freq = 48000;
  launcher_settings_apply(&s, config_path.c_str());
  EXPECT_EQ(g_config.volume, 100);
  EXPECT_EQ(g_config.enable_audio, 1);  // audio is on after the launcher
  EXPECT_EQ(g_config.display_aspect, 1);  // untouched without the aspect offer
  EXPECT_EQ(g_config.source[0], 2);
  EXPECT_EQ(g_config.enable_gamepad[0], 1);
  EXPECT_EQ(g_config.gamepad_device[0], 5);
  EXPECT_EQ(g_config.source[2], 0);
  EXPECT_EQ(g_config.gamepad_deadzone, 6553);  // (20 x 32,767 + 50) / 100
  EXPECT_EQ(g_config.vsync, 0);
  EXPECT_EQ(g_config.audio_freq, 48000);
  EXPECT_FALSE(test_read_file(config_path).empty());  // config.ini rewritten
}

// The launcher's known dumps are the host's list: a title whose own rows lack its expected digest
// gets the row the host adds for it.
TEST_F(LauncherBridge, KnownDumpsComeFromTheHostsList) {
  // Only the beta row is left, so the title's own digest appears in no row and the host must add
  // one after the title's rows.
  title.known_roms = kRows + 1;  // only the beta row
  title.known_rom_count = 1;
  host_known_roms_build();
  ZivoHostSettings s;
  ZivoDescriptor d;
  launcher_descriptor_fill(&s, &d, nullptr, false);
  ASSERT_EQ(d.known_dump_count, 2u);
  EXPECT_STREQ(d.known_dumps[0].label, "Game (Beta)");
  EXPECT_EQ(d.known_dumps[0].accepted, 0u);
  EXPECT_STREQ(d.known_dumps[1].label, "Game (USA)");
  // The added row carries the title's lower-case digest and its CRC, and it is accepted.
  EXPECT_STREQ(d.known_dumps[1].sha256, title.rom_sha256);
  EXPECT_STREQ(d.known_dumps[1].crc32, "11111111");
  EXPECT_EQ(d.known_dumps[1].accepted, 1u);
}

// Console kinds match without regard to case and through aliases, for example "md" for SEGA
// GENESIS and "gg" for MASTER SYSTEM. An unknown kind returns 0 and leaves the console name alone,
// but still sets media_word to "ROM", clears console_key and zeroes the feature flag.
TEST(LauncherConsoleProfile, EveryRowAndItsNames) {
  struct Case {
    const char* kind;
    int known;
    const char* console_name;
    const char* media_word;
    const char* console_key;
    uint32_t feature_flag;
    uint32_t players;
  } const cases[] = {
      {"PS1", 1, "PLAYSTATION", "Disc", "psx", 0, 4},
      {"SuperNintendo", 1, "SUPER NINTENDO", "ROM", nullptr, 1, 4},
      {"gameboyadvance", 1, "GAME BOY ADVANCE", "ROM", "gba", 0, 1},
      {"n64", 1, "NINTENDO 64", "ROM", "n64", 0, 4},
      {"Famicom", 1, "NINTENDO ENTERTAINMENT SYSTEM", "ROM", "nes", 0, 4},
      {"md", 1, "SEGA GENESIS", "ROM", "genesis", 1, 4},
      {"CGB", 1, "GAME BOY COLOR", "ROM", "gbc", 0, 1},
      {"dmg", 1, "GAME BOY", "ROM", "gb", 0, 1},
      {"ds", 1, "NINTENDO DS", "ROM", "nds", 0, 1},
      {"gg", 1, "MASTER SYSTEM", "ROM", nullptr, 0, 4},
      {"VirtualBoy", 1, "VIRTUAL BOY", "ROM", nullptr, 0, 4},
      {"atari", 0, "(left)", "ROM", nullptr, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ZivoDescriptor d{};
    // The "(left)" markers and a player count of 4 are preset, so the table shows which fields
    // each kind overwrites. The Game Boy family and DS bring the count down to 1.
    d.console_name = "(left)";
    d.console_key = "(left)";
    d.player_count = 4;
    EXPECT_EQ(launcher_console_profile(c.kind, &d), c.known);
    EXPECT_STREQ(d.console_name, c.console_name);
    EXPECT_STREQ(d.media_word, c.media_word);
    // console_key is compared for nullness first, and its text only when both sides are set.
    EXPECT_EQ(d.console_key == nullptr, c.console_key == nullptr);
    if (c.console_key && d.console_key) EXPECT_STREQ(d.console_key, c.console_key);
    EXPECT_EQ(d.launcher_feature_flag, c.feature_flag);
    EXPECT_EQ(d.player_count, c.players);
  }
  struct Is {
    bool (*fn)(const char*);
    // Rows with fewer than four names leave the rest null, and the loop skips those. Every helper
    // must also answer false for null.
    const char* yes[4];
    const char* no;
  } const helpers[] = {
      {console_kind_is_gb, {"gb", "GameBoy", "DMG"}, "gbc"},
      {console_kind_is_gbc, {"gbc", "gameboycolor", "cgb"}, "gb"},
      {console_kind_is_genesis, {"genesis", "MegaDrive", "md", "segagenesis"}, "sms"},
      {console_kind_is_nds, {"nds", "nintendods", "DS"}, "n64"},
      {console_kind_is_nes, {"nes", "famicom", "nintendoentertainmentsystem"}, "snes"},
      {console_kind_is_psx, {"psx", "ps1", "PlayStation"}, "ps2"},
      {console_kind_is_snes, {"snes", "SFC", "supernintendo"}, "nes"},
  };
  for (const Is& h : helpers) {
    for (const char* name : h.yes)
      if (name) EXPECT_TRUE(h.fn(name)) << name;
    EXPECT_FALSE(h.fn(h.no)) << h.no;
    EXPECT_FALSE(h.fn(nullptr));
  }
}

TEST_F(LauncherBridge, EachResultLeadsWhereItShould) {
  char out[1024];
  // rom.cfg beside a program in the test's folder; a game image of the smallest size.
  exe_path_override_for_tests((dir + "/game").c_str());
  const std::string game = dir + "/game.sfc", empty = dir + "/empty.sfc";
  { std::ofstream(game, std::ios::binary) << std::string(32768, '\x5A'); }
  { std::ofstream(empty, std::ios::binary); }
  struct Case {
    int result;
    const char* path;
    int outcome;
    bool applied;
    int relaunches;
  } const cases[] = {
      {kZivoLaunch, game.c_str(), kLauncherOutcomeRom, true, 0},
      {kZivoLaunch, "", kLauncherOutcomeError, true, 0},
      {kZivoLaunch, empty.c_str(), kLauncherOutcomeError, true, 0},  // refused, not remembered
      {kZivoQuit, "", kLauncherOutcomeQuit, true, 0},
      {kZivoUnavailable, "", kLauncherOutcomeFallBack, false, 0},
      {kZivoRebuild, "/games/game.sfc", kLauncherOutcomeQuit, true, 1},
      {kZivoDiscCheckClosed, "", kLauncherOutcomeFallBack, true, 0},
  };
  for (const Case& c : cases) {
    config_reset_defaults();
    g_config.volume = 70;
    // Each case starts from defaults with volume 70. The edit sets 30, so the volume afterwards
    // shows whether the settings were applied.
    g_launcher = Scripted{c.result, c.path, [](ZivoHostSettings* s) { s->volume = 30; }, 0, 0, ""};
    int outcome = launcher_startup(nullptr, out, sizeof(out));
    EXPECT_EQ(outcome, c.outcome) << "result " << c.result;
    EXPECT_EQ(g_launcher.calls, 1);
    EXPECT_EQ(g_config.volume, c.applied ? 30 : 70) << "result " << c.result;
    EXPECT_EQ(g_launcher.relaunches, c.relaunches) << "result " << c.result;
    if (c.outcome == kLauncherOutcomeRom) {
      EXPECT_STREQ(out, c.path);
    }
    // rom.cfg is never removed between cases. After every case it must still hold only the path
    // written by the first case, so no later result may overwrite or clear it.
    auto remembered = test_read_file(dir + "/rom.cfg");
    EXPECT_EQ(std::string(remembered.begin(), remembered.end()), game + "\n") << "result " << c.result;
  }
  exe_path_override_for_tests(nullptr);
  // Without a launcher built in, the stand-in answers "unavailable" and nothing is applied.
  launcher_set_entries(nullptr);
  config_reset_defaults();
  g_config.volume = 70;
  // With the entries removed, the built-in substitute is used, and settings stay at their
  // defaults.
  EXPECT_EQ(launcher_startup(nullptr, out, sizeof(out)), kLauncherOutcomeFallBack);
  EXPECT_EQ(g_config.volume, 70);
}

}  // namespace

namespace {

TEST(RendererChoices, ConfigNameToChoiceAndOutputMethod) {
  config_reset_defaults();
  renderer_list_build();
  ASSERT_GE(renderer_list_count(), 2);
  EXPECT_STREQ(renderer_list_entry(0)->name, "auto");
  EXPECT_STREQ(renderer_list_entry(1)->label, "OpenGL");
  // The OpenGL names may appear only at index 1, never again further down the list.
  for (int i = 2; i < renderer_list_count(); ++i) {
    EXPECT_STRNE(renderer_list_entry(i)->name, "opengl");
    EXPECT_STRNE(renderer_list_entry(i)->name, "opengles2");
  }
  struct Case {
    const char* setting;
    int32_t output_method;
    uint8_t mode7;
    int32_t want_method;
  } const cases[] = {
      {"", 2, 0, 2},            // no name: the output method picks "opengl"
      {"opengl", 0, 0, 2},
      {"auto", 2, 0, 0},
      {"auto", 0, 1, 2},        // Mode 7 on the GPU needs OpenGL
      {"no-such-driver", 2, 0, 0},  // not in this build: Auto
  };
  for (const Case& c : cases) {
    config_reset_defaults();
    snprintf(g_config.renderer, sizeof(g_config.renderer), "%s", c.setting);
    g_config.output_method = c.output_method;
    g_config.mode7_enabled = c.mode7;
    // The configured name is turned into a list index, and selecting that index rewrites
    // output_method.
    renderer_select(renderer_config_index());
    EXPECT_EQ(g_config.output_method, c.want_method) << c.setting;
  }
}

TEST(RendererChoices, VsyncModeChoice) {
  struct Case {
    int32_t vsync;
    uint8_t disable_frame_delay;
    int want;
  } const cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, -1}, {7, 0, 1}, {1, 1, 0}, {2, 1, 0}};
  for (const Case& c : cases) {
    config_reset_defaults();
    g_config.vsync = c.vsync;
    g_config.disable_frame_delay = c.disable_frame_delay;
    EXPECT_EQ(vsync_mode_choice(), c.want) << c.vsync << " " << (int)c.disable_frame_delay;
  }
}

}  // namespace
