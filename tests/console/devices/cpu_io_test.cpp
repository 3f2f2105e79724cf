// CPU I/O registers: multiply and divide, NMITIMEN, the timers, RDNMI/TIMEUP, the WRIO counter
// latch, the WRAM port, the $4212 poll rule and the MDMAEN charge.
#include <cstdlib>

#include "console_fixture.h"

namespace {
// This program measures MDMAEN with the alignment switched off (the switch is read once).
const bool kAlignOff = [] { return setenv("QUARTZLINE_DMA_ALIGN", "0", 1) == 0; }();
}  // namespace

using CpuIoTest = ConsoleFixture;

TEST_F(CpuIoTest, ResetValuesOfTheMathRegisters) {
  EXPECT_EQ(snes_read(c, 0x4216), 0x01);
  EXPECT_EQ(snes_read(c, 0x4217), 0xFE);
  EXPECT_EQ(snes_read(c, 0x4214), 0x01);
  EXPECT_EQ(snes_read(c, 0x4215), 0x01);
}

TEST_F(CpuIoTest, MultiplyAndDivide) {
  struct Case {
    const char* what;
    uint8_t a, b;        // WRMPYA, WRMPYB (b written last)
    uint16_t product;
  } mul[] = {{"small", 12, 13, 156}, {"largest", 255, 255, 65025}, {"zero", 0, 200, 0}};
  for (const Case& t : mul) {
    snes_write(c, 0x4202, t.a);
    snes_write(c, 0x4203, t.b);
    EXPECT_EQ(snes_read(c, 0x4216) | snes_read(c, 0x4217) << 8, t.product) << t.what;
  }
  struct Div {
    const char* what;
    uint16_t dividend;
    uint8_t divisor;
    uint16_t quotient, remainder;
  } div[] = {
      {"plain", 1000, 7, 142, 6},
      {"by zero", 1000, 0, 0xFFFF, 1000},
      {"largest by one", 0xFFFF, 1, 0xFFFF, 0},
      {"smaller than divisor", 5, 200, 0, 5},
  };
  for (const Div& t : div) {
    snes_write(c, 0x4204, t.dividend & 0xFF);
    snes_write(c, 0x4205, t.dividend >> 8);
    snes_write(c, 0x4206, t.divisor);
    EXPECT_EQ(snes_read(c, 0x4214) | snes_read(c, 0x4215) << 8, t.quotient) << t.what;
    EXPECT_EQ(snes_read(c, 0x4216) | snes_read(c, 0x4217) << 8, t.remainder) << t.what;
  }
}

TEST_F(CpuIoTest, NmitimenAndTimers) {
  snes_write(c, 0x4200, 0xB1);
  EXPECT_EQ(c->nmi_enable, 1);
  EXPECT_EQ(c->v_irq_enable, 1);
  EXPECT_EQ(c->h_irq_enable, 1);
  EXPECT_EQ(c->auto_joypad_enable, 1);
  snes_write(c, 0x4207, 0x34);
  snes_write(c, 0x4208, 0xFF);  // only bit 0
  snes_write(c, 0x4209, 0x12);
  snes_write(c, 0x420A, 0x00);
  EXPECT_EQ(c->htime, 0x134);
  EXPECT_EQ(c->vtime, 0x012);
  // Clearing auto-joypad ends a running read; both IRQs off clear the IRQ line.
  c->auto_joypad_busy = 100;
  c->irq_line = 1;
  snes_write(c, 0x4200, 0x00);
  EXPECT_EQ(c->auto_joypad_busy, 0);
  EXPECT_EQ(c->irq_line, 0);
}

TEST_F(CpuIoTest, RdnmiAndTimeupAcknowledge) {
  snes_catch_up(c, 225 * 1364);
  EXPECT_EQ(snes_read(c, 0x4210), 0x82);
  EXPECT_EQ(snes_read(c, 0x4210), 0x02);
  c->in_nmi = 1;  // the frame driver delivering NMI
  EXPECT_EQ(snes_read(c, 0x4210), 0x82);
  EXPECT_EQ(c->in_nmi, 0);
  c->irq_line = 1;
  EXPECT_EQ(snes_read(c, 0x4211), 0x80);
  EXPECT_EQ(snes_read(c, 0x4211), 0x00);
}

TEST_F(CpuIoTest, LateVtimeWriteIsCounted) {
  snes_write(c, 0x4200, 0x20);
  snes_write(c, 0x420A, 0);
  snes_catch_up(c, 50 * 1364 + 10);
  snes_write(c, 0x4209, 20);
  EXPECT_EQ(c->late_vtime_writes, 1u);
  EXPECT_EQ(c->late_vtime, 20);
  EXPECT_EQ(c->late_vtime_line, 50);
  snes_write(c, 0x4209, 60);
  EXPECT_EQ(c->late_vtime_writes, 1u);
}

TEST_F(CpuIoTest, WrioFallingEdgeLatchesTheCounters) {
  snes_catch_up(c, 3 * 1364 + 400);
  snes_write(c, 0x4201, 0x80);
  snes_write(c, 0x4201, 0x00);
  EXPECT_EQ(c->ppu->counter_latched, 1);
  EXPECT_EQ(c->ppu->v_latch, 3);
  EXPECT_EQ(c->ppu->h_latch, 100);
  c->ppu->counter_latched = 0;
  snes_write(c, 0x4201, 0x00);
  snes_write(c, 0x4201, 0x80);
  EXPECT_EQ(c->ppu->counter_latched, 0);
  EXPECT_EQ(c->wrio_bit7, 1);
}

TEST_F(CpuIoTest, WramPort) {
  snes_write(c, 0x2181, 0xFF);
  snes_write(c, 0x2182, 0xFF);
  snes_write(c, 0x2183, 0xFF);  // only bit 0
  EXPECT_EQ(c->wram_port_address, 0x1FFFFu);
  snes_write(c, 0x2180, 0xAB);
  EXPECT_EQ(wram[0x1FFFF], 0xAB);
  EXPECT_EQ(c->wram_port_address, 0u);  // wraps modulo 128 KiB
  snes_write(c, 0x2180, 0xCD);
  snes_write(c, 0x2183, 0x00);
  snes_write(c, 0x2181, 0x00);
  EXPECT_EQ(snes_read(c, 0x2180), 0xCD);
  EXPECT_EQ(snes_read_b_bus(c, 0x80), 0x00);
  EXPECT_EQ(c->wram_port_address, 2u);
  EXPECT_EQ(snes_read_b_bus(c, 0x81), 0x00);  // B bus above $80 reads 0
}

TEST_F(CpuIoTest, WramWriteHookSeesEveryConsoleWrite) {
  static int calls;
  static const char* last_tag;
  calls = 0;
  snes_set_wram_write_hook([](uint32_t, uint8_t, const char* tag) {
    calls++;
    last_tag = tag;
  });
  snes_write(c, 0x7E0010, 1);
  EXPECT_STREQ(last_tag, "snes_write");
  snes_write(c, 0x800010, 1);
  EXPECT_STREQ(last_tag, "snes_write_mirror");
  snes_write(c, 0x2180, 1);
  EXPECT_STREQ(last_tag, "wmdata");
  EXPECT_EQ(calls, 3);
  snes_set_wram_write_hook(nullptr);
}

TEST_F(CpuIoTest, NativePollsOf4212MoveTheLinePosition) {
  for (int i = 0; i < 3; i++) snes_read_cpu_io(c, 0x4212);
  EXPECT_EQ(c->position, 192);
  EXPECT_EQ(c->clock, 0u);
  // The console bus (interpreter, DMA) does not move it; neither does a native read made while
  // the interpreter runs.
  snes_read(c, 0x4212);
  EXPECT_EQ(c->position, 192);
  SnesCpuLink link{nullptr, nullptr, [] { return true; }, nullptr};
  snes_set_cpu_link(&link);
  snes_read_cpu_io(c, 0x4212);
  EXPECT_EQ(c->position, 192);
  snes_set_cpu_link(nullptr);
}

TEST_F(CpuIoTest, HvbjoyBits) {
  EXPECT_EQ(snes_read(c, 0x4212), 0x00);
  snes_catch_up(c, 1030);
  EXPECT_EQ(snes_read(c, 0x4212), 0x40);  // hblank from position 1,024
  snes_catch_up(c, 225 * 1364);
  EXPECT_EQ(snes_read(c, 0x4212), 0x80);
  // A native poll that crosses into line 225 raises the NMI flag on its way.
  snes_catch_up(c, 225 * 1364 - 32 + 357368);
  EXPECT_EQ(c->line, 224);
  snes_read_cpu_io(c, 0x4212);
  EXPECT_EQ(c->line, 225);
  EXPECT_EQ(c->nmi_flag, 1);
}

TEST_F(CpuIoTest, MdmaenChargesBodyPlusTwelveWithoutAlignment) {
  ASSERT_TRUE(kAlignOff);
  static uint64_t charged;
  charged = 0;
  snes_set_dma_charge_hook([](SnesConsole*, uint64_t cycles) { charged += cycles; });
  // Channel 0 with size 0 moves 65,536 bytes.
  snes_write(c, 0x4305, 0);
  snes_write(c, 0x4306, 0);
  snes_write(c, 0x420B, 0x01);
  EXPECT_EQ(charged, 65536u * 8 + 8 + 12);
  // Channels 1 and 3 of 16 and 3 bytes.
  charged = 0;
  snes_write(c, 0x4315, 16);
  snes_write(c, 0x4316, 0);
  snes_write(c, 0x4335, 3);
  snes_write(c, 0x4336, 0);
  snes_write(c, 0x420B, 0x0A);
  EXPECT_EQ(charged, 19u * 8 + 8 + 12);
  EXPECT_EQ(g_snes_globals.dma_cycle_total, 65536u * 8 + 20 + 19 * 8 + 20);
  snes_set_dma_charge_hook(nullptr);
  // Without a hook the console runs its own clock for the charge. The transfer counted the
  // channel's size down to 0, so it is written again.
  snes_write(c, 0x4315, 16);
  snes_write(c, 0x420B, 0x02);
  EXPECT_EQ(c->clock, 16u * 8 + 8 + 12);
}

TEST_F(CpuIoTest, HdmaenKeepsTheShadowJournalsTheWriteAndStartsHdma) {
  ppu_journal_begin(c->ppu);
  snes_catch_up(c, 7 * 1364);
  snes_write(c, 0x420C, 0x5A);
  EXPECT_EQ(g_snes_globals.hdma_enable_shadow, 0x5A);
  const PpuJournalBank& bank = g_ppu_journal.bank[g_ppu_journal.current];
  ASSERT_EQ(bank.count, 1u);
  EXPECT_EQ(bank.entries[0].reg, 0x420C);
  EXPECT_EQ(bank.entries[0].line, ppu_journal_line_since_vblank(7));
  EXPECT_EQ(bank.entries[0].value, 0x5A);
  EXPECT_EQ(g_device_link_trace.hdma_starts, 1u);
  EXPECT_EQ(g_device_link_trace.last_hdma_value, 0x5A);
}
