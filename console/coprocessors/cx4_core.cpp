// The HG51B instruction core: one 16-bit word, decoded by its group (bits 10-15), over 24-bit
// registers, the special registers reached through 7-bit operands, the multiplier, the shifter,
// jumps and calls on the 8-entry stack, and the data ROM and data RAM transfers.
#include <cstdio>

#include "console/coprocessors/cx4.h"

namespace {

constexpr uint32_t kMask = 0xFFFFFF;

// $C00-$FFF fold onto $800-$BFF: the data RAM is 3 KiB.
unsigned ram_index(uint32_t i) {
  // $C10 folds to $810, and $1C10 first wraps to $C10 and then folds to $810.
  i &= 0xFFF;
  return i >= 0xC00 ? i - 0x400 : i;
}

void set_nz(Cx4State* c, uint32_t v) {
  c->n = v >> 23 & 1;
  c->z = (v & kMask) == 0;
}

// Carry is bit 24 of the 32-bit sum: $FFFFFF + 1 gives 0 with carry and zero set.
uint32_t add(Cx4State* c, uint32_t x, uint32_t y) {
  const uint32_t sum = x + y, z = sum & kMask;
  set_nz(c, z);
  c->c = sum > kMask;
  c->v = ((x ^ z) & ~(x ^ y)) >> 23 & 1;
  return z;
}

// Both operands are 24-bit, so the signed difference is negative only when x < y, and carry means
// no borrow: 5 - 7 gives $FFFFFE with carry clear and negative set.
uint32_t sub(Cx4State* c, uint32_t x, uint32_t y) {
  const int32_t diff = (int32_t)x - (int32_t)y;
  const uint32_t z = (uint32_t)diff & kMask;
  set_nz(c, z);
  c->c = diff >= 0;
  // The chip uses the addition's overflow expression for subtraction as well.
  c->v = ((x ^ z) & ~(x ^ y)) >> 23 & 1;
  return z;
}

// The word's low byte is the new pc, and bit 9 (far) also loads pb from p. A taken jump costs two
// more cycles.
void jump(Cx4State* c, uint16_t word, bool far) {
  if (far) c->pb = c->p;
  c->pc = (uint8_t)word;
  cx4_step(c, 2);
}

void call(Cx4State* c, uint16_t word, bool far) {
  // The stack holds 8 entries, and pushing a ninth drops the oldest. The pushed pc already points
  // past the call, because cx4_run advances before executing.
  for (int k = 7; k > 0; k--) c->stack[k] = c->stack[k - 1];
  c->stack[0] = ((uint32_t)c->pb << 8 | c->pc) & 0x7FFFFF;
  jump(c, word, far);
}

void ret(Cx4State* c) {
  const uint32_t v = c->stack[0];
  for (int k = 0; k < 7; k++) c->stack[k] = c->stack[k + 1];
  // Popping shifts zero in at the bottom, so returning more times than called goes to pb 0, pc 0.
  c->stack[7] = 0;
  c->pc = (uint8_t)v;
  c->pb = (uint16_t)(v >> 8 & 0x7FFF);
  cx4_step(c, 2);
}

uint32_t rdrom(Cx4State* c, unsigned index) {
  // Until cx4_load_firmware has built the table, every read gives zero, with one warning per chip.
  if (!c->data_rom_built) {
    if (!c->rdrom_warned) {
      c->rdrom_warned = 1;
      printf("[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n"
             "[cx4] every result derived from it will be wrong (reading zeros).\n"
             "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
    }
    return 0;
  }
  return c->data_rom[index & 0x3FF] & kMask;
}

void start_bus(Cx4State* c, bool rom_wait, bool write) {
  c->bus_active = 1;
  c->bus_reading = !write;
  c->bus_writing = write;
  c->bus_cycles = (uint8_t)((rom_wait ? c->rom_wait : c->ram_wait) + 1);
  // The address is latched here. cx4_step performs the access after wait + 1 cycles, and a read's
  // result lands in bus_data.
  c->bus_pending_address = c->bus_address & kMask;
}

uint32_t shift_amount(uint32_t v) { return v & 31; }

// Sign-extends bit 23 before shifting: $800000 >> 1 gives $C00000. Counts above 24 leave the value
// unchanged, and a count of 24 leaves only copies of the sign.
uint32_t asr(uint32_t a, uint32_t n) {
  if (n > 24) return a;
  if (n == 24) return a & 0x800000 ? kMask : 0;
  const int32_t s = (int32_t)(a << 8) >> 8;
  return (uint32_t)(s >> n) & kMask;
}

// Rotates within 24 bits: $000001 rotated by 1 gives $800000. Counts of 0, or of 24 and above,
// leave the value unchanged.
uint32_t ror(uint32_t a, uint32_t n) {
  if (n == 0 || n >= 24) return a;
  return ((a >> n) | (a << (24 - n))) & kMask;
}

}  // namespace

uint32_t cx4_read_special(Cx4State* c, uint8_t operand) {
  static const uint32_t kConstants[16] = {0x000000, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                          0x800000, 0x7FFFFF, 0x008000, 0x007FFF, 0xFF7FFF, 0xFFFF7F,
                                          0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};
  operand &= 0x7F;
  // Operands $60-$7F reach the sixteen registers, so $70 mirrors $60. Operands $50-$5F read a
  // fixed table, and unlisted operands read zero.
  if (operand >= 0x60) return c->r[operand & 15] & kMask;
  if (operand >= 0x50) return kConstants[operand & 15];
  switch (operand) {
    case 0x01: return (uint32_t)(c->mul >> 24) & kMask;
    case 0x02: return (uint32_t)c->mul & kMask;
    case 0x03: return c->bus_data & kMask;
    case 0x08: return c->rom_data & kMask;
    case 0x0C: return c->ram_data & kMask;
    case 0x13: return c->bus_address & kMask;
    case 0x1C: return c->ram_address & kMask;
    case 0x20: return c->pc;
    case 0x28: return c->p;
    // Reading $2E or $2F starts a bus read with the ROM or RAM wait and itself yields zero; the
    // data arrives later in bus_data.
    case 0x2E: start_bus(c, true, false); return 0;
    case 0x2F: start_bus(c, false, false); return 0;
    default: return 0;
  }
}

void cx4_write_special(Cx4State* c, uint8_t operand, uint32_t value) {
  value &= kMask;
  operand &= 0x7F;
  if (operand >= 0x60) {
    c->r[operand & 15] = value;
    return;
  }
  switch (operand) {
    // mul is two 24-bit halves: $01 sets bits 24-47 and $02 sets bits 0-23.
    case 0x01: c->mul = (c->mul & 0xFFFFFF) | (uint64_t)value << 24; break;
    case 0x02: c->mul = (c->mul & 0xFFFFFF000000ull) | value; break;
    case 0x03: c->bus_data = value; break;
    case 0x08: c->rom_data = value; break;
    case 0x0C: c->ram_data = value; break;
    case 0x13: c->bus_address = value; break;
    case 0x1C: c->ram_address = value; break;
    case 0x20: c->pc = (uint8_t)value; break;
    case 0x28: c->p = (uint16_t)(value & 0x7FFF); break;
    case 0x2E: start_bus(c, true, true); break;
    case 0x2F: start_bus(c, false, true); break;
    default: break;
  }
}

void cx4_execute(Cx4State* c, uint16_t word) {
  // Words below $0800 (groups 0 and 1) do nothing beyond the fetch cycle already charged.
  if (word < 0x0800) return;
  const unsigned group = word >> 10, op8 = word >> 8, imm = word & 0xFF, reg = word & 0x7F, n = word & 15;
  static const uint8_t kShift[4] = {0, 1, 8, 16};
  // Bits 8-9 pick the shift applied to a before it becomes the ALU's other input: 0 keeps a, 1
  // doubles it, and 2 and 3 shift it by 8 and 16.
  const uint32_t ash = (c->a << kShift[word >> 8 & 3]) & kMask;
  const bool far = word & 0x200;
  // The second operand of the ALU groups: even groups take the register operand, odd ones imm.
  auto operand = [&]() -> uint32_t { return (group & 1) ? imm : cx4_read_special(c, (uint8_t)reg); };
  switch (group) {
    case 2: jump(c, word, far); break;
    case 3: if (c->z) jump(c, word, far); break;
    case 4: if (c->c) jump(c, word, far); break;
    case 5: if (c->n) jump(c, word, far); break;
    case 6: if (c->v) jump(c, word, far); break;
    case 7:
      // Group 7 waits out a pending bus access by paying its remaining cycles.
      if (c->bus_active) cx4_step(c, c->bus_cycles);
      break;
    case 9: {
      uint8_t flag;
      switch (op8) {
        case 0x24: flag = c->v; break;
        case 0x25: flag = c->c; break;
        case 0x26: flag = c->z; break;
        case 0x27: flag = c->n; break;
        default: return;
      }
      // When the flag equals bit 0 of imm, the next word is stepped over at a cost of one cycle.
      if (flag == (imm & 1)) {
        cx4_advance(c);
        cx4_step(c, 1);
      }
      break;
    }
    case 10: call(c, word, far); break;
    case 11: if (c->z) call(c, word, far); break;
    case 12: if (c->c) call(c, word, far); break;
    case 13: if (c->n) call(c, word, far); break;
    case 14: if (c->v) call(c, word, far); break;
    case 15: ret(c); break;
    case 16: c->bus_address = (c->bus_address + 1) & kMask; break;
    case 18:
    // Groups 18-21 compare: the flags change and a does not.
    case 19: sub(c, operand(), ash); break;
    case 20:
    case 21: sub(c, ash, operand()); break;
    case 22:
      // Sign-extends the low byte ($59) or the low 16 bits ($5A) of a to 24 bits.
      if (op8 == 0x59) c->a = (uint32_t)(int32_t)(int8_t)c->a & kMask;
      else if (op8 == 0x5A) c->a = (uint32_t)(int32_t)(int16_t)c->a & kMask;
      else break;
      set_nz(c, c->a);
      break;
    case 24:
      switch (op8) {
        case 0x60: c->a = cx4_read_special(c, (uint8_t)reg); break;
        case 0x61: c->bus_data = cx4_read_special(c, (uint8_t)reg); break;
        case 0x62: c->bus_address = cx4_read_special(c, (uint8_t)reg); break;
        case 0x63: c->p = (uint16_t)(c->r[n] & 0x7FFF); break;
        default: break;
      }
      break;
    case 25:
      switch (op8) {
        case 0x64: c->a = imm; break;
        case 0x65: c->bus_data = imm; break;
        case 0x66: c->bus_address = imm; break;
        case 0x67: c->p = (uint16_t)imm; break;
        default: break;
      }
      break;
    case 26:
    case 27: {
      const unsigned byte = op8 & 3;
      if (byte == 3) break;
      // Group 26 addresses RAM by a, and group 27 by ram_address + imm. Bits 8-9 choose which byte
      // of ram_data is replaced, and byte 3 does nothing.
      const unsigned at = group == 26 ? ram_index(c->a) : ram_index(c->ram_address + imm);
      c->ram_data = (c->ram_data & ~(0xFFu << (8 * byte))) | (uint32_t)c->ram[at] << (8 * byte);
      break;
    }
    case 28: c->rom_data = rdrom(c, c->a & 0x3FF); break;
    case 29: c->rom_data = rdrom(c, word & 0x3FF); break;
    case 31:
      if (op8 == 0x7C) c->p = (uint16_t)((c->p & 0x7F00) | imm);
      else if (op8 == 0x7D) c->p = (uint16_t)((c->p & 0x00FF) | (imm & 0x7F) << 8);
      break;
    case 32:
    case 33: c->a = add(c, ash, operand()); break;
    case 34:
    case 35: c->a = sub(c, operand(), ash); break;
    case 36:
    case 37: c->a = sub(c, ash, operand()); break;
    case 38:
    case 39: {
      // Both factors are sign-extended from 24 bits and the product is kept to 48 bits: -1 × 2
      // gives $FFFFFFFFFFFE.
      const int64_t x = (int32_t)(c->a << 8) >> 8, y = (int32_t)(operand() << 8) >> 8;
      c->mul = (uint64_t)(x * y) & 0xFFFFFFFFFFFFull;
      break;
    }
    case 40:
    // Exclusive-nor of the operand with the shifted a.
    case 41: c->a = (~operand() ^ ash) & kMask; set_nz(c, c->a); break;
    case 42:
    case 43: c->a = (operand() ^ ash) & kMask; set_nz(c, c->a); break;
    case 44:
    case 45:
      c->a = (operand() & ash) & kMask;
      set_nz(c, c->a);
      if (group == 45) c->n = 0;
      break;
    case 46:
    case 47: c->a = (operand() | ash) & kMask; set_nz(c, c->a); break;
    case 48:
    case 49: {
      const uint32_t k = shift_amount(operand());
      // Logical shift right. Counts above 24 leave a unchanged, but the flags are still set from
      // it.
      if (k <= 24) c->a = (c->a & kMask) >> k;
      set_nz(c, c->a);
      break;
    }
    case 50:
    case 51: c->a = asr(c->a & kMask, shift_amount(operand())); set_nz(c, c->a); break;
    case 52:
    case 53: c->a = ror(c->a & kMask, shift_amount(operand())); set_nz(c, c->a); break;
    case 54:
    case 55: {
      const uint32_t k = shift_amount(operand());
      if (k <= 24) c->a = (c->a << k) & kMask;
      set_nz(c, c->a);
      break;
    }
    case 56:
      if (op8 == 0xE0) cx4_write_special(c, (uint8_t)reg, c->a);
      else if (op8 == 0xE1) cx4_write_special(c, (uint8_t)reg, c->bus_data);
      break;
    case 58:
    case 59: {
      const unsigned byte = op8 & 3;
      if (byte == 3) break;
      const unsigned at = group == 58 ? ram_index(c->a) : ram_index(c->ram_address + imm);
      // Stores one byte of ram_data; byte 3 stores nothing.
      c->ram[at] = (uint8_t)(c->ram_data >> (8 * byte));
      break;
    }
    case 60: {
      // Swaps a with r[n], keeping both to 24 bits.
      const uint32_t t = c->a;
      c->a = c->r[n] & kMask;
      c->r[n] = t & kMask;
      break;
    }
    case 62: c->a = c->p = 0; c->ram_data = c->ram_address = 0; break;
    case 63: cx4_halt(c); break;
    default: break;
  }
}
