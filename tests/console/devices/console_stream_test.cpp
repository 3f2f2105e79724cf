// The whole console through one stream: a save and a load into a fresh console give back every
// part (a second save is byte for byte the first), a dry pass reads what a save wrote, the
// sizes of the fixed blocks, and what a hard and a soft reset leave.
#include <vector>

#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/devices/dma.h"
#include "console/devices/pads.h"
#include "console_fixture.h"

namespace {

std::vector<uint8_t> save(SnesConsole* c) {
  StateStream n = state_stream_counter();
  snes_state(c, &n);
  std::vector<uint8_t> buf(n.position);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  snes_state(c, &w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.position, buf.size());
  return buf;
}

struct ConsoleStream : ConsoleFixture {
  void TearDown() override {
    input_set_multitap(0, false);
    input_set_multitap(1, false);
    input_reset();
    ConsoleFixture::TearDown();
  }
  // A console with something distinct in every part the stream carries.
  void scribble(SnesConsole* con) {
    for (uint32_t i = 0; i < kWorkRamSize; i += 97) con->wram[i] = (uint8_t)(i >> 3);
    snes_write(con, 0x4372, 0x34);
    snes_write(con, 0x4375, 0x10);
    snes_write(con, 0x2105, 0x09);
    snes_write(con, 0x2116, 0x00);
    snes_write(con, 0x2117, 0x20);
    snes_write(con, 0x2118, 0x55);
    snes_write(con, 0x2181, 0x21);
    snes_write(con, 0x2183, 0x01);
    snes_write(con, 0x4202, 12);
    snes_write(con, 0x4203, 13);
    snes_write(con, 0x4209, 77);
    snes_write(con, 0x420A, 0);
    snes_run_cycles(con, 230 * 1364 + 500);  // into vblank: NMI flag set
    input_set_multitap(1, true);
    input_set_pad(3, 0x0ABC);
    con->apu->ram[0x1234] = 0x99;
  }
};

TEST_F(ConsoleStream, SaveLoadSaveIsByteForByte) {
  scribble(c);
  ASSERT_EQ(c->nmi_flag, 1);
  std::vector<uint8_t> first = save(c);
  // Fixed blocks around the sound unit: the CPU stub first, then after the sound unit the DMA
  // block, whose end is followed by the picture processor's header.
  size_t ppu_at = 0;
  for (size_t i = 24; i + 8 <= first.size(); i++)
    if (memcmp(&first[i], "PPU0\x60\x04\x01\x00", 8) == 0) {
      ppu_at = i;
      break;
    }
  ASSERT_NE(ppu_at, 0u);
  EXPECT_EQ(first[ppu_at - kDmaBlockSize + 26 * 7 + 2], 0x34);  // channel 7's A address
  // The tail: work RAM, the port fields (11), the controller-port record (58), the NMI flag.
  EXPECT_EQ(first.back(), 1);
  EXPECT_EQ(first[first.size() - 1 - 58 - 11], 0x21);  // WRAM port address, low byte

  std::vector<uint8_t> other_ram(kWorkRamSize, 0);
  SnesConsole* fresh = snes_create(other_ram.data());
  ASSERT_NE(fresh, nullptr);
  input_set_multitap(1, false);
  input_reset();
  StateStream dry = state_stream_dry_reader(first.data(), first.size());
  snes_state(fresh, &dry);
  EXPECT_FALSE(dry.failed);
  EXPECT_EQ(dry.position, first.size());
  StateStream r = state_stream_memory_reader(first.data(), first.size());
  snes_state(fresh, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.position, first.size());
  EXPECT_EQ(other_ram, wram);
  EXPECT_EQ(fresh->nmi_flag, 1);
  EXPECT_EQ(fresh->wram_port_address, 0x10021u);
  EXPECT_EQ(fresh->rdmpy, 156);
  EXPECT_EQ(fresh->vtime, 77);
  EXPECT_EQ(fresh->line, c->line);
  EXPECT_TRUE(input_multitap_enabled(1));
  EXPECT_EQ(g_input.seat_word[3], 0x0ABC);
  EXPECT_EQ(fresh->apu->ram[0x1234], 0x99);
  EXPECT_EQ(fresh->ppu->vram[0x2000] & 0xFF, 0x55);
  std::vector<uint8_t> second = save(fresh);
  EXPECT_EQ(first, second);
  snes_destroy(fresh);
  devices_install_video_hooks(c);
}

TEST_F(ConsoleStream, ATruncatedStreamFails) {
  std::vector<uint8_t> buf = save(c);
  buf.resize(buf.size() - 1);
  StateStream r = state_stream_memory_reader(buf.data(), buf.size());
  snes_state(c, &r);
  EXPECT_TRUE(r.failed);
}

// Older streams lack the tail items: below version 10 the NMI flag (loaded as 0), below 8 the
// controller-port record.
TEST_F(ConsoleStream, OlderVersionsLackTheirTailItems) {
  scribble(c);
  std::vector<uint8_t> v11 = save(c);
  struct Case {
    uint32_t version;
    size_t drop;
  } cases[] = {{9, 1}, {7, 1 + 58}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.version);
    std::vector<uint8_t> old(v11.begin(), v11.end() - (long)t.drop);
    std::vector<uint8_t> ram(kWorkRamSize, 0);
    SnesConsole* fresh = snes_create(ram.data());
    snes_set_state_version(t.version);
    StateStream r = state_stream_memory_reader(old.data(), old.size());
    snes_state(fresh, &r);
    snes_set_state_version(0);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.position, old.size());
    EXPECT_EQ(fresh->nmi_flag, 0);
    EXPECT_EQ(fresh->wram_port_address, 0x10021u);
    EXPECT_EQ(ram, wram);
    snes_destroy(fresh);
  }
  devices_install_video_hooks(c);
  EXPECT_EQ(snes_state_version(), kStateVersion);
}

TEST_F(ConsoleStream, HardAndSoftReset) {
  scribble(c);
  uint64_t clock = c->clock;
  snes_reset(c, false);
  EXPECT_EQ(wram[97], (uint8_t)(97 >> 3));  // a soft reset keeps work RAM
  EXPECT_EQ(c->clock, clock);               // and the console clock
  EXPECT_EQ(c->line, 0);
  EXPECT_EQ(c->nmi_flag, 0);
  EXPECT_EQ(snes_read(c, 0x4216), 0x01);
  EXPECT_EQ(snes_read(c, 0x4217), 0xFE);
  EXPECT_EQ(snes_read(c, 0x4214), 0x01);
  EXPECT_EQ(snes_read(c, 0x4215), 0x01);
  EXPECT_EQ(snes_read(c, 0x4372), 0xFF);  // DMA back to its reset values
  EXPECT_EQ(c->htime, 0x1FF);
  EXPECT_EQ(c->cpu_stub->bytes[7], 0x01);
  EXPECT_TRUE(input_multitap_enabled(1));  // the multitap settings survive a reset
  EXPECT_EQ(g_input.seat_word[3], 0);
  snes_reset(c, true);
  EXPECT_EQ(wram[97], 0);
}

}  // namespace
