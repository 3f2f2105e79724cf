// The state dump over a running console: the picture files hold the 256 columns from the given
// first column (the BMP bottom up), the register-write and DMA tables say when their rings no
// longer hold the whole frame, and a folder that cannot take the files gives -1.
#include "host/reports/frame_dumps.h"
#include "host/startup/runtime_link.h"

#include "console/video/ppu.h"
#include "runtime/journals.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "tools/headless/generic_title.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

class StateDump : public testing::Test {
 protected:
  void SetUp() override {
    frame_runtime_reset();
    frame_dumps_reset_for_tests();
    ASSERT_TRUE(host_runtime_start(generic_title_info(), nullptr, 0, ""));
    rom_ = test_read_file(test_cart_path("frame_cpu"));
    ASSERT_FALSE(rom_.empty());
    ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
    for (int i = 0; i < 3; ++i) {
      run_frame(0);
      beam_render_lines();
    }
    frame_ = ppu_console_hooks()->frame();
    dir_ = test_temp_dir("state_dump");
  }
  std::vector<uint8_t> rom_;
  uint32_t frame_ = 0;
  std::string dir_;
};

TEST_F(StateDump, ThePictureIsTheWindowFromTheFirstColumn) {
  // A 272-wide frame (8 extra columns a side), 3 lines; each pixel tells its column and line.
  constexpr int kW = 272, kH = 3;
  std::vector<uint32_t> px(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) px[y * kW + x] = (uint32_t)x | (uint32_t)(y + 1) << 16 | 0xAA000000u;
  ASSERT_EQ(state_dump(dir_.c_str(), "p", px.data(), kW * 4, 8, kH, frame_), 0);
  std::string bgrx = read(dir_ + "/p.fb.bgrx");
  ASSERT_EQ(bgrx.size(), 256u * 3u * 4u);
  // Row 0, column 0 is source column 8: bytes 08 00 01 AA; row 1 ends with column 263 (0x107).
  EXPECT_EQ(bgrx.substr(0, 4), std::string("\x08\x00\x01\xAA", 4));
  EXPECT_EQ(bgrx.substr(2 * 1024 - 4, 4), std::string("\x07\x01\x02\xAA", 4));
  std::string bmp = read(dir_ + "/p.fb.bmp");
  ASSERT_EQ(bmp.size(), 54u + 768u * 3u);
  // Bottom up: the first stored row is line 2 (red 3), three bytes a pixel.
  EXPECT_EQ(bmp.substr(54, 6), std::string("\x08\x00\x03\x09\x00\x03", 6));
  EXPECT_EQ(bmp.substr(54 + 2 * 768, 3), std::string("\x08\x00\x01", 3));
  std::string info = read(dir_ + "/p.info.json");
  EXPECT_NE(info.find("\"fb_height\": 3,"), std::string::npos) << info;
}

TEST_F(StateDump, FullRingsAreMarkedAndAMissingFolderFails) {
  std::string clean = read((state_dump(dir_.c_str(), "a", nullptr, 0, 0, 0, frame_), dir_ + "/a.ppuw.tsv"));
  EXPECT_EQ(first_line(clean), "# frame\tline\taddr\tvalue\tsource");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/a.fb.bmp"));
  EXPECT_NE(read(dir_ + "/a.info.json").find("\"fb_height\": 0,"), std::string::npos);
  // More register writes and transfers in this frame than the rings hold.
  for (uint32_t i = 0; i < kPpuWriteLogSize + 10; ++i) ppu_write_log_append(0x2100, (uint8_t)i);
  for (uint32_t i = 0; i < kDmaJournalSize + 10; ++i) dma_journal_add(0, false, 0x7E, 0x1000, 0x18, 2);
  // Writes after line 224 belong to the next frame's table (as line -1).
  uint32_t stamp_frame = 0;
  int32_t line = 0;
  ppu_render_progress(&stamp_frame, &line);
  uint32_t table_frame = line >= 225 ? stamp_frame + 1 : stamp_frame;
  ASSERT_EQ(state_dump(dir_.c_str(), "b", nullptr, 0, 0, 0, table_frame), 0);
  std::string ppuw = read(dir_ + "/b.ppuw.tsv");
  EXPECT_EQ(first_line(ppuw), "# frame\tline\taddr\tvalue\tsource\t(ring evicted part of this frame)");
  EXPECT_EQ(std::count(ppuw.begin(), ppuw.end(), '\n'), 1 + 65536);  // at most 65,536 rows
  std::ostringstream row;
  row << "\n" << table_frame << "\t" << (line >= 225 ? -1 : line) << "\t2100\t";
  EXPECT_NE(ppuw.find(row.str()), std::string::npos);
  EXPECT_EQ(first_line(read(dir_ + "/b.dma.tsv")),
            "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\t(ring evicted part of this frame)");
  testing::internal::CaptureStderr();
  EXPECT_EQ(state_dump((dir_ + "/missing").c_str(), "c", nullptr, 0, 0, 0, frame_), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("state_dump: cannot open '" + dir_ + "/missing/c.wram.bin'"), std::string::npos) << err;
}

// A SuperFX cartridge's dump adds the GSU's launch log: one row per launch, oldest first, the
// run still going (if any) last with clocks -1. Other boards have no such file.
TEST_F(StateDump, SuperFxLaunchLog) {
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/none.gsu.tsv"));
  ASSERT_EQ(state_dump(dir_.c_str(), "none", nullptr, 0, 0, 0, frame_), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/none.gsu.tsv"));

  frame_runtime_reset();
  ASSERT_TRUE(host_runtime_start(generic_title_info(), nullptr, 0, ""));
  std::vector<uint8_t> rom = test_read_file(test_cart_path("coproc_gsu"));
  ASSERT_NE(SnesInit(rom.data(), rom.size()), nullptr);
  for (int i = 0; i < 3; ++i) {
    run_frame(0);
    beam_render_lines();
  }
  ASSERT_EQ(state_dump(dir_.c_str(), "fx", nullptr, 0, 0, 0, frame_), 0);
  std::istringstream in(read(dir_ + "/fx.gsu.tsv"));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "# start_master\tstop_master\tclocks\tpc24");
  int rows = 0, running = 0;
  unsigned long long last_start = 0;
  while (std::getline(in, line)) {
    unsigned long long start = 0, stop = 0;
    long long clocks = 0;
    char pc[16] = {};
    ASSERT_EQ(sscanf(line.c_str(), "%llu\t%llu\t%lld\t%15s", &start, &stop, &clocks, pc), 4) << line;
    EXPECT_STREQ(pc, "018000");  // the cartridge's GSU program at $01:8000
    EXPECT_GE(start, last_start);
    last_start = start;
    if (stop == 0) {
      EXPECT_EQ(clocks, -1);
      running++;
    } else {
      EXPECT_EQ(clocks, (long long)(stop - start));
      EXPECT_GT(clocks, 64 * 64 * 8);  // at least a few cycles for every pixel of the picture
    }
    rows++;
  }
  EXPECT_GE(rows, 4);
  EXPECT_LE(running, 1);
}

}  // namespace
