// The vortle program run headless (SDL's dummy video and audio drivers) with input scripts:
// buttons reach the cartridge, pokes change its course, runs repeat exactly, and a wait that
// never ends exits with code 3.
#include "desk_run.h"
#include "common/hash.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <sstream>

namespace {

const char* const kHeadless[] = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

std::vector<std::string> headless_env(const std::string& extra = "") {
  std::vector<std::string> env(std::begin(kHeadless), std::end(kHeadless));
  if (!extra.empty()) env.push_back(extra);
  return env;
}

std::string write_script(const std::string& dir, const std::string& text) {
  std::string path = dir + "/t.txt";
  std::ofstream(path) << text;
  return path;
}

// Presses A for three frames and waits for the cartridge's count; pokes the value the main line
// answers and waits for the answer; player 2's Start, which the cartridge finds in player 2's
// pad word (Start is bit 12 of the automatic read: $10 in the record's high byte) and nowhere in
// player 1's; then quits.
const char* const kScript =
    "turbo on\n"
    "wait 5\n"
    "press a 3\n"
    "until 0102 == 3 120\n"
    "poke 200 42\n"
    "until 202 == 99 120\n"
    "press p2:start 2\n"
    "until 0105 == 10 30\n"
    "until 0104 == 00 1\n"
    "wait 5\n"
    "quit\n";

TEST(DesktopRun, ScriptPressesWaitsPokesAndQuits) {
  std::string dir = test_temp_dir("desk_run");
  std::string script = write_script(dir, kScript);
  std::string trace = dir + "/trace.csv";
  std::vector<std::string> env = headless_env("QUARTZLINE_STATE_TRACE=" + trace);
  env.push_back("QUARTZLINE_FRAME_TIMING=" + dir + "/timing.csv");
  env.push_back("QUARTZLINE_PRESENT_LOG=" + dir + "/presents.csv");
  env.push_back("QUARTZLINE_SCREENSHOT=" + dir + "/shot.ppm");
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")}, env, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The present path's captures and the profile.
  EXPECT_EQ(desk_read(dir + "/timing.csv").rfind("frame,present_seconds,guest_periods,guest_ms,", 0), 0u);
  std::string presents = desk_read(dir + "/presents.csv");
  EXPECT_EQ(presents.rfind("present,frame,alpha,crc32,luma\n0,1,1.0000,", 0), 0u) << presents;
  EXPECT_NE(presents.find("\n1,16,1.0000,"), std::string::npos) << presents;  // turbo shows every 16th
  std::string shot = desk_read(dir + "/shot.ppm");
  EXPECT_EQ(shot.rfind("P6\n256 224\n255\n", 0), 0u);
  EXPECT_EQ(shot.size(), 15u + 256u * 224u * 3u);
  EXPECT_NE(r.output.find("video profile: stage=guest count="), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("script: loaded 9 entries"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("until 00102 ok"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("until 00202 ok"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("until 00105 ok"), std::string::npos) << r.output;  // player 2's Start arrived
  EXPECT_NE(r.output.find("until 00104 ok"), std::string::npos) << r.output;  // and only Start
  EXPECT_NE(r.output.find("exit: script quit after"), std::string::npos) << r.output;
  std::string lines = desk_read(trace);
  EXPECT_GT(std::count(lines.begin(), lines.end(), '\n'), 10) << lines;
}

TEST(DesktopRun, TheSameRunTwiceGivesTheSameStateTrace) {
  std::string traces[2];
  for (int i = 0; i < 2; ++i) {
    std::string dir = test_temp_dir("desk_twice");
    std::string script = write_script(dir, kScript);
    std::string trace = dir + "/trace.csv";
    DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                         headless_env("QUARTZLINE_STATE_TRACE=" + trace), dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    traces[i] = desk_read(trace);
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0], traces[1]);
}

// The frame pacer spaces frames by the sound time each took: a frame that ran past a frame's
// worth of master cycles moved the sound unit on by more than 17,088 ticks, and the next frame
// is due that much later. The FRAME_TIMING file gives each presented frame's periods: whole
// ticks over 17,088, never less than one frame, and above one for the bridge cartridge's long
// frames.
TEST(DesktopRun, ThePacerIsGivenEachFramesSoundTime) {
  std::string dir = test_temp_dir("desk_periods");
  std::string timing = dir + "/timing.csv";
  DeskRun r = desk_run({"--no-launcher", "--rom", test_cart_path("rt_bridge")},
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "QUARTZLINE_RUN_FRAMES=120",
                        "QUARTZLINE_FRAME_TIMING=" + timing},
                       dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::istringstream in(desk_read(timing));
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line.rfind("frame,present_seconds,guest_periods,", 0), 0u) << line;
  int rows = 0, longer = 0;
  while (std::getline(in, line)) {
    size_t a = line.find(',') + 1, b = line.find(',', a) + 1;
    double periods = std::stod(line.substr(b, line.find(',', b) - b));
    double ticks = periods * 17088.0;
    EXPECT_GE(periods, 1.0) << line;
    EXPECT_NEAR(ticks, std::round(ticks), 0.05) << line;
    ++rows;
    if (periods > 1.0) ++longer;
  }
  EXPECT_GT(rows, 100);
  EXPECT_GT(longer, 0);
}

// Turbo runs the frames it does not show without drawing them; the game's course is the same as
// in paced play, frame for frame.
TEST(DesktopRun, TurboChangesWhatIsShownNotWhatRuns) {
  std::string traces[2], outputs[2];
  for (int turbo = 0; turbo < 2; ++turbo) {
    std::string dir = test_temp_dir("desk_turbo");
    std::string script = write_script(dir, turbo ? kScript : std::string(kScript).substr(strlen("turbo on\n")));
    std::string trace = dir + "/trace.csv";
    std::vector<std::string> env = headless_env("QUARTZLINE_STATE_TRACE=" + trace);
    env.push_back("QUARTZLINE_PRESENT_LOG=" + dir + "/presents.csv");
    DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")}, env, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    traces[turbo] = desk_read(trace);
    std::string presents = desk_read(dir + "/presents.csv");
    size_t frames = (size_t)std::count(traces[turbo].begin(), traces[turbo].end(), '\n');
    size_t shown = (size_t)std::count(presents.begin(), presents.end(), '\n') - 1;  // less the header
    // The script turns turbo on during the first frame, which is still shown.
    EXPECT_EQ(shown, turbo ? 1 + frames / 16 : frames) << presents;
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0], traces[1]);
}

// The count of drawn lines the run's log gives at the loop's end ("video lines: drawn=N").
long lines_drawn(const std::string& output) {
  const std::string key = "video lines: drawn=";
  size_t at = output.find(key);
  return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + key.size(), nullptr, 10);
}

// Turbo draws only the pictures it shows, in the title program (whose hooks put sprites of its
// own over the picture) as in the bare one: 64 turbo frames show frame 1 (turbo comes on during
// it) and frames 16, 32, 48 and 64, so at most 5 x 224 lines are drawn. The frames shown are
// those of a run without turbo, byte for byte.
TEST(DesktopRun, TurboDrawsOnlyThePicturesItShows) {
  for (const char* name : {"vortle", "vortle-cart"}) {
    SCOPED_TRACE(name);
    std::string pictures[2][4];
    for (int turbo = 0; turbo < 2; ++turbo) {
      const std::string dir = test_temp_dir("desk_turbo_lines");
      const std::string bmps = dir + "/bmps";
      std::filesystem::create_directories(bmps);
      const std::string script = write_script(dir, std::string(turbo ? "turbo on\n" : "") + "wait 64\nquit\n");
      DeskRun r = desk_run_program(private_program(dir + "/prog", name),
                                   {"--no-launcher", "--config", dir + "/config.ini", "--script", script, "--rom",
                                    test_cart_path("desk_input")},
                                   {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "QUARTZLINE_FRAME_BMP_DIR=" + bmps, "QUARTZLINE_FRAME_BMP_START=16",
                                    "QUARTZLINE_FRAME_BMP_STEP=16", "QUARTZLINE_FRAME_BMP_END=64"},
                                   dir);
      ASSERT_EQ(r.exit_code, 0) << r.output;
      const long drawn = lines_drawn(r.output);
      EXPECT_GT(drawn, 0) << r.output;
      if (turbo) EXPECT_LE(drawn, 5 * 224) << r.output;
      for (int k = 0; k < 4; ++k) {
        char file[32];
        snprintf(file, sizeof file, "/frame_%06d.bmp", 16 * (k + 1));
        pictures[turbo][k] = desk_read(bmps + file);
        EXPECT_FALSE(pictures[turbo][k].empty()) << file;
      }
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(pictures[0][k] == pictures[1][k]) << "frame " << 16 * (k + 1);
  }
}

// The frames turbo does not show still evaluate their sprites, so the game reads the limit flags
// of STAT77 ($213E) as on the console. The ppu_sprite_flags cartridge shows three object images
// in turn and logs, at each NMI, what it read and which image the frame just ended showed: 34
// objects of 8x8 on a line (more than 32) set range over (bit 6) alone; 18 of 16x16 (36 tiles of
// eight pixels, more than 34) time over (bit 7) alone; none on the picture, neither. 42 turbo
// frames with the console's limits on show frames 1, 16 and 32 only: the log's other frames were
// not drawn.
TEST(DesktopRun, TurboFramesNotShownStillSetTheSpriteLimitFlags) {
  const std::string dir = test_temp_dir("desk_turbo_flags");
  std::filesystem::create_directories(dir + "/dumps");
  std::ofstream(dir + "/config.ini") << "[Graphics]\nNoSpriteLimits = 0\n";
  const std::string script = write_script(dir, "turbo on\nwait 42\ndump flags\nquit\n");
  std::vector<std::string> env = headless_env("QUARTZLINE_DUMP_DIR=" + dir + "/dumps");
  env.push_back("QUARTZLINE_PRESENT_LOG=" + dir + "/presents.csv");
  DeskRun r = desk_run_program(private_program(dir),
                               {"--no-launcher", "--script", script, "--rom", test_cart_path("ppu_sprite_flags")},
                               env, dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string presents = desk_read(dir + "/presents.csv");
  EXPECT_EQ(std::count(presents.begin(), presents.end(), '\n'), 1 + 3) << presents;
  const std::string wram = desk_read(dir + "/dumps/flags.wram.bin");
  ASSERT_EQ(wram.size(), 131072u) << r.output;
  const int nmis = (uint8_t)wram[2] | (uint8_t)wram[3] << 8;
  ASSERT_GE(nmis, 36);
  ASSERT_LE(nmis, 127);
  const uint8_t expected[3] = {0x40, 0x80, 0x00};  // image A, B, none
  int seen[3] = {};
  for (int n = 1; n <= nmis; ++n) {
    const uint8_t value = (uint8_t)wram[0x100 + n], image = (uint8_t)wram[0x180 + n];
    ASSERT_LT(image, 3) << "NMI " << n;
    ++seen[image];
    EXPECT_EQ(value & 0xC0, expected[image]) << "NMI " << n << ", image " << (int)image;
  }
  for (int image = 0; image < 3; ++image) EXPECT_GE(seen[image], 12) << "image " << image;
}

TEST(DesktopRun, ScriptsThatNeverFinishExitWithThree) {
  struct Case {
    const char* script;
    const char* message;
  } const cases[] = {
      {"turbo on\nuntil 0300 == 5 30\nquit\n", "until 00300 timed out after 30 frames"},
      {"turbo sideways\nquit\n", "expected 'turbo on' or 'turbo off'"},
  };
  for (const Case& c : cases) {
    std::string dir = test_temp_dir("desk_timeout");
    std::string script = write_script(dir, c.script);
    DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")}, headless_env(),
                         dir);
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("script until timed out"), std::string::npos) << r.output;
  }
}

TEST(DesktopRun, CommandLineAndDescriptorErrors) {
  std::string dir = test_temp_dir("desk_cli");
  DeskRun help = desk_run({"--help"}, headless_env(), dir);
  EXPECT_EQ(help.exit_code, 0) << help.output;
  DeskRun bad = desk_run({"--no-such-option"}, headless_env(), dir);
  EXPECT_EQ(bad.exit_code, 2) << bad.output;
  DeskRun missing = desk_run({"--no-launcher", "--rom", dir + "/missing.sfc"}, headless_env(), dir);
  EXPECT_EQ(missing.exit_code, 1) << missing.output;
  EXPECT_NE(missing.output.find(dir + "/missing.sfc"), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("There is no file at this path."), std::string::npos) << missing.output;
}

TEST(DesktopRun, FilesThatCannotBeGamesAreRefusedWithPathAndReason) {
  std::string dir = test_temp_dir("desk_refuse");
  std::string program = private_program(dir);
  std::string cart = test_cart_path("desk_input");
  std::vector<uint8_t> bytes = test_read_file(cart);
  ASSERT_GE(bytes.size(), 32768u);
  std::ofstream(dir + "/empty.sfc");
  std::ofstream(dir + "/cut.sfc", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 20000);
  std::filesystem::create_directory(dir + "/folder.sfc");
  const std::string remembered = cart + "\n";
  struct Case {
    std::string path;
    const char* reason;
  } const cases[] = {
      {dir + "/empty.sfc", "This file is empty."},
      {"/dev/zero", "This is a device or special file, not a game image file."},
      {dir + "/folder.sfc", "This is a folder, not a game image file."},
      {dir + "/missing.sfc", "There is no file at this path."},
      {dir + "/cut.sfc", "This file holds only 20000 bytes"},
  };
  for (const Case& c : cases) {
    for (bool flag : {false, true}) {
      SCOPED_TRACE(c.path + (flag ? " (--rom)" : " (positional)"));
      std::ofstream(dir + "/rom.cfg") << remembered;
      std::vector<std::string> args = {"--no-launcher"};
      if (flag) args.push_back("--rom");
      args.push_back(c.path);
      DeskRun r = desk_run_program(program, args, headless_env(), dir);
      EXPECT_EQ(r.exit_code, 1) << r.output;
      EXPECT_NE(r.output.find("[Launcher] Not a game image: '" + c.path + "'"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("entering main loop"), std::string::npos) << r.output;
      EXPECT_EQ(desk_read(dir + "/rom.cfg"), remembered);
    }
  }
  // A file remembered by an earlier version: a plain start names it and the reason, and leaves
  // rom.cfg as it was (this desktop has no file chooser to offer another).
  std::ofstream(dir + "/rom.cfg") << dir + "/empty.sfc\n";
  DeskRun plain = desk_run_program(program, {}, headless_env(), dir);
  EXPECT_EQ(plain.exit_code, 1) << plain.output;
  EXPECT_NE(plain.output.find("[Launcher] Not a game image: '" + dir + "/empty.sfc'\n[Launcher] This file is empty."),
            std::string::npos)
      << plain.output;
  EXPECT_EQ(desk_read(dir + "/rom.cfg"), dir + "/empty.sfc\n");
}

// The player's read-only config.ini keeps its bytes through a run that changed a setting (the
// volume demonstration lowers the volume), and out-of-range sizes are refused with file and line
// instead of reaching the window.
TEST(DesktopRun, AReadOnlyConfigIsKeptAndOutOfRangeSizesAreRefused) {
  std::string dir = test_temp_dir("desk_config");
  std::string program = private_program(dir);
  const std::string config =
      "[Graphics]\n"
      "WindowScale = -3\n"
      "WindowSize = 99999x99999\n"
      "[Sound]\n"
      "Volume = 80\n";
  std::ofstream(dir + "/config.ini") << config;
  ASSERT_EQ(chmod((dir + "/config.ini").c_str(), 0444), 0);
  std::string script = write_script(dir, "wait 10\nquit\n");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env("QUARTZLINE_VOLUME_DEMO=3"), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(desk_read(dir + "/config.ini"), config);
  EXPECT_NE(r.output.find("Warning: unable to write config file config.ini (the file is read-only); the changed "
                          "settings were not saved"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("config.ini:2: Can't parse 'WindowScale'"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("config.ini:3: Can't parse 'WindowSize'"), std::string::npos) << r.output;
  // Scale 2 (the default) of the 320 x 240 base: the refused values never reached the window.
  EXPECT_NE(r.output.find("window created: 640x480"), std::string::npos) << r.output;
}

// config.ini as an editor on another system may leave it: a byte order mark before the first
// section, CRLF line ends, and a stray NUL byte in one line. The first section takes effect (the
// window has its size), the NUL costs its own line alone, reported with file and line (the volume
// under the next section is still read), and the rewrite at exit keeps the mark, the CRLF line
// ends and the refused line as they were.
TEST(DesktopRun, ConfigWithByteOrderMarkCrlfAndNulIsReadWholeAndRewrittenInKind) {
  std::string dir = test_temp_dir("desk_config_bytes");
  std::string program = private_program(dir);
  const std::string head = std::string("\xEF\xBB\xBF[Graphics]\r\nWindowSize = 300x200\r\nShader = a") + '\0' + "b\r\n";
  std::ofstream(dir + "/config.ini", std::ios::binary) << head << "[Sound]\r\nVolume = 80\r\n";
  std::string script = write_script(dir, "wait 10\nquit\n");
  // The volume demonstration lowers the volume one 5 % step, which marks the settings changed.
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env("QUARTZLINE_VOLUME_DEMO=3"), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("window created: 300x200"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("config.ini:3: NUL byte in the line; line ignored"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Invalid .ini section"), std::string::npos) << r.output;

  const std::string text = desk_read(dir + "/config.ini");
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_NE(text.find("\r\n[Sound]\r\nVolume = 75\r\n"), std::string::npos) << text;  // 80 read, one step down
  EXPECT_EQ(text.find("[Graphics]"), text.rfind("[Graphics]")) << text;                // one section, not two
  size_t bare = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
  EXPECT_EQ(bare, 0u) << text;
}

// QUARTZLINE_OSD_FPS turns the FPS display on from the start; its counter line reaches the log.
TEST(DesktopRun, OsdFpsShowsTheCounterLine) {
  std::string dir = test_temp_dir("desk_fps");
  std::string script = write_script(dir, "wait 150\nquit\n");
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                       headless_env("QUARTZLINE_OSD_FPS=1"), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  size_t at = r.output.find("fps: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  int fps = atoi(r.output.c_str() + at + 5);
  EXPECT_GT(fps, 0) << r.output;  // paced at about 60 (a loaded, sanitised machine may lag)
  EXPECT_LT(fps, 70) << r.output;
  EXPECT_NE(r.output.find(" FPS", at), std::string::npos) << r.output;
  DeskRun off = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                         headless_env(), dir);
  EXPECT_EQ(off.output.find("fps: "), std::string::npos) << off.output;
}

// The virtual-pad self-test: a virtual gamepad takes player 1's seat; its Select+R opens the
// save-state browser and its Select+R3 the rewind filmstrip (the game, frozen meanwhile, never
// sees either gesture), and each closes from B.
TEST(DesktopRun, VirtualPadSelfTestOpensAndClosesBothOverlays) {
  std::string dir = test_temp_dir("desk_selftest_pad");
  std::string script = write_script(dir,
                                     "turbo on\n"
                                     "wait 150\n"
                                     "quit\n");
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                       headless_env("QUARTZLINE_OVERLAY_SELFTEST_PAD=20"), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[overlay_selftest_pad] virtual gamepad attached"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Found controller 'quartzline self-test pad' assigning to player 1"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("[overlay_selftest_pad] frame 20: holding Select+R on the pad"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("save-state browser CLOSED after "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[overlay_selftest_pad] frame 80: holding Select+R3 on the pad"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("[overlay_selftest_pad] ok: browser and rewind both opened and closed from the pad\n"),
            std::string::npos)
      << r.output;
}

// The title binds no key or gesture to the in-game launcher (it is not built), and --launcher
// opens the start-up launcher.
TEST(DesktopRun, OnlyTheStartUpLauncherOpens) {
  std::string dir = test_temp_dir("desk_launcher");
  std::string script = write_script(dir, "wait 3\nquit\n");
  DeskRun keys = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                          headless_env("QUARTZLINE_KEYMAP_DUMP=1"), dir);
  EXPECT_EQ(keys.exit_code, 0) << keys.output;
  EXPECT_NE(keys.output.find("[keymap] OpenLauncher = (unbound among the probed keys)"), std::string::npos)
      << keys.output;
  EXPECT_NE(keys.output.find("[keymap] Reset = Ctrl+R"), std::string::npos) << keys.output;
  EXPECT_EQ(keys.output.find("[launcher]"), std::string::npos) << keys.output;

  // The dummy video driver keeps the launcher closed; the offscreen one lets --launcher open it,
  // and its smoke count closes it after three frames (a quit). (The EGL libraries keep allocations
  // to the end of the process, which the leak checker would report.)
  DeskRun open = desk_run_program(test_bin_path("vortle"), {"--launcher", "--rom", test_cart_path("desk_input")},
                          {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUARTZLINE_RUN_FRAMES=3",
                           "ORP_SMOKE_FRAMES=3", "ASAN_OPTIONS=detect_leaks=0"},
                          dir);
  EXPECT_EQ(open.exit_code, 0) << open.output;
  EXPECT_NE(open.output.find("launcher: action=1 rom=(none)"), std::string::npos) << open.output;
  EXPECT_EQ(open.output.find("not part of this build"), std::string::npos) << open.output;
}

TEST(DesktopRun, TheBatterySaveIsKeptFromOneRunToTheNext) {
  // The cartridge counts its starts in SRAM and shows the count at $0100; the last SRAM byte,
  // which it sets to $5A, shows that the whole SRAM was written and read back.
  std::string dir = test_temp_dir("desk_sram");
  std::string program = private_program(dir);  // saves live beside the program
  const std::string counts[] = {"01", "02"};
  for (const std::string& count : counts) {
    SCOPED_TRACE(count);
    std::string script = write_script(dir, "wait 3\nuntil 0100 == " + count + " 30\nquit\n");
    DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram")},
                                 headless_env(), dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("until 00100 ok"), std::string::npos) << r.output;
    std::string sram = desk_read(dir + "/saves/save.srm");
    ASSERT_EQ(sram.size(), 2048u);
    EXPECT_EQ((uint8_t)sram[0], (uint8_t)std::stoi(count));
    EXPECT_EQ((uint8_t)sram[0x7FF], 0x5A);
  }
  // The second exit kept the first run's save as the backup and left no temporary.
  std::string backup = desk_read(dir + "/saves/save.srm.bak");
  ASSERT_EQ(backup.size(), 2048u);
  EXPECT_EQ(backup[0], 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/saves/save.srm.tmp"));
}

// The battery file of the image in saves/ whose name starts with PREFIX ("" when there is none).
std::string battery_file(const std::string& dir, const std::string& prefix) {
  for (const auto& e : std::filesystem::directory_iterator(dir + "/saves")) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".srm") == 0)
      return e.path().string();
  }
  return "";
}

// Two images with battery RAM, one after the other: the first keeps saves/save.srm, the second
// (another title, 8 KiB) gets a file of its own and says so; each counts its own starts, and a
// third start of the first goes on from its own count.
TEST(DesktopRun, EachImageKeepsItsOwnBatteryFile) {
  std::string dir = test_temp_dir("desk_two_images");
  std::string program = private_program(dir);
  auto start = [&](const char* cart, const char* count) {
    std::string script = write_script(dir, std::string("wait 3\nuntil 0100 == ") + count + " 30\nquit\n");
    DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path(cart)},
                                 headless_env(), dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("until 00100 ok"), std::string::npos) << cart << " " << count << r.output;
    return r;
  };
  start("desk_sram", "01");
  DeskRun b = start("desk_sram_b", "01");
  EXPECT_NE(b.output.find("[saves] saves/save.srm is the save of DESK_SRAM: it is kept, and this game saves to "
                          "saves/DESK_SRAM_B-"),
            std::string::npos)
      << b.output;
  start("desk_sram_b", "02");
  start("desk_sram", "02");
  std::string a_save = desk_read(dir + "/saves/save.srm");
  ASSERT_EQ(a_save.size(), 2048u);
  EXPECT_EQ(a_save[0], 2);
  EXPECT_EQ((uint8_t)a_save[0x7FF], 0x5A);
  std::string b_path = battery_file(dir, "DESK_SRAM_B-");
  ASSERT_FALSE(b_path.empty());
  std::string b_save = desk_read(b_path);
  ASSERT_EQ(b_save.size(), 8192u);
  EXPECT_EQ(b_save[0], 2);
  EXPECT_EQ((uint8_t)b_save[0x1FFF], 0xA5);
}

// The frames the second battery cartridge has played, as its battery file holds them.
int played_frames(const std::string& save) { return save.size() < 4 ? -1 : (uint8_t)save[2] | (uint8_t)save[3] << 8; }

// The issue's run: image A plays with Autosave on, another image B of the same size of SRAM (A
// with one byte of its filler changed) starts, then A again. B's slots are its own, so A's
// autosave comes back to A alone: A's battery file is untouched by B's run, and after A's second
// run holds its own count and the frames of its two runs only, not B's. A state of A handed to B
// by hand (a slot file copied over, or --resume-state) is refused with the reason, and B's
// battery file keeps B's own count.
TEST(DesktopRun, AnotherImagesStateNeverReachesThisImagesBatteryFile) {
  std::string dir = test_temp_dir("desk_two_states");
  std::string program = private_program(dir);
  std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 1\n";
  std::string a_rom = test_cart_path("desk_sram_b");
  std::string b_bytes = desk_read(a_rom);
  ASSERT_GT(b_bytes.size(), 0x4000u);
  ASSERT_EQ(b_bytes[0x3FFF], b_bytes[0x4000]);  // the filler after the code
  b_bytes[0x4000] ^= 0x5A;
  std::string b_rom = dir + "/b.sfc";
  std::ofstream(b_rom, std::ios::binary) << b_bytes;
  auto run = [&](const std::string& rom, int frames, std::vector<std::string> extra = {}) {
    std::string script = write_script(dir, "turbo on\nwait " + std::to_string(frames) + "\nquit\n");
    std::vector<std::string> args = {"--no-launcher", "--script", script, "--rom", rom};
    args.insert(args.end(), extra.begin(), extra.end());
    DeskRun r = desk_run_program(program, args, headless_env(), dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r;
  };
  run(a_rom, 30);
  std::string a_first = desk_read(dir + "/saves/save.srm");
  ASSERT_EQ(a_first.size(), 8192u);
  ASSERT_EQ(a_first[0], 1);
  int a_frames = played_frames(a_first);
  ASSERT_GT(a_frames, 20);
  std::string a_state = desk_read(dir + "/saves/generic0.sav");
  ASSERT_GT(a_state.size(), 1000u);

  DeskRun b = run(b_rom, 300);
  EXPECT_EQ(b.output.find("*** Loading slot 0"), std::string::npos) << b.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), a_first);
  EXPECT_EQ(desk_read(dir + "/saves/generic0.sav"), a_state);  // B's autosave went to its own slot
  std::string b_battery = battery_file(dir, "DESK_SRAM_B-");
  ASSERT_FALSE(b_battery.empty());
  std::string b_first = desk_read(b_battery);
  ASSERT_EQ(b_first.size(), 8192u);
  EXPECT_EQ(b_first[0], 1);
  std::string key = b_battery.substr(b_battery.rfind('/') + 1);
  key = key.substr(0, key.size() - 4);  // DESK_SRAM_B-CRC
  EXPECT_TRUE(std::filesystem::exists(dir + "/saves/" + key + "-generic0.sav"));

  DeskRun again = run(a_rom, 30);
  EXPECT_NE(again.output.find("*** Loading slot 0: saves/generic0.sav"), std::string::npos) << again.output;
  std::string a_second = desk_read(dir + "/saves/save.srm");
  ASSERT_EQ(a_second.size(), 8192u);
  // The autosave put back A's SRAM as it was at A's first exit (count 1), and A played on.
  EXPECT_EQ(a_second[0], 1);
  EXPECT_GT(played_frames(a_second), a_frames);
  EXPECT_LT(played_frames(a_second), a_frames + 100);  // B's 300 frames are not in it

  // By hand: A's state as B's slot 1 and as a resume state.
  std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 0\n";
  std::string slot1 = "saves/" + key + "-generic1.sav";
  std::ofstream(dir + "/" + slot1, std::ios::binary) << a_state;
  std::string resume = dir + "/resume.sav";
  std::ofstream(resume, std::ios::binary) << a_state;
  std::string script = write_script(dir, "turbo on\nwait 5\nloadstate 1\nwait 5\nquit\n");
  DeskRun by_hand = desk_run_program(
      program, {"--no-launcher", "--resume-state", resume, "--script", script, "--rom", b_rom}, headless_env(), dir);
  EXPECT_EQ(by_hand.exit_code, 0) << by_hand.output;
  std::string why = "saved by another game image, DESK_SRAM_B (CRC-32 ";
  EXPECT_NE(by_hand.output.find("*** Loading slot 1 failed: " + slot1 + ": " + why), std::string::npos)
      << by_hand.output;
  EXPECT_NE(by_hand.output.find("resume state " + resume + ": FAILED to load (kept): " + why), std::string::npos)
      << by_hand.output;
  EXPECT_TRUE(std::filesystem::exists(resume));
  std::string b_second = desk_read(b_battery);
  ASSERT_EQ(b_second.size(), 8192u);
  EXPECT_EQ(b_second[0], 2);  // B's own second start, not A's count
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), a_second);
}

// The same image is the same game in both programs: vortle, which grows the image for its roster
// and copies Tasso's graphics and sound into it from the companion data set, goes on with the
// battery file vortle-cart wrote; so does vortle with Tasso off, and with a one-byte IPS patch in
// the mods folder. The identity file names the image file's own CRC-32 throughout.
TEST(DesktopRun, BothProgramsAndAPatchKeepOneBatteryFileForOneImage) {
  std::string dir = test_temp_dir("desk_patched_image");
  std::string cart_program = private_program(dir);
  std::string game_program = private_program(dir, "vortle");
  std::filesystem::create_directories(dir + "/data");
  std::ofstream(dir + "/data/s3.sfc", std::ios::binary) << std::string(1u << 20, '\x33');
  std::string rom = test_cart_path("desk_sram_b");
  std::string bytes = desk_read(rom);
  char id[80];
  snprintf(id, sizeof id, "title=DESK_SRAM_B\ncrc32=%08X\nsram=8192\n", crc32_compute(bytes.data(), bytes.size()));
  std::string script = write_script(dir, "turbo on\nwait 10\nquit\n");
  std::vector<std::string> args = {"--no-launcher", "--script", script, "--rom", rom};
  std::filesystem::create_directories(dir + "/mods/one");
  struct Start {
    const char* what;
    const std::string& program;
    const char* tasso;
    bool patch;
  } starts[] = {{"vortle-cart", cart_program, "1", false},
                {"vortle with Tasso", game_program, "1", false},
                {"vortle without Tasso", game_program, "0", false},
                {"vortle with Tasso, patched", game_program, "1", true}};
  int count = 0;
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    if (start.patch)  // one byte of the filler after the code, at $4000
      std::ofstream(dir + "/mods/one/fill.ips", std::ios::binary) << std::string("PATCH\x00\x40\x00\x00\x01\x77" "EOF", 14);
    std::vector<std::string> env = headless_env("VORTLE_MODS=" + dir + "/mods");
    env.push_back("VORTLE_DATA=" + dir + "/data");
    env.push_back(std::string("VORTLE_TASSO=") + start.tasso);
    DeskRun r = desk_run_program(start.program, args, env, dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    if (&start.program == &game_program) {
      EXPECT_EQ(r.output.find("[roster] Tasso added") != std::string::npos, *start.tasso == '1') << r.output;
    }
    if (start.patch) {
      EXPECT_NE(r.output.find("mods: 1 change(s) applied"), std::string::npos) << r.output;
    }
    EXPECT_EQ(r.output.find("[saves]"), std::string::npos) << r.output;
    std::string save = desk_read(dir + "/saves/save.srm");
    ASSERT_EQ(save.size(), 8192u);
    EXPECT_EQ(save[0], ++count);
    EXPECT_EQ(desk_read(dir + "/saves/save.srm.id"), id);
    EXPECT_EQ(battery_file(dir, "DESK_SRAM_B-"), "");
  }
}

// The battery file follows the game while it runs: a process killed with SIGKILL, or hung up
// (SIGHUP, which ends it like SIGTERM, through the orderly exit), seconds after its first write
// leaves a file that was written again since (it holds more frames than its backup, the write
// before it).
TEST(DesktopRun, TheBatteryFileIsWrittenDuringPlay) {
  for (int sig : {SIGKILL, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::string dir = test_temp_dir("desk_sram_live");
    std::string program = private_program(dir);
    DeskRun r = desk_run_until(program, {"--no-launcher", "--rom", test_cart_path("desk_sram_b")}, headless_env(), dir,
                               dir + "/saves/save.srm", 60, sig, 3);
    if (sig == SIGHUP) {
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_NE(r.output.find("exit: SDL_QUIT event"), std::string::npos) << r.output;
    }
    std::string save = desk_read(dir + "/saves/save.srm"), backup = desk_read(dir + "/saves/save.srm.bak");
    ASSERT_EQ(save.size(), 8192u);
    ASSERT_EQ(backup.size(), 8192u);
    EXPECT_EQ(save[0], 1);
    EXPECT_GT(played_frames(save), played_frames(backup));
    EXPECT_GE(played_frames(backup), 1);
  }
}

// The fatal path writes the battery file before the box: after the crash drill's fatal error the
// file holds the frames played up to it (the crash report's frame count, less the first frame,
// which runs before the cartridge turns its frame interrupt on), not those of the last write a
// second or so before.
TEST(DesktopRun, AFatalErrorWritesTheBatteryFileFirst) {
  std::string dir = test_temp_dir("desk_sram_fatal");
  std::string program = private_program(dir);
  DeskRun r = desk_run_program(program, {"--no-launcher", "--rom", test_cart_path("desk_sram_b")},
                               headless_env("QUARTZLINE_CRASH_TEST=die"), dir);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  std::string report;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("crash_report_", 0) == 0) report = desk_read(e.path().string());
  size_t at = report.find("\"frame\": ");
  ASSERT_NE(at, std::string::npos) << r.output;
  int frame = std::stoi(report.substr(at + 9));
  std::string save = desk_read(dir + "/saves/save.srm");
  ASSERT_EQ(save.size(), 8192u);
  EXPECT_EQ(played_frames(save), frame - 1);
}

// A save.srm that is a symbolic link to a file elsewhere stays a link; the file it names is the
// one the game reads and replaces.
TEST(DesktopRun, ALinkedBatteryFileStaysALink) {
  std::string dir = test_temp_dir("desk_sram_link");
  std::string program = private_program(dir);
  std::filesystem::create_directories(dir + "/elsewhere");
  std::filesystem::create_directories(dir + "/saves");
  std::string held(2048, '\0');
  held[0] = 5;
  std::ofstream(dir + "/elsewhere/real.srm", std::ios::binary) << held;
  std::filesystem::create_symlink(dir + "/elsewhere/real.srm", dir + "/saves/save.srm");
  std::string script = write_script(dir, "wait 3\nuntil 0100 == 06 30\nquit\n");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram")},
                               headless_env(), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("until 00100 ok"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/saves/save.srm"));
  std::string real = desk_read(dir + "/elsewhere/real.srm");
  ASSERT_EQ(real.size(), 2048u);
  EXPECT_EQ(real[0], 6);
  EXPECT_EQ(desk_read(dir + "/elsewhere/real.srm.bak"), held);
}

// A battery file that cannot be written at exit is said with its reason, naming the file at fault
// (a folder where save.srm belongs, not its temporary), and the exit status is not 0. A folder
// left at the older builds' fixed temporary name no longer stands in the way.
TEST(DesktopRun, ABatteryWriteThatFailsAtExitEndsWithAnError) {
  std::string dir = test_temp_dir("desk_sram_fail");
  std::string program = private_program(dir);
  std::filesystem::create_directories(dir + "/saves/save.srm.tmp");
  std::string script = write_script(dir, "wait 3\nquit\n");
  DeskRun fine = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram")},
                                  headless_env(), dir);
  EXPECT_EQ(fine.exit_code, 0) << fine.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm").size(), 2048u);
  std::filesystem::remove(dir + "/saves/save.srm");
  std::filesystem::create_directories(dir + "/saves/save.srm");  // the save cannot be replaced
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram")},
                               headless_env(), dir);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("[saves] battery save not loaded: saves/save.srm: refused, a folder, not a regular file"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Battery save NOT written: saves/save.srm: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("save.srm.tmp"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/saves/save.srm"));
}

// Slot saves and loads that fail say which file and why, one line each, and the game goes on:
// a truncated state, one of another version (with its checksum made good), a missing one, and a
// save over a folder.
TEST(DesktopRun, SlotFailuresAreSaidWithTheirReasons) {
  std::string dir = test_temp_dir("desk_slot_reasons");
  std::string program = private_program(dir);
  std::string script = write_script(dir, "wait 3\nsavestate 1\nquit\n");
  DeskRun first = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                                   headless_env(), dir);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  std::string state = desk_read(dir + "/saves/generic1.sav");
  ASSERT_GT(state.size(), 1000u);
  std::ofstream(dir + "/saves/generic2.sav", std::ios::binary) << state.substr(0, 1000);
  std::string other = state;
  other[52] = 12;  // the payload's version, after the 48-byte guard head and "SLTR"
  uint32_t crc = crc32_compute(other.data(), other.size() - 4);
  for (int i = 0; i < 4; ++i) other[other.size() - 4 + i] = (char)(crc >> (8 * i));
  std::ofstream(dir + "/saves/generic3.sav", std::ios::binary) << other;
  std::filesystem::create_directories(dir + "/saves/generic5.sav");
  script = write_script(dir, "wait 3\nloadstate 2\nloadstate 3\nloadstate 4\nsavestate 5\nwait 2\nquit\n");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env(), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const std::string& line :
       {"*** Loading slot 2 failed: saves/generic2.sav: truncated: 1000 bytes, the header says " +
            std::to_string(state.size()) + "\n",
        std::string("*** Loading slot 3 failed: saves/generic3.sav: version 12, this build reads 11\n"),
        std::string("*** Loading slot 4 failed: saves/generic4.sav: No such file or directory\n"),
        std::string("*** Saving slot 5 failed: saves/generic5.sav: Is a directory\n")})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
  EXPECT_NE(r.output.find("exit: script quit after"), std::string::npos) << r.output;
}

TEST(DesktopRun, ScriptSavesAndLoadsASlot) {
  // Saved before the poke that the cartridge answers with $99 at $0202: the loaded game has
  // neither the poke nor the answer.
  std::string dir = test_temp_dir("desk_slots");
  std::string program = private_program(dir);
  std::string script = write_script(dir,
                                    "wait 5\n"
                                    "savestate 3\n"
                                    "poke 200 42\n"
                                    "until 202 == 99 60\n"
                                    "loadstate 3\n"
                                    "until 202 == 00 1\n"
                                    "until 200 == 00 1\n"
                                    "loadstate 9\n"
                                    "wait 2\n"
                                    "quit\n");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env(), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("*** Saving slot 3: saves/"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("*** Loading slot 3: saves/"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("until 00202 ok"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("until 00200 ok"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("timed out"), std::string::npos) << r.output;
  // A missing slot (9) changes nothing and the run goes on to its end.
  EXPECT_NE(r.output.find("exit: script quit after"), std::string::npos) << r.output;
  int slot_files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/saves")) {
    std::string name = e.path().filename().string();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "3.sav") == 0) {
      ++slot_files;
      EXPECT_EQ(desk_read(e.path().string()).rfind("RSGUARD\x02", 0), 0u);
    }
  }
  EXPECT_EQ(slot_files, 1);
}

TEST(DesktopRun, AutosaveRestoresSlotZeroAndAResumeStateIsLoadedOnce) {
  std::string dir = test_temp_dir("desk_autosave");
  std::string program = private_program(dir);
  std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 1\n";
  std::vector<std::string> args = {"--no-launcher", "--script", "", "--rom", test_cart_path("desk_input")};
  // First run: the poke is answered, and the exit saves slot 0.
  args[2] = write_script(dir, "wait 3\npoke 200 42\nuntil 202 == 99 60\nquit\n");
  DeskRun first = desk_run_program(program, args, headless_env(), dir);
  EXPECT_EQ(first.exit_code, 0) << first.output;
  EXPECT_NE(first.output.find("*** Saving slot 0: saves/"), std::string::npos) << first.output;
  // Second run: the answer is there from the first frame, with no poke.
  args[2] = write_script(dir, "until 202 == 99 1\nuntil 200 == 42 1\nquit\n");
  DeskRun second = desk_run_program(program, args, headless_env(), dir);
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_NE(second.output.find("*** Loading slot 0: saves/"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("timed out"), std::string::npos) << second.output;

  // A state handed over with --resume-state is loaded and then deleted; without Autosave.
  std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 0\n";
  std::string slot;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/saves"))
    if (e.path().extension() == ".sav") slot = e.path().string();
  ASSERT_FALSE(slot.empty());
  std::string resume = dir + "/saves/resume.sav";
  std::filesystem::copy_file(slot, resume);
  std::vector<std::string> resumed = {"--no-launcher", "--resume-state", resume, "--script", args[2], "--rom",
                                      test_cart_path("desk_input")};
  DeskRun third = desk_run_program(program, resumed, headless_env(), dir);
  EXPECT_EQ(third.exit_code, 0) << third.output;
  EXPECT_NE(third.output.find("resume state " + resume + ": loaded"), std::string::npos) << third.output;
  EXPECT_FALSE(std::filesystem::exists(resume));
  // A state that cannot be loaded is kept and the game starts fresh.
  std::ofstream(resume) << "not a state";
  args[2] = write_script(dir, "wait 2\nquit\n");
  resumed[4] = args[2];
  DeskRun fourth = desk_run_program(program, resumed, headless_env(), dir);
  EXPECT_EQ(fourth.exit_code, 0) << fourth.output;
  EXPECT_NE(fourth.output.find("resume state " + resume + ": FAILED to load (kept)"), std::string::npos)
      << fourth.output;
  EXPECT_TRUE(std::filesystem::exists(resume));
}

TEST(DesktopRun, AfterALoadTheGameRetracesTheFramesThatFollowedTheSave) {
  // STATE_TRACE gives each frame's work-RAM CRC and registers. The cartridge counts frames in
  // work RAM, so the frames after the load repeat exactly the frames after the save, and no
  // other stretch of the run.
  std::string dir = test_temp_dir("desk_retrace");
  std::string program = private_program(dir);
  std::string script = write_script(dir, "wait 10\nsavestate 2\nwait 12\nloadstate 2\nwait 12\nquit\n");
  std::string trace = dir + "/trace.csv";
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env("QUARTZLINE_STATE_TRACE=" + trace), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(desk_read(trace));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(',') + 1));
  constexpr size_t kTail = 8;
  ASSERT_GT(lines.size(), 3 * kTail);
  std::vector<std::string> tail(lines.end() - kTail, lines.end());
  int matches = 0;
  for (size_t i = 0; i + kTail < lines.size() - kTail; ++i)
    if (std::equal(tail.begin(), tail.end(), lines.begin() + i)) ++matches;
  EXPECT_EQ(matches, 1) << desk_read(trace);
}

// The host's pictures over the game: VOLUME_DEMO's step down shows the volume meter (95 %) at the
// right edge and QUARTZLINE_OSD_FPS the counter line at the top left, both at half size in the
// picture the program presents (here its screenshot of frame 8).
TEST(DesktopRun, VolumeMeterAndCounterLineAreDrawnOverTheGame) {
  std::string dir = test_temp_dir("desk_overlays");
  std::string program = private_program(dir);  // its own config.ini takes the lowered volume
  std::string script = write_script(dir, "wait 12\nquit\n");
  std::vector<std::string> env = headless_env("QUARTZLINE_VOLUME_DEMO=3");
  env.push_back("QUARTZLINE_OSD_FPS=1");
  env.push_back("QUARTZLINE_SCREENSHOT=" + dir + "/shot.ppm");
  env.push_back("QUARTZLINE_SCREENSHOT_FRAME=8");
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               env, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::string shot = desk_read(dir + "/shot.ppm");
  ASSERT_EQ(shot.size(), 15u + 256u * 224u * 3u) << r.output;
  auto rgb = [&](int x, int y) {
    size_t o = 15 + ((size_t)y * 256 + x) * 3;
    return (uint32_t)(uint8_t)shot[o] << 16 | (uint32_t)(uint8_t)shot[o + 1] << 8 | (uint8_t)shot[o + 2];
  };
  // The 60 x 160 meter as 30 x 80 at (256 - 2 - 30, (224 - 80) / 2) = (224, 72). At 95 % the level
  // L = (64 x 95 + 50) / 100 = 61 starts at source row 2 x (66 - 61) = 10, output row 5.
  EXPECT_EQ(rgb(224 + 15, 72 + 30), 0xFFFFFFu);
  EXPECT_EQ(rgb(224 + 15, 72 + 5), 0xFFFFFFu);
  EXPECT_EQ(rgb(224 + 15, 72 + 4), 0x505050u);  // the empty track above the level
  EXPECT_EQ(rgb(224 + 10, 72 + 18), 0xC0C0C0u);  // a tick mark
  // The counter line's background at (2, 2).
  EXPECT_EQ(rgb(2, 2), 0x202020u);
  EXPECT_EQ(rgb(3, 13), 0x202020u);
}

// A --config folder that does not exist yet starts as the program's own folder does: the same
// config.ini is written there at the start (WindowScale 3, AudioFreq 32000 in the default file),
// and the run plays on those settings, with no warning about a file it cannot read.
TEST(DesktopRun, ANewConfigFolderGetsTheProgramsOwnDefaultFile) {
  std::string dir = test_temp_dir("desk_new_config");
  std::string script = write_script(dir, "wait 2\nquit\n");
  std::string beside = dir + "/beside";
  std::filesystem::create_directory(beside);
  std::string program = private_program(beside);
  std::vector<std::string> args = {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")};
  DeskRun own = desk_run_program(program, args, headless_env(), beside);
  ASSERT_EQ(own.exit_code, 0) << own.output;
  std::vector<std::string> config_args = {"--config", dir + "/fresh"};
  config_args.insert(config_args.end(), args.begin(), args.end());
  DeskRun fresh = desk_run_program(program, config_args, headless_env(), dir);
  ASSERT_EQ(fresh.exit_code, 0) << fresh.output;
  EXPECT_NE(fresh.output.find("[config.ini] Generated " + dir + "/fresh/config.ini"), std::string::npos)
      << fresh.output;
  EXPECT_EQ(fresh.output.find("Unable to read config file"), std::string::npos) << fresh.output;
  std::string generated = desk_read(beside + "/config.ini");
  EXPECT_NE(generated.find("WindowScale = 3\n"), std::string::npos) << generated;
  EXPECT_EQ(desk_read(dir + "/fresh/config.ini"), generated);
  auto parsed = [](const std::string& out) {
    size_t at = out.find("config parsed: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_NE(parsed(fresh.output).find(" scale=3 "), std::string::npos) << fresh.output;
  EXPECT_NE(parsed(fresh.output).find(" freq=32000 "), std::string::npos) << fresh.output;
  EXPECT_EQ(parsed(fresh.output), parsed(own.output));
}

}  // namespace
