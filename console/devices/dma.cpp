/*
 * This emulates the eight-channel DMA unit and its register file at $43x0-$43xF. A general
 * transfer is started by a channel bitmask. It then moves either one byte per dma_step, paced by a
 * timer, or all at once in dma_run, which copies plain memory runs when it can. HDMA is driven by
 * hdma_init_frame once per frame and hdma_run_line once per line, reading table entries through
 * the channel's table address. Every byte goes through dma_transfer_byte, which on an S-DD1 board
 * may take the byte from the decompressor. Channel state is saved as 26-byte records plus timer
 * and busy. An older, shorter layout is accepted by peeking ahead and is reported to the caller
 * through a file-level flag.
 */
#include "console/devices/dma.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/state_stream.h"
#include "console/coprocessors/sdd1.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/snes_console.h"

// There is one row per mode and one column per unit, giving the offset added to the B address.
// Mode 1 alternates b_addr and b_addr+1, and mode 4 walks four consecutive registers.
const uint8_t kDmaPattern[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
// This is the number of bytes each HDMA channel moves per line, by mode. For example, mode 1 moves
// 2 and mode 3 moves 4.
const uint8_t kHdmaUnits[8] = {1, 2, 2, 4, 4, 4, 2, 4};

namespace {

// The environment is checked only on the first call, and the result is kept for the life of the
// process.
bool dma_debug() {
  static const bool on = env_present("QUARTZLINE_DMA_DEBUG");
  return on;
}

// Each dma_state read sets this flag, and snes_state reads it right afterwards.
bool g_last_read_old = false;

// Offsets 1, 5, 9 and 25 are always zero. Eight records fill bytes 0-207 of the block.
void encode_channel(const DmaChannel& c, uint8_t* b) {
  b[0] = c.b_addr;
  b[1] = 0;
  b[2] = (uint8_t)c.a_addr;
  b[3] = (uint8_t)(c.a_addr >> 8);
  b[4] = c.a_bank;
  b[5] = 0;
  b[6] = (uint8_t)c.count;
  b[7] = (uint8_t)(c.count >> 8);
  b[8] = c.ind_bank;
  b[9] = 0;
  b[10] = (uint8_t)c.table_addr;
  b[11] = (uint8_t)(c.table_addr >> 8);
  b[12] = c.line_counter;
  b[13] = c.spare_reg;
  b[14] = c.dma_active;
  b[15] = c.hdma_active;
  b[16] = c.mode;
  b[17] = c.fixed;
  b[18] = c.decrement;
  b[19] = c.indirect;
  b[20] = c.from_b;
  b[21] = c.spare_bit;
  b[22] = c.do_transfer;
  b[23] = c.terminated;
  b[24] = c.unit;
  b[25] = 0;
}

// False when a field is out of its range (a flag above 1, a mode above 7, a unit above 3).
bool decode_channel(const uint8_t* b, DmaChannel* c) {
  memset(c, 0, sizeof *c);
  c->b_addr = b[0];
  c->a_addr = (uint16_t)(b[2] | b[3] << 8);
  c->a_bank = b[4];
  c->count = (uint16_t)(b[6] | b[7] << 8);
  c->ind_bank = b[8];
  c->table_addr = (uint16_t)(b[10] | b[11] << 8);
  c->line_counter = b[12];
  c->spare_reg = b[13];
  c->dma_active = b[14];
  c->hdma_active = b[15];
  c->mode = b[16];
  c->fixed = b[17];
  c->decrement = b[18];
  c->indirect = b[19];
  c->from_b = b[20];
  c->spare_bit = b[21];
  c->do_transfer = b[22];
  c->terminated = b[23];
  c->unit = b[24];
  // Bytes 14-23 hold one-bit flags, with mode at 16 as the exception. A value of 2 in, for
  // example, byte 17 (fixed) rejects the record.
  for (int i = 14; i <= 23; i++)
    if (i != 16 && b[i] > 1) return false;
  return c->mode <= 7 && c->unit <= 3;
}

// The table is read from the channel's A bank. table_addr wraps within that bank at 16 bits.
uint8_t table_byte(DmaState* d, DmaChannel& c) {
  uint8_t v = snes_read(d->owner, (uint32_t)c.a_bank << 16 | c.table_addr);
  c.table_addr++;
  return v;
}

// A counter byte of 0 ends the channel for the frame. Any other counter makes an indirect channel
// read two more bytes, a low then high address, into count. The first line after a new entry
// always transfers. After that, hdma_run_line decides by bit 7 of the counter.
void hdma_next_entry(DmaState* d, DmaChannel& c) {
  c.line_counter = table_byte(d, c);
  c.terminated = c.line_counter == 0;
  if (c.indirect && c.line_counter) {
    uint8_t lo = table_byte(d, c);
    uint8_t hi = table_byte(d, c);
    c.count = (uint16_t)(lo | hi << 8);
  }
  c.do_transfer = !c.terminated;
}

// This warns at most once per process, and only for LoRom or DSP1 cartridges. It fires for the
// first armed A-to-B channel whose source is in bank $80 or above at an address below $8000. A
// count of 0 is printed as 65536.
void warn_not_rom(DmaState* d, uint8_t value) {
  static bool warned = false;
  if (warned) return;
  const Cartridge* cart = d->owner->cart;
  if (!cart || (cart->type != kCartLoRom && cart->type != kCartDsp1)) return;
  for (int i = 0; i < 8; i++) {
    const DmaChannel& c = d->ch[i];
    if (!(value >> i & 1) || c.from_b) continue;
    if (c.a_bank >= 0x80 && c.a_addr < 0x8000) {
      warned = true;
      fprintf(stderr,
              "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to $21%02X)\n", i,
              c.a_bank, c.a_addr, c.count ? (unsigned)c.count : 0x10000u, c.b_addr);
      return;
    }
  }
}

}  // namespace

// calloc zeroes the record, and dma_reset then sets the channel defaults. Null is returned when
// allocation fails.
DmaState* dma_create(SnesConsole* console) {
  DmaState* d = (DmaState*)calloc(1, sizeof(DmaState));
  if (!d) return nullptr;
  d->owner = console;
  dma_reset(d);
  return d;
}

void dma_free(DmaState* dma) { free(dma); }

// Every channel starts with all-ones registers. Its $43x0 then reads 0x80|0x40|0x20|0x10|0x08|7 =
// $FF, while the activity flags, unit and termination flags are 0.
void dma_reset(DmaState* d) {
  d->late_start_mask = 0;
  for (DmaChannel& c : d->ch) {
    memset(&c, 0, sizeof c);
    c.b_addr = 0xFF;
    c.a_addr = 0xFFFF;
    c.a_bank = 0xFF;
    c.count = 0xFFFF;
    c.ind_bank = 0xFF;
    c.table_addr = 0xFFFF;
    c.line_counter = 0xFF;
    c.spare_reg = 0xFF;
    c.mode = 7;
    c.fixed = c.decrement = c.indirect = c.from_b = c.spare_bit = 1;
  }
  d->timer = 0;
  d->busy = 0;
}

bool dma_state_was_old_layout() { return g_last_read_old; }

// In a written block, the channels sit at 26*i, the timer little-endian at 210-213 and busy at
// 214. A read decodes all eight records into scratch before touching d. One bad record therefore
// fails the stream and leaves every channel unchanged. The older layout puts the timer at 208 and
// busy at 212.
void dma_state(DmaState* d, StateStream* s) {
  uint8_t b[kDmaBlockSize] = {};
  if (state_stream_writing(s)) {
    for (int i = 0; i < 8; i++) encode_channel(d->ch[i], b + 26 * i);
    for (int i = 0; i < 4; i++) b[210 + i] = (uint8_t)(d->timer >> (8 * i));
    b[214] = d->busy;
    s->transfer(s, b, kDmaBlockSize);
    return;
  }
  // The older block is recognised by the picture processor's header right after it.
  bool old = false;
  // When the stream cannot peek, the current layout is assumed. Otherwise the old layout needs
  // both the tag bytes and the following little-endian 32-bit value to match.
  if (s->peek) {
    uint8_t ahead[8];
    if (s->peek(s, kDmaOldBlockSize, ahead, sizeof ahead))
      old = memcmp(ahead, "PPU0", 4) == 0 && (ahead[4] | ahead[5] << 8 | ahead[6] << 16 | (uint32_t)ahead[7] << 24) == 66656u;
  }
  g_last_read_old = old;
  s->transfer(s, b, old ? kDmaOldBlockSize : kDmaBlockSize);
  // A failed or dry read leaves d untouched, though g_last_read_old has already been set for it.
  if (s->failed || s->kind == kStateStreamDry) return;
  DmaChannel scratch[8];
  for (int i = 0; i < 8; i++) {
    if (!decode_channel(b + 26 * i, &scratch[i])) {
      state_stream_fail(s);
      return;
    }
  }
  size_t t = old ? 208 : 210, busy = old ? 212 : 214;
  memcpy(d->ch, scratch, sizeof scratch);
  d->timer = (uint32_t)b[t] | (uint32_t)b[t + 1] << 8 | (uint32_t)b[t + 2] << 16 | (uint32_t)b[t + 3] << 24;
  d->busy = b[busy] ? 1 : 0;
  // The late-start mask is not part of the block. The older layout clears it, while the current
  // layout keeps whatever d already held.
  if (old) d->late_start_mask = 0;
}

// The channel comes from bits 4-6 and the register from the low nibble, so $4325 reads channel 2's
// count low byte. $xB and $xF share one byte, and $xC-$xE read 0.
uint8_t dma_read_register(DmaState* d, uint16_t addr) {
  const DmaChannel& c = d->ch[(addr >> 4) & 7];
  switch (addr & 0xF) {
    case 0x0:
      return (uint8_t)(c.from_b << 7 | c.indirect << 6 | c.spare_bit << 5 | c.decrement << 4 | c.fixed << 3 | c.mode);
    case 0x1: return c.b_addr;
    case 0x2: return (uint8_t)c.a_addr;
    case 0x3: return (uint8_t)(c.a_addr >> 8);
    case 0x4: return c.a_bank;
    case 0x5: return (uint8_t)c.count;
    case 0x6: return (uint8_t)(c.count >> 8);
    case 0x7: return c.ind_bank;
    case 0x8: return (uint8_t)c.table_addr;
    case 0x9: return (uint8_t)(c.table_addr >> 8);
    case 0xA: return c.line_counter;
    case 0xB:
    case 0xF: return c.spare_reg;
    default: return 0;
  }
}

// Each half of a 16-bit register is written on its own and keeps the other half. Debug output
// covers only $x2-$x4, with at most 40 lines per channel and register.
void dma_write_register(DmaState* d, uint16_t addr, uint8_t value) {
  static int cfg_prints[8][3];
  int ch = (addr >> 4) & 7;
  int reg = addr & 0xF;
  DmaChannel& c = d->ch[ch];
  uint8_t bank_before = c.a_bank;
  switch (reg) {
    case 0x0:
      c.mode = value & 7;
      c.fixed = value >> 3 & 1;
      c.decrement = value >> 4 & 1;
      c.spare_bit = value >> 5 & 1;
      c.indirect = value >> 6 & 1;
      c.from_b = value >> 7 & 1;
      break;
    case 0x1: c.b_addr = value; break;
    case 0x2: c.a_addr = (uint16_t)((c.a_addr & 0xFF00) | value); break;
    case 0x3: c.a_addr = (uint16_t)((c.a_addr & 0x00FF) | value << 8); break;
    case 0x4: c.a_bank = value; break;
    case 0x5: c.count = (uint16_t)((c.count & 0xFF00) | value); break;
    case 0x6: c.count = (uint16_t)((c.count & 0x00FF) | value << 8); break;
    case 0x7: c.ind_bank = value; break;
    case 0x8: c.table_addr = (uint16_t)((c.table_addr & 0xFF00) | value); break;
    case 0x9: c.table_addr = (uint16_t)((c.table_addr & 0x00FF) | value << 8); break;
    case 0xA: c.line_counter = value; break;
    case 0xB:
    case 0xF: c.spare_reg = value; break;
    default: break;
  }
  if (dma_debug() && reg >= 2 && reg <= 4 && cfg_prints[ch][reg - 2] < 40) {
    cfg_prints[ch][reg - 2]++;
    if (reg == 2)
      fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", ch, addr & 0xFF, value, c.a_addr);
    else if (reg == 3)
      fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", ch, addr & 0xFF, value, c.a_addr);
    else
      fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", ch, addr & 0xFF, value,
              bank_before, value, c.a_addr);
  }
}

// For HDMA, the mask sets every hdma_active. A channel newly switched on is marked for a late
// start, a channel switched off loses its mark, and an already-active channel keeps its state. For
// general DMA, every dma_active is overwritten from the mask. A nonzero mask sets busy and adds 16
// to the timer before the first byte.
void dma_start(DmaState* d, uint8_t value, bool hdma) {
  if (hdma) {
    for (int i = 0; i < 8; i++) {
      DmaChannel& c = d->ch[i];
      bool on = value >> i & 1;
      if (!on) d->late_start_mask &= (uint8_t)~(1u << i);
      else if (!c.hdma_active) d->late_start_mask |= (uint8_t)(1u << i);
      c.hdma_active = on;
    }
    return;
  }
  static int ch_prints = 0;
  warn_not_rom(d, value);
  for (int i = 0; i < 8; i++) d->ch[i].dma_active = value >> i & 1;
  d->busy = value != 0;
  if (value) d->timer += 16;
  // On an S-DD1 board each A-to-B channel reading banks $C0-$FF may decompress on the way.
  Sdd1State* sdd1 = d->owner && d->owner->cart ? d->owner->cart->sdd1 : nullptr;
  if (sdd1) {
    static int arm_prints = 0;
    for (int i = 0; i < 8; i++) {
      const DmaChannel& c = d->ch[i];
      if (!(value >> i & 1)) continue;
      if (dma_debug() && arm_prints < 20) {
        arm_prints++;
        fprintf(stderr, "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n", i,
                c.mode, c.b_addr, c.a_bank, c.a_addr, c.count, sdd1->r4800, sdd1->r4801);
      }
      // Only A-to-B channels reading banks $C0-$FF are armed, with their full 24-bit source and
      // the count as written.
      if (!c.from_b && c.a_bank >= 0xC0) sdd1_dma_arm(sdd1, i, (uint32_t)c.a_bank << 16 | c.a_addr, c.count);
    }
  }
  if (dma_debug()) {
    for (int i = 0; i < 8 && ch_prints < 50; i++) {
      const DmaChannel& c = d->ch[i];
      if (!(value >> i & 1)) continue;
      if (c.b_addr != 0x18 && c.b_addr != 0x19 && c.b_addr != 0x21 && c.b_addr != 0x22) continue;
      ch_prints++;
      fprintf(stderr, "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d fromB=%d\n",
              i, c.mode, c.b_addr, c.a_bank, c.a_addr, c.count, devices_ppu_vram_address(d->owner), c.fixed,
              c.decrement, c.from_b);
    }
  }
}

namespace {

// One byte of channel I: its B address by the transfer pattern, then the A address and count moved on.
void move_byte(DmaState* d, DmaChannel& c, int i) {
  // With mode 1 and b_addr $18, units 0 and 1 go to $18 and $19, and the unit wraps at 4. The A
  // address wraps within its bank. A count of 0 wraps to $FFFF, so a count of 0 moves 65536 bytes.
  uint8_t b = (uint8_t)(kDmaPattern[c.mode][c.unit] + c.b_addr);
  c.unit = (c.unit + 1) & 3;
  dma_transfer_byte(d, c.a_addr, c.a_bank, b, c.from_b, i);
  if (!c.fixed) c.a_addr = (uint16_t)(c.decrement ? c.a_addr - 1 : c.a_addr + 1);
  c.count--;
}

}  // namespace

// Each call is one step and returns true while work remains, idle steps included. The timer drains
// by 2 per step, each byte adds 6, and finishing a channel adds 8. The lowest-numbered active
// channel always goes first. Take one 1-byte channel: the 16 from the start gives 8 idle steps.
// The byte step leaves 14, which gives 7 more idle steps. The next step clears busy and returns
// true one last time, and only after that does a call return false.
bool dma_step(DmaState* d) {
  if (!d->busy) return false;
  if (d->timer) {
    d->timer = d->timer > 2 ? d->timer - 2 : 0;
    return true;
  }
  for (int i = 0; i < 8; i++) {
    DmaChannel& c = d->ch[i];
    if (!c.dma_active) continue;
    move_byte(d, c, i);
    d->timer += 6;
    if (c.count == 0) {
      c.unit = 0;
      c.dma_active = 0;
      d->timer += 8;
    }
    return true;
  }
  d->busy = 0;
  return true;
}

namespace {

// Block runs are on by default. The counter adds only bytes moved as runs, not the bytes moved one
// at a time.
bool g_block_run = true;
uint64_t g_block_bytes = 0;

}  // namespace

void dma_set_block_run(bool on) { g_block_run = on; }
uint64_t dma_block_run_bytes() { return g_block_bytes; }

// This finishes the whole transfer in one call. It falls back to the step loop when block runs are
// off, when there is no console, or on an S-DD1 board. Otherwise each active channel runs to its
// end in order. Runs from snes_plain_run are capped at the bytes left, and single bytes are moved
// where no run is available. The timer and busy end at 0, as after the step loop.
void dma_run(DmaState* d) {
  SnesConsole* con = d->owner;
  // An S-DD1 board may decompress on any A-to-B byte: its runs stay byte by byte.
  if (!g_block_run || !con || (con->cart && con->cart->sdd1)) {
    while (dma_step(d)) {
    }
    return;
  }
  if (!d->busy) return;
  // The channels run in order, each to its end; the step loop's timer ends at 0 with them.
  for (int i = 0; i < 8; i++) {
    DmaChannel& c = d->ch[i];
    if (!c.dma_active) continue;
    uint8_t regs[4];
    for (int u = 0; u < 4; u++) regs[u] = (uint8_t)(kDmaPattern[c.mode][u] + c.b_addr);
    const bool ports = snes_b_bus_block_ports(con, regs, c.from_b);
    const int step = c.fixed ? 0 : c.decrement ? -1 : 1;
    uint32_t left = c.count ? c.count : 0x10000;
    // Bytes to other B-bus registers go one at a time, as dma_step moves them (its idle steps
    // change nothing else).
    if (!ports) {
      // This loop leaves left at 0, so the run loop below is skipped.
      for (; left; left--) move_byte(d, c, i);
    }
    while (left) {
      SnesPlainRun run;
      if (!snes_plain_run(con, c.a_bank, c.a_addr, step, c.from_b, &run)) {
        move_byte(d, c, i);
        left--;
        continue;
      }
      const uint32_t n = run.n < left ? run.n : left;
      if (c.from_b) snes_b_bus_read_run(con, regs, c.unit, run, step, n);
      else snes_b_bus_write_run(con, regs, c.unit, run.p, step, n);
      c.unit = (uint8_t)((c.unit + n) & 3);
      // The unsigned product wraps in the 16-bit cast. A decrementing channel moving 3 bytes
      // therefore lowers a_addr by 3.
      c.a_addr = (uint16_t)(c.a_addr + (uint32_t)step * n);
      c.count = (uint16_t)(c.count - n);
      g_block_bytes += n;
      left -= n;
    }
    c.unit = 0;
    c.dma_active = 0;
  }
  d->timer = 0;
  d->busy = 0;
}

void dma_transfer_byte(DmaState* d, uint16_t a_addr, uint8_t a_bank, uint8_t b_addr, bool from_b, int channel) {
  SnesConsole* con = d->owner;
  uint32_t a = (uint32_t)a_bank << 16 | a_addr;
  if (from_b) {
    uint8_t v = snes_read_b_bus(con, b_addr);
    // The A-bus side of a transfer never reaches the B-bus registers ($2100-$21FF) or the CPU's
    // own DMA and interrupt registers ($4200-$43FF) in the system banks: such a write is lost.
    // Were it delivered, a transfer could rewrite its own channels or restart itself through
    // $420B inside its own run, without end.
    bool io = !(a_bank & 0x40) && ((a_addr & 0xFF00) == 0x2100 || (a_addr & 0xFE00) == 0x4200);
    // The rule above works out as follows. With bank $80 and address $420B the write is dropped,
    // since bit 6 of the bank is clear. With bank $7E and address $2100 the write is delivered,
    // since bit 6 is set.
    if (!io) snes_write(con, a, v);
    return;
  }
  uint8_t v;
  Sdd1State* sdd1 = con && con->cart ? con->cart->sdd1 : nullptr;
  // A channel armed by dma_start takes its next decompressed byte in place of the A-bus read.
  if (sdd1 && sdd1_dma_armed(sdd1, channel)) {
    v = sdd1_dma_next(sdd1, channel);
    static int prints = 0;
    if (dma_debug() && prints < 30) {
      prints++;
      fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, b_addr, v);
    }
  } else {
    v = snes_read(con, a);
  }
  snes_write_b_bus(con, b_addr, v);
}

// Each active channel restarts its table at a_addr and loads its first entry. Its late-start mark
// is cleared so that the first line does not reload it.
void hdma_init_frame(DmaState* d) {
  for (int i = 0; i < 8; i++) {
    DmaChannel& c = d->ch[i];
    if (!c.hdma_active) continue;
    d->late_start_mask &= (uint8_t)~(1u << i);
    c.table_addr = c.a_addr;
    hdma_next_entry(d, c);
    c.unit = 0;
  }
}

// A channel marked late only loads its first entry on this line and moves no byte. Take entry $03:
// it transfers on its first line, then the counter goes 2, 1, 0 with no transfers, and the next
// entry is read after the third line. Entry $83 instead leaves bit 7 set in $82 and $81, so it
// transfers on all three lines.
void hdma_run_line(DmaState* d) {
  for (int i = 0; i < 8; i++) {
    DmaChannel& c = d->ch[i];
    if (!c.hdma_active) continue;
    if (d->late_start_mask >> i & 1) {
      d->late_start_mask &= (uint8_t)~(1u << i);
      c.table_addr = c.a_addr;
      hdma_next_entry(d, c);
      c.unit = 0;
      continue;
    }
    if (c.terminated) continue;
    if (c.do_transfer) {
      // HDMA bytes are marked as such in the picture processor's write log.
      uint8_t prev = devices_ppu_write_source(2);
      for (int u = 0; u < kHdmaUnits[c.mode]; u++) {
        uint8_t b = (uint8_t)(kDmaPattern[c.mode][u] + c.b_addr);
        if (c.indirect) {
          // In indirect mode the data address is ind_bank:count, and count advances one per byte.
          dma_transfer_byte(d, c.count, c.ind_bank, b, false, i);
          c.count++;
        } else {
          dma_transfer_byte(d, c.table_addr, c.a_bank, b, false, i);
          c.table_addr++;
        }
      }
      devices_ppu_write_source(prev);
    }
    c.line_counter--;
    c.do_transfer = c.line_counter >> 7 & 1;
    // Only the low 7 bits count lines; bit 7 alone selects whether each line transfers.
    if ((c.line_counter & 0x7F) == 0) hdma_next_entry(d, c);
  }
}

uint8_t hdma_late_start_mask(const DmaState* d) { return d->late_start_mask; }
void hdma_set_late_start_mask(DmaState* d, uint8_t value) { d->late_start_mask = value; }
