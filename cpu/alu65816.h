// 65816 arithmetic and flag rules, written once for every executor of guest code: the
// interpreter core, the translated-body kit and the hand-written instruction helpers.
//
// Everything here is a pure inline function over plain integers: the caller owns the registers
// and flag bytes and decides where the results go. All are forced inline (ALU_INLINE): in a
// program whose link-time unit holds a large generated tree the compiler otherwise keeps some of
// them as calls from every interpreted instruction. Widths are explicit in the names (8 or 16);
// an 8-bit function only ever looks at and produces the low byte.
#pragma once
#include <cstdint>

#define ALU_INLINE inline __attribute__((always_inline))

// Flag helpers: Z and N of a result at a width.
ALU_INLINE uint8_t alu_z8(uint32_t r) { return (r & 0xFFu) == 0; }
ALU_INLINE uint8_t alu_n8(uint32_t r) { return (r >> 7) & 1u; }
ALU_INLINE uint8_t alu_z16(uint32_t r) { return (r & 0xFFFFu) == 0; }
ALU_INLINE uint8_t alu_n16(uint32_t r) { return (r >> 15) & 1u; }

// The flag bytes an arithmetic operation produces (0 or 1 each).
struct AluFlags {
  uint8_t c, z, v, n;
};

// ADC, 8-bit. Decimal mode adds digit by digit: a digit above 9 gets 6 added and carries;
// V comes from the sum before the high digit's adjustment.
ALU_INLINE uint8_t alu_adc8(uint32_t a, uint32_t b, uint32_t carry, uint32_t decimal, AluFlags* f) {
  a &= 0xFFu;
  b &= 0xFFu;
  uint32_t r;
  if (!decimal) {
    r = a + b + carry;
    f->v = ((~(a ^ b) & (a ^ r)) >> 7) & 1u;
    f->c = r > 0xFFu;
  } else {
    int32_t t = int32_t(a & 0x0Fu) + int32_t(b & 0x0Fu) + int32_t(carry);
    if (t > 0x09) t += 0x06;
    int32_t c1 = t > 0x0F;
    t = int32_t(a & 0xF0u) + int32_t(b & 0xF0u) + (c1 << 4) + (t & 0x0F);
    f->v = ((~(a ^ b) & (a ^ uint32_t(t))) >> 7) & 1u;
    if (t > 0x9F) t += 0x60;
    f->c = t > 0xFF;
    r = uint32_t(t);
  }
  r &= 0xFFu;
  f->z = r == 0;
  f->n = (r >> 7) & 1u;
  return uint8_t(r);
}

// ADC, 16-bit: the same digit rule over four digits; V before the top digit's adjustment.
ALU_INLINE uint16_t alu_adc16(uint32_t a, uint32_t b, uint32_t carry, uint32_t decimal, AluFlags* f) {
  a &= 0xFFFFu;
  b &= 0xFFFFu;
  uint32_t r;
  if (!decimal) {
    r = a + b + carry;
    f->v = ((~(a ^ b) & (a ^ r)) >> 15) & 1u;
    f->c = r > 0xFFFFu;
  } else {
    int32_t t = int32_t(a & 0x000Fu) + int32_t(b & 0x000Fu) + int32_t(carry);
    if (t > 0x0009) t += 0x0006;
    int32_t c = t > 0x000F;
    t = int32_t(a & 0x00F0u) + int32_t(b & 0x00F0u) + (c << 4) + (t & 0x000F);
    if (t > 0x009F) t += 0x0060;
    c = t > 0x00FF;
    t = int32_t(a & 0x0F00u) + int32_t(b & 0x0F00u) + (c << 8) + (t & 0x00FF);
    if (t > 0x09FF) t += 0x0600;
    c = t > 0x0FFF;
    t = int32_t(a & 0xF000u) + int32_t(b & 0xF000u) + (c << 12) + (t & 0x0FFF);
    f->v = ((~(a ^ b) & (a ^ uint32_t(t))) >> 15) & 1u;
    if (t > 0x9FFF) t += 0x6000;
    f->c = t > 0xFFFF;
    r = uint32_t(t);
  }
  r &= 0xFFFFu;
  f->z = r == 0;
  f->n = (r >> 15) & 1u;
  return uint16_t(r);
}

// SBC, 8-bit: adds the one's complement of the operand with the carry in. In decimal mode a
// digit that produced no carry gets 6 taken away (staying within its four bits), and a total
// without carry out of the byte gets $60 taken away.
ALU_INLINE uint8_t alu_sbc8(uint32_t a, uint32_t b, uint32_t carry, uint32_t decimal, AluFlags* f) {
  a &= 0xFFu;
  b = ~b & 0xFFu;
  uint32_t r;
  if (!decimal) {
    r = a + b + carry;
    f->v = ((~(a ^ b) & (a ^ r)) >> 7) & 1u;
    f->c = r > 0xFFu;
  } else {
    int32_t t = int32_t(a & 0x0Fu) + int32_t(b & 0x0Fu) + int32_t(carry);
    if (t <= 0x0F) t -= 0x06;
    int32_t c1 = t > 0x0F;
    t = int32_t(a & 0xF0u) + int32_t(b & 0xF0u) + (c1 << 4) + (t & 0x0F);
    f->v = ((~(a ^ b) & (a ^ uint32_t(t))) >> 7) & 1u;
    f->c = t > 0xFF;
    if (t <= 0xFF) t -= 0x60;
    r = uint32_t(t);
  }
  r &= 0xFFu;
  f->z = r == 0;
  f->n = (r >> 7) & 1u;
  return uint8_t(r);
}

// SBC, 16-bit.
ALU_INLINE uint16_t alu_sbc16(uint32_t a, uint32_t b, uint32_t carry, uint32_t decimal, AluFlags* f) {
  a &= 0xFFFFu;
  b = ~b & 0xFFFFu;
  uint32_t r;
  if (!decimal) {
    r = a + b + carry;
    f->v = ((~(a ^ b) & (a ^ r)) >> 15) & 1u;
    f->c = r > 0xFFFFu;
  } else {
    int32_t t = int32_t(a & 0x000Fu) + int32_t(b & 0x000Fu) + int32_t(carry);
    if (t <= 0x000F) t -= 0x0006;
    int32_t c = t > 0x000F;
    t = int32_t(a & 0x00F0u) + int32_t(b & 0x00F0u) + (c << 4) + (t & 0x000F);
    if (t <= 0x00FF) t -= 0x0060;
    c = t > 0x00FF;
    t = int32_t(a & 0x0F00u) + int32_t(b & 0x0F00u) + (c << 8) + (t & 0x00FF);
    if (t <= 0x0FFF) t -= 0x0600;
    c = t > 0x0FFF;
    t = int32_t(a & 0xF000u) + int32_t(b & 0xF000u) + (c << 12) + (t & 0x0FFF);
    f->v = ((~(a ^ b) & (a ^ uint32_t(t))) >> 15) & 1u;
    f->c = t > 0xFFFF;
    if (t <= 0xFFFF) t -= 0x6000;
    r = uint32_t(t);
  }
  r &= 0xFFFFu;
  f->z = r == 0;
  f->n = (r >> 15) & 1u;
  return uint16_t(r);
}

// CMP, CPX, CPY: register minus operand, binary always; C = no borrow.
ALU_INLINE void alu_cmp8(uint32_t reg, uint32_t b, AluFlags* f) {
  uint32_t r = (reg & 0xFFu) - (b & 0xFFu);
  f->c = (reg & 0xFFu) >= (b & 0xFFu);
  f->z = (r & 0xFFu) == 0;
  f->n = (r >> 7) & 1u;
}
ALU_INLINE void alu_cmp16(uint32_t reg, uint32_t b, AluFlags* f) {
  uint32_t r = (reg & 0xFFFFu) - (b & 0xFFFFu);
  f->c = (reg & 0xFFFFu) >= (b & 0xFFFFu);
  f->z = (r & 0xFFFFu) == 0;
  f->n = (r >> 15) & 1u;
}

// BIT: Z from A AND operand; N and V from the operand's top two bits (not for BIT #, which
// changes Z only: the caller skips N and V there).
ALU_INLINE void alu_bit8(uint32_t a, uint32_t b, AluFlags* f) {
  f->z = (a & b & 0xFFu) == 0;
  f->n = (b >> 7) & 1u;
  f->v = (b >> 6) & 1u;
}
ALU_INLINE void alu_bit16(uint32_t a, uint32_t b, AluFlags* f) {
  f->z = (a & b & 0xFFFFu) == 0;
  f->n = (b >> 15) & 1u;
  f->v = (b >> 14) & 1u;
}

// Shifts and rotates: the value at a width and the carry in; the carry out in *c.
ALU_INLINE uint8_t alu_asl8(uint32_t v, uint8_t* c) { *c = (v >> 7) & 1u; return uint8_t(v << 1); }
ALU_INLINE uint16_t alu_asl16(uint32_t v, uint8_t* c) { *c = (v >> 15) & 1u; return uint16_t(v << 1); }
ALU_INLINE uint8_t alu_lsr8(uint32_t v, uint8_t* c) { *c = v & 1u; return uint8_t((v & 0xFFu) >> 1); }
ALU_INLINE uint16_t alu_lsr16(uint32_t v, uint8_t* c) { *c = v & 1u; return uint16_t((v & 0xFFFFu) >> 1); }
ALU_INLINE uint8_t alu_rol8(uint32_t v, uint8_t* c) {
  uint32_t in = *c & 1u;
  *c = (v >> 7) & 1u;
  return uint8_t((v << 1) | in);
}
ALU_INLINE uint16_t alu_rol16(uint32_t v, uint8_t* c) {
  uint32_t in = *c & 1u;
  *c = (v >> 15) & 1u;
  return uint16_t((v << 1) | in);
}
ALU_INLINE uint8_t alu_ror8(uint32_t v, uint8_t* c) {
  uint32_t in = *c & 1u;
  *c = v & 1u;
  return uint8_t(((v & 0xFFu) >> 1) | (in << 7));
}
ALU_INLINE uint16_t alu_ror16(uint32_t v, uint8_t* c) {
  uint32_t in = *c & 1u;
  *c = v & 1u;
  return uint16_t(((v & 0xFFFFu) >> 1) | (in << 15));
}

// TSB and TRB: Z from A AND the memory operand (before the change); the result sets (TSB) or
// clears (TRB) the accumulator's bits in the operand. N and V stay.
ALU_INLINE uint8_t alu_tsb8(uint32_t a, uint32_t v, uint8_t* z) { *z = (a & v & 0xFFu) == 0; return uint8_t(v | a); }
ALU_INLINE uint16_t alu_tsb16(uint32_t a, uint32_t v, uint8_t* z) { *z = (a & v & 0xFFFFu) == 0; return uint16_t(v | a); }
ALU_INLINE uint8_t alu_trb8(uint32_t a, uint32_t v, uint8_t* z) { *z = (a & v & 0xFFu) == 0; return uint8_t(v & ~a); }
ALU_INLINE uint16_t alu_trb16(uint32_t a, uint32_t v, uint8_t* z) { *z = (a & v & 0xFFFFu) == 0; return uint16_t(v & ~a); }

// The packed status byte N V M X D I Z C (bit 7 to bit 0) from flag bytes, and back.
ALU_INLINE uint8_t alu_pack_p(uint8_t n, uint8_t v, uint8_t m, uint8_t x, uint8_t d, uint8_t i, uint8_t z,
                          uint8_t c) {
  return uint8_t((n ? 0x80 : 0) | (v ? 0x40 : 0) | (m ? 0x20 : 0) | (x ? 0x10 : 0) | (d ? 0x08 : 0) |
                 (i ? 0x04 : 0) | (z ? 0x02 : 0) | (c ? 0x01 : 0));
}
