// The settings screen of the program's launcher on a private X server: the rows each title's
// offers bring, found through the item recorder, and edits that reach config.ini and the settings
// the host gets back.
#include "launcher/rig/rig_client.h"
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

class SettingsRig : public XvfbSuite {
 protected:
  std::vector<std::string> env(const std::string& script) const { return rig_env(x(), script); }
  // The settings screen, open for a few frames, then SCRIPT.
  RigOutcome settings(const std::string& scenario, const std::string& dir, const std::string& script = "") {
    return rig_run(scenario, {"--host-config"}, env("wait:2;view:settings;wait:4;" + script + "quit"), dir);
  }
};

// The labels of recorded rows ("row:NAME") of one column (x0 within 200 pixels of X0), top to bottom.
std::vector<std::string> rows_in_order(const RigOutcome& r, float x0) {
  std::vector<std::pair<float, std::string>> rows;
  for (const auto& [label, rect] : r.items)
    if (label.rfind("row:", 0) == 0 && rect.x0 >= x0 - 1 && rect.x0 < x0 + 200) rows.push_back({rect.y0, label.substr(4)});
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> names;
  for (const auto& [y, name] : rows) names.push_back(name);
  return names;
}

// The settings words the DISPLAY and AUDIO pages of this title edit.
const char* const kPageWords[] = {"window_scale", "renderer_index", "fullscreen", "linear_filter", "frame_blend",
                                  "vsync_setting", "runahead_frames", "audio_freq", "volume"};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The host's offers for this title: DISPLAY with its seven rows, AUDIO with two, and the fourteen
// hotkeys of the SNES mask with the in-game launcher, three to a row at this width.
TEST_F(SettingsRig, SnesSettingsShowTheRowsTheHostOffers) {
  std::string dir = test_temp_dir("rig_settings");
  RigOutcome r = settings("snes", dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("section:DISPLAY")) << r.output;
  float display_x = r.items["section:DISPLAY"].x0, audio_x = r.items["section:AUDIO"].x0;
  EXPECT_EQ(rows_in_order(r, display_x),
            (std::vector<std::string>{"Window scale", "Renderer", "Fullscreen", "Linear filtering", "Frame blending",
                                      "VSync", "Run-ahead"}));
  EXPECT_EQ(rows_in_order(r, audio_x), (std::vector<std::string>{"Sample rate", "Volume"}));
  const char* const hotkeys[] = {"Fullscreen",    "Reset",          "Pause",       "Pause (dimmed)", "Fast-forward",
                                 "Window bigger", "Window smaller", "Volume up",   "Volume down",    "FPS readout",
                                 "Toggle renderer", "Rewind",       "Save states menu", "Open launcher"};
  std::set<float> columns;
  int shown = 0;
  for (const auto& [label, rect] : r.items)
    if (label.rfind("hotkey:", 0) == 0) {
      ++shown;
      columns.insert(rect.x0);
    }
  EXPECT_EQ(shown, 14);
  for (const char* h : hotkeys) EXPECT_TRUE(r.has(std::string("hotkey:") + h)) << h;
  EXPECT_EQ(columns.size(), 3u);
  EXPECT_TRUE(r.has("hk columns:3"));
  for (const char* w : kPageWords) EXPECT_EQ(r.changed.count(w), 0u) << w << r.output;  // looking changes nothing
}

// Volume "-" twice and VSync Off: config.ini changes in exactly those two lines, and the settings
// the host gets back carry both.
TEST_F(SettingsRig, VolumeAndVsyncReachConfigIniAndTheHost) {
  std::string dir = test_temp_dir("rig_settings_edit");
  const std::string before =
      "; the player's own notes stay\n[Graphics]\nWindowScale = 3\nFullscreen = 0\nLinearFiltering = false\n"
      "VSync = 1\nFrameBlend = false\n[Sound]\nEnableAudio = true\nAudioFreq = 32040\nVolume = 80\n"
      "[General]\nSkipLauncher = false\nRunAhead = 0\n";
  std::ofstream(dir + "/config.ini") << before;
  RigOutcome look = settings("snes", dir);
  ASSERT_TRUE(look.has("Volume -") && look.has("ctl:VSync")) << look.output;
  EXPECT_TRUE(look.has("Volume value:80%")) << look.output;
  std::string minus = look.click("Volume -") + ";wait:2;";
  RigOutcome open = settings("snes", dir, look.click("ctl:VSync") + ";wait:3;");
  ASSERT_TRUE(open.has("##vsync_mode:Off")) << open.output;
  EXPECT_FALSE(open.has("##vsync_mode:VRR"));  // not offered here
  std::ofstream(dir + "/config.ini") << before;
  RigOutcome r = settings("snes", dir,
                          minus + minus + look.click("ctl:VSync") + ";wait:3;" + open.click("##vsync_mode:Off") +
                              ";wait:3;");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.changed["volume"], "80 -> 70") << r.output;
  EXPECT_EQ(r.changed["vsync_setting"], "1 -> 2") << r.output;
  for (const char* w : kPageWords)
    if (strcmp(w, "volume") != 0 && strcmp(w, "vsync_setting") != 0) EXPECT_EQ(r.changed.count(w), 0u) << w << r.output;
  std::vector<std::string> a = lines_of(before), b = lines_of(desk_read(dir + "/config.ini"));
  ASSERT_EQ(a.size(), b.size()) << desk_read(dir + "/config.ini");
  std::vector<std::string> differing;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) differing.push_back(a[i] + " => " + b[i]);
  EXPECT_EQ(differing, (std::vector<std::string>{"VSync = 1 => VSync = 0", "Volume = 80 => Volume = 70"}));
}

// Every offer: the full layout's rows in their order, each alternative row by its gate; AUDIO with
// every row; the compact layout for a title offering only what it draws.
TEST_F(SettingsRig, AllOffersShowEveryRowInOrderAndCompactTheCompactRows) {
  std::string dir = test_temp_dir("rig_settings_all");
  RigOutcome r = settings("all-offers", dir);
  ASSERT_TRUE(r.has("section:DISPLAY")) << r.output;
  EXPECT_EQ(rows_in_order(r, r.items["section:DISPLAY"].x0),
            (std::vector<std::string>{"Window size", "Integer scaling", "Renderer", "Render thread", "Present thread",
                                      "Smooth motion", "Internal resolution", "Fullscreen", "Screen layout",
                                      "Picture shape", "Scaling filter", "Frame blending", "Antialiasing",
                                      "FMV filtering", "Affine background smoothing", "Shader", "Screen model",
                                      "Scanlines", "Scanline strength", "Frame interpolation", "Presentation target",
                                      "VSync", "Skip FMVs", "Rewind", "Rewind buffer", "Rewind interval",
                                      "Run-ahead"}));
  EXPECT_TRUE(r.has("ctl:HD textures"));
  EXPECT_TRUE(r.items["ctl:HD textures"].y0 > r.items["row:Run-ahead"].y0);
  EXPECT_EQ(rows_in_order(r, r.items["section:AUDIO"].x0),
            (std::vector<std::string>{"Sample rate", "Volume", "Output device", "High-quality SPU", "Language"}));
  EXPECT_TRUE(r.has("ctl:Enable MSU-1 music"));

  RigOutcome c = settings("compact", dir);
  EXPECT_EQ(rows_in_order(c, c.items["section:DISPLAY"].x0),
            (std::vector<std::string>{"Window scale", "Fullscreen", "Screen layout", "Aspect ratio", "Integer scaling",
                                      "Scaling filter", "Affine background smoothing", "Frame blending", "Run-ahead",
                                      "VSync", "Shader"}))
      << c.output;
  EXPECT_TRUE(c.has("ctl:HD texture pack"));
}

// An enabled mod feature that needs VSync off replaces the VSync drop-down with a disabled "Off"
// that names the feature (the first one that asks, not the first enabled one).
TEST_F(SettingsRig, ModFeatureNeedingVsyncOffReplacesTheVsyncRow) {
  std::string dir = test_temp_dir("rig_settings_mod");
  RigOutcome r = settings("vsync_mod", dir);
  ASSERT_TRUE(r.has("row:VSync")) << r.output;
  EXPECT_TRUE(r.has("ctl:VSync (overridden)"));
  EXPECT_FALSE(r.has("ctl:VSync"));
  EXPECT_TRUE(r.has("vsync override:Frame Pacer")) << r.output;
}

// A PlayStation title with four players: the INPUT page's multitap rows and the stylus; clicks store
// the switch and the stylus's "off" (-1, from an unset 0 that reads as on).
TEST_F(SettingsRig, PsxInputPageTogglesMultitapAndStylus) {
  std::string dir = test_temp_dir("rig_settings_psx");
  RigOutcome look = settings("psx", dir);
  ASSERT_TRUE(look.has("section:INPUT")) << look.output;
  ASSERT_TRUE(look.has("ctl:Multitap") && look.has("ctl:Multitap analog (hack)") && look.has("ctl:Virtual Stylus"))
      << look.output;
  EXPECT_FALSE(look.has("row:Sample rate"));  // the psx profile has no sample-rate choice
  RigOutcome r = settings("psx", dir, look.click("ctl:Multitap") + ";wait:2;" + look.click("ctl:Virtual Stylus") + ";wait:2;");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.changed["multitap"], "0 -> 1") << r.output;
  EXPECT_EQ(r.changed["virtual_stylus"], "0 -> -1") << r.output;
}

// The assist tools screen of a title offering its tools and table: the switch, the controls table,
// and the speed slider only for a title without a fast-forward scale (this one has 10).
TEST_F(SettingsRig, AssistToolsScreenSwitchesTheTools) {
  std::string dir = test_temp_dir("rig_assist");
  std::string open = "wait:2;view:assist_tools;wait:4;";
  RigOutcome look = rig_run("all-offers", {}, env(open + "quit"), dir);
  ASSERT_TRUE(look.has("ctl:Enable Assist Tools / Cheats")) << look.output;
  EXPECT_TRUE(look.has("ctl:Reset assist"));
  EXPECT_FALSE(look.has("ctl:assist fast-forward speed"));
  RigOutcome r = rig_run("all-offers", {}, env(open + look.click("ctl:Enable Assist Tools / Cheats") + ";wait:2;quit"), dir);
  EXPECT_EQ(r.changed["assist_tools"], "0 -> 1") << r.output;
}

// The controller page embeds the assist shortcuts as its last section when the title has assist
// rows; the plain snes title has none and shows no such section.
TEST_F(SettingsRig, ControllerPageEmbedsTheAssistShortcuts) {
  std::string dir = test_temp_dir("rig_cfg_assist");
  RigOutcome with = rig_run("all-offers", {}, env("wait:2;view:controller;wait:4;quit"), dir);
  EXPECT_TRUE(with.has("ASSIST SHORTCUTS")) << with.output;
  RigOutcome without = rig_run("snes", {}, env("wait:2;view:controller;wait:4;quit"), dir);
  EXPECT_FALSE(without.has("ASSIST SHORTCUTS") || without.has("HOST SHORTCUTS")) << without.output;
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

// The settings screen takes two columns exactly where half its width, (A - 16) / 2, reaches the
// measured "Affine background smoothing" + 198: one pixel narrower the cards stack. The window
// starts two-columned at 1100 and is narrowed from there (a stacked screen grows a scroll bar).
TEST_F(SettingsRig, SettingsScreenTurnsToTwoColumnsAtTheMeasuredWidth) {
  std::string dir = test_temp_dir("rig_columns");
  RigOutcome all = settings("all-offers", dir);
  ASSERT_TRUE(all.has("row:Affine background smoothing")) << all.output;
  RigRect label = all.items["row:Affine background smoothing"];
  float need = label.x1 - label.x0 + 150 + 3 * 16;
  auto at_width = [&](int w) {
    return rig_run("snes", {},
                   env("size:" + std::to_string(w) + "x1000;wait:3;view:settings;wait:4;shot:s.png;quit"), dir);
  };
  RigOutcome wide = at_width(1100);
  ASSERT_TRUE(wide.has("card:disp") && wide.has("card:audio")) << wide.output;
  RigRect disp = wide.items["card:disp"], audio = wide.items["card:audio"];
  ASSERT_FLOAT_EQ(disp.y0, audio.y0);  // side by side
  float available = audio.x1 - disp.x0;
  EXPECT_FLOAT_EQ(disp.x1 - disp.x0, (available - 16) / 2);
  // The narrowest window whose available width A keeps (A - 16) / 2 >= need.
  int threshold = 1100 - (int)available + (int)std::ceil(2 * need + 16);
  RigOutcome two = at_width(threshold);
  disp = two.items["card:disp"], audio = two.items["card:audio"];
  EXPECT_FLOAT_EQ(disp.y0, audio.y0) << two.output;
  EXPECT_GE((disp.x1 - disp.x0), need);
  // The audio card's left border shows in the picture where the recorder saw it.
  Shot shot(dir + "/s.png");
  ASSERT_EQ(shot.w, threshold);
  int y = (int)(audio.y0 + audio.y1) / 2;
  y -= y % 3 - 1;
  EXPECT_GT(shot.at((int)audio.x0, y), shot.at((int)audio.x0 - 4, y) + 20);
  RigOutcome one = at_width(threshold - 1);
  disp = one.items["card:disp"], audio = one.items["card:audio"];
  EXPECT_GT(audio.y0, disp.y1) << one.output;  // stacked
  EXPECT_FLOAT_EQ(audio.x0, disp.x0);
}

// An uncompressed 24-bit TGA of W x H in one colour.
void write_tga(const std::string& path, int w, int h, unsigned char shade) {
  unsigned char header[18] = {0, 0, 2};
  header[12] = (unsigned char)(w & 255), header[13] = (unsigned char)(w >> 8);
  header[14] = (unsigned char)(h & 255), header[15] = (unsigned char)(h >> 8);
  header[16] = 24;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out << std::string((size_t)w * h * 3, (char)shade);
}

// A disc title's card: the disc verdict panel for the chosen image (the placeholder check without a
// title hook) and the covers of its serial in the artwork folder, front first; the arrows go round.
TEST_F(SettingsRig, DiscCardShowsTheVerdictPanelAndTheCoverGallery) {
  std::string dir = test_temp_dir("rig_covers");
  std::ofstream(dir + "/game.cue") << "FILE \"game.bin\" BINARY\n";
  ASSERT_EQ(mkdir((dir + "/artwork").c_str(), 0755), 0);
  std::string covers = dir + "/artwork/SLUS-00000";
  ASSERT_EQ(mkdir(covers.c_str(), 0755), 0);
  write_tga(covers + "/zback.tga", 40, 60, 200);
  write_tga(covers + "/front.tga", 40, 60, 90);
  std::ofstream(covers + "/notes.txt") << "not a cover";
  std::vector<std::string> args{"--rom", "game.cue"};
  RigOutcome r = rig_run("psx_covers", args, env("wait:3;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("disc verdict:Disc verified")) << r.output;
  EXPECT_TRUE(r.has("check:Serial:SLUS-00000"));
  EXPECT_TRUE(r.has("check:ISO header:OK"));
  EXPECT_TRUE(r.has("covers 1 / 2")) << r.output;
  std::string front;
  for (const auto& [label, rect] : r.items)
    if (label.rfind("cover:", 0) == 0) front = label;
  EXPECT_EQ(front.substr(front.size() - 10), "/front.tga") << r.output;
  RigOutcome next = rig_run("psx_covers", args, env("wait:3;" + r.click("cover next") + ";wait:2;quit"), dir);
  EXPECT_TRUE(next.has("covers 2 / 2")) << next.output;
  RigOutcome round = rig_run("psx_covers", args,
                             env("wait:3;" + r.click("cover next") + ";wait:2;" + r.click("cover next") + ";wait:2;quit"), dir);
  EXPECT_TRUE(round.has("covers 1 / 2")) << round.output;
  RigOutcome big = rig_run("psx_covers", args, env("wait:3;" + r.click(front) + ";wait:3;quit"), dir);
  EXPECT_TRUE(big.has("Close cover gallery")) << big.output;

  // No covers for the serial: the empty frame and its note.
  ASSERT_EQ(rename(covers.c_str(), (covers + "_gone").c_str()), 0);
  RigOutcome none = rig_run("psx_covers", args, env("wait:3;quit"), dir);
  EXPECT_TRUE(none.has("covers: none")) << none.output;
}

// Two discs with the second current: the browse button names disc 2; choosing disc 1 in the disc
// selection switches the disc number the host gets back.
TEST_F(SettingsRig, DiscSetBrowsesForTheCurrentDiscAndSwitches) {
  std::string dir = test_temp_dir("rig_discs");
  RigOutcome r = rig_run("psx_discs", {}, env("wait:3;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("Browse For Disc 2")) << r.output;
  ASSERT_TRUE(r.has("ctl:Disc Selection")) << r.output;
  RigOutcome open = rig_run("psx_discs", {}, env("wait:3;" + r.click("ctl:Disc Selection") + ";wait:2;quit"), dir);
  ASSERT_TRUE(open.has("disc:Disc 1") && open.has("disc:Disc 2")) << open.output;
  RigOutcome pick = rig_run(
      "psx_discs", {}, env("wait:3;" + r.click("ctl:Disc Selection") + ";wait:2;" + open.click("disc:Disc 1") + ";wait:3;quit"), dir);
  EXPECT_EQ(pick.changed["disc_number"], "2 -> 1") << pick.output;
  EXPECT_TRUE(pick.has("Browse For Disc 1")) << pick.output;
}

// A config folder that cannot take a new file: DIR/locked of mode 0555, or for a root run (root
// writes into any folder whatever its mode) the kernel's read-only /sys/kernel.
std::string unwritable_folder(const std::string& dir) {
  if (getuid() == 0) return "/sys/kernel";
  const std::string folder = dir + "/locked";
  mkdir(folder.c_str(), 0755);
  chmod(folder.c_str(), 0555);
  return folder;
}

// A config folder that cannot take config.ini: Volume "-" is refused at once, the window names
// the file and the reason, the value stays 100% and the host gets no change.
TEST_F(SettingsRig, AnUnwritableConfigFolderRefusesTheChange) {
  std::string dir = test_temp_dir("rig_settings_readonly");
  const std::string folder = unwritable_folder(dir);
  const std::vector<std::string> args{"--config", folder + "/config.ini"};
  RigOutcome look = rig_run("snes", args, env("wait:2;view:settings;wait:4;quit"), dir);
  ASSERT_TRUE(look.has("Volume -") && look.has("Volume value:100%")) << look.output;
  RigOutcome r = rig_run("snes", args, env("wait:2;view:settings;wait:4;" + look.click("Volume -") + ";wait:3;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("write error: Could not save " + folder + "/config.ini: Permission denied. The change was not kept."))
      << r.output;
  EXPECT_TRUE(r.has("Volume value:100%")) << r.output;
  EXPECT_EQ(r.changed.count("volume"), 0u) << r.output;
  if (getuid() != 0) chmod(folder.c_str(), 0755);
}

}  // namespace

namespace {

// The dashboard's "Skip launcher on boot" in a config folder that cannot take config.ini: the
// click is refused at once (no question first), the window names the file and the reason, and the
// setting stays off: the host gets no change to write.
TEST_F(SettingsRig, SkipLauncherOnBootRefusesAnUnwritableConfigFolder) {
  std::string dir = test_temp_dir("rig_skip_readonly");
  const std::string folder = unwritable_folder(dir);
  const std::vector<std::string> args{"--config", folder + "/config.ini"};
  RigOutcome look = rig_run("snes", args, env("wait-item:Skip launcher on boot;quit"), dir);
  ASSERT_TRUE(look.has("Skip launcher on boot")) << look.output;
  const std::string refusal = "write error: Could not save " + folder + "/config.ini: Permission denied. The change was not kept.";
  RigOutcome r = rig_run("snes", args,
                         env("wait-item:Skip launcher on boot;" + look.click("Skip launcher on boot") + ";wait-item:" +
                             refusal + ";quit"),
                         dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has(refusal)) << r.output;
  EXPECT_FALSE(r.has("Skip on Boot")) << r.output;  // no question for a change that cannot be kept
  EXPECT_EQ(r.changed.count("skip_launcher"), 0u) << r.output;
  if (getuid() != 0) chmod(folder.c_str(), 0755);
}

}  // namespace
