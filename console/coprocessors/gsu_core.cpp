// The GSU's instruction core: one opcode with the ALT1/ALT2 prefixes and the FROM/TO/WITH
// register selection of SFR, the flag rules, the RAM buffer's accesses and the plot model with
// its two pixel caches.
#include <cstring>

#include "console/coprocessors/gsu_internal.h"

namespace {

// A reference to register n's value that bypasses set_reg, so a write through it would skip the
// R14 reload and the R15 jump mark; every use here only reads.
inline uint16_t& reg(GsuState* s, unsigned n) { return s->g.r[n].value; }
// The register SREG selects; done() resets SREG and DREG to 0, so an instruction with no FROM or
// WITH before it reads R0.
inline uint16_t src(GsuState* s) { return s->g.r[s->g.sreg].value; }

inline void set_flag(GsuState* s, uint16_t bit, bool on) {
  if (on) s->g.sfr |= bit;
  else s->g.sfr &= (uint16_t)~bit;
}
inline bool flag(const GsuState* s, uint16_t bit) { return s->g.sfr & bit; }

// Every register write goes here: R14 starts the ROM buffer's reload, R15 is a jump.
void set_reg(GsuState* s, unsigned n, uint16_t v) {
  // The value is stored before the side effects, so the ROM buffer's reload starts from the new
  // R14.
  s->g.r[n].value = v;
  if (n == 14) gsu_rom_buffer_start(s);
  if (n == 15) s->r15_written = true;
}
// DREG is R0 unless a TO or WITH in front of this instruction chose another register.
inline void set_dest(GsuState* s, uint16_t v) { set_reg(s, s->g.dreg, v); }

inline void sz(GsuState* s, uint16_t v) {
  // Only S and Z are set here; each caller decides CY and OV itself.
  set_flag(s, kGsuS, v & 0x8000);
  set_flag(s, kGsuZ, v == 0);
}

// The end of every instruction but the prefixes and the branches.
inline void done(GsuState* s) {
  // Clearing B as well ends a WITH, so the next $1n or $Bn is a plain TO or FROM again.
  s->g.sfr &= (uint16_t)~(kGsuALT1 | kGsuALT2 | kGsuB);
  s->g.sreg = s->g.dreg = 0;
}

// An immediate byte: the pipelined one, with the next fetched behind it.
uint8_t pipe(GsuState* s) {
  // The pipeline holds the byte at R15; the byte is taken, R15 steps past it and the next byte is
  // fetched through the code cache, ready for the following read.
  const uint8_t v = s->g.pipeline;
  s->g.r[15].value++;
  s->g.pipeline = gsu_fetch(s);
  return v;
}

uint8_t ram_read(GsuState* s, uint16_t address) {
  // A held write's countdown is waited out before the read, and the read itself costs one RAM
  // access (5 or 6 cycles); RAMBR 0 or 1 selects bank $70 or $71.
  gsu_wait_ram(s);
  gsu_clock(s, gsu_m(s));
  return gsu_bus_read(s, (uint32_t)(s->g.rambr + 0x70) << 16 | address);
}
void ram_write(GsuState* s, uint16_t address, uint8_t value) {
  gsu_wait_ram(s);
  // Nothing is stored yet: the byte waits in the RAM buffer with a countdown of one access, and
  // the next RAM access through gsu_wait_ram waits that countdown out first.
  s->g.ram_buffer_address = address;
  s->g.ram_buffer_byte = value;
  s->g.ram_countdown = gsu_m(s);
}
uint16_t ram_read_word(GsuState* s, uint16_t address) {
  s->g.ram_address = address;
  const uint8_t lo = ram_read(s, address);
  // The high byte comes from the address with bit 0 flipped: for $0100 the bytes are $0100 then
  // $0101, and for $0101 they are $0101 then $0100.
  return (uint16_t)(lo | ram_read(s, address ^ 1) << 8);
}
void ram_write_word(GsuState* s, uint16_t address, uint16_t value) {
  s->g.ram_address = address;
  ram_write(s, address, (uint8_t)value);
  ram_write(s, address ^ 1, (uint8_t)(value >> 8));
}

// COLOR and GETC: the high-nibble and freeze-high modes of POR.
uint8_t color_of(const GsuState* s, uint8_t source) {
  // Bit 2 is tested first and wins when both bits are set: with COLR $A0 and source $5C, bit 2
  // gives $A5 and bit 3 gives $AC.
  if (s->g.por & 0x04) return (uint8_t)((s->g.colr & 0xF0) | (source >> 4));
  if (s->g.por & 0x08) return (uint8_t)((s->g.colr & 0xF0) | (source & 0x0F));
  return source;
}

unsigned planes(const GsuState* s) {
  // SCMR's low two bits: 0 gives 2 planes, 1 and 2 give 4, 3 gives 8.
  static const unsigned kPlanes[4] = {2, 4, 4, 8};
  return kPlanes[s->g.scmr & 3];
}

uint8_t* plot_ram(GsuState* s, uint32_t address) {
  // With no RAM the plot writes go to a static byte that is reset to 0 on each call, so they are
  // lost and later reads return 0.
  static uint8_t sink;
  if (!s->ram_size) {
    sink = 0;
    return &sink;
  }
  return &s->ram[address & s->ram_mask];
}

void plot(GsuState* s) {
  GsuRegs& g = s->g;
  // Only the low bytes of R1 and R2 are coordinates, so X and Y run 0-255.
  const uint8_t x = (uint8_t)g.r[1].value, y = (uint8_t)g.r[2].value;
  uint8_t color = g.colr;
  const unsigned n = planes(s);
  bool transparent = false;
  // With POR bit 0 clear, colour 0 plots nothing: the low nibble is tested in the 2- and 4-plane
  // modes, and the whole byte in 8-plane mode unless the freeze-high bit 3 is set. R1 still
  // advances.
  if (!(g.por & 0x01)) {
    if (n == 8) transparent = (g.por & 0x08) ? !(color & 0x0F) : !color;
    else transparent = !(color & 0x0F);
  }
  if (!transparent) {
    // Dither, outside 8-plane mode: pixels where X+Y is odd take the high nibble. At X 3, Y 0 the
    // colour $5A gives $05, and at X 2 it gives $0A.
    if ((g.por & 0x02) && n != 8) {
      if ((x ^ y) & 1) color >>= 4;
      color &= 0x0F;
    }
    GsuPixelCache& primary = g.pixel[0];
    // One cache covers the 8 pixels of a row; X 13, Y 2 gives 2 * 32 + 1 = 65.
    const uint16_t offset = (uint16_t)((y << 5) + (x >> 3));
    // A pixel in another segment sends the older secondary cache to RAM, moves the primary cache
    // into the secondary slot and starts an empty primary. Old data[] bytes stay behind, but only
    // the pending bits count.
    if (offset != primary.offset) {
      gsu_pixelcache_flush(s, &g.pixel[1]);
      g.pixel[1] = primary;
      primary.offset = offset;
      primary.pending = 0;
    }
    // Bit 7 holds the leftmost pixel: X & 7 = 0 gives bit 7, and 7 gives bit 0.
    const unsigned bit = (x & 7) ^ 7;
    primary.data[bit] = color;
    primary.pending |= (uint8_t)(1 << bit);
    // A complete row moves to the secondary cache at once and leaves the primary empty ($FFFF), so
    // the next plot anywhere starts a new segment.
    if (primary.pending == 0xFF) {
      gsu_pixelcache_flush(s, &g.pixel[1]);
      g.pixel[1] = primary;
      primary.offset = 0xFFFF;
      primary.pending = 0;
    }
  }
  // R1 advances through set_reg after every PLOT, drawn or transparent, so a run of PLOTs walks
  // along the row.
  set_reg(s, 1, (uint16_t)(g.r[1].value + 1));
}

uint16_t rpix(GsuState* s) {
  GsuRegs& g = s->g;
  // The secondary (older) cache goes out first and the primary second, so RAM holds every plotted
  // pixel before it is read back.
  gsu_pixelcache_flush(s, &g.pixel[1]);
  gsu_pixelcache_flush(s, &g.pixel[0]);
  const uint8_t x = (uint8_t)g.r[1].value, y = (uint8_t)g.r[2].value;
  const uint32_t base = gsu_char_address(s, x, y);
  // Picks the pixel's bit within each plane byte: bit 7 for the leftmost pixel of the character
  // row.
  const unsigned shift = (x & 7) ^ 7;
  uint16_t data = 0;
  for (unsigned p = 0; p < planes(s); p++) {
    gsu_clock(s, gsu_m(s));
    // Planes come in pairs: the pair selects a 16-byte block and the low bit the odd byte, so
    // plane 3 is at base + 17. Each plane byte costs one RAM access.
    const uint8_t byte = *plot_ram(s, base + (p >> 1) * 16 + (p & 1));
    data |= (uint16_t)(((byte >> shift) & 1) << p);
  }
  return data;
}

void add_family(GsuState* s, uint16_t operand, bool with_carry) {
  const uint16_t a = src(s);
  // The sum is 32-bit, so bit 16 is the carry; ADC adds CY.
  const uint32_t r = (uint32_t)a + operand + (with_carry && flag(s, kGsuCY) ? 1 : 0);
  // OV is set when both operands share a sign and the result has the other sign: $7FFF + 1 gives
  // $8000 with OV set and CY clear.
  set_flag(s, kGsuOV, ~(a ^ operand) & (operand ^ r) & 0x8000);
  set_flag(s, kGsuCY, r > 0xFFFF);
  sz(s, (uint16_t)r);
  set_dest(s, (uint16_t)r);
}

uint16_t sub_family(GsuState* s, uint16_t operand, bool with_borrow) {
  const uint16_t a = src(s);
  // The borrow is the inverse of CY, and the signed result is negative on a borrow: 0 - 1 gives
  // -1, so CY clears and the result is $FFFF.
  const int32_t r = (int32_t)a - operand - (with_borrow && !flag(s, kGsuCY) ? 1 : 0);
  set_flag(s, kGsuOV, (a ^ operand) & (a ^ (uint32_t)r) & 0x8000);
  set_flag(s, kGsuCY, r >= 0);
  sz(s, (uint16_t)r);
  // The result is returned, not written, so CMP can keep only the flags.
  return (uint16_t)r;
}

// Opcodes $05-$0F only, in the order BRA, BGE, BLT, BNE, BEQ, BPL, BMI, BCC, BCS, BVC; the default
// case is $0F, BVS.
bool branch_taken(const GsuState* s, uint8_t op) {
  const bool z = flag(s, kGsuZ), cy = flag(s, kGsuCY), neg = flag(s, kGsuS), ov = flag(s, kGsuOV);
  switch (op) {
    case 0x05: return true;
    case 0x06: return neg == ov;
    case 0x07: return neg != ov;
    case 0x08: return !z;
    case 0x09: return z;
    case 0x0A: return !neg;
    case 0x0B: return neg;
    case 0x0C: return !cy;
    case 0x0D: return cy;
    case 0x0E: return !ov;
    default: return ov;
  }
}

void stop(GsuState* s) {
  GsuRegs& g = s->g;
  // CFGR bit 7 masks the interrupt: STOP then sets neither SFR's IRQ bit nor the irq line.
  if (!(g.cfgr & 0x80)) {
    g.sfr |= kGsuIRQ;
    g.irq = 1;
  }
  g.sfr &= (uint16_t)~kGsuGO;
  // The pipeline is left holding $01, a NOP.
  g.pipeline = 0x01;
  gsu_log_stop(s);
}

}  // namespace

uint32_t gsu_char_address(const GsuState* s, uint8_t x, uint8_t y) {
  const GsuRegs& g = s->g;
  // POR bit 4 forces the mode-3 layout; otherwise SCMR bit 5 and bit 2 form the mode (SCMR $20
  // gives 2, $04 gives 1).
  const unsigned height = (g.por & 0x10) ? 3 : ((g.scmr >> 5 & 1) << 1 | (g.scmr >> 2 & 1));
  uint32_t cn;
  switch (height) {
    // Character number in columns: mode 0 has 16 characters per column, so X 13, Y 18 gives 16 + 2
    // = 18; mode 1 has 20 per column, mode 2 has 24, and mode 3 splits the 256x256 area into four
    // 16x16 quadrants.
    case 0: cn = ((x & 0xF8u) << 1) + (y >> 3); break;
    case 1: cn = (x >> 3) * 20u + (y >> 3); break;
    case 2: cn = (x & 0xF8u) * 3 + (y >> 3); break;
    default: cn = ((y & 0x80u) << 2) | ((x & 0x80u) << 1) | ((y & 0x78u) << 1) | ((x & 0x78u) >> 3); break;
  }
  // The base is SCBR * 1024 in bank $70. Each character is planes * 8 bytes, and each pixel row
  // within it is 2 bytes: with 4 planes, character 18, row 3 is $700000 + 6 + 576.
  return ((uint32_t)g.scbr << 10) + 0x700000 + (y & 7) * 2 + cn * planes(s) * 8;
}

void gsu_pixelcache_flush(GsuState* s, GsuPixelCache* cache) {
  // An empty cache returns at once and is charged no cycles, so flushing both caches before RPIX
  // costs nothing when nothing is pending.
  if (!cache->pending) return;
  // The offset is turned back into the segment's leftmost X ((offset & 31) * 8) and its Y (offset
  // >> 5).
  const uint8_t x = (uint8_t)((cache->offset & 31) << 3), y = (uint8_t)(cache->offset >> 5);
  const uint32_t base = gsu_char_address(s, x, y);
  for (unsigned p = 0; p < planes(s); p++) {
    uint8_t byte = 0;
    // Transposes the cache: bit p of pixel i's colour becomes bit i of plane byte p, so data[7],
    // the leftmost pixel, lands in bit 7.
    for (unsigned i = 0; i < 8; i++) byte |= (uint8_t)(((cache->data[i] >> p) & 1) << i);
    uint8_t* at = plot_ram(s, base + (p >> 1) * 16 + (p & 1));
    // A partial row costs an extra read and keeps RAM's bits for the pixels not pending; a full
    // row replaces the whole byte with a single write.
    if (cache->pending != 0xFF) {
      gsu_clock(s, gsu_m(s));
      byte = (uint8_t)((byte & cache->pending) | (*at & ~cache->pending));
    }
    gsu_clock(s, gsu_m(s));
    *at = byte;
  }
  // Only the pending mask is cleared; the offset stays.
  cache->pending = 0;
}

void gsu_execute(GsuState* s, uint8_t op) {
  GsuRegs& g = s->g;
  // The prefix bits are read once before dispatch; both set together is the ALT3 form.
  const bool alt1 = g.sfr & kGsuALT1, alt2 = g.sfr & kGsuALT2;
  const unsigned n = op & 15;
  // The source is read before any register changes, so an instruction that writes its own source
  // still works from the old value.
  const uint16_t v = src(s);
  switch (op >> 4) {
    case 0x0:
      switch (op) {
        case 0x00:  // STOP
          stop(s);
          done(s);
          return;
        case 0x01: done(s); return;  // NOP
        case 0x02:                   // CACHE
          // The cache is only invalidated when the base actually moves; the new base is R15
          // rounded down to 16.
          if (g.cbr != (g.r[15].value & 0xFFF0)) {
            g.cbr = g.r[15].value & 0xFFF0;
            gsu_invalidate_cache(s);
          }
          done(s);
          return;
        case 0x03: {  // LSR
          const uint16_t r = v >> 1;
          set_flag(s, kGsuCY, v & 1);
          sz(s, r);
          set_dest(s, r);
          done(s);
          return;
        }
        case 0x04: {  // ROL
          const uint16_t r = (uint16_t)(v << 1 | (flag(s, kGsuCY) ? 1 : 0));
          set_flag(s, kGsuCY, v & 0x8000);
          sz(s, r);
          set_dest(s, r);
          done(s);
          return;
        }
        // Branches do not call done(), so the prefix bits, SREG and DREG carry over to the next
        // instruction. The displacement is relative to R15 after the displacement byte has been
        // taken.
        default: {  // BRA .. BVS: the prefixes stay
          const int8_t displacement = (int8_t)pipe(s);
          if (branch_taken(s, op)) set_reg(s, 15, (uint16_t)(g.r[15].value + displacement));
          return;
        }
      }
    case 0x1:  // TO, or MOVE with B
      // After WITH, $1n is MOVE: Rn takes the source and the prefix state ends. Without WITH it is
      // TO, which only sets DREG for the next instruction.
      if (g.sfr & kGsuB) {
        set_reg(s, n, v);
        done(s);
      } else {
        g.dreg = (uint8_t)n;
      }
      return;
    case 0x2:  // WITH
      // WITH points both SREG and DREG at Rn and sets B, so the next $1n or $Bn becomes a MOVE or
      // MOVES.
      g.sfr |= kGsuB;
      g.sreg = g.dreg = (uint8_t)n;
      return;
    case 0x3:
      // R0-R11 hold the address and the source holds the value. STB records ram_address itself,
      // because it skips ram_write_word.
      if (n <= 11) {  // STW, STB (ALT1)
        const uint16_t a = reg(s, n);
        if (alt1) {
          g.ram_address = a;
          ram_write(s, a, (uint8_t)v);
        } else {
          ram_write_word(s, a, v);
        }
        done(s);
      } else if (n == 12) {  // LOOP
        // R12 counts down, and R15 jumps to R13 while the count is not zero: R12 1 becomes 0, sets
        // Z and falls through.
        const uint16_t r = (uint16_t)(reg(s, 12) - 1);
        set_reg(s, 12, r);
        sz(s, r);
        if (r) set_reg(s, 15, reg(s, 13));
        done(s);
      } else if (n == 13) {
        // $3D-$3F are the ALT1, ALT2 and ALT3 prefixes: they clear B but keep SREG and DREG, and
        // they return without done().
        g.sfr = (uint16_t)((g.sfr | kGsuALT1) & ~kGsuB);
      } else if (n == 14) {
        g.sfr = (uint16_t)((g.sfr | kGsuALT2) & ~kGsuB);
      } else {
        g.sfr = (uint16_t)((g.sfr | kGsuALT1 | kGsuALT2) & ~kGsuB);
      }
      return;
    case 0x4:
      // LDB loads the byte zero-extended.
      if (n <= 11) {  // LDW, LDB (ALT1)
        const uint16_t a = reg(s, n);
        uint16_t r;
        if (alt1) {
          g.ram_address = a;
          r = ram_read(s, a);
        } else {
          r = ram_read_word(s, a);
        }
        set_dest(s, r);
      } else if (n == 12) {  // PLOT, RPIX (ALT1)
        if (alt1) {
          const uint16_t r = rpix(s);
          sz(s, r);
          set_dest(s, r);
        } else {
          plot(s);
        }
      } else if (n == 13) {  // SWAP
        const uint16_t r = (uint16_t)(v >> 8 | v << 8);
        sz(s, r);
        set_dest(s, r);
      } else if (n == 14) {  // COLOR, CMODE (ALT1)
        // CMODE keeps only the low 5 bits of the source in POR.
        if (alt1) g.por = v & 0x1F;
        else g.colr = color_of(s, (uint8_t)v);
      } else {  // NOT
        const uint16_t r = (uint16_t)~v;
        sz(s, r);
        set_dest(s, r);
      }
      done(s);
      return;
    case 0x5:  // ADD, ADC (ALT1), ADD # (ALT2), ADC # (ALT3)
      // ALT2 turns the register into the immediate n (0-15), and ALT1 adds the carry.
      add_family(s, alt2 ? (uint16_t)n : reg(s, n), alt1);
      done(s);
      return;
    case 0x6:  // SUB, SBC (ALT1), SUB # (ALT2), CMP (ALT3)
      // CMP, the ALT3 form, keeps only the flags.
      if (alt1 && alt2) {
        sub_family(s, reg(s, n), false);
      } else {
        set_dest(s, sub_family(s, alt2 ? (uint16_t)n : reg(s, n), alt1));
      }
      done(s);
      return;
    case 0x7:
      if (n == 0) {  // MERGE
        // The high bytes of R7 and R8 form the result; each flag is set when any bit of its mask
        // is set.
        const uint16_t r = (uint16_t)((reg(s, 7) & 0xFF00) | reg(s, 8) >> 8);
        set_flag(s, kGsuOV, r & 0xC0C0);
        set_flag(s, kGsuS, r & 0x8080);
        set_flag(s, kGsuCY, r & 0xE0E0);
        set_flag(s, kGsuZ, r & 0xF0F0);
        set_dest(s, r);
      } else {  // AND, BIC (ALT1), AND # (ALT2), BIC # (ALT3)
        const uint16_t operand = alt2 ? (uint16_t)n : reg(s, n);
        const uint16_t r = alt1 ? (uint16_t)(v & ~operand) : (uint16_t)(v & operand);
        sz(s, r);
        set_dest(s, r);
      }
      done(s);
      return;
    case 0x8: {  // MULT, UMULT (ALT1), MULT # (ALT2), UMULT # (ALT3)
      const uint16_t operand = alt2 ? (uint16_t)n : reg(s, n);
      // Both multiply the low bytes, 8 by 8: UMULT $FF * $02 gives $01FE and MULT gives $FFFE.
      // With CFGR bit 5 clear the multiply costs one more cache cycle.
      const uint16_t r = alt1 ? (uint16_t)((uint8_t)v * (uint8_t)operand)
                              : (uint16_t)((int8_t)(uint8_t)v * (int8_t)(uint8_t)operand);
      sz(s, r);
      set_dest(s, r);
      if (!(g.cfgr & 0x20)) gsu_clock(s, gsu_c(s));
      done(s);
      return;
    }
    case 0x9:
      if (n == 0) {  // SBK
        // The source word goes back to the last RAM word address, recorded by the loads and
        // stores.
        ram_write_word(s, g.ram_address, v);
      } else if (n <= 4) {  // LINK #n
        // R11 gets R15 + n as a return address.
        set_reg(s, 11, (uint16_t)(g.r[15].value + n));
      } else if (n == 5) {  // SEX
        const uint16_t r = (uint16_t)(int16_t)(int8_t)(uint8_t)v;
        sz(s, r);
        set_dest(s, r);
      } else if (n == 6) {  // ASR, DIV2 (ALT1)
        // DIV2 of $FFFF (-1) gives 0, not the -1 that ASR keeps.
        const uint16_t r = (alt1 && v == 0xFFFF) ? 0 : (uint16_t)((int16_t)v >> 1);
        set_flag(s, kGsuCY, v & 1);
        sz(s, r);
        set_dest(s, r);
      } else if (n == 7) {  // ROR
        const uint16_t r = (uint16_t)(v >> 1 | (flag(s, kGsuCY) ? 0x8000 : 0));
        set_flag(s, kGsuCY, v & 1);
        sz(s, r);
        set_dest(s, r);
      } else if (n <= 13) {  // JMP Rn, LJMP Rn (ALT1)
        if (alt1) {
          // LJMP: PBR takes the low 7 bits of Rn and R15 takes the source. The code cache base
          // moves to the new R15 and the cache is always invalidated.
          g.pbr = reg(s, n) & 0x7F;
          set_reg(s, 15, v);
          g.cbr = g.r[15].value & 0xFFF0;
          gsu_invalidate_cache(s);
        } else {
          set_reg(s, 15, reg(s, n));
        }
      } else if (n == 14) {  // LOB
        const uint16_t r = v & 0xFF;
        set_flag(s, kGsuS, r & 0x80);
        set_flag(s, kGsuZ, r == 0);
        set_dest(s, r);
      } else {  // FMULT, LMULT (ALT1)
        // A signed 16-by-16 product of the source and R6: the high word goes to DREG, LMULT also
        // puts the low word in R4, and CY is bit 15. $4000 * $4000 gives $1000 with R4 $0000.
        const int32_t p = (int32_t)(int16_t)v * (int32_t)(int16_t)reg(s, 6);
        if (alt1) set_reg(s, 4, (uint16_t)p);
        const uint16_t r = (uint16_t)((uint32_t)p >> 16);
        set_flag(s, kGsuCY, (uint32_t)p & 0x8000);
        sz(s, r);
        set_dest(s, r);
        gsu_clock(s, ((g.cfgr & 0x20) ? 3 : 7) * gsu_c(s));
      }
      done(s);
      return;
    case 0xA:
      if (alt2) {  // SMS (yy), Rn
        // The byte operand is doubled, so SMS and LMS reach only the even words $0000-$01FE.
        const uint16_t a = (uint16_t)(pipe(s) << 1);
        ram_write_word(s, a, reg(s, n));
      } else if (alt1) {  // LMS Rn, (yy)
        const uint16_t a = (uint16_t)(pipe(s) << 1);
        set_reg(s, n, ram_read_word(s, a));
      } else {  // IBT Rn, #pp
        // IBT sign-extends: $80 becomes $FF80.
        set_reg(s, n, (uint16_t)(int16_t)(int8_t)pipe(s));
      }
      done(s);
      return;
    case 0xB:  // FROM, or MOVES with B
      // MOVES sets S and Z from the value and OV from its bit 7.
      if (g.sfr & kGsuB) {
        const uint16_t r = reg(s, n);
        set_flag(s, kGsuOV, r & 0x80);
        sz(s, r);
        set_dest(s, r);
        done(s);
      } else {
        g.sreg = (uint8_t)n;
      }
      return;
    case 0xC:
      if (n == 0) {  // HIB
        // HIB's S comes from bit 7 of the result, the source's bit 15.
        const uint16_t r = v >> 8;
        set_flag(s, kGsuS, r & 0x80);
        set_flag(s, kGsuZ, r == 0);
        set_dest(s, r);
      } else {  // OR, XOR (ALT1), OR # (ALT2), XOR # (ALT3)
        const uint16_t operand = alt2 ? (uint16_t)n : reg(s, n);
        const uint16_t r = alt1 ? (uint16_t)(v ^ operand) : (uint16_t)(v | operand);
        sz(s, r);
        set_dest(s, r);
      }
      done(s);
      return;
    case 0xD:
      if (n <= 14) {  // INC Rn
        const uint16_t r = (uint16_t)(reg(s, n) + 1);
        sz(s, r);
        set_reg(s, n, r);
      } else if (alt1 && alt2) {  // ROMB
        gsu_wait_rom(s);
        g.rombr = v & 0x7F;
      } else if (alt2) {  // RAMB
        gsu_wait_ram(s);
        g.rambr = v & 1;
      } else {  // GETC
        gsu_wait_rom(s);
        g.colr = color_of(s, (uint8_t)g.romdr);
      }
      done(s);
      return;
    case 0xE:
      if (n <= 14) {  // DEC Rn
        const uint16_t r = (uint16_t)(reg(s, n) - 1);
        sz(s, r);
        set_reg(s, n, r);
      } else {  // GETB, GETBH (ALT1), GETBL (ALT2), GETBS (ALT3)
        gsu_wait_rom(s);
        // The ROM buffer's countdown is waited out first so ROMDR holds the byte at ROMBR:R14.
        // GETBH puts the byte in the high half, GETBL in the low half, and GETBS sign-extends it.
        const uint8_t b = (uint8_t)g.romdr;
        uint16_t r;
        if (alt1 && alt2) r = (uint16_t)(int16_t)(int8_t)b;
        else if (alt2) r = (uint16_t)((v & 0xFF00) | b);
        else if (alt1) r = (uint16_t)((v & 0x00FF) | b << 8);
        else r = b;
        set_dest(s, r);
      }
      done(s);
      return;
    default: {  // IWT Rn, #xx; LM Rn, (xx) (ALT1); SM (xx), Rn (ALT2)
      // The low byte comes first; SM stores Rn at the word address and LM loads Rn from it.
      const uint8_t lo = pipe(s);
      const uint16_t word = (uint16_t)(lo | pipe(s) << 8);
      if (alt2) ram_write_word(s, word, reg(s, n));
      else if (alt1) set_reg(s, n, ram_read_word(s, word));
      else set_reg(s, n, word);
      done(s);
      return;
    }
  }
}
