// What the launcher window decides without a display: fitting and placing the window, the forced
// scale and usable size, the debug script's splitting, PLAY's reasons and UTF-8 encoding.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/debug_script.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/platform_window.h"
#include "mods/launcher_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

TEST(LauncherWindowFit, ShrinksToTheUsableAreaAndKeepsTheFloors) {
  struct Case {
    // Fields: the usable width and height, the requested window size, and the size expected back.
    int uw, uh, w, h, want_w, want_h;
  } cases[] = {
      // f = 736 / 880 on 1216 x 736: 920 x 736.
      {1280, 800, 1100, 880, 920, 736},
      // 576 x 416 is smaller than 820 x 600: no floor is applied. f = 416 / 880 -> 520 x 416.
      {640, 480, 1100, 880, 520, 416},
      {1920, 1080, 1100, 880, 1100, 880},  // fits
      {64, 900, 1100, 880, 1100, 880},     // a usable side of 64 or less is no usable area
      // f = 536 / 880 on 1856 x 536: width 670 raised to 820, height 536 (600 exceeds the room).
      {1920, 600, 1100, 880, 820, 536},
  };
  for (const Case& c : cases) {
    // zivo_fit_to_usable rewrites the size through its pointers, so each case works on its own
    // copy.
    int w = c.w, h = c.h;
    zivo_fit_to_usable(c.uw, c.uh, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.uw << "x" << c.uh;
    EXPECT_EQ(h, c.want_h) << c.uw << "x" << c.uh;
  }
}

// The expected numbers imply 16 pixels of margin per side here: room 1248 x 768 from 1280 x 800.
// That is 32 less per axis, against 64 less in the fit test above.
TEST(LauncherWindowPlace, SizesCentresAndMaximisesOnTheUsableBounds) {
  // 1280 x 800 at scale 1 without borders: room 1248 x 768, so 1100 x 880 becomes 1100 x 768,
  // centred and maximised.
  ZivoPlacement a = zivo_place_window(0, 0, 1280, 800, 0, 0, 0, 0, 1100, 880, 1.0f);
  EXPECT_EQ(a.w, 1100);
  EXPECT_EQ(a.h, 768);
  EXPECT_TRUE(a.maximise);
  // Centred on the original width: (1280 - 1100) / 2 = 90.
  EXPECT_EQ(a.x, 90);
  // Centred on the shrunk height: (800 - 768) / 2 = 16.
  EXPECT_EQ(a.y, 16);
  // With a 30-pixel title bar the room is 738 high; the top edge includes the border.
  ZivoPlacement b = zivo_place_window(0, 0, 1280, 800, 30, 0, 0, 0, 1100, 880, 1.0f);
  EXPECT_EQ(b.h, 738);
  EXPECT_EQ(b.y, 16 + 30);
  // Fits at scale 2: 500 x 400 logical is 1000 x 800 physical on 1920 x 1080 (margin 64).
  ZivoPlacement c = zivo_place_window(100, 50, 1920, 1080, 0, 0, 0, 0, 500, 400, 2.0f);
  EXPECT_EQ(c.w, 1000);
  EXPECT_EQ(c.h, 800);
  EXPECT_FALSE(c.maximise);
  EXPECT_EQ(c.x, 100 + 460);
  EXPECT_EQ(c.y, 50 + 140);
}

TEST(LauncherWindowEnvironment, ForcedScaleAndUsableBounds) {
  // The accepted values shown lie above 1 and at most 4. Any rejected text, including "1" itself,
  // returns 0.
  EXPECT_FLOAT_EQ(zivo_parse_force_scale("1.5"), 1.5f);
  EXPECT_FLOAT_EQ(zivo_parse_force_scale("4"), 4.0f);
  for (const char* bad : std::initializer_list<const char*>{"5", "0.5", "1", "", "x", nullptr}) EXPECT_EQ(zivo_parse_force_scale(bad), 0.0f) << (bad ? bad : "null");
  int w = 0, h = 0;
  // Only "WxH" with two positive sides is accepted. A missing 'x', a zero side or a negative side
  // returns false.
  EXPECT_TRUE(zivo_parse_usable_bounds("640x480", &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  for (const char* bad : std::initializer_list<const char*>{"640", "0x480", "640x-1", "", nullptr}) EXPECT_FALSE(zivo_parse_usable_bounds(bad, &w, &h));
}

TEST(LauncherScript, SplitsAtSemicolonsSkippingBlanksUpToSixtyFour) {
  // Empty pieces and blank pieces are dropped, and leading spaces are trimmed, so four commands
  // remain.
  setenv("ORP_SCRIPT", "view:settings;wait:3; ;  shot:a.png;;quit", 1);
  zivo_script_load();
  ASSERT_EQ(zivo_script_count(), 4);
  EXPECT_STREQ(zivo_script_command(0), "view:settings");
  EXPECT_STREQ(zivo_script_command(1), "wait:3");
  EXPECT_STREQ(zivo_script_command(2), "shot:a.png");
  EXPECT_STREQ(zivo_script_command(3), "quit");
  std::string many;
  // Seventy commands are given; only the first 64 are kept, the last of them being "wait:63".
  for (int i = 0; i < 70; ++i) many += "wait:" + std::to_string(i) + ";";
  setenv("ORP_SCRIPT", many.c_str(), 1);
  zivo_script_load();
  EXPECT_EQ(zivo_script_count(), 64);
  EXPECT_STREQ(zivo_script_command(63), "wait:63");
  // Loading again replaces the earlier list, so an empty variable leaves no commands.
  setenv("ORP_SCRIPT", "", 1);
  zivo_script_load();
  EXPECT_EQ(zivo_script_count(), 0);
  // The environment is process-wide; unsetting keeps the script out of later tests.
  unsetenv("ORP_SCRIPT");
}

TEST(LauncherScript, StepsWaitQuitAndLeaveModelCommandsForAModelStep) {
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof(ZivoModel));
  setenv("ORP_SCRIPT", "view:settings;wait:2;quit", 1);
  // Rewinding first makes stepping start at the first command, whatever earlier tests left behind.
  zivo_script_rewind();
  zivo_script_load();
  // Without a model the plain step cannot run "view:". It returns false and does not consume the
  // command, because the next model step still applies it.
  EXPECT_FALSE(zivo_script_step_plain(nullptr));  // view: waits for a model
  EXPECT_FALSE(zivo_script_step(nullptr, m.get()));
  EXPECT_EQ(m->screen, 1);
  // Three false steps cover wait:2: the command itself and then its two counted steps.
  EXPECT_FALSE(zivo_script_step(nullptr, m.get()));  // wait:2 itself
  EXPECT_FALSE(zivo_script_step(nullptr, m.get()));
  EXPECT_FALSE(zivo_script_step(nullptr, m.get()));
  // "quit" is only carried out by the model step; it sets action to 2.
  zivo_script_step_model(nullptr, m.get());  // quit
  EXPECT_EQ(m->action, 2);
  zivo_script_rewind();
  unsetenv("ORP_SCRIPT");
}

// The mod commands: "mod-select:" picks the feature, "resource-import:" hands the picked feature's
// ids to the content import (which here, without a game, answers on the Mods screen's status); an
// argument without its second ':' does nothing.
TEST(LauncherScript, ModSelectAndResourceImportReachTheImport) {
  // Static because the provider takes captureless lambdas, which cannot capture a local.
  static int asked = -1;
  LauncherProvider provider{};
  provider.feature_get = [](void*, int32_t index, ProviderFeatureInfo* out) {
    asked = index;
    snprintf(out->package_id, sizeof out->package_id, "pack");
    snprintf(out->feature_id, sizeof out->feature_id, "feat");
    return 1;
  };
  // Reports success without touching its arguments; the expected status comes from the import's
  // own check for a game image.
  provider.resource_import = [](void*, const char*, const char*, const char*, const char*, const char*, ProgressFn,
                                void*, char*, size_t) { return 1; };
  struct Case {
    const char* script;
    int feature, asked;
    const char* status;
  } cases[] = {
      {"mod-select:3;resource-import:sprites:/tmp/a.png", 3, 3, "Select your game image before importing content."},
      {"mod-select:2;resource-import:no-second-colon", 2, -1, ""},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<ZivoModel>();
    memset(m.get(), 0, sizeof(ZivoModel));
    // Each case gets a fresh zeroed model pointing at the same provider.
    m->mods = &provider;
    asked = -1;
    setenv("ORP_SCRIPT", c.script, 1);
    zivo_script_rewind();
    zivo_script_load();
    // One step per command: first mod-select, then resource-import.
    zivo_script_step(nullptr, m.get());
    zivo_script_step(nullptr, m.get());
    EXPECT_EQ(m->mods_feature_index, c.feature) << c.script;
    // In the first case feature_get is asked for the picked index 3. In the second case the
    // malformed argument stops before any query, so asked stays -1 and the status stays empty.
    EXPECT_EQ(asked, c.asked) << c.script;
    EXPECT_STREQ(m->mods_status, c.status) << c.script;
  }
  zivo_script_rewind();
  unsetenv("ORP_SCRIPT");
}

// Each case starts from a zeroed model, so only the fields it sets decide which reason is reported
// first.
TEST(LauncherPlay, DisabledReasonIsTheFirstThatApplies) {
  ZivoPlatformProfile disc{};
  disc.disc_based = 1;
  struct Case {
    const char* name;
    void (*set)(ZivoModel*, ZivoPlatformProfile*);
    const char* want;
  } cases[] = {
      {"no game", [](ZivoModel*, ZivoPlatformProfile*) {}, "Select a valid ROM first"},
      {"size unknown",
       [](ZivoModel* m, ZivoPlatformProfile*) {
         m->game_selected = 1;
         // A size text of "--" still counts as no valid game, even with a game selected.
         strcpy(m->game_size_text, "--");
       },
       "Select a valid ROM first"},
      {"named BIOS",
       [](ZivoModel* m, ZivoPlatformProfile*) {
         m->bios_required = 1;
         m->bios_name = "SCPH-1001";
       },
       "Select the SCPH-1001 first"},
      {"BIOS not needed by the user",
       [](ZivoModel* m, ZivoPlatformProfile*) {
         m->bios_required = 1;
         m->bios_name = "SCPH-1001";
         // This flag replaces the BIOS name in the message with the generic BIOS/OpenBIOS wording.
         m->bios_user_not_needed = 1;
       },
       "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
      {"disc unverified",
       [](ZivoModel* m, ZivoPlatformProfile* p) {
         m->game_selected = 1;
         strcpy(m->game_size_text, "650 MB");
         m->profile = p;
         m->file_word = "disc";
         // Verdict 3 under a disc-based profile blocks PLAY until the disc is verified.
         m->disc_verdict = 3;
       },
       "Select a verified disc first"},
      {"job",
       [](ZivoModel* m, ZivoPlatformProfile*) {
         m->game_selected = 1;
         strcpy(m->game_size_text, "1 MB");
         m->job_running = 1;
       },
       "Wait for the current setup job to finish"},
      {"game file's message under its verdict",
       [](ZivoModel* m, ZivoPlatformProfile*) {
         m->game_selected = 1;
         strcpy(m->game_size_text, "1 MB");
         // An unknown verdict gives the title "ROM not recognized", followed by a newline and the
         // file's own message.
         m->rom_verdict = kRomUnknown;
         strcpy(m->rom_message, "This file matches no known dump.");
       },
       "ROM not recognized\nThis file matches no known dump."},
      {"fallback",
       [](ZivoModel* m, ZivoPlatformProfile*) {
         m->game_selected = 1;
         strcpy(m->game_size_text, "1 MB");
       },
       "Select a valid ROM first"},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<ZivoModel>();
    memset(m.get(), 0, sizeof(ZivoModel));
    c.set(m.get(), &disc);
    // Room for a verdict title plus a long file message.
    char why[1200];
    zivo_play_disabled_reason(m.get(), why, sizeof why);
    EXPECT_STREQ(why, c.want) << c.name;
  }
}

TEST(LauncherText, Utf8EncodeLengthsAndBytes) {
  struct Case {
    uint32_t cp;
    const char* bytes;
  } cases[] = {{0x41, "A"}, {0xF6, "\xC3\xB6"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    // The buffer has no terminator, so the bytes are compared with memcmp over the returned length
    // only.
    char out[4];
    int n = zivo_utf8_encode(c.cp, out);
    // The assert ends the case before memcmp could compare a wrong number of bytes.
    ASSERT_EQ(n, (int)strlen(c.bytes));
    EXPECT_EQ(memcmp(out, c.bytes, n), 0) << std::hex << c.cp;
  }
}

TEST(LauncherAssets, AssetPathJoinsRelativePathsToTheProgramFolder) {
  char folder[1024] = "";
  // The expected joined paths are built from this folder, so it must resolve.
  ASSERT_TRUE(zivo_program_folder(folder, sizeof folder));
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"assets/img/flags.png", std::string(folder) + "/assets/img/flags.png"},
      {"C:\\games\\art\\box.png", "C:/games/art/box.png"},   // a drive path: slashes turned, nothing joined
      {"\\\\server\\share\\box.png", "//server/share/box.png"},  // a network path likewise
      {"/usr/share/box.png", "/usr/share/box.png"},
      {"C:", std::string(folder) + "/C:"},                   // two characters are no drive path
      {nullptr, folder},
  };
  // A null input yields the program folder itself. The results are compared as std::string.
  for (const Case& c : cases) EXPECT_EQ(zivo_asset_path(c.in), c.want) << (c.in ? c.in : "(null)");
}
