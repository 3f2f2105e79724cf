// What `vortle --launcher` draws where a value, a refusal or a dialog must be read whole: the Mods
// page's engine row and option combos at a narrow and a wide window, the save Import's file
// browser, and the one-button "Not saved" dialog. Each run is the program on a private X server
// (large enough for a 1,920-wide window), driven by its debug script; the checks read the
// screenshots it writes and the files it leaves.
#include "host/desktop/desk_run.h"
#include "support/synth_image.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/launcher_shots.h"

namespace {

using launcher_shots::items_of;
using launcher_shots::load_png;
using launcher_shots::Picture;
using launcher_shots::Rect;

class LauncherFit : public XvfbSuite {
 public:
  static void SetUpTestSuite() { start_server("2000x1200x24"); }
};

// The Mods page's nine option rows of the port's Game feature.
const char* const kOptions[] = {"Engine",  "Game flow",  "Stadium",    "Courses",  "Expanded roster",
                                "Every character races", "Widescreen", "Rival pace", "CPU rivals"};

// With game.engine = interpreter in vortle.ini the game plays the recompiled engine: the Engine
// row draws exactly what it draws for game.engine = recompiled, and beside it, in the warning's
// orange, the refusal; the row of a valid word has no orange near it.
TEST_F(LauncherFit, ARefusedEngineShowsTheEngineThatRunsWithTheRefusalBesideIt) {
  struct Case {
    const char* word;
    Picture pic;
    Rect engine;
  } cases[] = {{"recompiled", {}, {}}, {"interpreter", {}, {}}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::string dir = test_temp_dir("fit_engine");
    std::ofstream(dir + "/vortle.ini") << "game.engine = " << c.word << "\n";
    DeskRun r = run_launcher(dir, "size:1280x900;wait:2;view:mods;wait-item:option:Engine;wait:4;wait-item:option:Engine;shot:" +
                             dir + "/mods.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto items = items_of(r.output);
    ASSERT_TRUE(items.count("option:Engine")) << r.output;
    c.engine = items["option:Engine"];
    c.pic = load_png(dir + "/mods.png");
    ASSERT_EQ(c.pic.w, 1280) << r.output;
  }
  const Rect e = cases[0].engine;
  ASSERT_EQ(cases[1].engine.x0, e.x0);
  ASSERT_EQ(cases[1].engine.x1, e.x1);
  ASSERT_EQ(cases[1].engine.y0, e.y0);
  int differ = 0;
  for (int y = e.y0; y < e.y1; ++y)
    for (int x = e.x0; x < e.x1; ++x) differ += std::abs(cases[0].pic.brightness(x, y) - cases[1].pic.brightness(x, y)) > 60;
  EXPECT_LT(differ, 10) << "the Engine combo shows another value than the recompiled engine's";
  // Orange ink (red high, blue low) right of the combo and on the line below it.
  auto orange = [&](const Picture& pic) {
    int n = 0;
    for (int y = e.y0; y < std::min(pic.h, e.y1 + 40); ++y)
      for (int x = e.x0; x < pic.w; ++x) {
        const unsigned char* p = pic.at(x, y);
        n += p[0] > 170 && p[2] < 110 && p[0] > p[1] + 30;
      }
    return n;
  };
  EXPECT_EQ(orange(cases[0].pic), 0);
  EXPECT_GT(orange(cases[1].pic), 200) << "no refusal drawn beside the Engine row";
}

// Each option's chosen value is read whole without opening its list: at 1,920, 800 and 640 pixels
// of window width, no combo's text runs into its arrow button (a value cut by the combo's edge
// leaves its ink in the last pixels before the arrow). The arrow is as wide as a one-line combo is
// high (the Stadium row's short value always stays on one line). The feature's panel is shot at
// its top and again scrolled to its end; each row is checked in a shot that shows it whole
// (between the page's top rows and the footer), and each row must be whole in one of them.
TEST_F(LauncherFit, OptionValuesAreDrawnWholeAtEveryWidth) {
  struct Case {
    const char* size;
    int w, h;
  } cases[] = {{"1920x1080", 1920, 1080}, {"800x1150", 800, 1150}, {"640x1150", 640, 1150}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    std::string dir = test_temp_dir("fit_options");
    std::string rows;
    for (const char* o : kOptions) rows += std::string("wait-item:option:") + o + ";";
    std::string script = std::string("size:") + k.size + ";wait:2;view:mods;wait-item:option:Engine;wait:4;" + rows +
                         "wait-item:Disable all;shot:" + dir + "/top.png;wheel:" + std::to_string(k.w - 100) +
                         ",600,-40;wait:6;" + rows + "shot:" + dir + "/end.png;quit";
    DeskRun r = run_launcher(dir, script);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
    // The reports in order: the nine rows and "Disable all" for the top shot, the nine rows again
    // for the shot at the end.
    std::vector<std::pair<std::string, Rect>> reports;
    for (size_t at = 0; (at = r.output.find("[dbg] item ", at)) != std::string::npos;) {
      at += 11;
      size_t mark = r.output.find(" @ ", at);
      Rect c;
      if (mark != std::string::npos &&
          sscanf(r.output.c_str() + mark + 3, "%d,%d,%d,%d", &c.x0, &c.y0, &c.x1, &c.y1) == 4)
        reports.push_back({r.output.substr(at, mark - at), c});
    }
    ASSERT_EQ(reports.size(), 2 * 9u + 2) << r.output;  // the first wait for Engine, then the shots'
    const Picture shots[2] = {load_png(dir + "/top.png"), load_png(dir + "/end.png")};
    ASSERT_EQ(shots[0].w, k.w) << r.output;
    ASSERT_EQ(shots[1].w, k.w) << r.output;
    const Rect stadium = reports[1 + 2].second, disable = reports[10].second;
    const int arrow = stadium.y1 - stadium.y0;
    const int panel_top = disable.y1, panel_bottom = k.h - 100;  // under the top rows, above the footer
    for (int i = 0; i < 9; ++i) {
      const std::string label = std::string("option:") + kOptions[i];
      int shown = 0;
      for (int s = 0; s < 2; ++s) {
        const auto& [name, c] = reports[s == 0 ? 1 + i : 11 + i];
        ASSERT_EQ(name, label);
        if (c.y0 < panel_top || c.y1 > panel_bottom) continue;
        ++shown;
        ASSERT_LE(c.x1, k.w) << label;
        int ink = 0;
        for (int y = c.y0 + 3; y < c.y1 - 3; ++y)
          for (int x = c.x1 - arrow - 4; x < c.x1 - arrow; ++x) ink += shots[s].brightness(x, y) > 400;
        EXPECT_EQ(ink, 0) << label << "'s value is cut at " << c.x1 - arrow;
      }
      EXPECT_GT(shown, 0) << label << " is whole in neither shot";
    }
  }
}

// The item reports of a run in their order ("[dbg] item LABEL @ X0,Y0,X1,Y1").
std::vector<std::pair<std::string, Rect>> reports_of(const std::string& output) {
  std::vector<std::pair<std::string, Rect>> reports;
  for (size_t at = 0; (at = output.find("[dbg] item ", at)) != std::string::npos;) {
    at += 11;
    size_t mark = output.find(" @ ", at);
    Rect c;
    if (mark != std::string::npos && sscanf(output.c_str() + mark + 3, "%d,%d,%d,%d", &c.x0, &c.y0, &c.x1, &c.y1) == 4)
      reports.push_back({output.substr(at, mark - at), c});
  }
  return reports;
}

// The Game feature's option rows at one window size, as the debug script reports them in a shot of
// the panel's top and in one scrolled to its end: for each of the nine rows its combo's rectangle
// and the shot that shows it whole (under the page's top rows, above the footer), or none.
struct OptionRow {
  Rect combo;
  const Picture* shot = nullptr;
};
struct OptionPanel {
  Picture shots[2];
  OptionRow rows[9];
  Rect feature;  // the Game feature's checkbox in the list left of the panel
  std::string output;
};
void shoot_options(const std::string& dir, const char* size, int w, int h, OptionPanel* panel) {
  std::string rows;
  for (const char* o : kOptions) rows += std::string("wait-item:option:") + o + ";";
  std::string script = std::string("size:") + size + ";wait:2;view:mods;wait-item:option:Engine;wait:4;" + rows +
                       "wait-item:Disable all;wait-item:feature:Game;shot:" + dir + "/top.png;wheel:" +
                       std::to_string(w - 100) + ",600,-40;wait:6;" + rows + "shot:" + dir + "/end.png;quit";
  DeskRun r = LauncherFit::run_launcher(dir, script);
  panel->output = r.output;
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
  auto reports = reports_of(r.output);
  ASSERT_EQ(reports.size(), 2 * 9u + 3) << r.output;  // the first wait for Engine, then the shots'
  panel->shots[0] = load_png(dir + "/top.png");
  panel->shots[1] = load_png(dir + "/end.png");
  ASSERT_EQ(panel->shots[0].w, w) << r.output;
  ASSERT_EQ(panel->shots[1].w, w) << r.output;
  const Rect disable = reports[10].second;
  panel->feature = reports[11].second;
  const int panel_top = disable.y1, panel_bottom = h - 100;
  for (int i = 0; i < 9; ++i)
    for (int s = 0; s < 2; ++s) {
      const auto& [name, c] = reports[s == 0 ? 1 + i : 12 + i];
      ASSERT_EQ(name, std::string("option:") + kOptions[i]);
      if (panel->rows[i].shot) continue;
      panel->rows[i].combo = c;
      if (c.y0 >= panel_top && c.y1 <= panel_bottom) panel->rows[i].shot = &panel->shots[s];
    }
}

// Between 900 and 1,100 pixels of window width the Game feature's rows are laid out one way: the
// nine combos start at one x, and either every label is beside its combo (label ink on the combo's
// rows between the feature list, 330 pixels wide, and the combo) or every label is above it (ink
// on the rows just above the combo, none beside it).
TEST_F(LauncherFit, OptionRowsAreLaidOutOneWayAtEveryWidth) {
  struct Case {
    const char* size;
    int w, h;
  } cases[] = {{"900x1150", 900, 1150},   {"950x1150", 950, 1150},   {"1000x1150", 1000, 1150},
               {"1050x1150", 1050, 1150}, {"1100x1150", 1100, 1150}, {"1920x1150", 1920, 1150}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    std::string dir = test_temp_dir("fit_rows");
    OptionPanel panel;
    shoot_options(dir, k.size, k.w, k.h, &panel);
    if (HasFatalFailure()) return;
    const int list_right = panel.feature.x0 + 330;
    int beside = 0, above = 0;
    std::string seen;  // each row's ink beside and above its combo, for the message
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(kOptions[i]);
      const Rect c = panel.rows[i].combo;
      EXPECT_EQ(c.x0, panel.rows[0].combo.x0) << "the combo column is ragged";
      const Picture* pic = panel.rows[i].shot;
      ASSERT_NE(pic, nullptr) << "the row is whole in neither shot";
      int left = 0, over = 0;
      for (int y = c.y0 + 2; y < c.y1 - 2; ++y)
        for (int x = list_right + 4; x < c.x0 - 4; ++x) left += pic->brightness(x, y) > 400;
      for (int y = std::max(0, c.y0 - 22); y < c.y0 - 2; ++y)
        for (int x = c.x0; x < c.x0 + 40; ++x) over += pic->brightness(x, y) > 400;
      beside += left > 20;
      above += left <= 20 && over > 20;
      seen += std::string(" ") + kOptions[i] + ": " + std::to_string(left) + "/" + std::to_string(over) + " at " +
              std::to_string(c.x0) + "," + std::to_string(c.y0) + (pic == &panel.shots[0] ? " top" : " end") + ";";
    }
    EXPECT_TRUE(beside == 9 || above == 9) << beside << " labels beside their combo, " << above << " above it:" << seen;
  }
}

// A value too long for its combo's line wraps only at blanks or after a folder separator: at 800
// and 640 pixels the Stadium and Courses values, "Stadium 2 (needs data/s1.sfc)" and "Stadium 1
// courses (needs data/s1.sfc)", are shown (one of them at least on more than one line), and no
// line ends with the dot of "s1." (the last glyph of a line, the ink after the last blank column,
// lying wholly in the lower half of the line's rows).
TEST_F(LauncherFit, ComboValuesWrapOnlyBetweenWordsOrFolders) {
  struct Case {
    const char* size;
    int w, h;
  } cases[] = {{"800x1150", 800, 1150}, {"640x1150", 640, 1150}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    std::string dir = test_temp_dir("fit_wrap");
    std::ofstream(dir + "/vortle.ini") << "game.stadium = 2\ngame.courses = 1\n";
    OptionPanel panel;
    shoot_options(dir, k.size, k.w, k.h, &panel);
    if (HasFatalFailure()) return;
    const int arrow = panel.rows[4].combo.y1 - panel.rows[4].combo.y0;  // "On" stays on one line
    size_t wrapped = 0;
    for (int i : {2, 3}) {
      SCOPED_TRACE(kOptions[i]);
      const Rect c = panel.rows[i].combo;
      const Picture* pic = panel.rows[i].shot;
      ASSERT_NE(pic, nullptr) << "the row is whole in neither shot";
      auto ink = [&](int x, int y) { return pic->brightness(x, y) > 250; };
      const int x0 = c.x0 + 2, x1 = c.x1 - arrow - 1;
      // The text lines: runs of rows with ink.
      std::vector<std::pair<int, int>> lines;
      for (int y = c.y0 + 2; y < c.y1 - 2; ++y) {
        bool any = false;
        for (int x = x0; x < x1 && !any; ++x) any = ink(x, y);
        if (!any) continue;
        if (!lines.empty() && lines.back().second == y - 1)
          lines.back().second = y;
        else
          lines.push_back({y, y});
      }
      wrapped += lines.size() >= 2;
      for (const auto& [top, bottom] : lines) {
        int right = -1;
        for (int x = x1 - 1; x >= x0 && right < 0; --x)
          for (int y = top; y <= bottom && right < 0; ++y)
            if (ink(x, y)) right = x;
        ASSERT_GE(right, 0);
        int glyph_top = bottom + 1;
        for (int x = right; x >= x0; --x) {
          bool any = false;
          for (int y = top; y <= bottom; ++y)
            if (ink(x, y)) any = true, glyph_top = std::min(glyph_top, y);
          if (!any) break;
        }
        EXPECT_LE(glyph_top, top + (bottom - top) / 2) << "a line of the value ends with a dot, at row " << top;
      }
    }
    EXPECT_GT(wrapped, 0u) << "neither value was wrapped";
  }
}

// Import's built-in file browser (no desktop chooser on PATH) opens on the saves folder (not the
// game's) with its File field empty, so that a typed name is taken as it is: first the name alone,
// then after a click on an entry of the saves folder put that entry's path in the field (a click
// in the field selects it, and the typing replaces it). Each time the 8 KiB file becomes the
// game's save, as the written save file shows.
TEST_F(LauncherFit, ImportsFileBrowserStartsEmptyAndTypingReplacesTheField) {
  struct Case {
    const char* name;
    std::string steps;
  } cases[] = {
      {"typed", "click-item:Import;wait-item:Name field;wait:4;text:good.srm;key:Return;"},
      {"over a picked entry", "click-item:Import;wait-item:entry:other.srm;wait:4;click-item:entry:other.srm;wait:2;"
                              "click-item:Name field;wait:2;text:good.srm;key:Return;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir("fit_import");
    // The game in a folder of its own; the saves live beside the config, where the files to
    // import are.
    std::filesystem::create_directories(dir + "/games");
    EXPECT_TRUE(SynthImage::with_battery_save("FIT SAVE GAME").write(dir + "/games/game.sfc"));
    std::ofstream(dir + "/good.srm", std::ios::binary) << std::string(8192, 'G');
    std::ofstream(dir + "/other.srm", std::ios::binary) << std::string(6, 'O');
    std::filesystem::create_directories(dir + "/nopicker");
    DeskRun r = run_launcher(dir, "wait-item:save:*;" + c.steps + "wait:6;quit", {"PATH=" + dir + "/nopicker"},
                    {"--rom", dir + "/games/game.sfc"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
    // The save file the game will read: the only .srm in the folder other than the two given.
    std::string save;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      std::string p = e.path().string();
      if (p.size() > 4 && p.substr(p.size() - 4) == ".srm" && p != dir + "/good.srm" && p != dir + "/other.srm")
        save = p;
    }
    ASSERT_FALSE(save.empty()) << "no save was written\n" << r.output;
    EXPECT_TRUE(desk_read(save) == std::string(8192, 'G')) << save;
  }
}

// The "Not saved" dialog (a port setting refused because vortle.ini's folder cannot take the
// file) has one button, OK; Enter, the keypad's Enter and Escape close it as a click does: the
// dialog's text is gone from the next screenshot. (Root writes into any folder whatever its mode,
// so a root run uses the kernel's read-only /sys/kernel.)
TEST_F(LauncherFit, TheNotSavedDialogClosesWithEnterAndEscape) {
  for (const char* key : {"Return", "Keypad Enter", "escape"}) {
    SCOPED_TRACE(key);
    std::string dir = test_temp_dir("fit_not_saved");
    std::string folder = dir + "/locked";
    if (getuid() == 0) {
      folder = "/sys/kernel";
    } else {
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const std::string open = dir + "/open.png", after = dir + "/after.png";
    DeskRun r = run_launcher(dir,
                    "size:1280x900;wait:2;view:mods;wait-item:option:Stadium;wait:4;click-item:option:Stadium;"
                    "wait-item:choice:Stadium 3;wait:2;click-item:choice:Stadium 3;wait-item:write error:*;wait:4;"
                    "wait-item:write error:*;shot:" + open + ";key:" + key + ";wait:6;shot:" + after + ";quit",
                    {"VORTLE_SETTINGS=" + folder + "/vortle.ini"});
    if (getuid() != 0) std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto items = items_of(r.output);
    ASSERT_TRUE(items.count("write error:*")) << r.output;
    const Rect text = items["write error:*"];
    Picture a = load_png(open), b = load_png(after);
    ASSERT_EQ(a.w, b.w);
    ASSERT_GT(a.w, 0);
    int bright_before = 0, bright_after = 0;
    for (int y = text.y0; y < text.y1; ++y)
      for (int x = text.x0; x < text.x1; ++x) {
        bright_before += a.brightness(x, y) > 400;
        bright_after += b.brightness(x, y) > 400;
      }
    EXPECT_GT(bright_before, 100) << "the dialog's text was not drawn";
    EXPECT_LT(bright_after, bright_before / 4) << "the dialog is still open after " << key;
  }
}

}  // namespace
