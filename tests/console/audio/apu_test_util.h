// Helpers shared by the sound-unit tests: a fresh unit, programs placed in sound RAM, the CPU
// side of the boot program's upload protocol, and a small driver with a BRR sample.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"

// Places a program in sound RAM and starts the SPC700 there at the next tick.
inline void apu_test_start(ApuState* apu, uint16_t addr, const std::vector<uint8_t>& code) {
  memcpy(apu->ram + addr, code.data(), code.size());
  apu->ipl_mapped = 0;
  apu->processor->pc = addr;
  apu->cycles_left = 0;
}

// CPU side: write a port and run the unit until the SPC700 echoes `expect` on port 0.
inline bool apu_test_port_handshake(ApuState* apu, uint8_t expect, uint64_t bound = 100000) {
  while (apu_read_port(apu, 0) != expect) {
    if (bound-- == 0) return false;
    apu_tick(apu);
  }
  return true;
}

// CPU side of the boot program's protocol: one block at `addr`, then a jump to `entry`.
// Writes go through the port queue, stamped at the current tick.
inline bool apu_test_upload(ApuState* apu, uint16_t addr, const std::vector<uint8_t>& data, uint16_t entry) {
  auto put = [&](int port, uint8_t v) { return apu_queue_port_write(apu, port, v, apu->tick); };
  if (!apu_test_port_handshake(apu, 0xAA) || apu_read_port(apu, 1) != 0xBB) return false;
  put(2, (uint8_t)addr);
  put(3, (uint8_t)(addr >> 8));
  put(1, 1);
  put(0, 0xCC);
  if (!apu_test_port_handshake(apu, 0xCC)) return false;
  uint8_t counter = 0;
  for (uint8_t b : data) {
    put(1, b);
    put(0, counter);
    if (!apu_test_port_handshake(apu, counter)) return false;
    counter++;
  }
  uint8_t kick = (uint8_t)(counter + 1);
  if (kick == 0) kick++;
  put(2, (uint8_t)entry);
  put(3, (uint8_t)(entry >> 8));
  put(1, 0);
  put(0, kick);
  return apu_test_port_handshake(apu, kick);
}

// A BRR sample at $0500 (a square wave: one block high, one block low, looping) with its
// directory entry at $0400, and a driver at $0200 that writes the S-DSP registers from the
// (register, value) table at $0300 (ended by $FF), then keys on voices round-robin from
// timer 0 and shows its beat counter on port 0.
inline void apu_test_load_sample(ApuState* apu) {
  const uint8_t dir[4] = {0x00, 0x05, 0x00, 0x05};  // start $0500, loop $0500
  memcpy(apu->ram + 0x400, dir, 4);
  const uint8_t brr[18] = {
      0xC0, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77,  // shift 12, filter 0: +7 x 16
      0xC3, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,  // end + loop: -7 x 16
  };
  memcpy(apu->ram + 0x500, brr, sizeof(brr));
}

inline std::vector<uint8_t> apu_test_driver_code() {
  return {
      0xCD, 0x00,        // 0200 mov x,#0
      0xF5, 0x00, 0x03,  // 0202 mov a,$0300+x
      0x68, 0xFF,        // 0205 cmp a,#$FF
      0xF0, 0x0B,        // 0207 beq $0214
      0xC4, 0xF2,        // 0209 mov $F2,a
      0x3D,              // 020B inc x
      0xF5, 0x00, 0x03,  // 020C mov a,$0300+x
      0xC4, 0xF3,        // 020F mov $F3,a
      0x3D,              // 0211 inc x
      0x2F, 0xEE,        // 0212 bra $0202
      0x8F, 0x50, 0xFA,  // 0214 mov $FA,#$50   timer 0: 80 x 128 ticks
      0x8F, 0x01, 0xF1,  // 0217 mov $F1,#$01
      0xEB, 0xFD,        // 021A mov y,$FD
      0xF0, 0xFC,        // 021C beq $021A
      0xAB, 0x10,        // 021E inc $10
      0xE4, 0x10,        // 0220 mov a,$10
      0x28, 0x0F,        // 0222 and a,#$0F
      0xD0, 0xF4,        // 0224 bne $021A
      0x8F, 0x4C, 0xF2,  // 0226 mov $F2,#$4C
      0xE4, 0x11,        // 0229 mov a,$11
      0xC4, 0xF3,        // 022B mov $F3,a       key on
      0x1C,              // 022D asl a
      0xD0, 0x02,        // 022E bne $0232
      0xE8, 0x01,        // 0230 mov a,#1
      0xC4, 0x11,        // 0232 mov $11,a
      0xE4, 0x10,        // 0234 mov a,$10
      0xC4, 0xF4,        // 0236 mov $F4,a
      0x2F, 0xE0,        // 0238 bra $021A
  };
}

// The register table: every voice audible with its own pitch; echo optional.
inline std::vector<uint8_t> apu_test_driver_table(uint8_t kon, bool echo, bool direct_gain) {
  std::vector<uint8_t> t;
  auto reg = [&](uint8_t r, uint8_t v) { t.push_back(r); t.push_back(v); };
  reg(0x6C, echo ? 0x00 : 0x20);  // FLG: out of reset, unmuted
  reg(0x0C, 0x7F);
  reg(0x1C, 0x7F);
  reg(0x5D, 0x04);  // DIR $0400
  reg(0x6D, 0x80);  // ESA $8000
  reg(0x7D, echo ? 0x02 : 0x00);
  reg(0x0D, echo ? 0x40 : 0x00);
  reg(0x2C, echo ? 0x20 : 0x00);
  reg(0x3C, echo ? 0x20 : 0x00);
  reg(0x4D, echo ? 0xFF : 0x00);
  const uint8_t fir[8] = {0x7F, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; i++) reg((uint8_t)(i * 16 + 0x0F), fir[i]);
  for (int v = 0; v < 8; v++) {
    uint8_t b = (uint8_t)(v * 16);
    reg(b + 0, 0x40);
    reg(b + 1, 0x30);
    reg(b + 2, 0x00);
    reg(b + 3, (uint8_t)(0x10 + v));  // pitch $1000 + v x $100
    reg(b + 4, 0x00);
    reg(b + 5, direct_gain ? 0x00 : 0xFF);  // ADSR: fastest attack
    reg(b + 6, 0xE0);
    reg(b + 7, 0x7F);  // direct GAIN level $7F x 16
  }
  reg(0x4C, kon);
  t.push_back(0xFF);
  return t;
}

inline void apu_test_load_driver(ApuState* apu, uint8_t kon, bool echo, bool direct_gain) {
  apu_test_load_sample(apu);
  std::vector<uint8_t> table = apu_test_driver_table(kon, echo, direct_gain);
  memcpy(apu->ram + 0x300, table.data(), table.size());
  apu->ram[0x11] = 0xFF;
  apu_test_start(apu, 0x200, apu_test_driver_code());
}
