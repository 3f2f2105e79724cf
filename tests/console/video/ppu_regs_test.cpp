// Register semantics of the picture processor: write-twice latches, VRAM/CGRAM/OAM ports,
// counter latching, the write log and the state operation.
#include <gtest/gtest.h>

#include <vector>

#include "common/state_stream.h"
#include "console/video/ppu.h"
#include "ppu_scene.h"

namespace {

int g_line = 0, g_pos = 0;
uint32_t g_frame = 0;
uint8_t g_wrio = 1;
PpuConsoleHooks test_hooks() {
  PpuConsoleHooks h = {};
  h.line = [] { return g_line; };
  h.position = [] { return g_pos; };
  h.frame = [] { return g_frame; };
  h.wrio_latch = [] { return g_wrio; };
  return h;
}

TEST(PpuRegs, ScrollLatches) {
  PpuFixture f;
  struct Case {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int layer;
    bool vertical;
    uint16_t expect;
  };
  const Case cases[] = {
      {{{0x210F, 5}, {0x210F, 3}}, 1, false, 0x305},
      {{{0x210D, 0xFF}, {0x210D, 0x01}}, 0, false, 0x1FF},
      {{{0x2110, 0x34}, {0x2110, 0x12}}, 1, true, 0x234},
      // The horizontal fine bits come from the last HOFS byte, the coarse bits from any scroll byte.
      {{{0x2111, 0x07}, {0x2112, 0xF0}, {0x2111, 0x02}}, 2, false, 0x2F7},
      {{{0x2114, 0xAB}, {0x2114, 0x07}}, 3, true, 0x3AB},
  };
  for (const Case& c : cases) {
    for (auto [reg, v] : c.writes) f.w(reg, v);
    EXPECT_EQ(c.vertical ? f.ppu->r.vofs[c.layer] : f.ppu->r.hofs[c.layer], c.expect);
  }
  EXPECT_EQ(f.ppu->scroll_latch, 0x07);
  // Mode 7 registers share their own latch; $210D also feeds BG1HOFS.
  f.w16(0x210D, 0x1234);
  EXPECT_EQ(f.ppu->r.m7hofs, 0x1234);
  f.w16(0x211B, 0x8001);
  EXPECT_EQ(f.ppu->r.m7a, (int16_t)0x8001);
  f.w16(0x211F, 0xFFFF);
  EXPECT_EQ(f.ppu->r.m7x, 0x1FFF);
  // Product of M7A and the high byte of M7B, signed.
  f.w16(0x211B, 0xFF00);   // -256
  f.w(0x211C, 0x03);       // high byte only matters
  f.w(0x211C, 0x02);
  int32_t product = -256 * 2;
  EXPECT_EQ(ppu_read(f.ppu, 0x2134), (uint8_t)product);
  EXPECT_EQ(ppu_read(f.ppu, 0x2135), (uint8_t)(product >> 8));
  EXPECT_EQ(ppu_read(f.ppu, 0x2136), (uint8_t)(product >> 16));
  // Fixed colour fields.
  f.w(0x2132, 0xE0 | 9);
  EXPECT_EQ(f.ppu->r.coldata, PpuFixture::rgb(9, 9, 9));
  f.w(0x2132, 0x20 | 3);
  EXPECT_EQ(f.ppu->r.coldata, PpuFixture::rgb(3, 9, 9));
}

TEST(PpuRegs, VramRemappingAndIncrement) {
  struct Case {
    uint8_t vmain;
    uint16_t addr;
    uint16_t remapped;
  };
  const Case cases[] = {
      {0x80, 0x1234, 0x1234},
      {0x84, 0x0001, 0x0008},  // mode 1: 8 words apart
      {0x84, 0x0020, 0x0001},
      {0x84, 0x12E5, 0x122F},
      {0x88, 0x0001, 0x0008},
      {0x88, 0x0040, 0x0001},
      {0x8C, 0x0080, 0x0001},
      {0x8C, 0x7FFF, 0x7FFF},
  };
  for (const Case& c : cases) {
    PpuFixture f;
    f.w(0x2115, c.vmain);
    f.w(0x2116, (uint8_t)c.addr);
    f.w(0x2117, (uint8_t)(c.addr >> 8));
    EXPECT_EQ(ppu_vram_address(f.ppu), c.remapped) << std::hex << c.addr;
    f.w(0x2118, 0x34);
    f.w(0x2119, 0x12);
    EXPECT_EQ(f.ppu->vram[c.remapped & 0x7FFF], 0x1234);
    EXPECT_EQ(f.ppu->vram_addr, (uint16_t)(c.addr + 1));
  }
  // Step 32 after the low byte.
  PpuFixture f;
  f.w(0x2115, 0x01);
  f.w(0x2116, 0);
  f.w(0x2117, 0);
  f.w(0x2118, 0xAA);
  EXPECT_EQ(f.ppu->vram_addr, 32);
  f.w(0x2119, 0xBB);
  EXPECT_EQ(f.ppu->vram_addr, 32);
  EXPECT_EQ(f.ppu->vram[0], 0x00AA);
  EXPECT_EQ(f.ppu->vram[32], 0xBB00);
  EXPECT_EQ(f.ppu->vram_writes, 2u);
}

TEST(PpuRegs, VramReadPrefetch) {
  PpuFixture f;
  const uint16_t words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  f.vram(0x100, words, 4);
  f.w(0x2115, 0x00);  // increment after the low byte
  f.w(0x2116, 0x00);
  f.w(0x2117, 0x01);
  // The first read gives the byte prefetched by the address write; each read prefetches the
  // word at the address before it advances.
  EXPECT_EQ(ppu_read(f.ppu, 0x2139), 0x11);
  EXPECT_EQ(ppu_read(f.ppu, 0x213A), 0x11);  // high byte of the buffer, no advance
  EXPECT_EQ(ppu_read(f.ppu, 0x2139), 0x11);
  EXPECT_EQ(ppu_read(f.ppu, 0x2139), 0x22);
  EXPECT_EQ(f.ppu->vram_addr, 0x103);
  // Writing data does not refresh the buffer.
  f.w(0x2118, 0x99);
  EXPECT_EQ(ppu_read(f.ppu, 0x2139), 0x33);
}

TEST(PpuRegs, CgramPortsAndOamWrap) {
  PpuFixture f;
  f.colour(5, 0xFFFF);
  EXPECT_EQ(f.ppu->cgram[5], 0xFFFF);  // bit 15 stored as written
  f.w(0x2121, 5);
  EXPECT_EQ(ppu_read(f.ppu, 0x213B), 0xFF);
  EXPECT_EQ(ppu_read(f.ppu, 0x213B), 0x7F);  // but read back without it
  EXPECT_EQ(f.ppu->cg_addr, 6);

  f.w(0x2102, 0);
  f.w(0x2103, 0);
  for (int i = 0; i < 544; i++) f.w(0x2104, (uint8_t)i);
  EXPECT_EQ(f.ppu->oam_addr, 16);
  EXPECT_EQ(f.ppu->oam_high, 1);
  EXPECT_EQ(f.ppu->oam[511], (uint8_t)511);
  EXPECT_EQ(f.ppu->oam[512], (uint8_t)512);
  EXPECT_EQ(f.ppu->oam[543], (uint8_t)543);
  // Further writes cycle through the high table until the address wraps from 255 to 0.
  for (int i = 0; i < 32; i++) f.w(0x2104, 0xEE);
  EXPECT_EQ(f.ppu->oam[512], 0xEE);
  for (int i = 0; i < (256 - 32) * 2; i++) f.w(0x2104, 0xEE);
  EXPECT_EQ(f.ppu->oam_addr, 0);
  EXPECT_EQ(f.ppu->oam_high, 0);
  EXPECT_EQ(f.ppu->oam[0], 0);  // the low table was not touched by the high-table writes
  // Reads follow the same address: object 1's Y byte, then X of object 2 and so on.
  f.w(0x2102, 0);
  f.w(0x2103, 1);
  EXPECT_EQ(ppu_read(f.ppu, 0x2138), 0xEE);
  f.w(0x2102, 1);
  f.w(0x2103, 0);
  EXPECT_EQ(ppu_read(f.ppu, 0x2138), 2);
  EXPECT_EQ(ppu_read(f.ppu, 0x2138), 3);
  // Vblank reloads the internal address unless the screen is blanked.
  f.w(0x2102, 7);
  f.w(0x2104, 1);
  ppu_start_vblank(f.ppu);
  EXPECT_EQ(f.ppu->oam_addr, 7);
  EXPECT_EQ(f.ppu->oam_phase, 0);
}

TEST(PpuRegs, CounterLatching) {
  PpuConsoleHooks h = test_hooks();
  ppu_set_console_hooks(&h);
  PpuFixture f;
  g_line = 0x123;
  g_pos = 1200;  // dot 300 = $12C
  g_wrio = 0;
  ppu_read(f.ppu, 0x2137);
  EXPECT_EQ(ppu_read(f.ppu, 0x213F) & 0x40, 0);  // WRIO bit 7 clear: no latch
  g_wrio = 1;
  EXPECT_EQ(ppu_read(f.ppu, 0x2137), 0);
  EXPECT_EQ(ppu_read(f.ppu, 0x213C), 0x2C);
  EXPECT_EQ(ppu_read(f.ppu, 0x213C), 0x01);
  EXPECT_EQ(ppu_read(f.ppu, 0x213D), 0x23);
  EXPECT_EQ(ppu_read(f.ppu, 0x213F) & 0xC0, 0x40);
  // $213F restarted the phases: low byte again; the latched flag is gone.
  EXPECT_EQ(ppu_read(f.ppu, 0x213D), 0x23);
  EXPECT_EQ(ppu_read(f.ppu, 0x213D), 0x01);
  EXPECT_EQ(ppu_read(f.ppu, 0x213F) & 0x40, 0);
  // A console hook takes over the latch.
  ppu_hv_latch_hook = [](uint16_t* hh, uint16_t* vv) {
    *hh = 0x155;
    *vv = 7;
  };
  ppu_read(f.ppu, 0x2137);
  EXPECT_EQ(ppu_read(f.ppu, 0x213C), 0x55);
  EXPECT_EQ(ppu_read(f.ppu, 0x213D), 7);
  ppu_hv_latch_hook = nullptr;
  EXPECT_EQ(ppu_read(f.ppu, 0x213E), 0x01);
  EXPECT_EQ(ppu_read(f.ppu, 0x2140), 0);
  ppu_set_console_hooks(nullptr);
}

TEST(PpuRegs, WriteLogWindowsAndWrap) {
  PpuConsoleHooks h = test_hooks();
  ppu_set_console_hooks(&h);
  PpuFixture f;
  g_frame = 1000;
  render_line_stamp = {0, 0};
  uint32_t before = ppu_write_log_count();
  f.w(0x2100, 0x0F);
  f.w(0x2118, 1);  // data ports are not logged
  f.w(0x2104, 1);
  f.w(0x2122, 1);
  EXPECT_EQ(ppu_write_log_count(), before + 1);
  // Frame 1000, render stamp at line 226 (late in vblank of that frame), then frame 1001.
  render_line_stamp = {226, 1000};
  f.w(0x2105, 1);
  g_frame = 1001;
  render_line_stamp = {10, 1001};
  ppu_write_source = 2;
  f.w(0x2105, 3);
  ppu_write_source = 0;
  PpuWriteLogEntry e[8];
  int trunc = -1;
  uint32_t n = ppu_write_log_query(1001, e, 8, &trunc);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(trunc, 0);
  EXPECT_EQ(e[0].frame, 1001u);
  EXPECT_EQ(e[0].line, -1);
  EXPECT_EQ(e[0].value, 1);
  EXPECT_EQ(e[1].line, 10);
  EXPECT_EQ(e[1].source, 2);
  // Fill the ring past its size: the oldest entries of frame 1001 are gone.
  g_frame = 1001;
  for (uint32_t i = 0; i < kPpuWriteLogSize; i++) f.w(0x2100, 0);
  n = ppu_write_log_query(1001, e, 8, &trunc);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(trunc, 1);
  uint32_t frame = 0;
  int32_t line = 0;
  ppu_render_progress(&frame, &line);
  EXPECT_EQ(frame, 1001u);
  EXPECT_EQ(line, 10);
  // The frame window's edges: frame F - 1 from line 225 on, frame F up to line 224.
  g_frame = 2000;
  render_line_stamp = {224, 2000};
  f.w(0x2105, 0x11);  // frame 2000's own
  render_line_stamp = {225, 2000};
  f.w(0x2105, 0x12);  // first write of frame 2001's window
  g_frame = 2001;
  render_line_stamp = {224, 2001};
  f.w(0x2105, 0x13);  // last write of it
  render_line_stamp = {225, 2001};
  f.w(0x2105, 0x14);  // frame 2002's
  n = ppu_write_log_query(2001, e, 8, &trunc);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(trunc, 0);
  EXPECT_EQ(e[0].value, 0x12);
  EXPECT_EQ(e[0].line, -1);
  EXPECT_EQ(e[0].frame, 2001u);
  EXPECT_EQ(e[1].value, 0x13);
  EXPECT_EQ(e[1].line, 224);
  n = ppu_write_log_query(2002, e, 8, &trunc);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(e[0].value, 0x14);
  EXPECT_EQ(e[0].line, -1);
  ASSERT_EQ(ppu_write_log_query(2000, e, 8, &trunc), 1u);
  EXPECT_EQ(e[0].value, 0x11);
  EXPECT_EQ(e[0].line, 224);
  ppu_set_console_hooks(nullptr);
}

// The block is read only under its own tag and size: with either changed, the dry reader and the
// loading reader both fail, and the picture processor keeps its registers and memory.
TEST(PpuRegs, AStateBlockWithAnotherTagOrSizeIsRefused) {
  PpuFixture a;
  a.w(0x2105, 0x09);
  a.vram_fill(0x4000, 0xBEEF, 64);
  std::vector<uint8_t> good(8 + 66656);
  StateStream wr = state_stream_memory_writer(good.data(), good.size());
  ppu_state(a.ppu, &wr);
  ASSERT_FALSE(wr.failed);
  const struct {
    size_t at;
    uint8_t value;
  } changes[] = {{3, '1'}, {0, 'Q'}, {4, 0x5F}, {6, 0x02}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.at);
    std::vector<uint8_t> bad = good;
    bad[change.at] = change.value;
    PpuFixture b;
    b.w(0x2105, 0x03);
    std::vector<uint16_t> vram(b.ppu->vram, b.ppu->vram + sizeof(b.ppu->vram) / 2);
    PpuRegs regs = b.ppu->r;
    StateStream dry = state_stream_dry_reader(bad.data(), bad.size());
    ppu_state(b.ppu, &dry);
    EXPECT_TRUE(dry.failed);
    StateStream rd = state_stream_memory_reader(bad.data(), bad.size());
    ppu_state(b.ppu, &rd);
    EXPECT_TRUE(rd.failed);
    EXPECT_EQ(std::memcmp(&b.ppu->r, &regs, sizeof regs), 0);
    EXPECT_EQ(std::vector<uint16_t>(b.ppu->vram, b.ppu->vram + sizeof(b.ppu->vram) / 2), vram);
  }
}

TEST(PpuRegs, StateRoundTripAndLatchBlock) {
  PpuFixture a;
  a.w(0x2105, 0x09);
  a.w16(0x210F, 0x1AB);
  a.colour(7, 0x7FFF);
  a.vram_fill(0x4000, 0xBEEF, 64);
  OamImage o;
  o.set(3, 300, 20, 5, 0x30, true);
  a.oam(o.b);
  a.w(0x2115, 0x81);
  a.w(0x2121, 9);
  a.w(0x2122, 0x55);  // leaves the CGRAM phase mid-word

  StateStream cnt = state_stream_counter();
  ppu_state(a.ppu, &cnt);
  ASSERT_EQ(cnt.position, 8u + 66656u);
  std::vector<uint8_t> buf(cnt.position);
  StateStream wr = state_stream_memory_writer(buf.data(), buf.size());
  ppu_state(a.ppu, &wr);
  ASSERT_FALSE(wr.failed);
  EXPECT_EQ(std::memcmp(buf.data(), "PPU0", 4), 0);

  PpuFixture b;
  StateStream dry = state_stream_dry_reader(buf.data(), buf.size());
  ppu_state(b.ppu, &dry);
  EXPECT_FALSE(dry.failed);
  EXPECT_EQ(b.ppu->vram_writes, 0u);  // a dry run changes nothing
  StateStream rd = state_stream_memory_reader(buf.data(), buf.size());
  uint32_t vw = b.ppu->vram_writes, ow = b.ppu->oam_writes;
  ppu_state(b.ppu, &rd);
  ASSERT_FALSE(rd.failed);
  EXPECT_EQ(std::memcmp(&a.ppu->r, &b.ppu->r, sizeof(PpuRegs)), 0);
  EXPECT_EQ(std::memcmp(a.ppu->vram, b.ppu->vram, sizeof(a.ppu->vram)), 0);
  EXPECT_EQ(std::memcmp(a.ppu->cgram, b.ppu->cgram, sizeof(a.ppu->cgram)), 0);
  EXPECT_EQ(std::memcmp(a.ppu->oam, b.ppu->oam, sizeof(a.ppu->oam)), 0);
  EXPECT_EQ(b.ppu->vram_writes, vw + 1);
  EXPECT_EQ(b.ppu->oam_writes, ow + 1);
  // A truncated stream fails.
  StateStream shortrd = state_stream_memory_reader(buf.data(), buf.size() - 1);
  ppu_state(b.ppu, &shortrd);
  EXPECT_TRUE(shortrd.failed);

  PpuLatchBlock blk;
  ppu_render_line(a.ppu, 5);  // gives the motion cache a line
  ppu_capture_latches(a.ppu, &blk);
  ppu_restore_latches(b.ppu, &blk);
  PpuLatchBlock blk2;
  ppu_capture_latches(b.ppu, &blk2);
  EXPECT_EQ(std::memcmp(blk.bytes, blk2.bytes, sizeof(blk.bytes)), 0);
  EXPECT_EQ(b.ppu->vram_step, 32);
  EXPECT_EQ(b.ppu->cg_phase, 1);
  EXPECT_EQ(b.ppu->cg_low, 0x55);
  EXPECT_EQ(b.ppu->motion.line, 5);
  ppu_after_state_load(b.ppu);
  EXPECT_EQ(b.ppu->motion.line, -1);
}

}  // namespace
