// The first-run setup in a build that found its project tree, through the rig's `toolchain`
// scenario on a private X server: the generated sources' marker is missing, so the setup opens on
// its files page (Debian's cmake, compiler and Python make the tool chain ready); Generate runs
// the tree's generator with live progress; a generator that reports a wrong dump reopens the
// setup with its error, one that succeeds chains the scheduled rebuild and the launcher returns 3
// with the helper script as the program to start.
#include "launcher/rig/rig_client.h"
#include "launcher/rig/rig_pixels.h"
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

// The generator: records its arguments, prints JSON progress, exits with GEN_EXIT.
const char* kGenerator =
    "import json, os, sys, time\n"
    "open(os.environ['GEN_ARGV'], 'w').write(json.dumps(sys.argv[1:]))\n"
    "print('{\"event\":\"phase\",\"phase\":\"scan\",\"message\":\"Reading the ROM\",\"pct\":0.25}', flush=True)\n"
    "time.sleep(0.1)\n"
    "print('{\"event\":\"phase\",\"phase\":\"emit\",\"message\":\"Writing bank 00\",\"pct\":0.5}', flush=True)\n"
    "time.sleep(0.1)\n"
    "sys.exit(int(os.environ.get('GEN_EXIT', '0')))\n";

class SetupRig : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    dir = test_temp_dir("setup_rig");
    root = dir + "/proj tree";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/quartzline");
    std::filesystem::create_directories(root + "/recomp");
    std::ofstream(root + "/quartzline/quartzline_cli.py") << kGenerator;
    std::ofstream(root + "/recomp/bank00.cfg") << "";
  }
  std::vector<std::string> env(const std::string& script, int gen_exit) const {
    std::vector<std::string> e = rig_env(x(), script);
    e.push_back("QUARTZLINE_PROJECT_ROOT=" + root);
    e.push_back("GEN_ARGV=" + dir + "/argv.json");
    e.push_back("GEN_EXIT=" + std::to_string(gen_exit));
    return e;
  }
  bool item_starting(const RigOutcome& o, const std::string& prefix) const {
    for (const auto& [label, rect] : o.items)
      if (label.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string dir, root;
};

TEST_F(SetupRig, GenerateFailsWithTheWrongDumpThenSucceedsAndAsksForTheRebuild) {
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("toolchain", rom, env("wait:3;quit", 0), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("Setup required")) << look.output;  // the files page, not the tool-chain page
  EXPECT_FALSE(look.has("Next##tc_next")) << look.output;
  ASSERT_TRUE(look.has("Generate & rebuild\u2026")) << look.output;
  const std::string generate = look.click("Generate & rebuild\u2026");

  // Exit 3: the wrong dump. The working modal showed the generator's progress; the setup is back.
  RigOutcome wrong = rig_run("toolchain", rom, env("wait:3;" + generate + ";wait:60;quit", 3), dir);
  ASSERT_EQ(wrong.exit_code, 0) << wrong.output;
  EXPECT_EQ(wrong.result, 1) << wrong.output;
  EXPECT_TRUE(item_starting(wrong, "progress: ")) << wrong.output;
  EXPECT_TRUE(wrong.has("error: ROM verification failed (wrong dump).")) << wrong.output;
  EXPECT_TRUE(wrong.has("Setup required")) << wrong.output;
  std::ifstream argv(dir + "/argv.json");
  std::string args((std::istreambuf_iterator<char>(argv)), std::istreambuf_iterator<char>());
  EXPECT_NE(args.find("rig_expected.sfc"), std::string::npos) << args;

  // Exit 0: sources ready, the rebuild is scheduled and the launcher ends asking for it.
  RigOutcome ok = rig_run("toolchain", rom, env("wait:3;" + generate + ";wait:300;quit", 0), dir);
  ASSERT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_EQ(ok.result, 3) << ok.output;
  size_t at = ok.output.find("[rig] relaunch=");
  ASSERT_NE(at, std::string::npos) << ok.output;
  std::string script = ok.output.substr(at + 15, ok.output.find('\n', at) - at - 15);
  EXPECT_TRUE(std::filesystem::exists(script)) << script;
}

// Without cmake on PATH (and no pack in the private home's caches) the tool-chain page comes
// first. With automatic download switched off and no zip, Next is disabled and says why; with it
// on, Next starts the install, which in a build naming no pinned download says so, and the page
// stays.
TEST_F(SetupRig, WithoutBuildToolsTheToolchainPageComesFirst) {
  const std::string empty = dir + "/no tools";
  std::filesystem::create_directories(empty);
  auto tools_env = [&](const std::string& script) {
    std::vector<std::string> e = env(script, 0);
    e.push_back("PATH=" + empty);
    e.push_back("HOME=" + dir);
    e.push_back("XDG_DATA_HOME=" + dir + "/data");
    return e;
  };
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("toolchain", rom, tools_env("wait:3;quit"), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("Next##tc_next")) << look.output;
  ASSERT_TRUE(look.has("Download latest portable toolchain##tc")) << look.output;
  EXPECT_FALSE(look.has("Setup required")) << look.output;
  const std::string untick = look.click("Download latest portable toolchain##tc");
  RigOutcome off = rig_run("toolchain", rom, tools_env("wait:3;" + untick + ";wait:3;quit"), dir);
  ASSERT_TRUE(off.has("Browse zip\u2026##tc")) << off.output;
  RigOutcome hover = rig_run("toolchain", rom,
                             tools_env("wait:3;" + untick + ";wait:3;" + off.click("Next##tc_next") +
                                       ";wait:3;" + off.click("Next##tc_next") + ";wait:3;quit"),
                             dir);
  EXPECT_EQ(hover.tooltip(), "Enable automatic download or select a toolchain zip") << hover.output;
  EXPECT_FALSE(hover.has("progress: Downloading portable cmake/clang\u2026")) << hover.output;
  RigOutcome next = rig_run("toolchain", rom, tools_env("wait:3;" + look.click("Next##tc_next") + ";wait:20;quit"), dir);
  ASSERT_EQ(next.exit_code, 0) << next.output;
  EXPECT_TRUE(item_starting(next, "error: No tool-chain download is configured in this build.")) << next.output;
  EXPECT_TRUE(next.has("Next##tc_next")) << next.output;
}

}  // namespace

namespace {

// The Mods screen over the host's provider: the header's Mods button opens it, the built-in
// high-resolution Mode 7 feature (on by default) is listed, unticking it turns the host's setting
// off and ticking it again on, "Disable all" turns it off, and PLAY from there commits and
// launches.
TEST_F(SetupRig, ModsScreenTogglesTheBuiltInFeatureAndPlayLaunches) {
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("snes", rom, env("wait:3;quit", 0), dir);
  ASSERT_TRUE(look.has("Mods")) << look.output;
  const std::string mods = look.click("Mods");
  RigOutcome screen = rig_run("snes", rom, env("wait:3;" + mods + ";wait:3;quit", 0), dir);
  ASSERT_TRUE(screen.has("feature:High-resolution Mode 7")) << screen.output;
  ASSERT_TRUE(screen.has("Disable all")) << screen.output;
  EXPECT_NE(screen.output.find("[rig] config mode7_enabled=1"), std::string::npos) << screen.output;
  const std::string tick = screen.click("feature:High-resolution Mode 7");
  RigOutcome off = rig_run("snes", rom, env("wait:3;" + mods + ";wait:3;" + tick + ";wait:3;quit", 0), dir);
  EXPECT_NE(off.output.find("[rig] config mode7_enabled=0"), std::string::npos) << off.output;
  RigOutcome on =
      rig_run("snes", rom, env("wait:3;" + mods + ";wait:3;" + tick + ";wait:3;" + tick + ";wait:3;quit", 0), dir);
  EXPECT_NE(on.output.find("[rig] config mode7_enabled=1"), std::string::npos) << on.output;
  RigOutcome all = rig_run("snes", rom, env("wait:3;" + mods + ";wait:3;" + screen.click("Disable all") + ";wait:3;quit", 0), dir);
  EXPECT_NE(all.output.find("[rig] config mode7_enabled=0"), std::string::npos) << all.output;
  EXPECT_TRUE(all.has("status: All mod features disabled. Changes apply on PLAY.")) << all.output;
  // The feature's integer option: its step field's "+" sets the host's Mode 7 detail one higher.
  ASSERT_TRUE(screen.has("option:HD detail")) << screen.output;
  const RigRect field = screen.items.at("option:HD detail");
  auto scale_of = [](const RigOutcome& o) {
    size_t at = o.output.find("mode7_scale=");
    return at == std::string::npos ? -1 : atoi(o.output.c_str() + at + 12);
  };
  const int scale = scale_of(screen);
  ASSERT_GE(scale, 1) << screen.output;
  char plus[64];
  snprintf(plus, sizeof plus, "click:%d,%d", (int)(field.x1 - 8), (int)((field.y0 + field.y1) / 2));
  RigOutcome higher = rig_run("snes", rom, env("wait:3;" + mods + ";wait:3;" + std::string(plus) + ";wait:3;quit", 0), dir);
  EXPECT_EQ(scale_of(higher), scale + 1) << higher.output;
  RigOutcome play = rig_run("snes", rom, env("wait:3;" + mods + ";wait:3;" + look.click("PLAY") + ";wait:20;quit", 0), dir);
  EXPECT_EQ(play.result, 0) << play.output;
  EXPECT_EQ(play.path, "rig_expected.sfc") << play.output;
}

}  // namespace

namespace {

// PLAY with a provider that prepares the launch in the background: the preparing window shows
// the commit's progress and the game launches when it ends, without another click; Cancel ends
// it with "Preparation canceled." on the Mods screen and no launch.
TEST_F(SetupRig, PreparationJobShowsProgressAndCancels) {
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("mods-fake", rom, env("wait:3;quit", 0), dir);
  ASSERT_TRUE(look.has("PLAY")) << look.output;
  RigOutcome play = rig_run("mods-fake", rom, env("wait:3;" + look.click("PLAY") + ";wait:3000;quit", 0), dir);
  EXPECT_EQ(play.result, 0) << play.output;
  EXPECT_EQ(play.path, "rig_expected.sfc");
  EXPECT_TRUE(play.has("Preparing game##launch_commit")) << play.output;
  bool progress = false;
  for (const auto& [label, rect] : play.items) progress |= label.rfind("progress: Copying file ", 0) == 0;
  EXPECT_TRUE(progress) << play.output;
  RigOutcome seen = rig_run("mods-fake", rom, env("wait:3;" + look.click("PLAY") + ";wait:10;quit", 0), dir);
  ASSERT_TRUE(seen.has("Cancel")) << seen.output;
  RigOutcome cancel = rig_run(
      "mods-fake", rom, env("wait:3;" + look.click("PLAY") + ";wait:10;" + seen.click("Cancel") + ";wait:20;quit", 0), dir);
  EXPECT_EQ(cancel.result, 1) << cancel.output;
  EXPECT_TRUE(cancel.has("status: Preparation canceled.")) << cancel.output;
}

}  // namespace

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// PLAY with an enabled ROM patch launches a patched copy in the cache folder, named by both
// digests, and leaves the game file as it was; a BPS patch made for another source keeps the
// launcher open on the Mods screen with its refusal.
TEST_F(SetupRig, AnEnabledPatchLaunchesThePreparedCopy) {
  std::filesystem::create_directories(dir + "/patch_cache");
  // IPS: one byte $5A at offset $000100.
  std::ofstream(dir + "/fix.ips", std::ios::binary) << std::string("PATCH\x00\x01\x00\x00\x01\x5A" "EOF", 14);
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  std::vector<std::string> e = env("wait:3;quit", 0);
  e.push_back("RIG_PATCH=" + dir + "/fix.ips");
  RigOutcome look = rig_run("patch", rom, e, dir);
  ASSERT_TRUE(look.has("PLAY")) << look.output;
  e = env("wait:3;" + look.click("PLAY") + ";wait:30;quit", 0);
  e.push_back("RIG_PATCH=" + dir + "/fix.ips");
  RigOutcome play = rig_run("patch", rom, e, dir);
  EXPECT_EQ(play.result, 0) << play.output;
  ASSERT_EQ(play.path.rfind("patch_cache/", 0), 0u) << play.output;
  EXPECT_EQ(play.path.size(), std::string("patch_cache/").size() + 40 + 1 + 40 + 4) << play.path;
  std::string original = slurp(dir + "/rig_expected.sfc"), copy = slurp(dir + "/" + play.path);
  ASSERT_EQ(copy.size(), original.size());
  EXPECT_EQ(copy[0x100], '\x5A');
  original[0x100] = '\x5A';
  EXPECT_TRUE(copy == original);  // only the patched byte differs

  // A BPS patch for a 4-byte source: refused, the launcher stays on the Mods screen.
  std::ofstream(dir + "/other.bps", std::ios::binary) << std::string("BPS1\x84\x84\x80", 7) << std::string(12, '\0');
  e = env("wait:3;" + look.click("PLAY") + ";wait:10;quit", 0);
  e.push_back("RIG_PATCH=" + dir + "/other.bps");
  RigOutcome refused = rig_run("patch", rom, e, dir);
  EXPECT_EQ(refused.result, 1) << refused.output;
  EXPECT_TRUE(refused.has("status: Patch rejected: wrong source, invalid data, or checksum failure.")) << refused.output;
}

}  // namespace

namespace {

// A screenshot's ink inside a recorded rectangle: a pixel is ink when its brightness (the sum of
// its channels) stands more than 150 from the rectangle's commonest brightness (its face).
struct Ink {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<bool> on;
  bool at(int x, int y) const { return on[(size_t)y * w + x]; }
};

Ink ink_in(const std::string& png, RigRect r, int inset) {
  Ink ink;
  int pw = 0, ph = 0;
  unsigned char* px = stbi_load(png.c_str(), &pw, &ph, nullptr, 3);
  if (!px) return ink;
  ink.x0 = std::max(0, (int)r.x0 + inset);
  ink.y0 = std::max(0, (int)r.y0 + inset);
  ink.w = std::min(pw, (int)r.x1 - inset) - ink.x0;
  ink.h = std::min(ph, (int)r.y1 - inset) - ink.y0;
  if (ink.w <= 0 || ink.h <= 0) {
    stbi_image_free(px);
    return Ink{};
  }
  std::vector<int> level((size_t)ink.w * ink.h), count(766);
  for (int y = 0; y < ink.h; ++y)
    for (int x = 0; x < ink.w; ++x) {
      const unsigned char* p = px + ((size_t)(ink.y0 + y) * pw + ink.x0 + x) * 3;
      level[(size_t)y * ink.w + x] = p[0] + p[1] + p[2];
      ++count[p[0] + p[1] + p[2]];
    }
  int face = (int)(std::max_element(count.begin(), count.end()) - count.begin());
  for (int v : level) ink.on.push_back(std::abs(v - face) > 150);
  stbi_image_free(px);
  return ink;
}

// The runs of columns holding ink (glyphs, or words where letters touch) within rows [y0, y1),
// each with its ink's top and bottom row.
struct InkRun {
  int x0, x1, top, bottom;
};
std::vector<InkRun> runs(const Ink& ink, int y0, int y1) {
  std::vector<InkRun> out;
  for (int x = 0; x < ink.w; ++x) {
    int top = -1, bottom = -1;
    for (int y = std::max(0, y0); y < std::min(ink.h, y1); ++y)
      if (ink.at(x, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) continue;
    if (!out.empty() && out.back().x1 == x - 1) {
      out.back().x1 = x;
      out.back().top = std::min(out.back().top, top);
      out.back().bottom = std::max(out.back().bottom, bottom);
    } else {
      out.push_back({x, x, top, bottom});
    }
  }
  return out;
}

// What the player reads: "…" and "—" drawn as the font's own signs, not as the "?" that a font
// without them shows. A "?" is one glyph that reaches from the capital height to the baseline; the
// ellipsis is three separate dots on the baseline and the dash one thin bar as wide as a letter.
TEST_F(SetupRig, EllipsisAndDashAreDrawnAsTheirSigns) {
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome gen = rig_run("toolchain", rom, env("wait:3;shot:gen.png;quit", 0), dir);
  ASSERT_TRUE(gen.has("Generate & rebuild\u2026")) << gen.output;
  Ink button = ink_in(dir + "/gen.png", gen.items["Generate & rebuild\u2026"], 2);
  ASSERT_GT(button.w, 0);
  std::vector<InkRun> g = runs(button, 0, button.h);
  ASSERT_GE(g.size(), 6u) << gen.output;
  const InkRun& capital = g.front();  // the "G"
  int cap = capital.bottom - capital.top;
  ASSERT_GE(cap, 8);
  for (size_t i = g.size() - 3; i < g.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(g[i].x1 - g[i].x0, 4);                           // a dot, not a glyph's width
    EXPECT_GT(g[i].top, capital.top + cap / 2);                 // ink only low down
    EXPECT_NEAR(g[i].bottom, capital.bottom, 1);                // on the baseline
  }

  std::vector<std::string> e = rig_env(x(), "wait:3;shot:bios.png;quit");
  e.push_back("RIG_FORCE_SETUP=1");
  RigOutcome bios = rig_run("psx-bios", {}, e, dir);
  const std::string hint = "hint: Optional \u2014 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
  ASSERT_TRUE(bios.has(hint)) << bios.output;
  RigRect first_line = bios.items[hint];
  first_line.y1 = std::min(first_line.y1, first_line.y0 + 22);
  Ink line = ink_in(dir + "/bios.png", first_line, 0);
  ASSERT_GT(line.w, 0);
  std::vector<InkRun> words = runs(line, 0, line.h);
  ASSERT_GE(words.size(), 3u);
  int word_top = line.h, word_bottom = 0;
  for (const InkRun& r : words) word_top = std::min(word_top, r.top), word_bottom = std::max(word_bottom, r.bottom);
  bool dash = false;
  for (size_t i = 1; i < words.size() && i < 12; ++i) {
    const InkRun& r = words[i];
    if (r.bottom - r.top <= 2 && r.x1 - r.x0 >= 10 && r.top > word_top + 3 && r.bottom < word_bottom - 3) dash = true;
  }
  EXPECT_TRUE(dash) << "no thin bar after \"Optional\"";
}

// The save row's "no save yet" is drawn whole, and ends left of the Import button at the loaded
// font's width.
TEST_F(SetupRig, NoSaveYetEndsLeftOfImport) {
  std::filesystem::remove(dir + "/rig_save.srm");
  RigOutcome o = rig_run("snes", {"--rom", "rig_expected.sfc"}, env("wait-item:save: none;wait:2;shot:save.png;quit", 0), dir);
  ASSERT_TRUE(o.has("save: none") && o.has("Import")) << o.output;
  RigRect text = o.items["save: none"], import = o.items["Import"];
  RigRect row{text.x0, text.y0, import.x0, text.y1};
  Ink ink = ink_in(dir + "/save.png", row, 0);
  ASSERT_GT(ink.w, 0);
  std::vector<InkRun> r = runs(ink, 0, ink.h);
  ASSERT_GE(r.size(), 3u);  // "no", "save", "yet" (letters may join into words)
  EXPECT_LT(ink.x0 + r.back().x1, (int)import.x0 - 2);
  EXPECT_GT(r.back().x1 - r.front().x0, 60);
  // The whole text, not a cut one: the "y" of "yet", the one letter reaching below the baseline
  // that "no" sits on, is drawn, and the text does not end in the dots of a cut one.
  int lowest = 0;
  for (const InkRun& run : r) lowest = std::max(lowest, run.bottom);
  EXPECT_GT(lowest, r.front().bottom + 1) << "no descender: the \"y\" of \"yet\" is not drawn";
  EXPECT_GT(r.back().x1 - r.back().x0, 4) << "the text ends in a dot: cut";
}

// Importing a battery save on a fresh install, through the save row's Import and the built-in
// file browser: the saves folder is made, a file of the game's SRAM size (8 KiB) becomes the
// save and the row says so; a 6-byte file is refused with the reason and the save stays as it was.
TEST_F(SetupRig, SaveImportOnAFreshInstallChecksTheSize) {
  std::filesystem::remove_all(dir + "/saves");
  std::ofstream(dir + "/good.srm", std::ios::binary) << std::string(8192, 'G');
  std::ofstream(dir + "/bad.srm", std::ios::binary) << std::string(6, 'B');
  auto run = [&](const std::string& script) {
    std::vector<std::string> e = env(script, 0);
    e.push_back("RIG_SAVE_PATH=saves/game.srm");
    e.push_back("RIG_SRAM_LOG2=3");  // 1 KiB << 3: 8,192 bytes
    e.push_back("PATH=" + dir + "/nopicker");  // no desktop chooser: the built-in browser
    return rig_run("snes", {"--rom", "rig_expected.sfc"}, e, dir);
  };
  RigOutcome look = run("wait-item:Import;quit");
  ASSERT_TRUE(look.has("Import")) << look.output;
  // The browser sizes itself on its first frames and is centred after them.
  const std::string open = "wait-item:Import;" + look.click("Import") + ";wait-item:entry:good.srm;wait:5;";
  RigOutcome browser = run(open + "quit");
  ASSERT_TRUE(browser.has("entry:good.srm") && browser.has("entry:bad.srm") && browser.has("Use selected file"))
      << browser.output;

  // A 6-byte file first, while the install is still fresh: refused with the reason.
  const std::string refusal = "save import refused: " + dir +
                              "/bad.srm holds 6 bytes; this game's battery save holds 8192. It was not imported.";
  RigOutcome bad = run(open + browser.click("entry:bad.srm") + ";wait:2;" + browser.click("Use selected file") +
                       ";wait-item:" + refusal.substr(0, refusal.find(';')) + "*;quit");
  ASSERT_EQ(bad.exit_code, 0) << bad.output;
  EXPECT_TRUE(bad.has(refusal)) << bad.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/saves/game.srm"));

  RigOutcome good = run(open + browser.click("entry:good.srm") + ";wait:2;" + browser.click("Use selected file") +
                        ";wait-item:save import: Imported " + dir + "/good.srm as the battery save.;quit");
  ASSERT_EQ(good.exit_code, 0) << good.output;
  EXPECT_TRUE(good.has("save import: Imported " + dir + "/good.srm as the battery save.")) << good.output;
  EXPECT_TRUE(desk_read(dir + "/saves/game.srm") == std::string(8192, 'G'));
}

// Enter in the built-in browser's File field accepts the file, as "Use selected file" does.
TEST_F(SetupRig, EnterInTheBrowsersFileFieldAcceptsTheFile) {
  std::filesystem::remove_all(dir + "/saves");
  std::ofstream(dir + "/good.srm", std::ios::binary) << std::string(8192, 'E');
  auto run = [&](const std::string& script) {
    std::vector<std::string> e = env(script, 0);
    e.push_back("RIG_SAVE_PATH=saves/game.srm");
    e.push_back("RIG_SRAM_LOG2=3");
    e.push_back("PATH=" + dir + "/nopicker");
    return rig_run("snes", {"--rom", "rig_expected.sfc"}, e, dir);
  };
  RigOutcome look = run("wait-item:Import;quit");
  const std::string open = "wait-item:Import;" + look.click("Import") + ";wait-item:entry:good.srm;wait:5;";
  RigOutcome browser = run(open + "quit");
  ASSERT_TRUE(browser.has("entry:good.srm") && browser.has("Name field")) << browser.output;
  RigOutcome entered = run(open + browser.click("entry:good.srm") + ";wait:2;" + browser.click("Name field") +
                           ";wait:2;key:Return;wait-item:save import: Imported " + dir +
                           "/good.srm as the battery save.;quit");
  ASSERT_EQ(entered.exit_code, 0) << entered.output;
  EXPECT_TRUE(entered.has("save import: Imported " + dir + "/good.srm as the battery save.")) << entered.output;
  EXPECT_TRUE(desk_read(dir + "/saves/game.srm") == std::string(8192, 'E'));
}

// While Generate runs, the working modal's heading names the action, not "Setup".
TEST_F(SetupRig, TheWorkingModalNamesTheRunningAction) {
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("toolchain", rom, env("wait-item:Generate & rebuild\u2026;quit", 0), dir);
  ASSERT_TRUE(look.has("Generate & rebuild\u2026")) << look.output;
  // The job would remember the game beside the programs every launcher test shares.
  std::vector<std::string> e = env("wait-item:Generate & rebuild\u2026;" + look.click("Generate & rebuild\u2026") +
                                       ";wait-item:working: Generate & rebuild\u2026;quit",
                                   3);
  e.push_back("RIG_KEEP_CACHE=1");
  RigOutcome run = rig_run("toolchain", rom, e, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.has("working: Generate & rebuild\u2026")) << run.output;
  EXPECT_FALSE(run.has("working: Setup")) << run.output;
}

// The setup's texts follow the console of the title, whose name the profiles write in upper case;
// a PlayStation title needing a BIOS gets the BIOS step and, with a BIOS the build was not made
// with, the rebuild buttons.
TEST_F(SetupRig, SetupTextsFollowTheConsoleAndOfferTheBiosStep) {
  RigOutcome snes = rig_run("toolchain", {"--rom", "rig_expected.sfc"}, env("wait:3;quit", 0), dir);
  EXPECT_TRUE(snes.has("hint: Select your Super Nintendo ROM (.sfc / .smc).")) << snes.output;

  std::ofstream(dir + "/track.BIN") << "x";
  std::vector<std::string> e = rig_env(x(), "wait:3;quit");
  e.push_back("RIG_FORCE_SETUP=1");
  RigOutcome psx = rig_run("psx-bios", {"--rom", "track.BIN"}, e, dir);
  EXPECT_TRUE(psx.has("1. PlayStation BIOS (optional)")) << psx.output;
  EXPECT_TRUE(psx.has("Browse BIOS##setup")) << psx.output;
  EXPECT_TRUE(psx.has("Use OpenBIOS##setup")) << psx.output;
  EXPECT_TRUE(psx.has("warning: You picked a track image (.BIN). Prefer the matching .cue in the same folder so "
                      "multitrack discs are handled correctly."))
      << psx.output;

  e.push_back("RIG_BIOS=" + dir + "/retail.bin");
  RigOutcome rebuild = rig_run("psx-bios", {}, e, dir);
  EXPECT_TRUE(rebuild.has("Rebuild required for this BIOS")) << rebuild.output;
  EXPECT_TRUE(rebuild.has("Generate & rebuild")) << rebuild.output;
  EXPECT_TRUE(rebuild.has("Use OpenBIOS")) << rebuild.output;
}

}  // namespace

namespace {

// The setup's BIOS row with a long BIOS path shown: the path gives way, so that "Use OpenBIOS"
// is drawn whole inside the popup (its face reaches its own right end; the popup would cut off
// a button that runs past it).
TEST_F(SetupRig, UseOpenBiosStaysInsideThePopupWithAPathShown) {
  const std::string bios = dir + "/a rather long folder name for the console firmware/SCPH1001 retail dump.bin";
  std::vector<std::string> e = rig_env(x(), "wait-item:Use OpenBIOS##setup;wait:3;shot:bios_row.png;quit");
  e.push_back("RIG_FORCE_SETUP=1");
  e.push_back("RIG_BIOS=" + bios);
  RigOutcome o = rig_run("psx-bios", {}, e, dir);
  ASSERT_TRUE(o.has("Use OpenBIOS##setup") && o.has("Browse BIOS##setup")) << o.output;
  EXPECT_TRUE(rig_button_drawn_whole(dir + "/bios_row.png", o.items["Use OpenBIOS##setup"]));
}

}  // namespace
