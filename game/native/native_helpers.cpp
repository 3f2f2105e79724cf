/*
 * Carries out the shared instruction operations. ADC and SBC run through the 65816 ALU helpers and
 * copy their flags back into NativeRegs. REP and SEP pack P, change it, and unpack it again with
 * native_set_p, so both get the same index-width truncation. Word accesses and RTS/RTL are built
 * from byte reads, writes, pushes and pulls.
 */
#include "game/native/native_helpers.h"

#include "cpu/alu65816.h"

uint32_t native_unresolved_site = 0;
uint32_t native_unresolved_target = 0;
int native_unresolved_pending = 0;

namespace {
// Only C, Z, V and N come from the ALU; D, I, M and X stay as they were.
void take(const AluFlags& f) {
  NativeRegs.fc = f.c;
  NativeRegs.fz = f.z;
  NativeRegs.fv = f.v;
  NativeRegs.fn = f.n;
}
}  // namespace

void native_adc8(uint8_t operand) {
  NativeRegisterFile& r = NativeRegs;
  AluFlags f;
  const uint8_t v = alu_adc8(r.A, operand, r.fc, r.fd, &f);
  // The high byte of A is kept, so with D clear, $12FF plus $01 with C clear gives $1200 and sets
  // C.
  r.A = (uint16_t)((r.A & 0xFF00) | v);
  take(f);
}

void native_adc16(uint16_t operand) {
  NativeRegisterFile& r = NativeRegs;
  AluFlags f;
  const uint16_t old = r.A;
  // With D set, V is recomputed below from the signs of both inputs and the final result: $7000 +
  // $1000 gives $8000 and V = 1.
  const uint16_t v = alu_adc16(old, operand, r.fc, r.fd, &f);
  // The hand-written code's own rule: decimal 16-bit ADC takes V from the final decimal result,
  // not from the sum before the top digit's adjustment.
  if (r.fd) f.v = (uint8_t)((~(old ^ operand) & (old ^ v)) >> 15 & 1);
  r.A = v;
  take(f);
}

void native_sbc8(uint8_t operand) {
  NativeRegisterFile& r = NativeRegs;
  AluFlags f;
  const uint8_t v = alu_sbc8(r.A, operand, r.fc, r.fd, &f);
  r.A = (uint16_t)((r.A & 0xFF00) | v);
  take(f);
}

void native_sbc16(uint16_t operand) {
  NativeRegisterFile& r = NativeRegs;
  AluFlags f;
  r.A = alu_sbc16(r.A, operand, r.fc, r.fd, &f);
  take(f);
}

void native_set_p(uint8_t p) {
  NativeRegisterFile& r = NativeRegs;
  r.fc = p & 1;
  r.fz = p >> 1 & 1;
  r.fi = p >> 2 & 1;
  r.fd = p >> 3 & 1;
  r.fx = p >> 4 & 1;
  r.fm = p >> 5 & 1;
  r.fv = p >> 6 & 1;
  r.fn = p >> 7 & 1;
  // REP #$10 alone never restores the cleared high bytes of X and Y.
  if (r.fx) {
    r.X &= 0xFF;
    r.Y &= 0xFF;
  }
}

void native_rep(uint8_t mask) { native_set_p((uint8_t)(native_pack_p() & ~mask)); }
void native_sep(uint8_t mask) { native_set_p((uint8_t)(native_pack_p() | mask)); }

void native_push16(uint16_t value) {
  // Pushing the high byte first leaves the low byte at the lower address, so a pull of the low
  // byte and then the high byte reads the word back.
  native_push8((uint8_t)(value >> 8));
  native_push8((uint8_t)value);
}

uint16_t native_read16(uint32_t addr24) {
  const uint8_t lo = native_read8(addr24 & 0xFFFFFF);
  const uint8_t hi = native_read8((addr24 + 1) & 0xFFFFFF);
  return (uint16_t)(hi << 8 | lo);
}

void native_write16(uint32_t addr24, uint16_t value) {
  native_write8(addr24 & 0xFFFFFF, (uint8_t)value);
  native_write8((addr24 + 1) & 0xFFFFFF, (uint8_t)(value >> 8));
}

uint32_t native_rts() {
  native_pull8();
  return native_pull8();
}

uint32_t native_rtl() {
  native_pull8();
  native_pull8();
  return native_pull8();
}

// Each call overwrites the earlier record, so only the latest unresolved jump is kept.
void native_note_unresolved_jump(uint32_t site, uint32_t target) {
  native_unresolved_site = site;
  native_unresolved_target = target;
  native_unresolved_pending = 1;
}
