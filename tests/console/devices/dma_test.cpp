// DMA and HDMA: the transfer patterns of every mode, count 0 as 65,536, fixed and decrementing
// addresses, B-to-A transfers, the register file after reset, and HDMA tables (direct and
// indirect, repeat and hold, termination, a late start).
#include <cstring>

#include "common/state_stream.h"
#include "console/devices/dma.h"
#include "console_fixture.h"

namespace {

struct DmaTest : ConsoleFixture {
  void SetUp() override {
    ConsoleFixture::SetUp();
    snes_set_dma_charge_hook([](SnesConsole*, uint64_t) {});
  }
  void TearDown() override {
    snes_set_dma_charge_hook(nullptr);
    ConsoleFixture::TearDown();
  }
  void channel(int ch, uint8_t dmap, uint8_t b, uint32_t a24, uint16_t count) {
    uint16_t base = (uint16_t)(0x4300 | ch << 4);
    snes_write(c, base, dmap);
    snes_write(c, base | 1, b);
    snes_write(c, base | 2, (uint8_t)a24);
    snes_write(c, base | 3, (uint8_t)(a24 >> 8));
    snes_write(c, base | 4, (uint8_t)(a24 >> 16));
    snes_write(c, base | 5, (uint8_t)count);
    snes_write(c, base | 6, (uint8_t)(count >> 8));
  }
};

TEST_F(DmaTest, ResetValuesOfTheRegisterFile) {
  EXPECT_EQ(snes_read(c, 0x4300), 0xFF);
  EXPECT_EQ(snes_read(c, 0x4375), 0xFF);
  EXPECT_EQ(snes_read(c, 0x430B), 0xFF);
  EXPECT_EQ(snes_read(c, 0x430C), 0x00);
  EXPECT_EQ(snes_read(c, 0x430F), 0xFF);
  snes_write(c, 0x4310, 0x5A);
  EXPECT_EQ(snes_read(c, 0x4310), 0x5A);
  snes_write(c, 0x431F, 0x12);
  EXPECT_EQ(snes_read(c, 0x431B), 0x12);  // $43xB and $43xF are one register
}

// The picture processor's write log shows the B-bus address of every byte and who wrote it.
std::vector<PpuWriteLogEntry> newest_writes(uint32_t n) {
  std::vector<PpuWriteLogEntry> all(kPpuWriteLogSize);
  uint32_t got = ppu_write_log_query(0, all.data(), (uint32_t)all.size(), nullptr);
  EXPECT_GE(got, n);
  return std::vector<PpuWriteLogEntry>(all.begin() + (got - n), all.begin() + got);
}

// The hardware's B-bus offsets of each transfer mode's units, and HDMA's units per line,
// written out here rather than taken from the unit's own tables.
constexpr int kPatternOf[8][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
                                  {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};
constexpr int kUnitsOf[8] = {1, 2, 2, 4, 4, 4, 2, 4};

TEST_F(DmaTest, EveryModeFollowsItsPattern) {
  for (int i = 0; i < 8; i++) wram[0x100 + i] = (uint8_t)(0xA0 + i);
  for (int mode = 0; mode < 8; mode++) {
    SCOPED_TRACE(mode);
    channel(0, (uint8_t)mode, 0x05, 0x7E0100, 8);  // $2105-$2108: every one logged
    snes_write(c, 0x420B, 0x01);
    std::vector<PpuWriteLogEntry> w = newest_writes(8);
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(w[i].address, 0x2105 + kPatternOf[mode][i & 3]) << i;
      EXPECT_EQ(w[i].value, 0xA0 + i) << i;
      EXPECT_EQ(w[i].source, 1) << i;  // marked as DMA
    }
    EXPECT_EQ(snes_read(c, 0x4305) | snes_read(c, 0x4306) << 8, 0);
    EXPECT_EQ(snes_read(c, 0x4302) | snes_read(c, 0x4303) << 8, 0x108);
  }
  // CPU writes afterwards are the CPU's again.
  snes_write(c, 0x2105, 0x01);
  EXPECT_EQ(newest_writes(1)[0].source, 0);
}

TEST_F(DmaTest, ModeOneToVramWritesBothHalvesOfTheWord) {
  const uint8_t src[4] = {0x11, 0x22, 0x33, 0x44};
  memcpy(wram.data() + 0x200, src, 4);
  snes_write(c, 0x2115, 0x80);  // increment after the high byte
  snes_write(c, 0x2116, 0x00);
  snes_write(c, 0x2117, 0x10);
  channel(0, 0x01, 0x18, 0x7E0200, 4);
  snes_write(c, 0x420B, 0x01);
  EXPECT_EQ(c->ppu->vram[0x1000], 0x2211);
  EXPECT_EQ(c->ppu->vram[0x1001], 0x4433);
}

TEST_F(DmaTest, CountZeroMovesSixtyFourKiB) {
  for (uint32_t i = 0; i < 0x10000; i++) wram[0x10000 + i] = (uint8_t)(i * 7);
  snes_write(c, 0x2181, 0x00);
  snes_write(c, 0x2182, 0x00);
  snes_write(c, 0x2183, 0x00);
  channel(2, 0x00, 0x80, 0x7F0000, 0);
  snes_write(c, 0x420B, 0x04);
  for (uint32_t i = 0; i < 0x10000; i += 0x1111) ASSERT_EQ(wram[i], (uint8_t)(i * 7)) << i;
  EXPECT_EQ(wram[0xFFFF], (uint8_t)(0xFFFF * 7));
  EXPECT_EQ(snes_read(c, 0x4325) | snes_read(c, 0x4326) << 8, 0);
  EXPECT_EQ(c->wram_port_address, 0x10000u);
  EXPECT_EQ(c->dma->busy, 0);
}

TEST_F(DmaTest, FixedDecrementAndBToA) {
  wram[0x300] = 0x77;
  wram[0x301] = 0x88;
  snes_write(c, 0x2181, 0x00);
  snes_write(c, 0x2182, 0x40);
  snes_write(c, 0x2183, 0x00);
  channel(1, 0x08, 0x80, 0x7E0300, 5);  // fixed source
  snes_write(c, 0x420B, 0x02);
  for (int i = 0; i < 5; i++) EXPECT_EQ(wram[0x4000 + i], 0x77);
  EXPECT_EQ(snes_read(c, 0x4312) | snes_read(c, 0x4313) << 8, 0x300);
  // Decrement: $7E:0301, $7E:0300.
  channel(1, 0x10, 0x80, 0x7E0301, 2);
  snes_write(c, 0x420B, 0x02);
  EXPECT_EQ(wram[0x4005], 0x88);
  EXPECT_EQ(wram[0x4006], 0x77);
  // B to A: WMDATA reads from the port address into $7E:0500.
  snes_write(c, 0x2181, 0x00);
  snes_write(c, 0x2182, 0x40);
  channel(3, 0x80, 0x80, 0x7E0500, 3);
  snes_write(c, 0x420B, 0x08);
  EXPECT_EQ(wram[0x500], 0x77);
  EXPECT_EQ(wram[0x501], 0x77);
  EXPECT_EQ(wram[0x502], 0x77);
}

// A B-to-A transfer whose A address sweeps the DMA and CPU registers ($43FF down to $4200) or the
// B-bus registers in a system bank leaves them alone: it cannot rewrite its channels or restart
// itself through $420B (each byte read from WMDATA is 1, which would start channel 0 again).
TEST_F(DmaTest, BToATransferNeverReachesTheRegisterBlocks) {
  const uint32_t targets[] = {0x0043FF, 0x8021FF, 0x3F43FF};
  for (uint32_t target : targets) {
    SCOPED_TRACE(target);
    for (uint32_t i = 0; i < 0x200; i++) wram[0x4000 + i] = 0x01;
    snes_write(c, 0x2181, 0x00);
    snes_write(c, 0x2182, 0x40);
    snes_write(c, 0x2183, 0x00);
    channel(1, 0x00, 0x18, 0x123456, 0x4321);
    channel(0, 0x90, 0x80, target, 0x200);  // B to A, decrementing
    snes_write(c, 0x420B, 0x01);
    EXPECT_EQ(c->wram_port_address, 0x4200u);  // 512 bytes read, once
    EXPECT_EQ(snes_read(c, 0x4305) | snes_read(c, 0x4306) << 8, 0);
    EXPECT_EQ(snes_read(c, 0x4315) | snes_read(c, 0x4316) << 8, 0x4321);
    EXPECT_EQ(snes_read(c, 0x4314), 0x12);
    EXPECT_EQ(c->dma->busy, 0);
  }
  // Outside the register blocks the same transfer lands in memory as before.
  snes_write(c, 0x2181, 0x00);
  snes_write(c, 0x2182, 0x40);
  channel(0, 0x90, 0x80, 0x7E21FF, 0x10);
  snes_write(c, 0x420B, 0x01);
  EXPECT_EQ(wram[0x21FF], 0x01);
  EXPECT_EQ(wram[0x21F0], 0x01);
}

TEST_F(DmaTest, ChannelsRunInOrder) {
  wram[0x600] = 1;
  wram[0x700] = 2;
  snes_write(c, 0x2181, 0x00);
  snes_write(c, 0x2182, 0x90);
  snes_write(c, 0x2183, 0x00);
  channel(5, 0x00, 0x80, 0x7E0700, 1);
  channel(4, 0x00, 0x80, 0x7E0600, 1);
  snes_write(c, 0x420B, 0x30);
  EXPECT_EQ(wram[0x9000], 1);
  EXPECT_EQ(wram[0x9001], 2);
}

// HDMA writes to $2180 so that every transferred byte shows in work RAM in order.
struct HdmaTest : DmaTest {
  void port_at(uint16_t addr) {
    snes_write(c, 0x2181, (uint8_t)addr);
    snes_write(c, 0x2182, (uint8_t)(addr >> 8));
    snes_write(c, 0x2183, 0);
  }
  void lines(int n) {
    for (int i = 0; i < n; i++) hdma_run_line(c->dma);
  }
  uint32_t written() const { return c->wram_port_address - 0x8000; }
};

TEST_F(HdmaTest, DirectTableRepeatHoldAndEnd) {
  const uint8_t table[] = {0x83, 0x01, 0x02, 0x03,  // repeat: three lines, one byte each
                           0x02, 0x09,              // hold: one byte, then a second line without
                           0x00};
  memcpy(wram.data() + 0x1000, table, sizeof table);
  port_at(0x8000);
  channel(0, 0x00, 0x80, 0x7E1000, 0);
  snes_write(c, 0x420C, 0x01);
  hdma_init_frame(c->dma);
  lines(1);
  EXPECT_EQ(written(), 1u);
  lines(2);
  EXPECT_EQ(written(), 3u);
  lines(1);  // the hold entry's one transfer
  EXPECT_EQ(written(), 4u);
  lines(5);  // its second line, then the end of the table
  EXPECT_EQ(written(), 4u);
  EXPECT_EQ(memcmp(wram.data() + 0x8000, "\x01\x02\x03\x09", 4), 0);
  EXPECT_EQ(c->dma->ch[0].terminated, 1);
}

TEST_F(HdmaTest, RepeatFiveTransfersOnFiveLinesHoldFiveOnce) {
  const uint8_t table[] = {0x85, 1, 2, 3, 4, 5, 0x05, 9, 0x01, 7, 0x00};
  memcpy(wram.data() + 0x1000, table, sizeof table);
  port_at(0x8000);
  channel(0, 0x00, 0x80, 0x7E1000, 0);
  snes_write(c, 0x420C, 0x01);
  hdma_init_frame(c->dma);
  lines(5);
  EXPECT_EQ(written(), 5u);
  lines(5);
  EXPECT_EQ(written(), 6u);
  lines(1);
  EXPECT_EQ(written(), 7u);
  EXPECT_EQ(memcmp(wram.data() + 0x8000, "\x01\x02\x03\x04\x05\x09\x07", 7), 0);
}

TEST_F(HdmaTest, IndirectTableReadsThroughItsPointers) {
  // Mode 1 (two units) with both units to $2180: pattern 0,1 gives $2180 and $2181, so mode 0
  // with indirect data keeps the check simple and mode 3's four units are checked by count.
  const uint8_t table[] = {0x82, 0x00, 0x20,  // two lines from $7E:2000
                           0x01, 0x10, 0x20,  // one line from $7E:2010
                           0x00};
  memcpy(wram.data() + 0x1000, table, sizeof table);
  wram[0x2000] = 0xA1;
  wram[0x2001] = 0xA2;
  wram[0x2010] = 0xB1;
  port_at(0x8000);
  channel(0, 0x40, 0x80, 0x7E1000, 0);
  snes_write(c, 0x4307, 0x7E);
  snes_write(c, 0x420C, 0x01);
  hdma_init_frame(c->dma);
  lines(3);
  EXPECT_EQ(written(), 3u);
  EXPECT_EQ(memcmp(wram.data() + 0x8000, "\xA1\xA2\xB1", 3), 0);
  EXPECT_EQ(snes_read(c, 0x4305) | snes_read(c, 0x4306) << 8, 0x2011);
}

// Each mode moves its units per line to its pattern's B addresses, in order, and the table
// moves past the line's data.
TEST_F(HdmaTest, UnitsPerLineByMode) {
  for (int mode = 0; mode < 8; mode++) {
    SCOPED_TRACE(mode);
    uint8_t table[8] = {0x01, 0xC1, 0xC2, 0xC3, 0xC4, 0x00, 0x00, 0x00};
    table[1 + kUnitsOf[mode]] = 0x00;  // the end byte after the line's data
    memcpy(wram.data() + 0x1000, table, sizeof table);
    channel(0, (uint8_t)mode, 0x05, 0x7E1000, 0);  // $2105-$2108: every one logged
    snes_write(c, 0x420C, 0x00);
    snes_write(c, 0x420C, 0x01);
    hdma_init_frame(c->dma);
    lines(1);
    std::vector<PpuWriteLogEntry> w = newest_writes((uint32_t)kUnitsOf[mode]);
    for (int u = 0; u < kUnitsOf[mode]; u++) {
      EXPECT_EQ(w[u].address, 0x2105 + kPatternOf[mode][u]) << u;
      EXPECT_EQ(w[u].value, 0xC1 + u) << u;
      EXPECT_EQ(w[u].source, 2) << u;  // marked as HDMA
    }
    EXPECT_EQ(c->dma->ch[0].table_addr, 0x1001 + kUnitsOf[mode] + 1);  // past the data and the end byte
  }
}

TEST_F(HdmaTest, ChannelEnabledMidFrameStartsOnTheNextLine) {
  const uint8_t table[] = {0x81, 0x44, 0x00};
  memcpy(wram.data() + 0x1000, table, sizeof table);
  port_at(0x8000);
  channel(2, 0x00, 0x80, 0x7E1000, 0);
  hdma_init_frame(c->dma);  // nothing enabled at the frame start
  lines(10);
  snes_write(c, 0x420C, 0x04);
  EXPECT_EQ(hdma_late_start_mask(c->dma), 0x04);
  lines(1);  // this line only loads the table's first entry
  EXPECT_EQ(written(), 0u);
  EXPECT_EQ(hdma_late_start_mask(c->dma), 0);
  lines(1);
  EXPECT_EQ(written(), 1u);
  EXPECT_EQ(wram[0x8000], 0x44);
  // Turning it off clears a pending late start.
  snes_write(c, 0x420C, 0x00);
  snes_write(c, 0x420C, 0x04);
  snes_write(c, 0x420C, 0x00);
  EXPECT_EQ(hdma_late_start_mask(c->dma), 0);
}

TEST_F(DmaTest, StateBlockRoundTripAndOlderLayout) {
  channel(6, 0x43, 0x22, 0x123456, 0x789A);
  snes_write(c, 0x4367, 0xBC);
  snes_write(c, 0x4368, 0xDE);
  snes_write(c, 0x436A, 0x85);
  c->dma->timer = 0x01020304;
  c->dma->busy = 1;
  uint8_t buf[kDmaBlockSize];
  StateStream w = state_stream_memory_writer(buf, sizeof buf);
  dma_state(c->dma, &w);
  ASSERT_FALSE(w.failed);
  ASSERT_EQ(w.position, kDmaBlockSize);
  EXPECT_EQ(buf[26 * 6 + 16], 3);  // mode
  EXPECT_EQ(buf[210], 0x04);
  EXPECT_EQ(buf[214], 1);
  DmaState* fresh = dma_create(c);
  StateStream r = state_stream_memory_reader(buf, sizeof buf);
  dma_state(fresh, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(memcmp(fresh->ch, c->dma->ch, sizeof fresh->ch), 0);
  EXPECT_EQ(fresh->timer, 0x01020304u);
  // A channel flag out of range refuses the block and leaves the record alone.
  buf[26 * 2 + 17] = 2;
  DmaState* other = dma_create(c);
  StateStream bad = state_stream_memory_reader(buf, sizeof buf);
  dma_state(other, &bad);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(other->ch[2].b_addr, 0xFF);
  // The older 216-byte block is told apart by the picture processor's header after it.
  uint8_t old[kDmaOldBlockSize + 8] = {};
  memcpy(old, buf, 208);
  old[26 * 2 + 17] = 1;
  old[208] = 0x40;
  old[212] = 1;
  memcpy(old + 216, "PPU0\x60\x04\x01\x00", 8);
  StateStream ro = state_stream_memory_reader(old, sizeof old);
  dma_state(other, &ro);
  ASSERT_FALSE(ro.failed);
  EXPECT_EQ(ro.position, kDmaOldBlockSize);
  EXPECT_EQ(other->timer, 0x40u);
  EXPECT_EQ(other->busy, 1);
  dma_free(fresh);
  dma_free(other);
}

}  // namespace
