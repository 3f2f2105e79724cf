// The SA-1 on its own: the arithmetic unit, BW-RAM protection from both processors, leaving
// reset, DMA, character conversion, the variable-length reader, the timer, the interrupts both
// ways, ROM mapping and the stored form. Expected values are worked by hand from the chip's
// published register meanings and the console's bit-plane layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/state_stream.h"
#include "console/coprocessors/sa1.h"
#include "console/coprocessors/sa1_internal.h"
#include "cpu/lle_cpu.h"

namespace {

// A 256 KiB image; SA-1 programs start at $00:8000 (image offset 0). 64 KiB of BW-RAM.
struct Board {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x40000, 0xEA);
  std::vector<uint8_t> bwram = std::vector<uint8_t>(0x10000, 0);
  Sa1State* s = nullptr;
  Board() { s = sa1_create(rom.data(), (uint32_t)rom.size(), bwram.data(), (uint32_t)bwram.size()); }
  ~Board() { sa1_destroy(s); }
  void main_w(uint16_t addr, uint8_t v, uint8_t bank = 0) { sa1_cpu_write(s, bank, addr, v); }
  uint8_t main_r(uint16_t addr, uint8_t bank = 0) { return sa1_cpu_read(s, bank, addr, 0xFF); }
  void sa1_w(uint32_t addr, uint8_t v) { sa1_bus_write(s, addr, v); }
  uint8_t sa1_r(uint32_t addr) { return sa1_bus_read(s, addr); }
  void code(uint32_t offset, const std::vector<uint8_t>& bytes) {
    std::memcpy(rom.data() + offset, bytes.data(), bytes.size());
  }
  // Release the SA-1 at $00:8000 and run it for the given master cycles.
  void start(uint16_t crv = 0x8000) {
    main_w(0x2203, (uint8_t)crv);
    main_w(0x2204, (uint8_t)(crv >> 8));
    main_w(0x2200, 0x00);
  }
  void run(uint64_t cycles) { sa1_run(s, s->clock + cycles); }
  void arith(uint8_t mcnt, int16_t ma, int16_t mb) {
    sa1_w(0x2250, mcnt);
    sa1_w(0x2251, (uint8_t)ma);
    sa1_w(0x2252, (uint8_t)((uint16_t)ma >> 8));
    sa1_w(0x2253, (uint8_t)mb);
    sa1_w(0x2254, (uint8_t)((uint16_t)mb >> 8));
  }
  uint64_t mr() {
    uint64_t v = 0;
    for (int i = 0; i < 5; i++) v |= (uint64_t)sa1_r(0x2306 + i) << (8 * i);
    return v;
  }
};

TEST(Sa1Arithmetic, MultiplyDivideAndCumulativeSum) {
  Board b;
  b.arith(0, -3, 1000);
  EXPECT_EQ(b.mr(), 0xFFFFF448u);  // -3000 as 32 bits, zero-extended
  EXPECT_EQ(b.s->r.mb, 0);
  EXPECT_EQ(b.s->r.ma, -3);

  b.arith(1, -7, 2);  // remainder 1, quotient -4
  EXPECT_EQ(b.mr(), 0x0001FFFCu);
  EXPECT_EQ(b.s->r.ma, 0);
  EXPECT_EQ(b.s->r.mb, 0);
  b.arith(1, 1000, 7);  // 142 remainder 6
  EXPECT_EQ(b.mr(), (6u << 16) | 142u);
  b.arith(1, 1234, 0);
  EXPECT_EQ(b.mr(), 0u);
  EXPECT_EQ(b.s->r.ma, 0);
  EXPECT_EQ(b.s->r.mb, 0);
  b.arith(1, 100, -1);  // the divisor is unsigned: 100 / 65535
  EXPECT_EQ(b.mr(), (100u << 16) | 0u);

  b.arith(2, 300, 400);  // MCNT bit 1 clears MR first
  EXPECT_EQ(b.mr(), 120000u);
  EXPECT_EQ(b.sa1_r(0x230B), 0x00);
  b.sa1_w(0x2251, (uint8_t)-500);
  b.sa1_w(0x2252, (uint8_t)((uint16_t)-500 >> 8));
  b.sa1_w(0x2253, 0xF4);
  b.sa1_w(0x2254, 0x01);  // 120000 - 500 x 500 = -130000
  EXPECT_EQ(b.sa1_r(0x230B), 0x80);
  EXPECT_EQ(b.mr(), (uint64_t)(-130000ll) & 0xFFFFFFFFFFull);
}

TEST(Sa1Memory, BwramProtectionHoldsFromBothSides) {
  Board b;
  b.main_w(0x2228, 0x00);  // protected area: the first 256 bytes
  b.main_w(0x6010, 0x11);
  b.main_w(0x0100, 0x22, 0x40);
  b.sa1_w(0x400020, 0x33);
  b.sa1_w(0x400120, 0x44);
  b.sa1_w(0x006030, 0x55);  // the SA-1's $6000 window, block 0
  EXPECT_EQ(b.bwram[0x10], 0);
  EXPECT_EQ(b.bwram[0x100], 0x22);
  EXPECT_EQ(b.bwram[0x20], 0);
  EXPECT_EQ(b.bwram[0x120], 0x44);
  EXPECT_EQ(b.bwram[0x30], 0);
  // Either enable opens the whole of it.
  b.main_w(0x2226, 0x80);
  b.main_w(0x6010, 0x11);
  EXPECT_EQ(b.bwram[0x10], 0x11);
  b.main_w(0x2226, 0x00);
  b.sa1_w(0x2227, 0x80);
  b.sa1_w(0x400020, 0x33);
  EXPECT_EQ(b.bwram[0x20], 0x33);
  // Main-CPU block selection through BMAPS; reads follow.
  b.main_w(0x2224, 0x02);
  b.main_w(0x6001, 0x66);
  EXPECT_EQ(b.bwram[0x4001], 0x66);
  EXPECT_EQ(b.main_r(0x0001, 0x40), 0x00);
  EXPECT_EQ(b.main_r(0x4001, 0x40), 0x66);
}

TEST(Sa1Memory, BitmapViewPacksPixels) {
  Board b;
  b.sa1_w(0x2227, 0x80);
  b.sa1_w(0x600005, 0x0B);  // 4 bits a pixel: pixel 5 is the high nibble of byte 2
  EXPECT_EQ(b.bwram[2], 0xB0);
  EXPECT_EQ(b.sa1_r(0x600005), 0x0B);
  b.sa1_w(0x223F, 0x80);  // 2 bits a pixel: pixel 6 is bits 4-5 of byte 1
  b.sa1_w(0x600006, 0x03);
  EXPECT_EQ(b.bwram[1], 0x30);
  b.sa1_w(0x2225, 0x80);  // the $6000 window shows the bitmap view too
  EXPECT_EQ(b.sa1_r(0x006006), 0x03);
}

TEST(Sa1Cpu, ReleaseStartsAtCrvAndClosesIram) {
  Board b;
  // LDA #$5A; STA $0010; LDA #$FF; STA $222A; LDA #$A5; STA $0011; BRA *
  b.code(0x1000, {0xA9, 0x5A, 0x8D, 0x10, 0x00, 0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0xA5, 0x8D, 0x11, 0x00, 0x80, 0xFE});
  b.s->r.ciwp = 0xFF;
  b.run(1000);
  EXPECT_EQ(b.s->instructions, 0u);  // held in reset: only the clock moves
  EXPECT_GE(b.s->clock, 1000u);
  b.start(0x9000);
  EXPECT_EQ(b.s->cpu->pc, 0x9000);
  EXPECT_EQ(b.s->cpu->pb, 0);
  EXPECT_EQ(b.s->r.ciwp, 0);
  b.run(400);
  EXPECT_EQ(b.s->iram[0x10], 0);  // refused until CIWP opens page 0
  EXPECT_EQ(b.s->iram[0x11], 0xA5);
  EXPECT_EQ(b.main_r(0x3011), 0xA5);  // the main CPU sees I-RAM at $3000
  // The main CPU's I-RAM writes need SIWP.
  b.main_w(0x3012, 0x77);
  EXPECT_EQ(b.s->iram[0x12], 0);
  b.main_w(0x2229, 0x01);
  b.main_w(0x3012, 0x77);
  EXPECT_EQ(b.s->iram[0x12], 0x77);
}

TEST(Sa1Cpu, InterruptsBothWays) {
  Board b;
  // Main: CIE IRQ enable, CLI, then loop. Handler at $8100: LDA #$42; STA $0020; LDA #$80;
  // STA $220B (clear); STA $2209 (IRQ to the main CPU); RTI.
  // Each handler also counts its entries: once per request.
  b.code(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x90, 0x8D, 0x0A, 0x22, 0x58, 0x80, 0xFE});
  b.code(0x0100, {0xA9, 0x42, 0x8D, 0x20, 0x00, 0xEE, 0x21, 0x00, 0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x8D, 0x09, 0x22,
                  0x40});
  // NMI handler at $8200: INC $0022; LDA #$10; STA $220B; RTI.
  b.code(0x0200, {0xEE, 0x22, 0x00, 0xA9, 0x10, 0x8D, 0x0B, 0x22, 0x40});
  b.main_w(0x2207, 0x00);
  b.main_w(0x2208, 0x81);
  b.main_w(0x2205, 0x00);
  b.main_w(0x2206, 0x82);
  b.main_w(0x2201, 0x80);  // SIE: the SA-1's IRQ reaches the main CPU
  b.start();
  b.run(200);
  const uint16_t sp = b.s->cpu->sp;
  EXPECT_EQ(b.s->iram[0x20], 0);
  EXPECT_FALSE(sa1_cpu_irq_pending(b.s));
  b.main_w(0x2200, 0x80);  // IRQ to the SA-1
  EXPECT_EQ(b.sa1_r(0x2301) & 0x80, 0x80);
  b.run(400);
  EXPECT_EQ(b.s->iram[0x20], 0x42);
  b.run(2000);
  EXPECT_EQ(b.s->iram[0x21], 1);
  b.main_w(0x2200, 0x10);  // NMI to the SA-1
  b.run(2000);
  EXPECT_EQ(b.s->iram[0x22], 1);
  EXPECT_EQ(b.s->iram[0x21], 1);
  EXPECT_EQ(b.s->cpu->sp, sp);  // every entry returned
  EXPECT_EQ(b.sa1_r(0x2301) & 0x80, 0x00);
  EXPECT_TRUE(sa1_cpu_irq_pending(b.s));
  EXPECT_EQ(b.main_r(0x2300) & 0x80, 0x80);
  b.main_w(0x2202, 0x80);  // SIC
  EXPECT_FALSE(sa1_cpu_irq_pending(b.s));
  // With SCNT's vector bits the main CPU's vectors come from SNV and SIV.
  b.sa1_w(0x220E, 0x34);
  b.sa1_w(0x220F, 0x12);
  b.sa1_w(0x2209, 0x40);
  EXPECT_EQ(b.main_r(0xFFEE), 0x34);
  EXPECT_EQ(b.main_r(0xFFEF), 0x12);
  EXPECT_EQ(sa1_rom_pointer(b.s, 0, 0xFFEE), nullptr);
  EXPECT_EQ(b.main_r(0xFFEA), b.rom[0x7FEA]);
}

TEST(Sa1Dma, NormalTransfersAndTheirLength) {
  Board b;
  for (size_t i = 0; i < b.rom.size(); i++) b.rom[i] = (uint8_t)(i * 7 + (i >> 8));
  // ROM ($C0:0000) to I-RAM with DTC 0: 65,536 bytes, I-RAM wrapping.
  b.sa1_w(0x2230, 0x80);
  b.sa1_w(0x2232, 0x00);
  b.sa1_w(0x2233, 0x00);
  b.sa1_w(0x2234, 0xC0);
  b.sa1_w(0x2235, 0x00);
  b.s->wait = 0;
  b.sa1_w(0x2236, 0x00);
  EXPECT_EQ(b.s->r.sda, 0xC10000u);
  EXPECT_EQ(b.s->r.dda, 0x10000u);
  EXPECT_EQ(b.s->wait, 65536u);
  EXPECT_EQ(b.s->r.dtc, 0);
  EXPECT_EQ(b.sa1_r(0x2301) & 0x20, 0x20);
  for (uint32_t j = 0; j < 2048; j += 97) EXPECT_EQ(b.s->iram[j], b.rom[0xF800 + j]) << j;
  // I-RAM to BW-RAM, 16 bytes, started by the $2237 write; two waits a byte.
  b.sa1_w(0x2227, 0x80);
  b.sa1_w(0x2230, 0x86);
  b.sa1_w(0x2238, 16);
  b.sa1_w(0x2239, 0);
  b.sa1_w(0x2232, 0x00);
  b.sa1_w(0x2233, 0x01);
  b.sa1_w(0x2234, 0x00);
  b.sa1_w(0x2235, 0x00);
  b.sa1_w(0x2236, 0x02);  // BW-RAM destination: not yet
  EXPECT_EQ(b.bwram[0x200], 0);
  b.s->wait = 0;
  b.sa1_w(0x2237, 0x00);
  EXPECT_EQ(b.s->wait, 32u);
  for (int j = 0; j < 16; j++) EXPECT_EQ(b.bwram[0x200 + j], b.s->iram[0x100 + j]);
  EXPECT_EQ(b.bwram[0x210], 0);
}

TEST(Sa1Dma, CdmaHoldsDepthAndExponent) {
  Board b;
  b.main_w(0x2231, 0x1F);  // depth 3, exponent 7
  EXPECT_EQ(b.s->r.cdma_depth, 2);
  EXPECT_EQ(b.s->r.cdma_exponent, 5);
  b.sa1_w(0x2231, 0x09);
  EXPECT_EQ(b.s->r.cdma_depth, 1);
  EXPECT_EQ(b.s->r.cdma_exponent, 2);
}

// Pixels 0..7 of one row as the console's planes: plane k holds bit k of pixel p in bit 7 - p.
struct PlaneCase {
  uint8_t depth;  // CDMA depth: 0 = 8 bits, 1 = 4, 2 = 2
  uint8_t pixels[8];
  uint8_t planes[8];
};
const PlaneCase kPlaneCases[] = {
    {2, {0, 1, 2, 3, 0, 1, 2, 3}, {0x55, 0x33}},
    {1, {0, 1, 2, 3, 4, 5, 6, 7}, {0x55, 0x33, 0x0F, 0x00}},
    {1, {15, 0, 8, 0, 0, 0, 0, 9}, {0x81, 0x80, 0x80, 0xA1}},
    {0, {1, 2, 4, 8, 16, 32, 64, 128}, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
};
// Where plane k of row r lies in a character: the console's 2-, 4- and 8-bit layouts.
uint32_t plane_at(uint32_t k, uint32_t r) { return (k & 1) + (k >> 1) * 16 + r * 2; }

TEST(Sa1CharConversion, Type2RowsToPlanes) {
  for (const PlaneCase& c : kPlaneCases) {
    SCOPED_TRACE(c.depth);
    Board b;
    const uint32_t bits = 8u >> c.depth;
    b.sa1_w(0x2231, c.depth);
    b.sa1_w(0x2235, 0x00);
    b.sa1_w(0x2236, 0x04);  // DDA $0400 (conversion off: a normal DMA would need enable)
    b.sa1_w(0x2230, 0xA0);  // DMA enable, character conversion, type 2
    // Row 0 from BRF 0-7, row 1 from BRF 8-15 (the pixels reversed).
    for (int p = 0; p < 8; p++) b.sa1_w(0x2240 + p, c.pixels[p]);
    for (int p = 0; p < 8; p++) b.sa1_w(0x2248 + p, c.pixels[7 - p]);
    for (uint32_t k = 0; k < bits; k++) {
      EXPECT_EQ(b.s->iram[0x400 + plane_at(k, 0)], c.planes[k]) << k;
      uint8_t reversed = 0;
      for (int i = 0; i < 8; i++) reversed |= (uint8_t)(((c.planes[k] >> i) & 1) << (7 - i));
      EXPECT_EQ(b.s->iram[0x400 + plane_at(k, 1)], reversed) << k;
    }
    EXPECT_EQ(b.s->char2_row, 2);
    b.sa1_w(0x2230, 0x00);  // DMA off restarts the rows
    EXPECT_EQ(b.s->char2_row, 0);
  }
}

TEST(Sa1CharConversion, Type1ConvertsWhileTheMainCpuReads) {
  for (const PlaneCase& c : kPlaneCases) {
    SCOPED_TRACE(c.depth);
    Board b;
    const uint32_t bits = 8u >> c.depth, tile = 8 * bits;
    // Two characters a line (exponent 1): a pixel row of the line is 2 x bits bytes.
    const uint32_t sda = 0x1000, stride = 2 * bits;
    auto put_row = [&](uint32_t at, const uint8_t* px, bool reverse) {
      uint64_t v = 0;
      for (int p = 0; p < 8; p++) v |= (uint64_t)px[reverse ? 7 - p : p] << (p * bits);
      for (uint32_t i = 0; i < bits; i++) b.bwram[at + i] = (uint8_t)(v >> (8 * i));
    };
    for (uint32_t r = 0; r < 8; r++) {
      put_row(sda + r * stride, c.pixels, r & 1);         // character 0
      put_row(sda + bits + r * stride, c.pixels, true);  // character 1: every row reversed
    }
    b.sa1_w(0x2230, 0xB1);  // DMA enable, conversion, type 1, source BW-RAM
    b.sa1_w(0x2231, (uint8_t)(c.depth | 1 << 2));
    b.sa1_w(0x2232, (uint8_t)sda);
    b.sa1_w(0x2233, (uint8_t)(sda >> 8));
    b.sa1_w(0x2234, 0);
    b.sa1_w(0x2235, 0x00);
    b.sa1_w(0x2236, 0x06);  // DDA $0600: conversion starts
    EXPECT_TRUE(b.s->char1_active);
    EXPECT_EQ(b.main_r(0x2300) & 0x20, 0x20);
    EXPECT_EQ(b.main_r((uint16_t)sda, 0x40), c.planes[0]);
    for (uint32_t r = 0; r < 8; r++)
      for (uint32_t k = 0; k < bits; k++) {
        uint8_t want = c.planes[k];
        if (r & 1) {
          uint8_t reversed = 0;
          for (int i = 0; i < 8; i++) reversed |= (uint8_t)(((want >> i) & 1) << (7 - i));
          want = reversed;
        }
        EXPECT_EQ(b.s->iram[0x600 + plane_at(k, r)], want) << r << "," << k;
      }
    // The next character replaces the buffer when its first byte is read.
    b.main_r((uint16_t)(sda + tile), 0x40);
    uint8_t reversed0 = 0;
    for (int i = 0; i < 8; i++) reversed0 |= (uint8_t)(((c.planes[0] >> i) & 1) << (7 - i));
    EXPECT_EQ(b.s->iram[0x600 + plane_at(0, 0)], reversed0);
    EXPECT_EQ(b.s->iram[0x600 + plane_at(0, 5)], reversed0);
    b.sa1_w(0x2231, 0x80);  // end of conversion: plain BW-RAM again
    EXPECT_FALSE(b.s->char1_active);
    EXPECT_EQ(b.main_r((uint16_t)sda, 0x40), b.bwram[sda]);
  }
}

TEST(Sa1VarLen, ReadsWithAndWithoutAutoIncrement) {
  Board b;
  b.s->r.ciwp = 0xFF;
  b.sa1_w(0x0010, 0x5A);
  b.sa1_w(0x0011, 0xC3);
  b.sa1_w(0x0012, 0x0F);
  b.sa1_w(0x0013, 0x81);
  b.sa1_w(0x2259, 0x10);
  b.sa1_w(0x225A, 0x00);
  b.sa1_w(0x225B, 0x00);
  b.sa1_w(0x2258, 0x84);  // auto-increment by 4 bits
  EXPECT_EQ(b.sa1_r(0x230C), 0x5A);
  EXPECT_EQ(b.sa1_r(0x230D), 0xC3);  // then 4 bits on
  EXPECT_EQ(b.sa1_r(0x230C), 0x35);
  EXPECT_EQ(b.sa1_r(0x230D), 0xFC);  // position 8: the next byte
  EXPECT_EQ(b.sa1_r(0x230C), 0xC3);
  EXPECT_EQ(b.sa1_r(0x230C), 0xC3);  // $230C alone does not advance
  // Without auto-increment the VBD write itself advances (here 12 bits: byte 2, position 4).
  b.sa1_w(0x2258, 0x0C);
  EXPECT_EQ(b.s->r.vda, 0x12u);
  EXPECT_EQ(b.s->r.vbd_position, 4);
  EXPECT_EQ(b.sa1_r(0x230C), 0x10);  // ($81 0F) >> 4
  EXPECT_EQ(b.sa1_r(0x230D), 0x08);
  b.sa1_w(0x2258, 0x00);  // length 0 means 16
  EXPECT_EQ(b.s->r.vda, 0x14u);
  EXPECT_EQ(b.s->r.vbd_position, 4);
}

struct TimerCase {
  const char* what;
  uint8_t tmc;
  uint16_t hcnt, vcnt;
  uint64_t first_match;  // master cycles from H = V = 0
};
const TimerCase kTimerCases[] = {
    {"H only, console mode", 0x01, 100, 0, 400},
    {"H only, linear", 0x81, 300, 0, 1200},
    {"V only, console mode", 0x02, 0, 2, 2 * 1364},
    {"V only, linear", 0x82, 0, 2, 2 * 2048},
    {"H and V, console mode", 0x03, 10, 1, 1364 + 40},
    {"H and V, linear", 0x83, 10, 3, 3 * 2048 + 40},
};

TEST(Sa1Timer, MatchesInBothModes) {
  for (const TimerCase& t : kTimerCases) {
    SCOPED_TRACE(t.what);
    Board b;
    b.sa1_w(0x2212, (uint8_t)t.hcnt);
    b.sa1_w(0x2213, (uint8_t)(t.hcnt >> 8));
    b.sa1_w(0x2214, (uint8_t)t.vcnt);
    b.sa1_w(0x2215, 0);
    b.sa1_w(0x2210, t.tmc);
    b.sa1_w(0x2211, 0);
    sa1_advance_timers(b.s, (uint32_t)t.first_match - 1);
    EXPECT_EQ(b.s->r.timer_irq, 0);
    sa1_advance_timers(b.s, 1);
    EXPECT_EQ(b.s->r.timer_irq, 1);
    // The latch reads H in dots.
    b.sa1_r(0x2302);
    EXPECT_EQ(b.s->r.latch_h, (uint16_t)(b.s->h >> 2));
  }
  // A long advance lands where single steps would, and meets its match on the way.
  {
    Board a, c;
    a.sa1_w(0x2212, 7);
    a.sa1_w(0x2214, 100);
    a.sa1_w(0x2210, 0x03);
    c.sa1_w(0x2212, 7);
    c.sa1_w(0x2214, 100);
    c.sa1_w(0x2210, 0x03);
    const uint64_t n = 3 * 357368ull + 12345;
    sa1_advance_timers(a.s, n);
    for (uint64_t done = 0; done < n; done += 1000) sa1_advance_timers(c.s, n - done < 1000 ? n - done : 1000);
    EXPECT_EQ(a.s->h, c.s->h);
    EXPECT_EQ(a.s->v, c.s->v);
    EXPECT_EQ(a.s->r.timer_irq, 1);
  }
  // A held SA-1 keeps counting: the timer IRQ wakes the handler once released.
  Board b;
  b.sa1_w(0x2212, 50);
  b.sa1_w(0x2210, 0x01);
  b.run(300);
  EXPECT_EQ(b.s->r.timer_irq, 1);
}

TEST(Sa1Cpu, ClockOvershootIsKeptAndANewTimeBaseAdopted) {
  Board b;
  b.start();
  b.run(1001);
  const uint64_t reached = b.s->clock;
  EXPECT_GE(reached, 1001u);
  sa1_run(b.s, 1000);  // behind by an instruction's overshoot: kept, nothing runs
  EXPECT_EQ(b.s->clock, reached);
  b.run(5000000);
  sa1_run(b.s, 10);  // far behind: the clock follows
  EXPECT_EQ(b.s->clock, 10u);
}

TEST(Sa1Mapping, BankRegistersChooseTheMegabyte) {
  std::vector<uint8_t> rom(0x400000);
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i >> 20 ^ i);
  Sa1State* s = sa1_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
  auto at = [&](uint8_t bank, uint16_t addr) { return sa1_rom_pointer(s, bank, addr) - rom.data(); };
  EXPECT_EQ(at(0x00, 0x8000), 0x000000);
  EXPECT_EQ(at(0x01, 0x8000), 0x008000);
  EXPECT_EQ(at(0x20, 0x8000), 0x100000);
  EXPECT_EQ(at(0x80, 0x8000), 0x200000);
  EXPECT_EQ(at(0xC0, 0x1234), 0x001234);
  EXPECT_EQ(at(0xD0, 0x0000), 0x100000);
  EXPECT_EQ(sa1_rom_pointer(s, 0x00, 0x7000), nullptr);
  sa1_cpu_write(s, 0, 0x2220, 0x83);  // CXB: LoROM region uses block 3
  sa1_cpu_write(s, 0, 0x2222, 0x01);  // EXB: $E0-$EF shows block 1
  EXPECT_EQ(at(0x00, 0x8000), 0x300000);
  EXPECT_EQ(at(0x1F, 0xFFFF), 0x3FFFFF);
  EXPECT_EQ(at(0xE0, 0x0010), 0x100010);
  EXPECT_EQ(sa1_cpu_read(s, 0x50, 0x0000, 0xFF), s->open_bus);  // no BW-RAM there for the main CPU
  sa1_destroy(s);
}

TEST(Sa1State, RoundTripsAndRefusesDamage) {
  Board b;
  b.code(0x0000, {0xEE, 0x00, 0x00, 0x80, 0xFB});  // INC $0000; BRA
  b.s->r.ciwp = 0xFF;
  b.start();
  b.s->r.ciwp = 0xFF;
  b.run(500);
  std::vector<uint8_t> buf(kSa1StateSize);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  sa1_state(b.s, &w);
  ASSERT_FALSE(w.failed);
  EXPECT_EQ(w.position, (uint64_t)kSa1StateSize);
  b.run(500);
  const uint8_t straight = b.s->iram[0];
  const uint64_t clock = b.s->clock;

  Board c;
  c.code(0x0000, {0xEE, 0x00, 0x00, 0x80, 0xFB});
  StateStream r = state_stream_memory_reader(buf.data(), buf.size());
  sa1_state(c.s, &r);
  ASSERT_FALSE(r.failed);
  sa1_run(c.s, clock);
  EXPECT_EQ(c.s->iram[0], straight);
  EXPECT_EQ(c.s->clock, clock);
  EXPECT_EQ(c.s->cpu->pc, b.s->cpu->pc);

  // A depth beyond 2 in the register block is damage: nothing is applied.
  std::vector<uint8_t> bad = buf;
  bad[kLleStateBytes + offsetof(Sa1Regs, cdma_depth)] = 3;
  Board d;
  StateStream dr = state_stream_dry_reader(bad.data(), bad.size());
  sa1_state(d.s, &dr);
  EXPECT_TRUE(dr.failed);
  StateStream rr = state_stream_memory_reader(bad.data(), bad.size());
  sa1_state(d.s, &rr);
  EXPECT_TRUE(rr.failed);
  EXPECT_EQ(d.s->clock, 0u);
  EXPECT_EQ(d.s->r.ccnt_resb, 1);
}

}  // namespace
