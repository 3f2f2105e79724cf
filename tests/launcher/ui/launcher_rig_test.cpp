// The launcher window over the rig's scenarios on a private X server: controls found through the
// item recorder, clicked through the debug script as a player's pointer would.
#include "launcher/rig/rig_client.h"
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/kept_list.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

class LauncherRig : public XvfbSuite {
 protected:
  std::vector<std::string> env(const std::string& script, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> e = rig_env(x(), script);
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }
};

// The image the scenario expects makes PLAY ready: at UI scale 1 and 2 a click on its recorded
// rectangle launches it, and the launcher hands back its path.
TEST_F(LauncherRig, PlayFoundByTheRecorderLaunchesTheExpectedImage) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    std::string dir = test_temp_dir("rig_play");
    std::vector<std::string> more{"ORP_FORCE_SCALE=" + std::to_string(scale)};
    RigOutcome look = rig_run("snes", {"--rom", "rig_expected.sfc"}, env("wait:2;quit", more), dir);
    ASSERT_EQ(look.exit_code, 0) << look.output;
    EXPECT_EQ(look.result, 1) << look.output;  // the script's end closes: the host hears "quit"
    ASSERT_TRUE(look.has("PLAY")) << look.output;
    EXPECT_TRUE(look.tooltip().empty());
    RigOutcome play =
        rig_run("snes", {"--rom", "rig_expected.sfc"}, env("wait:2;" + look.click("PLAY", scale) + ";wait:30;quit", more), dir);
    ASSERT_EQ(play.exit_code, 0) << play.output;
    EXPECT_EQ(play.result, 0) << play.output;
    EXPECT_EQ(play.path, "rig_expected.sfc");
  }
}

// Another file is not the dump the title expects: PLAY stays disabled, a click does nothing, and
// hovering it shows the verdict's label over the game file's message.
TEST_F(LauncherRig, AnotherFileLeavesPlayDisabledWithItsFirstReason) {
  std::string dir = test_temp_dir("rig_other");
  std::ofstream(dir + "/other.sfc", std::ios::binary) << std::string(32768, '\x5a');  // one bank: an image in size
  RigOutcome look = rig_run("snes", {"--rom", "other.sfc"}, env("wait:2;quit"), dir);
  ASSERT_TRUE(look.has("PLAY")) << look.output;
  RigOutcome r = rig_run("snes", {"--rom", "other.sfc"}, env("wait:2;" + look.click("PLAY") + ";wait:5;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.result, 1) << r.output;
  EXPECT_EQ(r.path, "");
  // Verdict 4 with the word ROM; the host's describer finds no header in a file of one repeated
  // byte, so the message is the general one, naming the title and the dump it needs.
  std::string why = r.tooltip();
  EXPECT_EQ(why.rfind("ROM not recognized\nThis file matches no known dump: it may be another revision or region, "
                      "a hack, a translation or a bad dump. Rig Rally needs Rig Rally (JPN) (SHA-256 ",
                      0),
            0u)
      << why;
}

// The skip-launcher checkbox asks first; "Skip on Boot" sets the word the host writes as
// SkipLauncher = 1.
TEST_F(LauncherRig, SkipOnBootConfirmedChangesTheSkipWord) {
  std::string dir = test_temp_dir("rig_skip");
  RigOutcome look = rig_run("snes", {}, env("wait:2;quit"), dir);
  ASSERT_TRUE(look.has("Skip launcher on boot")) << look.output;
  std::string tick = look.click("Skip launcher on boot");
  RigOutcome ask = rig_run("snes", {}, env("wait:2;" + tick + ";wait:3;quit"), dir);
  ASSERT_TRUE(ask.has("Skip on Boot")) << ask.output;
  EXPECT_TRUE(ask.changed.empty()) << ask.output;  // asking changes nothing yet
  RigOutcome yes = rig_run("snes", {}, env("wait:2;" + tick + ";wait:3;" + ask.click("Skip on Boot") + ";wait:2;quit"), dir);
  ASSERT_EQ(yes.exit_code, 0) << yes.output;
  EXPECT_EQ(yes.changed["skip_launcher"], "0 -> 1") << yes.output;
  RigOutcome no = rig_run("snes", {}, env("wait:2;" + tick + ";wait:3;" + ask.click("Cancel") + ";wait:2;quit"), dir);
  EXPECT_TRUE(no.changed.empty()) << no.output;
}

// The smoke count closes the launcher after three frames: a close on its own (the host hears
// "quit"), a resume when it was opened over a running game.
TEST_F(LauncherRig, SmokeFramesCloseOrResume) {
  struct Case {
    const char* scenario;
    int result;
    const char* path;
  } cases[] = {{"snes", 1, ""}, {"snes_hosted", 0, "rig_expected.sfc"}};
  for (const Case& c : cases) {
    std::string dir = test_temp_dir("rig_smoke");
    std::vector<std::string> e = env("", {"ORP_SMOKE_FRAMES=3", "ORP_BOOT_TIMING=1"});
    RigOutcome r = rig_run(c.scenario, {"--rom", "rig_expected.sfc"}, e, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.result, c.result) << c.scenario << r.output;
    EXPECT_EQ(r.path, c.path) << c.scenario;
    EXPECT_NE(r.output.find("zivo:first_swap"), std::string::npos) << r.output;
  }
}

// The brightness of a screenshot's pixel (the sum of its channels), -1 outside.
struct Shot {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  explicit Shot(const std::string& path) { px = stbi_load(path.c_str(), &w, &h, nullptr, 3); }
  ~Shot() { stbi_image_free(px); }
  int at(int x, int y) const {
    if (!px || x < 0 || y < 0 || x >= w || y >= h) return -1;
    const unsigned char* p = px + ((size_t)y * w + x) * 3;
    return p[0] + p[1] + p[2];
  }
};

// At 1100 wide the game card fills the dashboard's 400-wide left column; at 800 the cards stack
// and it takes the whole width. The card's bordered edges show in the picture where the recorder
// saw them.
TEST_F(LauncherRig, DashboardPutsTheGameCardInALeftColumnOrFullWidth) {
  struct Case {
    const char* script;
    int window_w;
    float card_w;
  } cases[] = {
      {"wait:2;shot:d.png;quit", 1100, 400},
      // The window's padding each side; the stacked game and controller cards are taller than the
      // body, whose scrollbar (ImGui's 14) takes its width from the right.
      {"size:800x880;wait:3;shot:d.png;quit", 800, 800 - 2 * 24 - 14},
  };
  for (const Case& c : cases) {
    std::string dir = test_temp_dir("rig_dash");
    RigOutcome r = rig_run("snes", {"--rom", "rig_expected.sfc"}, env(c.script), dir);
    ASSERT_TRUE(r.has("game card")) << r.output;
    RigRect card = r.items["game card"];
    EXPECT_FLOAT_EQ(card.x0, 24) << c.window_w;
    EXPECT_FLOAT_EQ(card.x1 - card.x0, c.card_w) << c.window_w;
    Shot shot(dir + "/d.png");
    ASSERT_EQ(shot.w, c.window_w);
    // Rows a third of the way down, where the scanlines leave two plain rows of three.
    int y = (int)(card.y0 + card.y1) / 2;
    y -= y % 3 - 1;
    EXPECT_GT(shot.at((int)card.x0, y), shot.at((int)card.x0 - 4, y) + 20) << c.window_w;
    // The right border against the background beside it (or, with the scrollbar there, against
    // the card's inside).
    if (c.window_w == 1100)
      EXPECT_GT(shot.at((int)card.x1 - 1, y), shot.at((int)card.x1 + 4, y) + 20) << c.window_w;
    else
      EXPECT_GT(shot.at((int)card.x1 - 1, y), shot.at((int)card.x1 - 6, y) + 20) << c.window_w;
  }
}

// The game card's verdict line: the expected image is verified (ok, check mark); another file is
// not recognised (warn, cross) and offers "Copy details" under its message.
TEST_F(LauncherRig, GameCardShowsTheVerdictOfTheChosenFile) {
  std::string dir = test_temp_dir("rig_verdict");
  std::ofstream(dir + "/other.sfc", std::ios::binary) << std::string(32768, '\x5a');  // one bank: an image in size
  RigOutcome ok = rig_run("snes", {"--rom", "rig_expected.sfc"}, env("wait:2;quit"), dir);
  EXPECT_TRUE(ok.has("verdict:ok:ROM verified")) << ok.output;
  EXPECT_FALSE(ok.has("Copy details"));
  RigOutcome other = rig_run("snes", {"--rom", "other.sfc"}, env("wait:2;quit"), dir);
  EXPECT_TRUE(other.has("verdict:warn:ROM not recognized")) << other.output;
  EXPECT_TRUE(other.has("Copy details")) << other.output;
}

// The built-in browser by script (this machine has no desktop chooser): the game card's
// "(built-in)" button, a typed folder, Up, a picked file and its confirm; the chosen game is
// selected and identified.
TEST_F(LauncherRig, BuiltInBrowserChoosesTheGame) {
  std::string dir = test_temp_dir("rig_browser");
  std::vector<std::string> more{"PATH=" + dir};  // no zenity: the browser serves requests
  std::vector<std::string> args{"--rom", "other.sfc"};
  std::ofstream(dir + "/other.sfc", std::ios::binary) << std::string(32768, '\x5a');  // one bank: an image in size
  RigOutcome a = rig_run("snes", args, env("wait:2;quit", more), dir);
  const std::string builtin = "Browse For ROM (built-in)";
  ASSERT_TRUE(a.has(builtin)) << a.output;
  EXPECT_TRUE(a.has("picker: No desktop file picker (zenity) found.")) << a.output;  // the one chooser it has
  EXPECT_TRUE(a.has("verdict:warn:ROM not recognized")) << a.output;
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/sub/inner").c_str(), 0755), 0);
  std::ifstream in(dir + "/rig_expected.sfc", std::ios::binary);
  std::ofstream(dir + "/sub/game.sfc", std::ios::binary) << in.rdbuf();
  std::ofstream(dir + "/sub/notes.txt") << "not a game";
  // The browser opens in the game file's folder; the typed part goes on after it.
  std::string open = "wait:2;" + a.click(builtin) + ";wait:3;";
  RigOutcome b = rig_run("snes", args, env(open + "quit", more), dir);
  ASSERT_TRUE(b.has("Folder field")) << b.output;
  EXPECT_TRUE(b.has("entry:other.sfc")) << b.output;
  auto type_folder = [&](const std::string& tail) {
    return b.click("Folder field") + ";wait:1;key:End;text:" + tail + ";key:Return;wait:3;";
  };
  RigOutcome c = rig_run("snes", args, env(open + type_folder("/sub") + "quit", more), dir);
  ASSERT_TRUE(c.has("entry:game.sfc")) << c.output;
  EXPECT_TRUE(c.has("entry:inner"));
  EXPECT_FALSE(c.has("entry:notes.txt"));  // filtered out by the ROM patterns
  RigOutcome d = rig_run("snes", args,
                         env(open + type_folder("/sub/inner") + b.click("Up") + ";wait:3;" +
                                 c.click("entry:game.sfc") + ";wait:2;" + b.click("Use selected file") +
                                 ";wait:4;quit",
                             more),
                         dir);
  ASSERT_EQ(d.exit_code, 0) << d.output;
  EXPECT_TRUE(d.has("verdict:ok:ROM verified")) << d.output;  // the callback selected and identified it
}

// SRAM Import through the built-in browser: a typed path replaces the save, the old one stays as
// ".bak" and in the kept folder; Clear keeps its copy in the kept folder and removes the save.
TEST_F(LauncherRig, SramImportAndClearKeepTheOldSave) {
  std::string dir = test_temp_dir("rig_sram");
  // The game's battery save holds 8 KiB: saves of that size.
  std::vector<std::string> more{"PATH=" + dir, "RIG_SRAM_LOG2=3"};
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  const std::string kOld = "OLD SAVE" + std::string(8184, 'o'), kNew = "NEW SAVE" + std::string(8184, 'n');
  std::ofstream(dir + "/rig_save.srm", std::ios::binary) << kOld;
  std::ofstream(dir + "/new.srm", std::ios::binary) << kNew;
  RigOutcome a = rig_run("snes", rom, env("wait:2;quit", more), dir);
  ASSERT_TRUE(a.has("Import")) << a.output;
  bool named = false;  // the name, shortened with "…" where the card is narrow
  for (const auto& [label, r] : a.items) named |= label.rfind("save: rig_sav", 0) == 0;
  EXPECT_TRUE(named) << a.output;
  std::string import = "wait:2;" + a.click("Import") + ";wait:3;";
  RigOutcome b = rig_run("snes", rom, env(import + "quit", more), dir);
  ASSERT_TRUE(b.has("Use selected file")) << b.output;
  RigOutcome c =
      rig_run("snes", rom, env(import + "text:" + dir + "/new.srm;wait:2;" + b.click("Use selected file") + ";wait:3;quit", more), dir);
  ASSERT_EQ(c.exit_code, 0) << c.output;
  EXPECT_TRUE(desk_read(dir + "/rig_save.srm") == kNew) << c.output;
  EXPECT_TRUE(desk_read(dir + "/rig_save.srm.bak") == kOld);
  RigOutcome d = rig_run("snes", rom, env("wait:2;" + a.click("Clear") + ";wait:3;quit", more), dir);
  ASSERT_EQ(d.exit_code, 0) << d.output;
  EXPECT_TRUE(d.has("save: none")) << d.output;
  EXPECT_TRUE(d.has("Clear (disabled)"));
  // Clear's copy goes where the game never loads it, beside Import's; the backup Import made stays
  // as it was.
  std::vector<std::string> kept = kept_bytes(dir + "/kept", "rig_save.srm");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0] == kOld);
  EXPECT_TRUE(kept[1] == kNew);
  EXPECT_TRUE(desk_read(dir + "/rig_save.srm.bak") == kOld);
  EXPECT_NE(access((dir + "/rig_save.srm").c_str(), F_OK), 0);
}

// ZIVOKIT_PICKER_SELFTEST: one desktop chooser, three lines, and no launcher window.
TEST_F(LauncherRig, PickerSelfTestRunsOneChooserAndOpensNoWindow) {
  std::string dir = test_temp_dir("rig_selftest");
  std::string script = dir + "/zenity";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << dir << "/picked.sfc'\n";
  chmod(script.c_str(), 0755);
  RigOutcome r = rig_run("snes", {}, env("", {"ZIVOKIT_PICKER_SELFTEST=1", "PATH=" + dir + ":/usr/bin:/bin"}), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.result, 2);  // "unavailable": the host chooses the game without the launcher
  EXPECT_NE(r.output.find("[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[" + dir +
                          "/picked.sfc]\n[picker-selftest] builtin_fallback=no\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("[launcher] SDL runtime"), std::string::npos);  // no window was opened
}

// The main window's screens a title may add: the dashboard names Assist Tools and Credits when
// the title offers them, the credits screen says when the title brought none, and the system
// page's "Optimize FMV Playback" asks before it starts anything.
TEST_F(LauncherRig, CreditsAssistToolsAndTheFmvConfirmation) {
  std::string dir = test_temp_dir("rig_screens");
  RigOutcome dash = rig_run("all-offers", {"--rom", "rig_expected.sfc"}, env("wait:3;quit"), dir);
  ASSERT_EQ(dash.exit_code, 0) << dash.output;
  EXPECT_TRUE(dash.has("Assist Tools")) << dash.output;
  EXPECT_FALSE(dash.has("Credits")) << dash.output;  // the title brings no credits text
  RigOutcome credits = rig_run("snes", {"--rom", "rig_expected.sfc"}, env("wait:2;view:credits;wait:3;quit"), dir);
  EXPECT_TRUE(credits.has("credits: Credits have not been supplied for this title.")) << credits.output;

  std::vector<std::string> more{"RIG_FMV=1", "RIG_BIOS=" + dir + "/bios.bin"};
  std::ofstream(dir + "/bios.bin") << std::string(512 * 1024, '\0');
  RigOutcome page = rig_run("psx-bios", {"--rom", "rig_expected.sfc"}, env("wait:2;view:settings;wait:3;quit", more), dir);
  ASSERT_TRUE(page.has("Optimize FMV Playback")) << page.output;
  RigOutcome ask = rig_run("psx-bios", {"--rom", "rig_expected.sfc"},
                           env("wait:2;view:settings;wait:3;" + page.click("Optimize FMV Playback") + ";wait:3;quit", more), dir);
  EXPECT_TRUE(ask.has("Optimize FMV Playback?")) << ask.output;
  EXPECT_TRUE(ask.has("Start training")) << ask.output;
  EXPECT_TRUE(ask.has("Cancel##fmv")) << ask.output;
}

}  // namespace
