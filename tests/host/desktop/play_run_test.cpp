// Play services in the vortle-cart program run headless: with run-ahead on, the game's course
// (each frame's work-RAM CRC and registers) and the sound it makes (each frame's S-DSP samples)
// are those of the run without it; only the pictures come from further on.
#include "desk_run.h"
#include "common/hash.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> headless_env(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string write_script(const std::string& dir, const std::string& text) {
  std::string path = dir + "/t.txt";
  std::ofstream(path) << text;
  return path;
}

struct PlayRun {
  std::string output, trace, samples, presents;
};

PlayRun play(const char* cart, const std::string& script_text, const std::string& runahead) {
  std::string dir = test_temp_dir("desk_runahead");
  std::string script = write_script(dir, script_text);
  std::vector<std::string> extra = {"QUARTZLINE_STATE_TRACE=" + dir + "/trace.csv",
                                    "QUARTZLINE_DSPOUT=" + dir + "/dsp.raw",
                                    "QUARTZLINE_PRESENT_LOG=" + dir + "/presents.csv"};
  if (!runahead.empty()) extra.push_back("QUARTZLINE_RUNAHEAD=" + runahead);
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path(cart)}, headless_env(extra), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return {r.output, desk_read(dir + "/trace.csv"), desk_read(dir + "/dsp.raw"), desk_read(dir + "/presents.csv")};
}

// The picture checksums of the present log, one a shown frame.
std::vector<std::string> picture_crcs(const std::string& presents) {
  std::vector<std::string> crcs;
  size_t at = presents.find('\n');
  while (at != std::string::npos && at + 1 < presents.size()) {
    size_t end = presents.find('\n', at + 1);
    std::string line = presents.substr(at + 1, end - at - 1);
    // present,frame,alpha,crc32,luma
    size_t c = 0;
    for (int i = 0; i < 3; ++i) c = line.find(',', c) + 1;
    crcs.push_back(line.substr(c, line.find(',', c) - c));
    at = end;
  }
  return crcs;
}

TEST(PlayRun, RunAheadChangesThePicturesNotTheGameOrItsSound) {
  // The input cartridge answers buttons; the sound cartridge plays a note from its sound program.
  const std::string input_script = "wait 5\npress a 3\nwait 8\npress p2:start 2\nwait 12\npress a 1\nwait 10\nquit\n";
  const std::string sound_script = "wait 45\nquit\n";
  for (const char* cart : {"desk_input", "desk_sound"}) {
    SCOPED_TRACE(cart);
    const std::string& script = std::string(cart) == "desk_input" ? input_script : sound_script;
    PlayRun straight = play(cart, script, "");
    ASSERT_GT(std::count(straight.trace.begin(), straight.trace.end(), '\n'), 40);
    if (std::string(cart) == "desk_sound") {
      EXPECT_GT(straight.samples.size(), 40u * 530u * 4u);
    }
    for (const char* ahead : {"1", "4"}) {
      SCOPED_TRACE(ahead);
      PlayRun r = play(cart, script, ahead);
      EXPECT_NE(r.output.find(std::string("[runahead] ") + ahead + " frame(s)\n"), std::string::npos) << r.output;
      EXPECT_EQ(r.trace, straight.trace);
      EXPECT_EQ(r.samples.size(), straight.samples.size());
      EXPECT_TRUE(r.samples == straight.samples);
      // The input cartridge draws its frame count: shown pictures lie ahead of the straight run's.
      if (std::string(cart) == "desk_input") {
        std::vector<std::string> a = picture_crcs(straight.presents), b = picture_crcs(r.presents);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_NE(a, b);
      }
    }
  }
}

// The virtual self-test pad holds Select+R at frame 20 and Select+R3 at frame 80: the save-state
// browser, then the filmstrip, open over the frozen game, the pad moves once and B closes each
// without loading; OVERLAY_DUMP and REWIND_DUMP take their pictures once. With
// QUARTZLINE_REWIND=0 the rewind gesture opens nothing.
TEST(PlayRun, TheRewindGestureOpensAndClosesTheFilmstrip) {
  for (int on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    std::string dir = test_temp_dir("desk_rewind");
    std::string script = write_script(dir, "turbo on\nwait 150\nquit\n");
    std::vector<std::string> extra = {"QUARTZLINE_OVERLAY_SELFTEST_PAD=20", "QUARTZLINE_REWIND_DUMP=" + dir + "/rw.ppm",
                                      "QUARTZLINE_OVERLAY_DUMP=" + dir + "/menu.ppm"};
    if (!on) extra.push_back("QUARTZLINE_REWIND=0");
    DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                         headless_env(extra), dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::string open = "rewind filmstrip OPEN - guest frozen until it closes";
    if (!on) {
      EXPECT_EQ(r.output.find(open), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("[overlay_selftest_pad] FAIL: rewind never opened"), std::string::npos) << r.output;
      continue;
    }
    EXPECT_NE(r.output.find("[snes_rewind] 60 snapshots every 6 frames (6.0s of history)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(open), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("rewind filmstrip CLOSED after "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[overlay_selftest_pad] FAIL: rewind did not close"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[overlay_dump] wrote " + dir + "/rw.ppm (512x176, rewind filmstrip)"), std::string::npos)
        << r.output;
    std::string ppm = desk_read(dir + "/rw.ppm");
    EXPECT_EQ(ppm.rfind("P6\n512 176\n255\n", 0), 0u);
    EXPECT_EQ(ppm.size(), 15u + 512u * 176u * 3u);
    EXPECT_EQ(r.output.find("rewind: resumed"), std::string::npos) << r.output;  // B does not load
    EXPECT_NE(r.output.find("[overlay_selftest_pad] ok: browser and rewind both opened and closed from the pad"),
              std::string::npos)
        << r.output;
    // The browser as it first opened with no saves: SLOT 01 to 03, all NEW (the picture the
    // menu's own test pins, looked at once).
    std::string menu = desk_read(dir + "/menu.ppm");
    ASSERT_EQ(menu.size(), 15u + 512u * 448u * 3u);
    EXPECT_EQ(crc32_compute(menu.data(), menu.size()), 0xD833F5C8u);
  }
}

// The volume meter over the rewind filmstrip keeps to the game above the strip. The virtual pad
// opens the filmstrip at frame 80, two frames after VOLUME_DEMO's step down (95 %); the first
// picture the filmstrip presents (twice the frame's size, 512 x 448, the strip in its bottom 176
// rows) is compared with the same run's without the step: the pictures differ only where the
// meter is, 60 x 160 at the right edge (x 448), centred in the 272 rows above the strip (y 56),
// so the strip's title and time stay as they were.
TEST(PlayRun, TheVolumeMeterLeavesTheFilmstripsTextClear) {
  constexpr int W = 512, H = 448;
  const std::string header = "P6\n512 448\n255\n";
  std::string pictures[2];
  for (int demo = 0; demo < 2; ++demo) {
    SCOPED_TRACE(demo);
    std::string dir = test_temp_dir("desk_rewind_meter");
    std::string program = private_program(dir);
    std::string script = write_script(dir, "turbo on\nwait 100\nquit\n");
    std::filesystem::create_directory(dir + "/shots");
    std::vector<std::string> extra = {"QUARTZLINE_OVERLAY_SELFTEST_PAD=20", "QUARTZLINE_SCREENSHOT_DIR=" + dir + "/shots",
                                      "QUARTZLINE_SCREENSHOT_FROM=76", "QUARTZLINE_SCREENSHOT_TO=90"};
    if (demo) extra.push_back("QUARTZLINE_VOLUME_DEMO=78");
    DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                                 headless_env(extra), dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_NE(r.output.find("rewind filmstrip OPEN"), std::string::npos) << r.output;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/shots")) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string ppm = desk_read(name);
      if (ppm.rfind(header, 0) == 0) {
        pictures[demo] = ppm;
        break;
      }
    }
    ASSERT_EQ(pictures[demo].size(), header.size() + (size_t)W * H * 3) << r.output;
  }
  auto rgb = [&](const std::string& ppm, int x, int y) {
    size_t o = header.size() + ((size_t)y * W + x) * 3;
    return (uint32_t)(uint8_t)ppm[o] << 16 | (uint32_t)(uint8_t)ppm[o + 1] << 8 | (uint8_t)ppm[o + 2];
  };
  int outside = 0, inside = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool differs = rgb(pictures[0], x, y) != rgb(pictures[1], x, y);
      bool meter = x >= 448 && x < 508 && y >= 56 && y < 216;
      (meter ? inside : outside) += differs;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 60 * 160 / 2);
  // At 95 % the level L = (64 x 95 + 50) / 100 = 61 starts at the meter's row 2 x (66 - 61) = 10:
  // white in the track's middle below it, the track's grey above it.
  EXPECT_EQ(rgb(pictures[1], 448 + 30, 56 + 100), 0xFFFFFFu);
  EXPECT_EQ(rgb(pictures[1], 448 + 30, 56 + 6), 0x505050u);
}

// Slot hotkeys from the pad: [GamepadMap] binds Save slot 0 to Back+Rb and Load slot 0 to
// Back+R3, which the virtual self-test pad holds at frames 20 and 80. The frames after the load
// retrace the frames after the save (each frame's work-RAM CRC and registers), and no other stretch.
TEST(PlayRun, SlotHotkeysSaveAndLoadTheirSlot) {
  std::string dir = test_temp_dir("desk_slot_keys");
  std::string program = private_program(dir);
  std::ofstream(dir + "/config.ini") << "[GamepadMap]\nSave = Back+Rb\nLoad = Back+R3\n"
                                        "[Controller]\nRewindGesture = none\n";
  std::string script = write_script(dir, "turbo on\nwait 110\nquit\n");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env({"QUARTZLINE_OVERLAY_SELFTEST_PAD=20",
                                             "QUARTZLINE_STATE_TRACE=" + dir + "/trace.csv"}),
                               dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("*** Saving slot 0: saves/generic0.sav"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("*** Loading slot 0: saves/generic0.sav"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("state epoch 1: sound resynchronised"), std::string::npos) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(desk_read(dir + "/trace.csv"));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(',') + 1));
  constexpr size_t kTail = 8;
  ASSERT_GT(lines.size(), 100u);
  std::vector<std::string> tail(lines.end() - kTail, lines.end());
  int matches = 0;
  for (size_t i = 0; i + kTail < lines.size() - kTail; ++i)
    if (std::equal(tail.begin(), tail.end(), lines.begin() + i)) ++matches;
  EXPECT_EQ(matches, 1);
}

// The browser's self-tests: at frame 10 it opens from the Select+R gesture and saves the selected
// slot (SLOT 01) with X, and at frame 40 it loads it with A; the game then retraces the frames
// after the save. The saved slot has its picture beside it.
TEST(PlayRun, TheBrowserSavesAndLoadsASlot) {
  std::string dir = test_temp_dir("desk_browser");
  std::string script = write_script(dir, "wait 8\ndump f8\nwait 1\ndump f9\nwait 1\ndump f10\nwait 1\ndump f11\nwait 59\nquit\n");
  DeskRun r = desk_run_program(private_program(dir),
                               {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env({"QUARTZLINE_OVERLAY_SELFTEST=10", "QUARTZLINE_OVERLAY_SELFTEST_SAVEONLY=1",
                                             "QUARTZLINE_OVERLAY_SELFTEST_LOADAT=40",
                                             "QUARTZLINE_STATE_TRACE=" + dir + "/trace.csv",
                                             "QUARTZLINE_DUMP_DIR=" + dir}),
                               dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const char* line : {"[overlay_selftest] opening save-state browser at frame 10\n",
                           "[overlay_selftest] pad X (save) only\n",
                           "[overlay_selftest] pumped 30 present passes, closed: ok\n",
                           "[overlay_selftest] loading the state saved earlier, at frame 40\n",
                           "[overlay_selftest] load issued\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
  EXPECT_EQ(r.output.find("[overlay_selftest] FAILED"), std::string::npos) << r.output;
  // The slot's picture is the picture shown when the browser opened after frame 10 (the game's
  // picture changes every frame: only that frame's dump matches), point-sampled to 128 x 112 (every
  // second column and row) and opaque.
  const std::string thumb = desk_read(dir + "/saves/generic0.sav.thumb");
  ASSERT_EQ(thumb.size(), 12u + 4u * 128u * 112u);
  std::vector<int> matching;
  for (int f = 8; f <= 11; ++f) {
    const std::string shown = desk_read(dir + "/f" + std::to_string(f) + ".fb.bgrx");
    ASSERT_EQ(shown.size(), 4u * 256u * 224u) << "frame " << f;
    std::string sampled;
    for (int y = 0; y < 112; ++y)
      for (int x = 0; x < 128; ++x) sampled += shown.substr(4 * (2 * y * 256 + 2 * x), 3) + '\xFF';
    if (thumb.compare(12, std::string::npos, sampled) == 0) matching.push_back(f);
  }
  EXPECT_EQ(matching, std::vector<int>{10});
  std::vector<std::string> lines;
  std::istringstream in(desk_read(dir + "/trace.csv"));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(',') + 1));
  ASSERT_EQ(lines.size(), 70u);
  // Frame 41 is frame 11 again, and so on to the end.
  for (size_t f = 41; f <= 70; ++f) EXPECT_EQ(lines[f - 1], lines[f - 31]) << "frame " << f;
}

// A save made in the browser shows its toast ("Slot 0 saved") over the browser without covering
// any of the browser's texts. The self-test opens the browser at frame 10, presents it 30 times,
// saves SLOT 01 with X and presents it once more; the last two browser pictures (512 x 448, the
// frame's twice) are compared. Every text the save leaves as it was, at the places the browser
// draws it (font A, 8 pixels a character, the title at twice that), is drawn the same after the
// save, and the toast is there: a 200 x 24 box (16 pixels a character plus 8, 24 rows) of its dark
// grey with white text.
TEST(PlayRun, TheSlotToastLeavesTheBrowsersTextsClear) {
  constexpr int W = 512, H = 448;
  const std::string header = "P6\n512 448\n255\n";
  std::string dir = test_temp_dir("desk_browser_toast");
  std::string script = write_script(dir, "wait 20\nquit\n");
  std::filesystem::create_directory(dir + "/shots");
  DeskRun r = desk_run_program(private_program(dir),
                               {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env({"QUARTZLINE_OVERLAY_SELFTEST=10", "QUARTZLINE_OVERLAY_SELFTEST_SAVELOAD=1",
                                             "QUARTZLINE_SCREENSHOT_DIR=" + dir + "/shots",
                                             "QUARTZLINE_SCREENSHOT_FROM=5", "QUARTZLINE_SCREENSHOT_TO=15"}),
                               dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_NE(r.output.find("[overlay_selftest] pad X (save)...\n"), std::string::npos) << r.output;
  std::vector<std::string> names, browser;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/shots")) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string ppm = desk_read(name);
    if (ppm.rfind(header, 0) == 0 && ppm.size() == header.size() + (size_t)W * H * 3) browser.push_back(ppm);
  }
  ASSERT_EQ(browser.size(), 31u) << r.output;
  const std::string& before = browser[29];
  const std::string& after = browser[30];
  auto rgb = [&](const std::string& ppm, int x, int y) {
    size_t o = header.size() + ((size_t)y * W + x) * 3;
    return (uint32_t)(uint8_t)ppm[o] << 16 | (uint32_t)(uint8_t)ppm[o + 1] << 8 | (uint8_t)ppm[o + 2];
  };
  struct Text {
    const char* what;
    int x, y, chars, scale;
  } const texts[] = {
      {"SAVE STATES", 20, 12, 11, 2}, {"SELECT+R MENU", 384, 16, 13, 1}, {"01-03 / 13", 20, 42, 10, 1},
      {"SLOT 01", 32, 66, 7, 1},      {"SLOT 02", 32, 178, 7, 1},       {"SLOT 03", 32, 290, 7, 1},
      {"NEW (02)", 142, 210, 3, 1},   {"NEW SLOT (02)", 242, 206, 8, 1}, {"NEW (03)", 142, 322, 3, 1},
      {"NEW SLOT (03)", 242, 318, 8, 1}, {"LOAD", 44, 402, 4, 1},       {"SAVE", 140, 402, 4, 1},
      {"BACK", 236, 402, 4, 1},       {"UP DOWN SLOT", 316, 402, 12, 1},
      {"KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK", 20, 422, 52, 1},
  };
  for (const Text& t : texts) {
    int ink = 0, changed = 0;
    for (int y = t.y; y < t.y + 8 * t.scale; ++y)
      for (int x = t.x; x < t.x + 8 * t.scale * t.chars; ++x) {
        changed += rgb(before, x, y) != rgb(after, x, y);
        ink += rgb(before, x, y) != rgb(before, t.x, t.y - 1);  // the ground above the text
      }
    EXPECT_GT(ink, 0) << t.what << " is not drawn where the browser puts it";
    EXPECT_EQ(changed, 0) << t.what << " is covered after the save";
  }
  // The toast: the pixels the save turned into its dark grey (outside SLOT 01's picture box, which
  // now shows the game), and white ones among them.
  int x0 = W, y0 = H, x1 = -1, y1 = -1, white = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!(x >= 108 && x < 224 && y >= 55 && y < 155) && rgb(after, x, y) == 0x202020u &&
          rgb(before, x, y) != 0x202020u)
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "no toast drawn";
  EXPECT_EQ(x1 - x0 + 1, 200);
  EXPECT_EQ(y1 - y0 + 1, 24);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) white += rgb(after, x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 100) << "the toast's text is not drawn";
}

std::vector<std::string> trace_states(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(',') + 1));
  return lines;
}

// A restart from the in-game launcher (a program whose scripted launcher answers "launch" with
// nothing changed, and the self-test's restart switch): at frame 20 the game goes to
// saves/resume.sav and the program starts itself again with --no-launcher, --resume-state and
// --rom; the new process loads and deletes the resume state and runs on exactly as one process
// would have (each frame's work-RAM CRC and registers).
TEST(PlayRun, ARestartFromTheInGameLauncherGoesOnWhereItStopped) {
  const std::string rom = test_cart_path("desk_input");
  std::string straight_dir = test_temp_dir("desk_restart_straight");
  DeskRun straight = desk_run_program(private_program(straight_dir), {"--no-launcher", "--rom", rom},
                                      headless_env({"QUARTZLINE_RUN_FRAMES=50",
                                                    "QUARTZLINE_STATE_TRACE=" + straight_dir + "/trace.csv"}),
                                      straight_dir);
  ASSERT_EQ(straight.exit_code, 0) << straight.output;
  std::vector<std::string> want = trace_states(desk_read(straight_dir + "/trace.csv"));
  ASSERT_EQ(want.size(), 50u);

  std::string dir = test_temp_dir("desk_restart");
  std::string program = private_program(dir, "vortle-cart-ingame");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--rom", rom},
                               headless_env({"QUARTZLINE_INGAME_LAUNCHER_SELFTEST=20",
                                             "QUARTZLINE_INGAME_LAUNCHER_SELFTEST_RESTART=1",
                                             "QUARTZLINE_RUN_FRAMES=30", "QUARTZLINE_STATE_TRACE=" + dir + "/trace.csv"}),
                               dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[ingame_launcher_selftest] opening the launcher at frame 20"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("in-game launcher: the self-test changed, which a running game cannot take; restarting "
                          "from this moment"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("in-game launcher: restarted"), std::string::npos) << r.output;
  // The new process runs on its own; its trace is complete when it has 30 frames.
  std::vector<std::string> got;
  for (int i = 0; i < 600 && got.size() < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = trace_states(desk_read(dir + "/trace.csv"));
  }
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(got, std::vector<std::string>(want.begin() + 20, want.end()));
  for (int i = 0; i < 100 && std::filesystem::exists(dir + "/saves/resume.sav"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(dir + "/saves/resume.sav"));
}

// The filmstrip's A, from the pad: with the pad's South button (which the self-test presses to
// close an overlay) bound to the console's A, the filmstrip that the rewind gesture opens at frame
// 80 takes the snapshot one older than the newest (the pad steps Left once) and the game goes on
// from it: the frames after it repeat the frames after that snapshot (6 to 11 frames back, with
// snapshots every 6 frames) up to the commit. The
// browser, which South does not close when it means A, is closed by the self-test at pump 40.
TEST(PlayRun, TheFilmstripResumesFromTheChosenSnapshot) {
  std::string dir = test_temp_dir("desk_rewind_commit");
  std::string program = private_program(dir);
  std::ofstream(dir + "/config.ini")
      << "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, B, Y, X, Lb, Rb\n";
  std::string script = write_script(dir, "turbo on\nwait 150\nquit\n");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env({"QUARTZLINE_OVERLAY_SELFTEST_PAD=20",
                                             "QUARTZLINE_STATE_TRACE=" + dir + "/trace.csv"}),
                               dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[overlay_selftest_pad] FAIL: save-state browser did not close from the pad within 40 "
                          "pumps\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("save-state browser CLOSED after 41 pumps"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("rewind: resumed 1 snapshot(s) back"), std::string::npos) << r.output;
  std::vector<std::string> lines = trace_states(desk_read(dir + "/trace.csv"));
  ASSERT_EQ(lines.size(), 150u);
  // The first frame (after the browser) whose state was seen before, and how far back.
  size_t j = 60, back = 0;
  for (; j < lines.size() && !back; ++j)
    for (size_t d = 1; d <= 20 && !back; ++d)
      if (lines[j] == lines[j - d]) back = d;
  --j;
  ASSERT_GT(back, 0u) << "no frame repeats";
  EXPECT_GE(back, 6u);
  EXPECT_LE(back, 11u);
  // From there the game repeats, frame for frame, all it did up to the commit.
  ASSERT_LE(j + back, lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + (long)j, lines.begin() + (long)(j + back)),
            std::vector<std::string>(lines.begin() + (long)(j - back), lines.begin() + (long)j));
}


// A run of the sound cartridge in DIR (its saves stay there) with its trace and sound output.
PlayRun sound_run(const std::string& program, const std::string& dir, const std::string& script_text,
                  std::vector<std::string> args = {}) {
  std::string script = write_script(dir, script_text);
  std::filesystem::remove(dir + "/trace.csv");
  std::filesystem::remove(dir + "/dsp.raw");
  args.insert(args.end(), {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sound")});
  DeskRun r = desk_run_program(
      program, args, headless_env({"QUARTZLINE_STATE_TRACE=" + dir + "/trace.csv", "QUARTZLINE_DSPOUT=" + dir + "/dsp.raw"}),
      dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return {r.output, desk_read(dir + "/trace.csv"), desk_read(dir + "/dsp.raw"), ""};
}

// A state of the sound cartridge saved at frame 40: loaded 30 frames later in the same process,
// and loaded by a new process through --resume-state, the game goes on as the straight run from
// frame 40 does: each frame's work RAM and registers, and the sound, sample for sample, from the
// first frame after the load (the sound unit's clocks come back with the state instead of
// running through the 30 frames played since, or waiting out the 40 a new process has not played).
TEST(PlayRun, ALoadedStateGoesOnAsTheStraightRunFromItsSave) {
  std::string dir = test_temp_dir("desk_state_sound");
  std::string program = private_program(dir);  // the saves live beside it
  // A state command holds the script for two frames: the save comes after frame 40 and the
  // load after frame 72, so the 62 frames after the load are frames 41 to 102 again.
  PlayRun straight = sound_run(program, dir, "wait 102\nquit\n");
  PlayRun to_load = sound_run(program, dir, "wait 40\nsavestate 1\nwait 30\nquit\n");
  std::vector<std::string> want = trace_states(straight.trace);
  ASSERT_EQ(want.size(), 102u);
  ASSERT_EQ(trace_states(to_load.trace).size(), 72u);
  ASSERT_TRUE(straight.samples.compare(0, to_load.samples.size(), to_load.samples) == 0);
  // The output file of a run that loaded a state goes on from the sample the state holds: the
  // sound the unit made after the load must be the end of the straight run's sound, with the
  // note playing (samples away from zero) all through.
  auto ends_the_straight_run = [&](const std::string& tail, size_t frames) {
    EXPECT_GT(tail.size(), frames * 500u * 4u);
    EXPECT_EQ(tail.find(std::string(64, '\0')), std::string::npos);
    return tail.size() <= straight.samples.size() &&
           straight.samples.compare(straight.samples.size() - tail.size(), tail.size(), tail) == 0;
  };

  PlayRun loaded = sound_run(program, dir, "wait 40\nsavestate 1\nwait 30\nloadstate 1\nwait 60\nquit\n");
  EXPECT_EQ(loaded.output.find("timed out"), std::string::npos) << loaded.output;
  std::vector<std::string> got = trace_states(loaded.trace);
  ASSERT_EQ(got.size(), 134u);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 72, got.end()), std::vector<std::string>(want.begin() + 40, want.end()));
  ASSERT_GT(loaded.samples.size(), to_load.samples.size());
  EXPECT_TRUE(ends_the_straight_run(loaded.samples.substr(to_load.samples.size()), 61));

  // A new process resumes the same state: its sound starts with its first frame.
  std::filesystem::copy_file(dir + "/saves/generic1.sav", dir + "/saves/resume.sav");
  PlayRun resumed = sound_run(program, dir, "wait 62\nquit\n", {"--resume-state", "saves/resume.sav"});
  EXPECT_EQ(trace_states(resumed.trace), std::vector<std::string>(want.begin() + 40, want.end()));
  EXPECT_TRUE(ends_the_straight_run(resumed.samples, 61));
}

}  // namespace
