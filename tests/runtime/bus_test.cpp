// The native bus and the console bus over position-patterned images: where each address leads,
// word accesses, access timing, the I/O counters and the sound-port paths.
#include <vector>

#include "bus_fixture.h"
#include "common/env.h"
#include "runtime/call_stack.h"
#include "runtime/interp_bridge.h"
#include "console/audio/dsp.h"
#include "console/coprocessors/cx4.h"
#include "runtime/host_glue.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;

enum Source { kRom, kSram, kWram, kZero };
struct Route {
  uint32_t addr;
  Source source;
  uint32_t offset;
};

uint8_t expected(const Cartridge* cart, const Route& r) {
  switch (r.source) {
    case kRom: return pattern_at(r.offset);
    case kSram: return cart->sram[r.offset];
    case kWram: return g_ram[r.offset];
    case kZero: return 0;
  }
  return 0;
}

}  // namespace

using BusRouting = BusFixture;

TEST_F(BusRouting, LoRomMapOnBothBuses) {
  board(kCartLoRom, kMiB, 8192);
  for (uint32_t i = 0; i < kRamSize; i++) g_ram[i] = (uint8_t)(i * 13 + 1);
  const Route routes[] = {
      {0x008000, kRom, 0x0000},   {0x00FFFF, kRom, 0x7FFF},   {0x018000, kRom, 0x8000},
      {0x1FFFFF, kRom, 0xFFFFF},  {0x208000, kRom, 0x0000},   {0x808000, kRom, 0x0000},
      {0x9F8123, kRom, 0xF8123},  {0x400000, kRom, 0x0000},   {0x41ABCD, kRom, 0x0ABCD},
      {0xC18000, kRom, 0x08000},  {0x6F8000, kRom, 0x78000},  {0xFE8000, kRom, 0xF0000},
      {0x700000, kSram, 0x0000},  {0x701FFF, kSram, 0x1FFF},  {0x702000, kSram, 0x0000},
      {0x7D0123, kSram, 0x0123},  {0xF00042, kSram, 0x0042},  {0x7E0000, kWram, 0x0000},
      {0x7EFFFF, kWram, 0xFFFF},  {0x7F0000, kWram, 0x10000}, {0x7FFFFF, kWram, 0x1FFFF},
      {0x001FFF, kWram, 0x1FFF},  {0x3F0100, kWram, 0x0100},  {0x800000, kWram, 0x0000},
      {0xBF1234, kWram, 0x1234},
  };
  for (const Route& r : routes) {
    uint8_t want = expected(c->cart, r);
    EXPECT_EQ(bus_read8(&st, r.addr >> 16, r.addr & 0xFFFF), want) << std::hex << "native $" << r.addr;
    EXPECT_EQ(snes_read(c, r.addr), want) << std::hex << "console $" << r.addr;
  }
}

TEST_F(BusRouting, HiRomMapOnBothBuses) {
  board(kCartHiRom, kMiB, 8192);
  const Route routes[] = {
      {0xC00000, kRom, 0x00000}, {0xC0FFFF, kRom, 0x0FFFF}, {0xCFFFFF, kRom, 0xFFFFF}, {0xD01234, kRom, 0x01234},
      {0x408000, kRom, 0x08000}, {0x4A0001, kRom, 0xA0001}, {0x008000, kRom, 0x08000}, {0x0FFFFF, kRom, 0xFFFFF},
      {0x80C000, kRom, 0x0C000}, {0x3F8000, kRom, 0xF8000}, {0x206000, kSram, 0x0000}, {0x207FFF, kSram, 0x1FFF},
      {0x216000, kSram, 0x0000}, {0x006123, kSram, 0x0123}, {0xA06000, kSram, 0x0000},
  };
  for (const Route& r : routes) {
    uint8_t want = expected(c->cart, r);
    EXPECT_EQ(bus_read8(&st, r.addr >> 16, r.addr & 0xFFFF), want) << std::hex << "native $" << r.addr;
    EXPECT_EQ(snes_read(c, r.addr), want) << std::hex << "console $" << r.addr;
  }
}

// Every coprocessor board's memory map on both buses, with its chip freshly reset: the DSP-1
// ports without firmware, the fresh CX4 data RAM and the GSU's R0 read 0.
TEST_F(BusRouting, ChipLessCoprocessorBoards) {
  struct Board {
    uint8_t type;
    uint32_t sram;
    std::vector<Route> routes;
  } boards[] = {
      {kCartSuperFx, 8192,
       {{0x700000, kSram, 0}, {0x710005, kSram, 5}, {0xF00007, kSram, 7}, {0x006010, kSram, 0x10}, {0x003000, kZero, 0},
        {0x008000, kRom, 0}, {0x400000, kRom, 0}, {0x4A1234, kRom, 0xA1234}, {0xC18000, kRom, 0x18000}}},
      {kCartDsp1, 2048,
       {{0x206000, kSram, 0}, {0x206800, kSram, 0}, {0xA06123, kSram, 0x123}, {0x006000, kZero, 0},
        {0x807000, kZero, 0}, {0x008000, kRom, 0}, {0x018000, kRom, 0x8000}}},
      {kCartDsp1HiRom, 2048,
       {{0x206000, kSram, 0}, {0x006000, kZero, 0}, {0x008000, kRom, 0x8000}, {0xC12345, kRom, 0x12345}}},
      {kCartSa1, 8192,
       {{0x400000, kSram, 0}, {0x4F1FFF, kSram, 0x1FFF}, {0x006001, kSram, 1},
        {0xC00000, kRom, 0}, {0xC18000, kRom, 0x18000}, {0x008000, kRom, 0}, {0x018000, kRom, 0x8000}}},
      {kCartSdd1, 8192,
       {{0x700010, kSram, 0x10}, {0x004800, kZero, 0}, {0x008000, kRom, 0}, {0xC00000, kRom, 0}, {0xC18000, kRom, 0x18000}}},
      {kCartCx4, 8192, {{0x006000, kZero, 0}, {0x700000, kSram, 0}, {0x008000, kRom, 0}}},
  };
  for (const Board& b : boards) {
    board(b.type, kMiB, b.sram);
    EXPECT_EQ(cart_has_chip(c->cart), b.type == kCartDsp1 || b.type == kCartDsp1HiRom || b.type == kCartCx4 ||
                                         b.type == kCartSa1 || b.type == kCartSdd1 || b.type == kCartSuperFx);
    for (const Route& r : b.routes) {
      uint8_t want = expected(c->cart, r);
      EXPECT_EQ(bus_read8(&st, r.addr >> 16, r.addr & 0xFFFF), want)
          << cart_type_name(b.type) << std::hex << " native $" << r.addr;
      EXPECT_EQ(snes_read(c, r.addr), want) << cart_type_name(b.type) << std::hex << " console $" << r.addr;
    }
  }
}

// The native bus reaches the CX4's window without SRAM on the board: data RAM (and its mirror)
// through a direct pointer, the register file through the chip.
TEST_F(BusRouting, Cx4WindowThroughTheNativeBus) {
  board(kCartCx4, kMiB, 0);
  ASSERT_NE(c->cart->cx4, nullptr);
  bus_write8(&st, 0x00, 0x6010, 0x5A);
  EXPECT_EQ(c->cart->cx4->ram[0x10], 0x5A);
  EXPECT_EQ(bus_read8(&st, 0x80, 0x7010), 0x5A);
  EXPECT_EQ(rom_pointer(0x006010), &c->cart->cx4->ram[0x10]);
  EXPECT_EQ(snes_read(c, 0x3F6010), 0x5A);
  bus_write8(&st, 0x00, 0x7F4D, 0x12);
  EXPECT_EQ(c->cart->cx4->start_pb, 0x12);
  EXPECT_EQ(bus_read8(&st, 0x00, 0x6F4D), 0x12);
  EXPECT_EQ(bus_read8(&st, 0x00, 0x7F59), 0x00);  // halted, idle
}

TEST_F(BusRouting, WritesLandWhereReadsLook) {
  board(kCartLoRom, kMiB, 2048);
  bus_write8(&st, 0x70, 0x0000, 0x11);
  EXPECT_EQ(c->cart->sram[0], 0x11);
  EXPECT_EQ(snes_read(c, 0x700000), 0x11);
  snes_write(c, 0xF00001, 0x22);
  EXPECT_EQ(c->cart->sram[1], 0x22);
  EXPECT_EQ(bus_read8(&st, 0xF0, 0x0001), 0x22);
  bus_write8(&st, 0x80, 0x0123, 0x33);
  EXPECT_EQ(g_ram[0x123], 0x33);
  EXPECT_EQ(snes_read(c, 0x7E0123), 0x33);
  snes_write(c, 0x7F0005, 0x44);
  EXPECT_EQ(bus_read8(&st, 0x7F, 0x0005), 0x44);
  // ROM writes are dropped on both buses.
  bus_write8(&st, 0x00, 0x8000, 0x55);
  snes_write(c, 0x008001, 0x55);
  EXPECT_EQ(c->cart->rom[0], pattern_at(0));
  EXPECT_EQ(c->cart->rom[1], pattern_at(1));
  // The LoROM window $6000-$7FFF reads the open-bus byte.
  st.open_bus = 0x9D;
  EXPECT_EQ(bus_read8(&st, 0x00, 0x6000), 0x9D);
}

TEST_F(BusRouting, Words) {
  board(kCartLoRom, kMiB, 8192);
  g_ram[0xFFFF] = 0x12;
  g_ram[0x0000] = 0x34;
  g_ram[0x1FFFF] = 0x56;
  g_ram[0x10000] = 0x78;
  EXPECT_EQ(bus_read16(&st, 0x7E, 0xFFFF), 0x3412);
  EXPECT_EQ(bus_read16(&st, 0x7F, 0xFFFF), 0x7856);
  EXPECT_EQ(st.open_bus, 0x78);
  // $00:1FFF takes its high byte from I/O $2000 (open bus without an MSU-1): the low byte.
  g_ram[0x1FFF] = 0x5A;
  EXPECT_EQ(bus_read16(&st, 0x00, 0x1FFF), 0x5A5A);
  EXPECT_EQ(io_access_count, 256u);
  // ROM words come from the contiguous image: $00:FFFF is followed by $01:8000.
  EXPECT_EQ(bus_read16(&st, 0x00, 0xFFFF), pattern_at(0x7FFF) | pattern_at(0x8000) << 8);
  // The image's last byte takes its high byte from the next address's mapping, not past the buffer.
  EXPECT_EQ(bus_read16(&st, 0x1F, 0xFFFF), pattern_at(0xFFFFF) | pattern_at(0) << 8);
  EXPECT_EQ(bus_read16(&st, 0xFF, 0xFFFF), pattern_at(0xFFFFF) | pattern_at(0) << 8);
  // SRAM words, and a word that leaves SRAM at its end.
  EXPECT_EQ(bus_read16(&st, 0x70, 0x0010), c->cart->sram[0x10] | c->cart->sram[0x11] << 8);
  bus_write16(&st, 0x70, 0x0020, 0xBEEF);
  EXPECT_EQ(c->cart->sram[0x20], 0xEF);
  EXPECT_EQ(c->cart->sram[0x21], 0xBE);
  EXPECT_EQ(bus_read16(&st, 0x70, 0x7FFF), c->cart->sram[0x1FFF] | pattern_at(0x80000) << 8);
  // Word writes wrap inside their bank; the low mirror spills into I/O.
  bus_write16(&st, 0x7E, 0xFFFF, 0xA1B2);
  EXPECT_EQ(g_ram[0xFFFF], 0xB2);
  EXPECT_EQ(g_ram[0x0000], 0xA1);
  EXPECT_EQ(st.open_bus, 0xB2);
  bus_write16(&st, 0x00, 0x0100, 0xC3D4);
  EXPECT_EQ(g_ram[0x100], 0xD4);
  EXPECT_EQ(g_ram[0x101], 0xC3);
}

TEST_F(BusRouting, HiRomLastByteWordStaysInsideTheImage) {
  board(kCartHiRom, 65536, 0);
  EXPECT_EQ(bus_read16(&st, 0xC0, 0xFFFF), pattern_at(0xFFFF) | pattern_at(0) << 8);
  EXPECT_EQ(bus_read16(&st, 0x00, 0xFFFF), pattern_at(0xFFFF) | pattern_at(0) << 8);
}

TEST_F(BusRouting, AccessCycles) {
  struct Case {
    uint32_t addr;
    uint32_t slow, fast;
  } cases[] = {
      {0x000000, 8, 8},  {0x001FFF, 8, 8},  {0x002100, 6, 6},  {0x003FFF, 6, 6},  {0x004016, 12, 12},
      {0x0041FF, 12, 12}, {0x004218, 6, 6}, {0x005FFF, 6, 6},  {0x006000, 8, 8},  {0x008000, 8, 8},
      {0x808000, 8, 6},  {0xBFFFFF, 8, 6},  {0x7E0000, 8, 8},  {0x400000, 8, 8},  {0xC00000, 8, 6},
      {0xFFFFFF, 8, 6},  {0x80FFFF, 8, 6},  {0x3FFFFF, 8, 8},
  };
  board(kCartLoRom, kMiB, 0);
  for (const Case& t : cases) EXPECT_EQ(access_cycles(t.addr), t.slow) << std::hex << t.addr;
  bus_write8(&st, 0x00, 0x420D, 0x01);
  EXPECT_EQ(fastrom_enabled, 1);
  for (const Case& t : cases) EXPECT_EQ(access_cycles(t.addr), t.fast) << std::hex << t.addr;
  bus_write8(&st, 0x80, 0x420D, 0xFE);
  EXPECT_EQ(access_cycles(0x808000), 8u);
}

namespace {
uint8_t g_port_order[8];
int g_port_writes;
void note_port(int port, uint8_t) {
  if (g_port_writes < 8) g_port_order[g_port_writes] = (uint8_t)port;
  g_port_writes++;
}
}  // namespace

TEST_F(BusRouting, IoCountersAndDeviceRouting) {
  board(kCartLoRom, kMiB, 0);
  bus_write8(&st, 0x00, 0x2100, 0x0F);
  EXPECT_EQ(c->ppu->r.inidisp, 0x0F);
  EXPECT_EQ(io_access_count, 256u);
  bus_write8(&st, 0x80, 0x2142, 0x66);
  EXPECT_EQ(c->apu->cpu_to_apu[2], 0x66);
  EXPECT_EQ(apu_touch_count, 256u);
  EXPECT_EQ(io_access_count, 512u);
  c->apu->apu_to_cpu[1] = 0xAA;
  c->apu->apu_to_cpu[2] = 0xBB;
  EXPECT_EQ(bus_read16(&st, 0x00, 0x2141), 0xBBAA);  // one word access: counted once
  EXPECT_EQ(io_access_count, 768u);
  EXPECT_EQ(apu_touch_count, 512u);
  // A word write to $2140 reaches port 1 before port 0.
  ApuJournalHooks hooks{};
  hooks.cpu_apply = note_port;
  apu_set_journal_hooks(&hooks);
  g_port_writes = 0;
  bus_write16(&st, 0x00, 0x2140, 0x1234);
  apu_set_journal_hooks(nullptr);
  ASSERT_EQ(g_port_writes, 2);
  EXPECT_EQ(g_port_order[0], 1);
  EXPECT_EQ(g_port_order[1], 0);
  EXPECT_EQ(c->apu->cpu_to_apu[0], 0x34);
  EXPECT_EQ(c->apu->cpu_to_apu[1], 0x12);
  // The console bus reaches the same ports and the same picture processor.
  snes_write(c, 0x002143, 0x77);
  EXPECT_EQ(c->apu->cpu_to_apu[3], 0x77);
  EXPECT_EQ(snes_read(c, 0x002142), 0xBB);
  snes_write(c, 0x00211B, 0x00);  // M7A = $0100
  snes_write(c, 0x00211B, 0x01);
  snes_write(c, 0x00211C, 0x03);  // M7B high byte 3: product $000300
  EXPECT_EQ(snes_read(c, 0x002135), 0x03);
  EXPECT_EQ(bus_read8(&st, 0x80, 0x2135), 0x03);
  EXPECT_EQ(bus_read8(&st, 0x00, 0x2134), 0x00);
  // DMA registers through both buses.
  bus_write8(&st, 0x00, 0x4312, 0x9A);
  EXPECT_EQ(snes_read(c, 0x004312), 0x9A);
  snes_write(c, 0x804313, 0x9B);
  EXPECT_EQ(bus_read8(&st, 0x80, 0x4313), 0x9B);
  // Multiply through native code.
  bus_write8(&st, 0x00, 0x4202, 12);
  bus_write8(&st, 0x00, 0x4203, 13);
  EXPECT_EQ(bus_read16(&st, 0x00, 0x4216), 156);
  // A native VRAM word through $2118 lands whole at the VRAM address, which moves on by its step.
  bus_write8(&st, 0x00, 0x2115, 0x80);  // increment after the high byte, step 1
  bus_write16(&st, 0x00, 0x2116, 0x1234);
  bus_write16(&st, 0x00, 0x2118, 0xABCD);
  bus_write16(&st, 0x00, 0x2118, 0x0102);
  EXPECT_EQ(c->ppu->vram[0x1234], 0xABCD);
  EXPECT_EQ(c->ppu->vram[0x1235], 0x0102);
  EXPECT_EQ(c->ppu->vram_addr, 0x1236);
}

TEST_F(BusRouting, ApuWriteFilterConsumesNativeWritesOnly) {
  board(kCartLoRom, kMiB, 0);
  bus_set_apu_write_filter([](uint16_t addr, uint8_t) { return addr == 0x2141 ? 1 : 0; });
  bus_write8(&st, 0x00, 0x2141, 0x5E);
  EXPECT_EQ(c->apu->cpu_to_apu[1], 0x00);
  bus_write8(&st, 0x00, 0x2140, 0x5F);
  EXPECT_EQ(c->apu->cpu_to_apu[0], 0x5F);
  snes_write(c, 0x002141, 0x60);  // the console bus does not consult the filter
  EXPECT_EQ(c->apu->cpu_to_apu[1], 0x60);
  bus_set_apu_write_filter(nullptr);
}

TEST_F(BusRouting, NativeIoCatchesTheConsoleUp) {
  board(kCartLoRom, kMiB, 0);
  st.master_clock = 225 * 1364 + 5;
  bus_write8(&st, 0x00, 0x2100, 0x80);
  EXPECT_EQ(c->clock, st.master_clock);
  EXPECT_EQ(c->line, 225);
  // $2137 latches the counters and reads the open-bus byte.
  st.open_bus = 0x3C;
  st.master_clock += 1364;
  EXPECT_EQ(bus_read8(&st, 0x00, 0x2137), 0x3C);
  EXPECT_EQ(c->ppu->counter_latched, 1);
  EXPECT_EQ(c->ppu->v_latch, 226);
  EXPECT_EQ(c->ppu->h_latch, 1);
  EXPECT_EQ(c->clock, st.master_clock);
}

TEST_F(BusRouting, SramOffsets) {
  board(kCartLoRom, kMiB, 2048);
  EXPECT_EQ(sram_offset(0x70, 0x0000), 0);
  EXPECT_EQ(sram_offset(0x70, 0x0800), 0);
  EXPECT_EQ(sram_offset(0xFD, 0x07FF), 0x7FF);
  EXPECT_EQ(sram_offset(0x6F, 0x0000), -1);
  EXPECT_EQ(sram_offset(0x70, 0x8000), -1);
  board(kCartHiRom, kMiB, 8192);
  EXPECT_EQ(sram_offset(0x20, 0x6000), 0);
  EXPECT_EQ(sram_offset(0x00, 0x7FFF), 0x1FFF);
  EXPECT_EQ(sram_offset(0x40, 0x6000), -1);
  board(kCartLoRom, kMiB, 0);
  EXPECT_EQ(sram_offset(0x70, 0x0000), -1);
}

TEST(CpuStateInit, ResetValues) {
  CpuState s;
  memset(&s, 0xAA, sizeof s);
  cpu_state_init(&s, g_ram);
  EXPECT_EQ(s.A, 0);
  EXPECT_EQ(s.X, 0);
  EXPECT_EQ(s.S, 0x01FF);
  EXPECT_EQ(s.P, 0x34);
  EXPECT_EQ(s.M + s.Xf + s.E + s.I, 4);
  EXPECT_EQ(s.N + s.V + s.Z + s.C + s.Df, 0);
  EXPECT_EQ(s.ram, g_ram);
  EXPECT_EQ(cpu_state_pack_p(&s), 0x34);
  EXPECT_EQ(s.master_clock, 0u);
}

TEST_F(BusRouting, HostGlueReachesTheAttachedSoundUnit) {
  EXPECT_EQ(audio_output_rate(), 32040.0);
  bus_attach_console(nullptr);
  EXPECT_EQ(dsp_sample_pos_get(), 0u);
  dsp_sample_pos_set(5);  // nothing to set without a console
  board(kCartLoRom, kMiB, 0);
  uint32_t start = dsp_sample_pos_get();
  dsp_sample_pos_set(start + 1000);
  EXPECT_EQ(dsp_sample_pos_get(), start + 1000);
  EXPECT_EQ(dsp_write_count(c->apu->sound_generator), start + 1000);
}

// The first pointer into work RAM (or an unmapped address) reports where the program went off
// the rails: the native function last entered and the address the interpreter was at.
TEST_F(BusRouting, OffRailsReportNamesTheFunctionAndTheInterpreterAddress) {
  board(kCartLoRom, 0x20000, 0);
  setenv("QUARTZLINE_OFFRAILS_STDERR", "1", 1);
  env_cache_clear_for_tests();
  call_stack_clear();
  call_stack_push("vortle_far_jump");
  interp_ipc = 0x80ABCD;
  st.PB = 0x80;
  st.DB = 0x7E;
  st.S = 0x1FF0;
  bus_last_state = &st;  // the record of the last ROM read
  testing::internal::CaptureStderr();
  EXPECT_NE(rom_pointer(0x7E1234), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  interp_ipc = 0;
  call_stack_clear();
  unsetenv("QUARTZLINE_OFFRAILS_STDERR");
  env_cache_clear_for_tests();
  bus_last_state = nullptr;
  EXPECT_NE(err.find("[off-rails-romptr] addr=$7E1234 PB=$80 DB=$7E S=$1FF0 "), std::string::npos) << err;
  EXPECT_NE(err.find(" func=vortle_far_jump interp=$80ABCD\n"), std::string::npos) << err;
}
