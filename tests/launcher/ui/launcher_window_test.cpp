// The launcher as the player meets it: `vortle --launcher` on a private X server, driven by its
// debug script. The expected colours are the default theme's own values, blended by hand.
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/launcher_shots.h"

namespace {

using launcher_shots::load_png;
using launcher_shots::Picture;

// The program with the launcher installed (the plain cartridge runner has none).
DeskRun run_vortle(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& dir) {
  return desk_run_program(test_bin_path("vortle"), args, env, dir);
}

struct Rgb {
  int r, g, b;
};

// The colour of PIC at X, Y.
Rgb rgb_at(const Picture& pic, int x, int y) {
  const unsigned char* p = pic.at(x, y);
  return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class LauncherWindow : public XvfbSuite {
 protected:
  std::vector<std::string> env(const std::string& script) const {
    // The rig's runs' small quarantine (see rig_env).
    return {"DISPLAY=" + x().name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
            "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16", "ORP_SCRIPT=" + script};
  }
};

// Default theme: background 0.039 0.051 0.086 -> (10, 13, 22); shade black at alpha 0.18 over it
// -> 0.82 of it; accent 0.604 0.361 1 -> (154, 92, 255).
const Rgb kBackground{10, 13, 22};

TEST_F(LauncherWindow, ScreenshotShowsTheThemedWindowUprightAtTheDrawableSize) {
  std::string dir = test_temp_dir("launcher_shot");
  DeskRun r = run_vortle({"--launcher", "--config", dir + "/config.ini"}, env("wait:2;shot:a.png;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[dbg] script: 3 commands"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[dbg] shot -> a.png (1100x880)"), std::string::npos) << r.output;
  Picture pic = load_png(dir + "/a.png");
  ASSERT_EQ(pic.w, 1100);
  ASSERT_EQ(pic.h, 880);
  // Corners: the background (rows 1 and 878 lie between scanlines; the top one carries the faint
  // accent wash, so only the bottom corners are the plain background).
  EXPECT_TRUE(near(rgb_at(pic, 0, 878), kBackground, 3));
  EXPECT_TRUE(near(rgb_at(pic, 1099, 878), kBackground, 3));
  // A scanline every third row from the top: row 600 is shaded, rows 601 and 602 are not (at a
  // column right of the dashboard's 400-wide game card, where only the background lies).
  Rgb shaded = rgb_at(pic, 700, 600), plain = rgb_at(pic, 700, 601);
  EXPECT_TRUE(near(plain, rgb_at(pic, 700, 602), 1));
  EXPECT_TRUE(near(shaded, Rgb{plain.r * 82 / 100, plain.g * 82 / 100, plain.b * 82 / 100}, 2))
      << shaded.r << "," << shaded.g << "," << shaded.b << " vs " << plain.r << "," << plain.g << "," << plain.b;
  // The accent wash at the top: one tenth of the accent over the background, (24, 21, 45); upright,
  // so it is at the top of the file and not at the bottom.
  EXPECT_TRUE(near(rgb_at(pic, 300, 1), Rgb{24, 21, 45}, 4)) << rgb_at(pic, 300, 1).b;
  // PLAY's accent face in the footer's right corner, drawn disabled (no game): 0.6 of the face over
  // the background. Its middle row is at the accent-to-deep midpoint (132, 78, 231) -> (83, 52, 147).
  int found = -1;
  for (int y = 879; y > 700 && found < 0; --y) {
    Rgb c = rgb_at(pic, 987, y);
    if (c.b > 120 && c.b > c.r + 40 && c.r > c.g) found = y;
  }
  ASSERT_GE(found, 0) << "no accent face under PLAY's column";
  EXPECT_GT(found, 880 - 92);
}

// The bounding box of PLAY's enabled accent face (between accent and accent_deep, (154, 92, 255)
// to (110, 63, 207)), searched in the lower right quarter; false when none is there.
bool find_play(const Picture& pic, int* cx, int* cy) {
  int x0 = pic.w, y0 = pic.h, x1 = -1, y1 = -1;
  for (int y = pic.h * 3 / 4; y < pic.h; ++y)
    for (int x = pic.w / 2; x < pic.w; ++x) {
      Rgb c = rgb_at(pic, x, y);
      if (c.b > 180 && c.b > c.r + 60 && c.r > c.g) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  if (x1 < 0) return false;
  *cx = (x0 + x1) / 2;
  *cy = (y0 + y1) / 2;
  return true;
}

TEST_F(LauncherWindow, PlayWithATestCartridgeStartsTheGame) {
  const std::string cart = test_cart_path("desk_input");
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("scale ") + scale);
    std::string dir = test_temp_dir("launcher_play");
    std::vector<std::string> e = env("wait:2;shot:a.png;quit");
    e.push_back(std::string("ORP_FORCE_SCALE=") + scale);
    DeskRun shot = run_vortle({"--launcher", "--config", dir + "/config.ini", "--rom", cart}, e, dir);
    ASSERT_EQ(shot.exit_code, 0) << shot.output;
    Picture pic = load_png(dir + "/a.png");
    int x = 0, y = 0;
    // The generic descriptor expects no digest: the cartridge is ready and PLAY shows its full face.
    ASSERT_TRUE(find_play(pic, &x, &y)) << shot.output;
    // The click is in window coordinates, which are the drawable's pixels on this X server; at
    // scale 2 the launcher halves them into its logical units.
    e = env("wait:2;click:" + std::to_string(x) + "," + std::to_string(y) + ";wait:60;quit");
    e.push_back(std::string("ORP_FORCE_SCALE=") + scale);
    // The host starts the game; the present log it opens at the first presented frame says the
    // game runs (however long the start takes on a busy machine), and an interrupt then ends it.
    e.push_back("QUARTZLINE_PRESENT_LOG=" + dir + "/presents.csv");
    DeskRun r = desk_run_until(test_bin_path("vortle"), {"--launcher", "--config", dir + "/config.ini", "--rom", cart},
                               e, dir, dir + "/presents.csv", 120);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("launcher: action=0 rom=" + cart), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("first frame simulated"), std::string::npos) << r.output;
  }
}

TEST_F(LauncherWindow, SmokeFramesCloseTheLauncher) {
  std::string dir = test_temp_dir("launcher_smoke");
  std::vector<std::string> e = env("");
  e.push_back("ORP_SMOKE_FRAMES=3");
  e.push_back("ORP_BOOT_TIMING=1");
  DeskRun r = run_vortle({"--launcher", "--config", dir + "/config.ini"}, e, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Action 2 (close) comes back to the host as "quit".
  EXPECT_NE(r.output.find("launcher: action=1 rom=(none)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("zivo:first_swap"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("zivo:platform_closed"), std::string::npos) << r.output;
}

TEST_F(LauncherWindow, RemembersItsLogicalSizeInLauncherWindowIni) {
  struct Case {
    const char* file;
    int w, h;
  } cases[] = {
      {"logical_width=150\nlogical_height=900\n", 1100, 880},  // one invalid value discards both
      {"logical_width=900 \r\nlogical_height=700\n", 900, 700},
  };
  for (const Case& c : cases) {
    std::string dir = test_temp_dir("launcher_ini");
    std::ofstream(dir + "/launcher-window.ini") << c.file;
    DeskRun r = run_vortle({"--launcher", "--config", dir + "/config.ini"}, env("wait:1;shot:a.png;quit"), dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    Picture pic = load_png(dir + "/a.png");
    EXPECT_EQ(pic.w, c.w) << c.file;
    EXPECT_EQ(pic.h, c.h) << c.file;
    EXPECT_EQ(desk_read(dir + "/launcher-window.ini"), "# Launcher dimensions in logical UI units.\nlogical_width=" +
                                                           std::to_string(c.w) + "\nlogical_height=" +
                                                           std::to_string(c.h) + "\n");
  }
}

// Without --config the program anchors itself to its own folder and keeps config.ini there; the
// launcher's window record lives beside it, so a size chosen there is the next opening's size.
TEST_F(LauncherWindow, RemembersItsSizeWithoutAConfigOption) {
  std::string dir = test_temp_dir("launcher_anchored"), prog = dir + "/prog";
  private_program(prog, "vortle");
  DeskRun sized = desk_run_program(prog + "/vortle", {"--launcher"}, env("wait:1;size:900x700;wait:2;quit"), dir);
  ASSERT_EQ(sized.exit_code, 0) << sized.output;
  std::string ini = desk_read(prog + "/launcher-window.ini");
  EXPECT_NE(ini.find("logical_width=900\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("logical_height=700\n"), std::string::npos) << ini;
  DeskRun again = desk_run_program(prog + "/vortle", {"--launcher"}, env("wait:1;shot:" + dir + "/b.png;quit"), dir);
  ASSERT_EQ(again.exit_code, 0) << again.output;
  Picture pic = load_png(dir + "/b.png");
  EXPECT_EQ(pic.w, 900);
  EXPECT_EQ(pic.h, 700);
}

// Picks the launcher cannot play (an empty file, a folder) are not remembered: after the launcher
// closed on each, no rom.cfg exists beside the program, in the working folder or by the config,
// and the next start without the launcher does not meet one. The program runs from a folder of
// its own, since rom.cfg lives beside it.
TEST_F(LauncherWindow, UnplayablePicksAreNotRemembered) {
  std::string dir = test_temp_dir("launcher_unplayable"), prog = dir + "/prog";
  private_program(prog, "vortle");
  std::ofstream(dir + "/empty.sfc").close();
  std::filesystem::create_directories(dir + "/folder.sfc");
  for (const char* pick : {"empty.sfc", "folder.sfc"}) {
    DeskRun r = desk_run_program(prog + "/vortle", {"--launcher", "--config", dir + "/config.ini", "--rom", dir + "/" + pick},
                                 env("wait:2;quit"), dir);
    EXPECT_EQ(r.exit_code, 0) << pick << r.output;
    for (const std::string& where : {prog, dir})
      EXPECT_FALSE(std::filesystem::exists(where + "/rom.cfg")) << pick << " cached in " << where;
  }
  DeskRun next = desk_run_program(prog + "/vortle", {"--no-launcher", "--config", dir + "/config.ini"},
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"}, dir);
  EXPECT_EQ(next.output.find("Not a game image"), std::string::npos) << next.output;
}

// An uncompressed 24-bit TGA, W x H, bottom-up rows: a magenta frame one pixel wide round a green
// inside.
std::string framed_tga(int w, int h) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = (char)(w & 255), t[13] = (char)(w >> 8), t[14] = (char)(h & 255), t[15] = (char)(h >> 8), t[16] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      t += edge ? std::string("\xFF\x00\xFF", 3) : std::string("\x00\xFF\x00", 3);  // B, G, R
    }
  return t;
}

// A run-length TGA of W x H grey pixels: tiny on disk however many pixels it declares.
std::string huge_tga(int w, int h) {
  std::string t(18, '\0');
  t[2] = 10;
  t[12] = (char)(w & 255), t[13] = (char)(w >> 8), t[14] = (char)(h & 255), t[15] = (char)(h >> 8), t[16] = 24;
  for (int64_t left = (int64_t)w * h; left > 0; left -= 128) {
    int n = (int)std::min<int64_t>(128, left);
    t += (char)(0x80 | (n - 1));
    t += std::string("\x80\x80\x80", 3);
  }
  return t;
}

// A pad picture in the program's assets folder fills the controller cards, its corner colour
// keyed out; one over 4,096 x 4,096 pixels is refused with a line in the log and the cards keep
// their empty box.
TEST_F(LauncherWindow, SuppliedPadPictureFillsTheControllerCards) {
  std::string dir = test_temp_dir("launcher_pad"), prog = dir + "/prog";
  std::filesystem::create_directories(prog + "/assets/img");
  private_program(prog, "vortle");
  auto count = [](const Picture& pic, Rgb want) {
    int n = 0;
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) n += near(rgb_at(pic, x, y), want, 24);
    return n;
  };
  const Rgb green{0, 255, 0}, magenta{255, 0, 255};
  std::ofstream(prog + "/assets/img/pad.tga", std::ios::binary) << framed_tga(60, 39);
  DeskRun r = desk_run_program(prog + "/vortle", {"--launcher", "--config", dir + "/config.ini"},
                               env("wait:2;shot:" + dir + "/pad.png;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  Picture pic = load_png(dir + "/pad.png");
  ASSERT_GT(pic.w, 0);
  // Each card draws the 60 x 39 picture scaled to 120 x 78: about 118 x 76 green pixels in it.
  EXPECT_GT(count(pic, green), 118 * 76 / 2) << r.output;
  EXPECT_EQ(count(pic, magenta), 0);

  std::ofstream(prog + "/assets/img/pad.tga", std::ios::binary) << huge_tga(4097, 4097);
  DeskRun big = desk_run_program(prog + "/vortle", {"--launcher", "--config", dir + "/config.ini"},
                                 env("wait:2;quit"), dir);
  ASSERT_EQ(big.exit_code, 0) << big.output;
  EXPECT_NE(big.output.find("[zivo] picture assets/img/pad.tga refused: 4097 x 4097 is over the picture limit"),
            std::string::npos)
      << big.output;
}

}  // namespace

namespace {

// The header's brand picture from the assets folder: "brand_mark.tga" stands at the title's left in
// a 44 x 33 box (this console names no brand of its own), its corner colour keyed out; without it
// the header keeps its text and the log says which file it looked for.
TEST_F(LauncherWindow, SuppliedBrandPictureStandsInTheHeader) {
  std::string dir = test_temp_dir("launcher_brand"), prog = dir + "/prog";
  std::filesystem::create_directories(prog + "/assets/img");
  private_program(prog, "vortle");
  DeskRun plain = desk_run_program(prog + "/vortle", {"--launcher", "--config", dir + "/config.ini"},
                                   env("wait:2;quit"), dir);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_NE(plain.output.find("[zivo] no brand_game.tga or brand_mark.tga in assets/img"), std::string::npos)
      << plain.output;

  std::ofstream(prog + "/assets/img/brand_mark.tga", std::ios::binary) << framed_tga(44, 33);
  DeskRun r = desk_run_program(prog + "/vortle", {"--launcher", "--config", dir + "/config.ini"},
                               env("wait:2;shot:" + dir + "/brand.png;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  Picture pic = load_png(dir + "/brand.png");
  ASSERT_GT(pic.h, 100);
  int green = 0, magenta = 0, right_edge = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < pic.w; ++x) {
      if (near(rgb_at(pic, x, y), {0, 255, 0}, 24)) ++green, right_edge = std::max(right_edge, x);
      magenta += near(rgb_at(pic, x, y), {255, 0, 255}, 24);
    }
  // The 42 x 31 inside of the picture drawn at its own size near the window's left edge (the
  // background's scan lines darken every other row, as in the pad card).
  EXPECT_GT(green, 42 * 31 / 2) << r.output;
  EXPECT_LT(green, 42 * 31 * 5 / 4);
  EXPECT_LT(right_edge, 120);
  EXPECT_EQ(magenta, 0);
}

}  // namespace

namespace {

// The game card's box art from the assets folder: assets/img/boxart.tga drawn in its own shape in
// the card's picture place, its frame kept (a cover has no colour key); without it the card draws
// the cartridge and the log says which file it looked for; one over 4,096 x 4,096 pixels is
// refused with a line in the log.
TEST_F(LauncherWindow, SuppliedBoxArtFillsTheGameCard) {
  std::string dir = test_temp_dir("launcher_cover"), prog = dir + "/prog";
  std::filesystem::create_directories(prog + "/assets/img");
  private_program(prog, "vortle");
  const std::vector<std::string> args{"--launcher", "--config", dir + "/config.ini"};
  DeskRun plain = desk_run_program(prog + "/vortle", args, env("wait:2;quit"), dir);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_NE(plain.output.find("[zivo] no cover picture at assets/img/boxart.tga; the game card draws the cartridge"),
            std::string::npos)
      << plain.output;

  std::ofstream(prog + "/assets/img/boxart.tga", std::ios::binary) << framed_tga(60, 80);
  DeskRun r = desk_run_program(prog + "/vortle", args, env("size:1100x900;wait:2;shot:" + dir + "/cover.png;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("no cover picture"), std::string::npos) << r.output;
  Picture pic = load_png(dir + "/cover.png");
  ASSERT_GT(pic.w, 0);
  int green = 0, magenta = 0, x0 = pic.w, x1 = -1, y0 = pic.h, y1 = -1;
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      if (near(rgb_at(pic, x, y), {0, 255, 0}, 24)) {
        ++green;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      magenta += near(rgb_at(pic, x, y), {255, 0, 255}, 24);
    }
  // A 3:4 picture at least 96 high inside the game card, the dashboard's 400-wide left column.
  int w = x1 - x0 + 1, h = y1 - y0 + 1;
  EXPECT_GE(h, 90) << r.output;
  EXPECT_NEAR(w * 4.0, h * 3.0, 12);
  EXPECT_GT(green, w * h / 2);  // the background's scan lines darken every third row
  EXPECT_GT(x0, 24);
  EXPECT_LT(x1, 424);
  EXPECT_NEAR((x0 + x1) / 2.0, 224, 4) << "centred in the card";
  EXPECT_GT(magenta, 2 * h) << "the frame is drawn, not keyed out";

  std::ofstream(prog + "/assets/img/boxart.tga", std::ios::binary) << huge_tga(4097, 4097);
  DeskRun big = desk_run_program(prog + "/vortle", args, env("wait:2;quit"), dir);
  ASSERT_EQ(big.exit_code, 0) << big.output;
  EXPECT_NE(big.output.find("[zivo] picture assets/img/boxart.tga refused: 4097 x 4097 is over the picture limit"),
            std::string::npos)
      << big.output;
}

}  // namespace

namespace {

// The code-set line names the environment's own code set: none for a UTF-8 locale (the process
// itself starts in the "C" locale whatever the environment says), ASCII's Windows number 20127
// for the "C" locale.
TEST_F(LauncherWindow, CodeSetWarningFollowsTheEnvironmentsLocale) {
  struct Case {
    const char* locale;
    bool warned;
  } cases[] = {{"C.UTF-8", false}, {"C", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    std::string dir = test_temp_dir("launcher_codeset");
    std::vector<std::string> e = env("wait-item:PLAY;quit");
    e.push_back(std::string("LC_ALL=") + c.locale);
    DeskRun r = run_vortle({"--launcher", "--config", dir + "/config.ini"}, e, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[launcher] process code page is 20127, not UTF-8") != std::string::npos, c.warned)
        << r.output;
  }
}

// However small the window is asked to be, it keeps the least size at which every screen is
// usable (640 x 480).
TEST_F(LauncherWindow, TheWindowKeepsItsLeastSize) {
  std::string dir = test_temp_dir("launcher_least");
  DeskRun r = run_vortle({"--launcher", "--config", dir + "/config.ini"},
                         env("wait-item:PLAY;size:320x240;wait:4;wait-item:PLAY;shot:a.png;quit"), dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
  Picture pic = load_png(dir + "/a.png");
  EXPECT_EQ(pic.w, 640) << r.output;
  EXPECT_EQ(pic.h, 480) << r.output;
}

// A file name in Japanese is drawn with the installed CJK fallback font: the card's name row of
// "ゲーム.sfc" differs from that of "???.sfc", which is what a font without the glyphs draws.
TEST_F(LauncherWindow, JapaneseFileNamesDrawTheirGlyphs) {
  std::string dir = test_temp_dir("launcher_cjk");
  const std::string cart = test_cart_path("desk_input");
  std::vector<std::vector<unsigned char>> pictures;
  int w = 0, h = 0;
  for (const char* name : {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.sfc", "???.sfc"}) {
    std::string rom = dir + "/" + name;
    std::filesystem::copy_file(cart, rom, std::filesystem::copy_options::overwrite_existing);
    DeskRun r = run_vortle({"--launcher", "--config", dir + "/config.ini", "--rom", rom},
                           env("wait-item:PLAY;wait:3;shot:" + dir + "/name.png;quit"), dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    Picture pic = load_png(dir + "/name.png");
    ASSERT_GT(pic.w, 0) << r.output;
    w = pic.w, h = pic.h;
    pictures.push_back(pic.px);
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  // The two runs differ only where the name is drawn; the built-in fallback's "?" for each
  // missing glyph would make them the same picture.
  size_t differ = 0;
  for (size_t i = 0; i < pictures[0].size(); i += 3)
    if (std::abs(pictures[0][i] - pictures[1][i]) + std::abs(pictures[0][i + 1] - pictures[1][i + 1]) +
            std::abs(pictures[0][i + 2] - pictures[1][i + 2]) > 60)
      ++differ;
  EXPECT_GT(differ, 40u) << w << "x" << h;
}

// A file too short to be a game image, picked in the launcher: the card says what the game's own
// image check says, PLAY stays off, and the pick is not remembered for a start without the
// launcher.
TEST_F(LauncherWindow, AShortFileShowsTheImageChecksRefusal) {
  std::string dir = test_temp_dir("launcher_short"), prog = dir + "/prog";
  private_program(prog, "vortle");
  std::ofstream(dir + "/short.sfc", std::ios::binary) << std::string(1000, 'x');
  // The refusal as the game prints it when it meets the file (32,768 bytes: one bank).
  const std::string why = "This file holds only 1000 bytes; a game image holds at least 32768. It may be cut short.";
  DeskRun r = desk_run_program(prog + "/vortle", {"--launcher", "--config", dir + "/config.ini", "--rom", dir + "/short.sfc"},
                               env("wait-item:verdict:warn:Not a game image;wait-item:rom message: " +
                                   why.substr(0, why.find(';')) + "*;quit"),
                               dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
  for (const std::string& where : {prog, dir})
    EXPECT_FALSE(std::filesystem::exists(where + "/rom.cfg")) << "cached in " << where;
  DeskRun next = desk_run_program(prog + "/vortle", {"--no-launcher", "--config", dir + "/config.ini"},
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"}, dir);
  EXPECT_EQ(next.output.find("Not a game image"), std::string::npos) << next.output;
}

}  // namespace
