// The headless runner as a program: its output files, the pads file, its one-line report, and
// the exit codes for bad arguments (2) and an unreadable or refused image (1).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "support/dsp1_builder.h"
#include "support/test_paths.h"

extern char** environ;

namespace {

struct Outcome {
  int code;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::vector<uint8_t> b = test_read_file(path);
  return std::string(b.begin(), b.end());
}

// Runs build/bin/headless with the arguments; standard output and error go to files. With a
// limit, a run still going after that many seconds is killed and reported as code -1.
Outcome headless(std::vector<std::string> args, int limit_seconds = 0) {
  std::string dir = test_temp_dir("headless_run");
  std::string out = dir + "/stdout", err = dir + "/stderr";
  std::string bin = test_bin_path("headless");
  args.insert(args.begin(), bin);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Outcome r{-1, "", ""};
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    bool ended = true;
    if (limit_seconds > 0) {
      // Polled in 20 ms steps, counted rather than timed: a loaded machine only makes the wait longer.
      ended = false;
      const timespec step{0, 20 * 1000 * 1000};
      for (int waited = 0; !ended && waited < limit_seconds * 50; waited++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) nanosleep(&step, nullptr);
      }
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    } else {
      waitpid(pid, &status, 0);
    }
    r.code = !ended ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

size_t file_size(const std::string& path) { return test_read_file(path).size(); }

TEST(Headless, RunsACartridgeAndWritesItsDumps) {
  std::string prefix = test_temp_dir("headless_out") + "/smoke";
  Outcome r = headless({"--rom", test_cart_path("smoke"), "--frames", "30", "--out", prefix});
  ASSERT_EQ(r.code, 0) << r.err;
  // The report is the last line (the cartridge loader's summary line comes before it).
  EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)frames 30 seconds [0-9.]+ fps [0-9.]+\n$"))) << r.out;
  std::vector<uint8_t> wram = test_read_file(prefix + ".wram");
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_EQ(wram[0] | wram[1] << 8, 0x600D);
  EXPECT_EQ(wram[2] | wram[3] << 8, 29);  // NMIs: none in the first frame
  EXPECT_EQ(file_size(prefix + ".vram"), 65536u);
  EXPECT_EQ(file_size(prefix + ".cgram"), 512u);
  EXPECT_EQ(file_size(prefix + ".oam"), 544u);
  EXPECT_EQ(file_size(prefix + ".aram"), 65536u);
  EXPECT_EQ(file_size(prefix + ".sram"), 0u);  // the kit cartridge has none
  std::vector<uint8_t> png = test_read_file(prefix + ".png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

// The PNG is the last frame at 256 x 224 (no widescreen columns: the runner sets none), and holds
// the picture: the mode 0 cartridge's grey dot layer, red BG1 checks and yellow BG1 block.
TEST(Headless, PngIsTheLastFrameAt256By224) {
  std::string prefix = test_temp_dir("headless_png") + "/mode0";
  Outcome r = headless({"--rom", test_cart_path("ppu_mode0"), "--frames", "8", "--out", prefix});
  ASSERT_EQ(r.code, 0) << r.err;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((prefix + ".png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << prefix << ".png";
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 224);
  auto at = [&](int x, int y) { return px + ((size_t)y * w + x) * 3; };
  if (w == 256 && h == 224) {
    const unsigned char* grey = at(0, 0);
    EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2] && grey[0] > 0) << prefix << ".png";
    const unsigned char* red = at(20, 20);
    EXPECT_GT(red[0], 2 * red[1]) << prefix << ".png";
    const unsigned char* yellow = at(200, 170);
    EXPECT_GT(yellow[0], yellow[2]) << prefix << ".png";
    EXPECT_GT(yellow[1], yellow[2]) << prefix << ".png";
  }
  stbi_image_free(px);
}

TEST(Headless, PadsFileChangesTheInputFromItsFrame) {
  std::string dir = test_temp_dir("headless_pads");
  {
    std::ofstream pads(dir + "/pads.txt");
    pads << "# frame buttons\n0 0\n5 0x109\n";
  }
  Outcome r = headless({"--rom", test_cart_path("frame_irq"), "--frames", "8", "--pads", dir + "/pads.txt", "--out",
                    dir + "/irq"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<uint8_t> wram = test_read_file(dir + "/irq.wram");
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_EQ(wram[0x18] | wram[0x19] << 8, 0x0109);  // the serial read of pad 1
  EXPECT_EQ(wram[0x10] | wram[0x11] << 8, 7);

  {
    std::ofstream bad(dir + "/bad.txt");
    bad << "5\n";
  }
  Outcome b = headless({"--rom", test_cart_path("frame_irq"), "--frames", "1", "--pads", dir + "/bad.txt"});
  EXPECT_EQ(b.code, 2);
  EXPECT_NE(b.err.find("bad.txt:1"), std::string::npos) << b.err;
}

// A program that never leaves emulation mode, with an NMI every frame, a V-timer IRQ at line 100
// and a subroutine in its main loop. On the console each interrupt pushes PC and P (3 bytes) and
// its RTI pulls the same 3, so S is back at $FF at the top of every pass; a stray byte per
// interrupt walks S through page 1 until the program runs into a BRK.
TEST(Headless, EmulationModeProgramTakesEveryInterruptAndKeepsItsStack) {
  std::string prefix = test_temp_dir("headless_emulation") + "/emu";
  Outcome r = headless({"--rom", test_cart_path("frame_emulation"), "--frames", "30", "--out", prefix});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("[brk]"), std::string::npos) << r.err;
  std::vector<uint8_t> wram = test_read_file(prefix + ".wram");
  ASSERT_EQ(wram.size(), 131072u);
  auto w16 = [&](uint32_t a) { return wram[a] | wram[a + 1] << 8; };
  EXPECT_EQ(w16(0x0000), 0x600D);
  EXPECT_EQ(w16(0x0300), 29);  // one NMI a frame; none in the first
  EXPECT_EQ(w16(0x0302), 30);  // one V-timer IRQ a frame, the first frame's included
  EXPECT_EQ(w16(0x0304), 0);   // no BRK
  EXPECT_EQ(w16(0x030A), 1);   // the set-up's COP
  EXPECT_EQ(w16(0x0308), 0);   // S back at $FF after every interrupt and the COP
  // The loop runs on through the frame: it saw the last NMI, and many passes a frame.
  EXPECT_EQ(w16(0x030C), 29);
  EXPECT_GT(w16(0x0306), 30 * 20);
}

// A DSP-1 board with a firmware image named by QUARTZLINE_DSP1_ROM: the cartridge feeds pairs
// through $6000, polls $7000, and stores the chip's answers, checked against the products
// worked out here.
TEST(Headless, Dsp1CartridgeDrivesItsFirmware) {
  std::string dir = test_temp_dir("headless_dsp1");
  std::vector<uint8_t> fw = dsp1b::image(dsp1b::multiply_firmware());
  {
    std::ofstream f(dir + "/fw.rom", std::ios::binary);
    f.write((const char*)fw.data(), (std::streamsize)fw.size());
  }
  setenv("QUARTZLINE_DSP1_ROM", (dir + "/fw.rom").c_str(), 1);
  Outcome r = headless({"--rom", test_cart_path("coproc_dsp1"), "--frames", "5", "--out", dir + "/dsp1"});
  unsetenv("QUARTZLINE_DSP1_ROM");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[dsp1] loaded " + dir + "/fw.rom (little-endian firmware byte order)"), std::string::npos)
      << r.out;
  std::vector<uint8_t> wram = test_read_file(dir + "/dsp1.wram");
  ASSERT_EQ(wram.size(), 131072u);
  auto w16 = [&](uint32_t a) { return wram[a] | wram[a + 1] << 8; };
  EXPECT_EQ(w16(0), 0x600D);
  EXPECT_GE(w16(0x14), 16);
  for (int i = 0; i < 16; i++) {
    dsp1b::Pair p = dsp1b::cartridge_pair(i);
    EXPECT_EQ(w16(0x0104 + 8 * i), p.m) << i;
    EXPECT_EQ(w16(0x0106 + 8 * i), p.n) << i;
  }
}

// A CX4 board: the cartridge starts the chip's program through $7F4F, takes its IRQ when it
// halts and reads the product of R0 and R1 back through $6000.
TEST(Headless, Cx4CartridgeRunsItsProgram) {
  std::string dir = test_temp_dir("headless_cx4");
  Outcome r = headless({"--rom", test_cart_path("coproc_cx4"), "--frames", "4", "--out", dir + "/cx4"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<uint8_t> wram = test_read_file(dir + "/cx4.wram");
  ASSERT_EQ(wram.size(), 131072u);
  auto w16 = [&](uint32_t a) { return wram[a] | wram[a + 1] << 8; };
  auto w24 = [&](uint32_t a) { return wram[a] | wram[a + 1] << 8 | wram[a + 2] << 16; };
  EXPECT_EQ(w16(0), 0x600D);
  EXPECT_GE(w16(0x14), 16);
  EXPECT_GE(w16(0x04), w16(0x14));  // one IRQ per run (the last may be mid-run)
  EXPECT_LE(w16(0x04), w16(0x14) + 1);
  for (int i = 0; i < 16; i++) {
    const uint16_t x = (uint16_t)(0x1234 + 0x0F0F * i);
    const uint64_t product = (uint64_t)((int64_t)x * -253) & 0xFFFFFFFFFFFFull;  // x times $FFFF03
    EXPECT_EQ(w24(0x0100 + 16 * i), (int)(product & 0xFFFFFF)) << i;
    EXPECT_EQ(w24(0x0103 + 16 * i), (int)(product >> 24)) << i;
    EXPECT_EQ(w24(0x0106 + 16 * i), 0x800001) << i;  // data ROM entry 1 plus one
  }
}

// An SA-1 board: the main CPU raises the SA-1's IRQ through $2200; the SA-1 multiplies and
// divides in its arithmetic unit and raises the main CPU's IRQ, whose handler acknowledges it.
TEST(Headless, Sa1CartridgeComputesAndInterruptsTheMainCpu) {
  std::string dir = test_temp_dir("headless_sa1");
  Outcome r = headless({"--rom", test_cart_path("coproc_sa1"), "--frames", "4", "--out", dir + "/sa1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("-> cartType=7"), std::string::npos) << r.out;
  std::vector<uint8_t> wram = test_read_file(dir + "/sa1.wram");
  ASSERT_EQ(wram.size(), 131072u);
  auto w16 = [&](uint32_t a) { return wram[a] | wram[a + 1] << 8; };
  EXPECT_EQ(w16(0), 0x600D);
  EXPECT_GE(w16(0x14), 16);
  EXPECT_GE(w16(0x04), w16(0x14));
  EXPECT_LE(w16(0x04), w16(0x14) + 1);
  for (int i = 0; i < 16; i++) {
    const int32_t x = (int16_t)(0x1234 + 0x0F0F * i);
    const uint32_t product = (uint32_t)(x * -253);
    int32_t rem = x % 7;
    if (rem < 0) rem += 7;
    const uint32_t at = 0x0100 + 16 * i;
    EXPECT_EQ((uint32_t)(w16(at) | w16(at + 2) << 16), product) << i;
    EXPECT_EQ(w16(at + 4), (uint16_t)((x - rem) / 7)) << i;
    EXPECT_EQ(w16(at + 6), rem) << i;
  }
}

// A SuperFX board: the GSU plots colour ((x ^ y) >> 2) & 15 at (x, y) below 64 into its RAM, the
// console shows it through BG1 with the cartridge's palette; the picture was looked at once.
TEST(Headless, SuperFxCartridgePlotsThePictureOnScreen) {
  std::string dir = test_temp_dir("headless_gsu");
  Outcome r = headless({"--rom", test_cart_path("coproc_gsu"), "--frames", "6", "--out", dir + "/gsu"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("-> cartType=3"), std::string::npos) << r.out;
  std::vector<uint8_t> wram = test_read_file(dir + "/gsu.wram");
  ASSERT_EQ(wram.size(), 131072u);
  auto w16 = [&](uint32_t a) { return wram[a] | wram[a + 1] << 8; };
  EXPECT_EQ(w16(0), 0x600D);
  EXPECT_GE(w16(0x14), 8);
  EXPECT_EQ(w16(0x100), ((5 ^ 9) >> 2) & 15);  // the GSU's RPIX
  // The cartridge's palette, BGR555 per colour.
  const uint16_t palette[16] = {0x0000, 0x17A2, 0x2B64, 0x3F26, 0x52E8, 0x66AA, 0x7A6C, 0x0E2E,
                                0x21F0, 0x35B2, 0x4974, 0x5D36, 0x70F8, 0x04BA, 0x187C, 0x2C3E};
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((dir + "/gsu.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 256);
  int matched_offsets = 0;
  for (int dy : {0, 1}) {  // the first output line may show the picture's line 0 or 1
    bool ok = true;
    for (int y = 0; y < 96 && ok; y++)
      for (int x = 0; x < 96 && ok; x++) {
        const int sy = y + dy;
        const int colour = x < 64 && sy < 64 ? ((x ^ sy) >> 2) & 15 : 0;
        const unsigned char* p = px + ((size_t)y * w + x) * 3;
        for (int c = 0; c < 3; c++) {
          const int five = palette[colour] >> (5 * c) & 31;
          ok = ok && std::abs(p[c] - five * 255 / 31) <= 8;
        }
      }
    if (ok) matched_offsets++;
  }
  stbi_image_free(px);
  EXPECT_EQ(matched_offsets, 1);
}

// An S-DD1 board: the decompressing DMA fills VRAM word $0000 with the bytes a plain copy
// puts at word $2000, the plain block of the image.
TEST(Headless, Sdd1CartridgeDecompressesIntoVram) {
  std::string dir = test_temp_dir("headless_sdd1");
  Outcome r = headless({"--rom", test_cart_path("coproc_sdd1"), "--frames", "2", "--out", dir + "/sdd1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("-> cartType=8"), std::string::npos) << r.out;
  std::vector<uint8_t> wram = test_read_file(dir + "/sdd1.wram");
  std::vector<uint8_t> vram = test_read_file(dir + "/sdd1.vram");
  std::vector<uint8_t> image = test_read_file(test_cart_path("coproc_sdd1"));
  ASSERT_EQ(wram.size(), 131072u);
  ASSERT_EQ(vram.size(), 65536u);
  EXPECT_EQ(wram[0] | wram[1] << 8, 0x600D);
  EXPECT_GE(wram[0x14] | wram[0x15] << 8, 1);
  const std::vector<uint8_t> plain(image.begin() + 0x10000, image.begin() + 0x10800);
  EXPECT_TRUE(std::vector<uint8_t>(vram.begin(), vram.begin() + 2048) == plain);
  EXPECT_TRUE(std::vector<uint8_t>(vram.begin() + 0x4000, vram.begin() + 0x4800) == plain);
}

// The S-DD1's diagnostic switches: register writes, the arming DMA, the block with its first
// bytes (the plain data's), and the decoder's own trace of code words and bits.
TEST(Headless, Sdd1DebugSwitchesReportTheDecompression) {
  std::string dir = test_temp_dir("headless_sdd1_debug");
  setenv("QUARTZLINE_SDD1_DEBUG", "1", 1);
  setenv("QUARTZLINE_DMA_DEBUG", "1", 1);
  Outcome r = headless({"--rom", test_cart_path("coproc_sdd1"), "--frames", "1", "--out", dir + "/sdd1"});
  unsetenv("QUARTZLINE_SDD1_DEBUG");
  unsetenv("QUARTZLINE_DMA_DEBUG");
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 2000);
  std::vector<uint8_t> image = test_read_file(test_cart_path("coproc_sdd1"));
  char first16[80] = {0};
  for (int i = 0; i < 16; i++) snprintf(first16 + 3 * i, 4, "%02X ", image[0x10000 + i]);
  for (const std::string& line :
       {std::string("[SDD1_WRITE] $4800=$01 (raw=$4800)\n"), std::string("[SDD1_CH_WRITE] ch0 $4304=$C0\n"),
        std::string("[DMA_SDD1_ARM] ch0 mode=1 bAdr=$18 src=C0:8000 size=$0800 r4800=$01 r4801=$01\n"),
        std::string("[SDD1_DECOMP] ch0 src=C08000 size=2048 decomp=2048 first16: ") + first16 + "\n",
        std::string("[SDD1_MMC_READ] addr24=C08000 -> linear_off=008000"), std::string("[SDD1_GCR"),
        std::string("[SDD1_BG] code_num="), std::string("[SDD1_PEM] context="), std::string("[SDD1_CM] bitplane_type=40 contextBitsInfo=10")})
    EXPECT_NE(r.err.find(line), std::string::npos) << line;
}

TEST(Headless, BadArgumentsGiveUsageAndExitCode2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--rom", "x.sfc"},
      {"--frames", "3"},
      {"--rom", "x.sfc", "--frames", "three"},
      {"--rom", "x.sfc", "--frames", "-1"},
      {"--rom", "x.sfc", "--frames", "3", "--window"},
      {"--rom"},
  };
  for (const auto& args : cases) {
    Outcome r = headless(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: headless --rom FILE --frames N"), std::string::npos) << r.err;
  }
}

TEST(Headless, UnreadableOrRefusedImageExitsWith1NamingTheFile) {
  std::string dir = test_temp_dir("headless_bad");
  Outcome missing = headless({"--rom", dir + "/none.sfc", "--frames", "1"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.sfc"), std::string::npos) << missing.err;
  {
    std::ofstream tiny(dir + "/tiny.sfc", std::ios::binary);
    tiny << "not a cartridge";
  }
  Outcome refused = headless({"--rom", dir + "/tiny.sfc", "--frames", "1"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("tiny.sfc"), std::string::npos) << refused.err;
}

// Images and pads files come through the bounded reader: a device, a pipe with no writer and an
// 8 GiB sparse file are each refused at once, with a line naming the file and the reason and a
// non-zero exit, instead of growing without bound, waiting for a writer or reading for ever.
TEST(Headless, DevicesPipesAndOversizeFilesAreRefusedAtOnce) {
  std::string dir = test_temp_dir("headless_bounded");
  const std::string fifo = dir + "/pipe", sparse = dir + "/sparse.bin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8ll << 30), 0);
    close(fd);
  }
  struct Case {
    const char* option;
    std::string path;
    const char* why;  // the reason the refusal gives
    int code;         // an unusable image exits 1, an unusable pads file 2 (as any bad pads file)
  };
  const Case cases[] = {
      {"--rom", "/dev/zero", "a device, not a regular file", 1},
      {"--rom", fifo, "a pipe, not a regular file", 1},
      {"--rom", sparse, "8589934592 bytes is more than", 1},
      {"--pads", "/dev/zero", "a device, not a regular file", 2},
      {"--pads", fifo, "a pipe, not a regular file", 2},
      {"--pads", sparse, "8589934592 bytes is more than", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--frames", "1", c.option, c.path};
    if (std::string(c.option) != "--rom") args.insert(args.end(), {"--rom", test_cart_path("smoke")});
    Outcome r = headless(args, 60);
    EXPECT_EQ(r.code, c.code) << c.option << " " << c.path << "\n" << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("headless: "), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find(c.path + ": refused, " + c.why), std::string::npos)
        << c.option << " " << c.path << "\n" << r.err.substr(0, 2000);
    EXPECT_EQ(r.out.find("frames 1 "), std::string::npos) << r.out.substr(0, 2000);
  }
  unlink(sparse.c_str());
  unlink(fifo.c_str());
}

// The journal switches work in any runner, and every register-trace diagnostic goes to standard
// error, leaving standard output to the program's report.
TEST(Headless, DiagnosticSwitchesPrintToStandardError) {
  std::string prefix = test_temp_dir("headless_diag") + "/irq";
  setenv("QUARTZLINE_REG_TRACE", "1", 1);
  setenv("QUARTZLINE_PPU_HEARTBEAT", "10", 1);
  setenv("QUARTZLINE_DMA_LOG", "1", 1);
  Outcome r = headless({"--rom", test_cart_path("frame_irq"), "--frames", "20", "--out", prefix});
  unsetenv("QUARTZLINE_REG_TRACE");
  unsetenv("QUARTZLINE_PPU_HEARTBEAT");
  unsetenv("QUARTZLINE_DMA_LOG");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line :
       {"[CPU_W] $4200=$A1", "[DMA_TRIG] ch0 bAdr=$18", "[ppu] f10 inidisp=", "[dma] f0 ch0 A->B src="}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  for (const char* tag : {"[CPU_W]", "[DMA_TRIG]", "[dma]", "[DMA_CFG]", "[DMA_CH", "[ppu]"})
    EXPECT_EQ(r.out.find(tag), std::string::npos) << tag << "\n" << r.out;
}

}  // namespace
