// The dumps of the vortle-cart program run headless: the script's state dump, the frame BMP
// series and the --framedump folder, checked through the files the program leaves.
#include "desk_run.h"
#include "support/json_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> headless_env(std::vector<std::string> extra = {}) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string write_script(const std::string& dir, const std::string& text) {
  std::string path = dir + "/t.txt";
  std::ofstream(path) << text;
  return path;
}

uint64_t file_size(const std::string& path) {
  std::error_code ec;
  uint64_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

uint32_t le32(const std::string& s, size_t at) {
  return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
         (uint32_t)(uint8_t)s[at + 3] << 24;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The whole state of one frame: the memories at their hardware sizes, the picture as 256 x 224
// at three bytes a pixel, the register and summary files as JSON, the tables with their headers.
TEST(DumpsRun, ScriptDumpWritesTheWholeConsoleState) {
  std::string dir = test_temp_dir("dump_run");
  std::string out = dir + "/dumps";
  fs::create_directories(out);
  std::string script = write_script(dir, "wait 20\ndump x\ndump ../escape\ndump a/b\nwait 2\nquit\n");
  DeskRun r = desk_run_program(private_program(dir),
                               {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram")},
                               headless_env({"QUARTZLINE_DUMP_DIR=" + out}), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("dump x ok"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("script: bad dump line: dump ../escape"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("script: bad dump line: dump a/b"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/escape.wram.bin"));
  EXPECT_FALSE(fs::exists(out + "/a"));

  std::string x = out + "/x";
  EXPECT_EQ(file_size(x + ".wram.bin"), 131072u);
  EXPECT_EQ(file_size(x + ".vram.bin"), 65536u);
  EXPECT_EQ(file_size(x + ".cgram.bin"), 512u);
  EXPECT_EQ(file_size(x + ".oam.bin"), 544u);
  EXPECT_EQ(file_size(x + ".fb.bgrx"), 256u * 224u * 4u);
  std::string bmp = desk_read(x + ".fb.bmp");
  ASSERT_EQ(bmp.size(), 54u + 172032u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 2), 54u + 172032u);
  EXPECT_EQ(le32(bmp, 18), 256u);
  EXPECT_EQ(le32(bmp, 22), 224u);  // positive: rows bottom up
  EXPECT_EQ((uint8_t)bmp[28], 24);
  // The battery save of a first start: 2 KiB, the start count 1 in the first byte and $5A in the last.
  std::string sram = desk_read(x + ".sram.bin");
  ASSERT_EQ(sram.size(), 2048u);
  EXPECT_EQ((uint8_t)sram[0], 1);
  EXPECT_EQ((uint8_t)sram[2047], 0x5A);
  // The work RAM as the cartridge left it: the start count at $0100 and the last SRAM byte at $0101.
  std::string wram = desk_read(x + ".wram.bin");
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_EQ((uint8_t)wram[0x100], 1);
  EXPECT_EQ((uint8_t)wram[0x101], 0x5A);

  for (const char* json : {".regs.json", ".info.json"}) {
    std::string text = desk_read(x + json);
    EXPECT_TRUE(json_check::valid(text)) << json << ":\n" << text;
  }
  std::string info = desk_read(x + ".info.json");
  EXPECT_NE(info.find("\"fb_width\": 256, \"fb_height\": 224, \"pixel_format\": \"BGRX8888\""), std::string::npos)
      << info;
  EXPECT_NE(info.find("\"sram_size\": 2048,"), std::string::npos) << info;
  std::string regs = desk_read(x + ".regs.json");
  EXPECT_NE(regs.find("    {\"ch\": 7, "), std::string::npos) << regs;
  EXPECT_EQ(first_line(desk_read(x + ".ppuw.tsv")), "# frame\tline\taddr\tvalue\tsource");
  EXPECT_EQ(first_line(desk_read(x + ".dma.tsv")), "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize");
  EXPECT_EQ(first_line(desk_read(x + ".apu.tsv")), "# frame\tscanline\thclock\tevent\tport\tvalue\tsample");
}

// Without a dump folder the files are named by the base name alone, in the working folder (the
// program's own).
TEST(DumpsRun, WithoutADumpFolderTheFilesLandInTheWorkingFolder) {
  std::string dir = test_temp_dir("dump_bare");
  std::string script = write_script(dir, "wait 3\ndump bare\nquit\n");
  DeskRun r = desk_run_program(private_program(dir),
                               {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                               headless_env({"QUARTZLINE_DUMP_DIR="}), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(file_size(dir + "/bare.wram.bin"), 131072u);
  EXPECT_TRUE(fs::exists(dir + "/bare.info.json"));
  EXPECT_FALSE(fs::exists("/bare.wram.bin"));
}

// FRAME_BMP_DIR with START 100, STEP 50 and END 200: 100, 150 and 200, nothing after. Turbo shows
// every 16th frame only, so each file is written at the first present at or after its frame.
TEST(DumpsRun, TheFrameBmpSeriesFollowsItsSchedule) {
  std::string dir = test_temp_dir("dump_series");
  std::string bmps = dir + "/bmps";
  fs::create_directories(bmps);
  std::string script = write_script(dir, "turbo on\nwait 300\nquit\n");
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")},
                       headless_env({"QUARTZLINE_FRAME_BMP_DIR=" + bmps, "QUARTZLINE_FRAME_BMP_START=100",
                                     "QUARTZLINE_FRAME_BMP_STEP=50", "QUARTZLINE_FRAME_BMP_END=200"}),
                       dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(bmps)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_000100.bmp", "frame_000150.bmp", "frame_000200.bmp"}));
  std::string bmp = desk_read(bmps + "/frame_000150.bmp");
  ASSERT_EQ(bmp.size(), 54u + 256u * 224u * 4u);
  EXPECT_EQ(le32(bmp, 22), (uint32_t)-224);  // negative: rows top down
  EXPECT_EQ((uint8_t)bmp[28], 32);
}

// The pixel dumps need QUARTZLINE_FRAMEDUMP_PIXELS exactly "1"; the work-RAM dumps are always on.
TEST(DumpsRun, FramedumpPicturesNeedExactlyOne) {
  struct Case {
    const char* value;
    bool pictures;
  } cases[] = {{"1", true}, {"1 ", false}, {"01", false}};
  for (const Case& c : cases) {
    std::string dir = test_temp_dir("dump_pixels");
    std::string frames = dir + "/frames";
    std::string script = write_script(dir, "wait 6\nquit\n");
    DeskRun r = desk_run({"--no-launcher", "--script", script, "--framedump", frames, "--rom",
                          test_cart_path("desk_input")},
                         headless_env({std::string("QUARTZLINE_FRAMEDUMP_PIXELS=") + c.value,
                                       "QUARTZLINE_FRAMEDUMP_END=0x3"}),
                         dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("framedump: writing to '" + frames + "' frames 0..3"), std::string::npos) << r.output;
    EXPECT_EQ(fs::exists(frames + "/frame_000002.bmp"), c.pictures) << "'" << c.value << "'";
    EXPECT_EQ(file_size(frames + "/frame_000002_wram.bin"), 131072u);
    EXPECT_FALSE(fs::exists(frames + "/frame_000004.json"));  // past the last frame
    if (c.pictures) EXPECT_EQ(file_size(frames + "/frame_000002.bmp"), 54u + 256u * 224u * 4u);
  }
}

// FRAMEDUMP_VIDEO adds video memory and the register line to the pixel dumps; FRAMEDUMP_START
// and END bound the frames. FRAME_BMP with FRAME_BMP_FRAME writes that frame's picture once.
TEST(DumpsRun, FramedumpVideoAndTheSingleFrameBmp) {
  std::string dir = test_temp_dir("dump_video");
  std::string frames = dir + "/frames";
  std::string script = write_script(dir, "wait 8\nquit\n");
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--framedump", frames, "--rom",
                        test_cart_path("desk_input")},
                       headless_env({"QUARTZLINE_FRAMEDUMP_PIXELS=1", "QUARTZLINE_FRAMEDUMP_VIDEO=1",
                                     "QUARTZLINE_FRAMEDUMP_START=2", "QUARTZLINE_FRAMEDUMP_END=3",
                                     "QUARTZLINE_FRAME_BMP=" + dir + "/single.bmp", "QUARTZLINE_FRAME_BMP_FRAME=5"}),
                       dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(fs::exists(frames + "/frame_000001.json"));
  EXPECT_FALSE(fs::exists(frames + "/frame_000001_vram.bin"));
  EXPECT_EQ(file_size(frames + "/frame_000002_vram.bin"), 65536u);
  EXPECT_EQ(file_size(frames + "/frame_000003_cgram.bin"), 512u);
  std::string ppu = desk_read(frames + "/frame_000002_ppu.json");
  EXPECT_TRUE(json_check::valid(ppu)) << ppu;
  EXPECT_EQ(ppu.rfind("{\"frame\":2,\"bgmode\":", 0), 0u) << ppu;
  EXPECT_NE(ppu.find(",\"window_positions\":["), std::string::npos) << ppu;
  EXPECT_FALSE(fs::exists(frames + "/frame_000004.bmp"));
  EXPECT_EQ(file_size(dir + "/single.bmp"), 54u + 256u * 224u * 4u);
}

// Each frame's work-RAM CRC in the frame dump equals the state trace's CRC after that frame (the
// trace numbers frames from 1, the dump from 0).
TEST(DumpsRun, FramedumpCrcMatchesTheStateTrace) {
  std::string dir = test_temp_dir("dump_crc");
  std::string frames = dir + "/frames";
  std::string trace = dir + "/trace.csv";
  std::string script = write_script(dir, "wait 4\npress a 3\nwait 12\nquit\n");
  DeskRun r = desk_run({"--no-launcher", "--script", script, "--framedump", frames, "--rom",
                        test_cart_path("desk_input")},
                       headless_env({"QUARTZLINE_STATE_TRACE=" + trace}), dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::istringstream in(desk_read(trace));
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0;
    char crc[9] = {};
    ASSERT_EQ(sscanf(line.c_str(), "%u,%8[0-9a-f]", &frame, crc), 2) << line;
    char name[64];
    snprintf(name, sizeof(name), "/frame_%06u.json", frame - 1);
    std::string json = desk_read(frames + name);
    ASSERT_TRUE(json_check::valid(json)) << json;
    for (char* p = crc; *p; ++p)
      if (*p >= 'a' && *p <= 'f') *p = (char)(*p - 'a' + 'A');
    char want[128];
    snprintf(want, sizeof(want), "{\n  \"frame\": %u,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"0x%s\"\n}\n",
             frame - 1, crc);
    EXPECT_EQ(json, want) << name;
    ++checked;
  }
  EXPECT_GE(checked, 18);
}

}  // namespace
