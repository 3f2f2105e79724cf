// The 65816 interpreter core: step order, addressing, instructions and cycle rules. Decoding
// data lives in decode.cpp, the arithmetic in alu65816.h.
#include "runtime/cpu65816/lle_cpu.h"

#include <array>
#include <chrono>
#include <utility>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/state_stream.h"
#include "runtime/cpu65816/alu65816.h"
#include "runtime/cpu65816/decode.h"

// The four request and state bytes are tested with one load on every step.
static_assert(offsetof(LleCpu, nmi_wanted) == offsetof(LleCpu, irq_wanted) + 1);
// If the struct layout changes so that these four bytes are no longer adjacent, the build fails
// here, so runOpcode's single four-byte load never takes in an unrelated field.
static_assert(offsetof(LleCpu, waiting) == offsetof(LleCpu, irq_wanted) + 2);
static_assert(offsetof(LleCpu, stopped) == offsetof(LleCpu, irq_wanted) + 3);

namespace {

// Process-wide totals over every core, counted only for fetched instructions in runOpcode;
// interrupt entries, waits and stops are not added.
uint64_t g_total_steps = 0;
uint64_t g_total_cycles = 0;
int g_brk_reports = 0;  // one counter for every record in the process
// Once eight reports have been printed, later BRKs still vector but print nothing.
constexpr int kBrkReportCap = 8;

// Forces inlining with the GCC/Clang attribute, so the helpers below disappear into each execute
// instance.
#define LLE_INLINE static inline __attribute__((always_inline))

// Both byte addresses of an operand, computed once: bank-0 modes wrap at 16 bits, data-bank
// modes carry into the next bank.
struct Ea {
  // lo is the operand's first byte and hi its second; 16-bit accesses use both, 8-bit accesses
  // only lo.
  uint32_t lo, hi;
};

// Example: $FFFF gives lo $FFFF and hi $0000, so a word at the top of bank 0 takes its high byte
// from $0000.
LLE_INLINE Ea ea_bank0(uint32_t a) { return Ea{a & 0xFFFFu, (a + 1) & 0xFFFFu}; }
// Example: $7EFFFF gives hi $7F0000; $FFFFFF gives hi $000000, because the sum is masked to 24
// bits.
LLE_INLINE Ea ea_data(uint32_t a) { return Ea{a & 0xFFFFFFu, (a + 1) & 0xFFFFFFu}; }

// ---- bus -------------------------------------------------------------------------------------

LLE_INLINE uint8_t rd(LleCpu* c, uint32_t a) { return c->read8(c->owner, a); }
// Every byte access goes through the owner's callbacks; none of these helpers counts cycles, so
// each cycle is added explicitly by the caller.
LLE_INLINE void wr(LleCpu* c, uint32_t a, uint8_t v) { c->write8(c->owner, a, v); }

LLE_INLINE uint16_t rd16(LleCpu* c, Ea e) {
  // The optional word hook may serve both bytes at once; when it is null or returns false, two
  // byte reads follow, low byte first.
  if (c->read16) {
    uint16_t w;
    if (c->read16(c->owner, e.lo, e.hi, &w)) return w;
  }
  const uint16_t lo = rd(c, e.lo);
  return uint16_t(lo | (rd(c, e.hi) << 8));
}

LLE_INLINE void wr16(LleCpu* c, Ea e, uint16_t v, int order) {
  // order 0 writes low then high, order 1 high then low; the word hook receives order and, when it
  // returns true, no byte writes happen.
  if (c->write16 && c->write16(c->owner, e.lo, e.hi, v, order)) return;
  if (order == 0) {
    wr(c, e.lo, uint8_t(v));
    wr(c, e.hi, uint8_t(v >> 8));
  } else {
    wr(c, e.hi, uint8_t(v >> 8));
    wr(c, e.lo, uint8_t(v));
  }
}

// Program bytes: PC moves within the program bank.
LLE_INLINE uint8_t fetch8(LleCpu* c) {
  const uint8_t v = rd(c, (uint32_t(c->pb) << 16) | c->pc);
  // PC wraps within the program bank and PB is never incremented: PC $FFFF goes on to $0000 in the
  // same bank.
  c->pc = uint16_t(c->pc + 1);
  return v;
}
LLE_INLINE uint16_t fetch16(LleCpu* c) {
  const uint16_t lo = fetch8(c);
  return uint16_t(lo | (fetch8(c) << 8));
}

// Bank-0 pointer bytes at consecutive addresses modulo $10000.
LLE_INLINE uint16_t rd_ptr16(LleCpu* c, uint32_t a) {
  const uint16_t lo = rd(c, a & 0xFFFFu);
  // Example: pointer address $FFFF reads its bytes at $FFFF and $0000.
  return uint16_t(lo | (rd(c, (a + 1) & 0xFFFFu) << 8));
}
LLE_INLINE uint32_t rd_ptr24(LleCpu* c, uint32_t a) {
  const uint32_t lo = rd_ptr16(c, a);
  return lo | (uint32_t(rd(c, (a + 2) & 0xFFFFu)) << 16);
}

// ---- stack -----------------------------------------------------------------------------------

LLE_INLINE void push8(LleCpu* c, uint8_t v) {
  wr(c, c->sp, v);
  // Post-decrement: the byte lands at SP first. In emulation SP stays in page 1, so SP $0100
  // writes $0100 and becomes $01FF.
  c->sp = c->e ? uint16_t(0x100 | ((c->sp - 1) & 0xFF)) : uint16_t(c->sp - 1);
}
LLE_INLINE uint8_t pull8(LleCpu* c) {
  // Pre-increment, the mirror of push8, with the same page-1 wrap in emulation: SP $01FF becomes
  // $0100.
  c->sp = c->e ? uint16_t(0x100 | ((c->sp + 1) & 0xFF)) : uint16_t(c->sp + 1);
  return rd(c, c->sp);
}
LLE_INLINE void push16(LleCpu* c, uint16_t v) {
  // High byte first, so the word sits little-endian at SP+1 and SP+2 after the push; pull16 reads
  // the low byte first to match.
  push8(c, uint8_t(v >> 8));
  push8(c, uint8_t(v));
}
LLE_INLINE uint16_t pull16(LleCpu* c) {
  const uint16_t lo = pull8(c);
  return uint16_t(lo | (pull8(c) << 8));
}

// ---- status ----------------------------------------------------------------------------------

LLE_INLINE uint8_t get_p(const LleCpu* c) {
  // The flags are kept as separate bytes for the hot path and packed only when P is pushed,
  // transferred or edited.
  return alu_pack_p(c->n, c->v, c->mf, c->xf, c->d, c->i, c->z, c->c);
}

LLE_INLINE void set_p(LleCpu* c, uint8_t p) {
  c->n = (p >> 7) & 1;
  c->v = (p >> 6) & 1;
  c->mf = (p >> 5) & 1;
  c->xf = (p >> 4) & 1;
  c->d = (p >> 3) & 1;
  c->i = (p >> 2) & 1;
  c->z = (p >> 1) & 1;
  c->c = p & 1;
  // The mode rules are applied after every load of P: in emulation, m and x read back as 1 and SP
  // stays in page 1 whatever the byte said.
  if (c->e) {
    c->mf = c->xf = 1;
    c->sp = uint16_t(0x100 | (c->sp & 0xFF));
  }
  // The high bytes of X and Y are dropped, not kept; clearing x later leaves them zero.
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
}

LLE_INLINE void nz8(LleCpu* c, uint32_t r) {
  // N and Z come from the low byte only; for example $1280 gives Z=0, N=1.
  c->z = (r & 0xFF) == 0;
  c->n = (r >> 7) & 1;
}
LLE_INLINE void nz16(LleCpu* c, uint32_t r) {
  c->z = (r & 0xFFFF) == 0;
  c->n = (r >> 15) & 1;
}

// ---- addressing ------------------------------------------------------------------------------

// Direct-page base: one extra cycle when D is not page aligned.
LLE_INLINE uint32_t dp_base(LleCpu* c, uint32_t off) {
  // Example: D=$0001 adds one cycle to every direct-page access; D=$0100 adds none.
  if (c->dp & 0xFF) c->cycles++;
  return uint32_t(c->dp) + off;
}

// The offset is added to D and then wrapped at 16 bits, so D=$FFF0 with offset $20 addresses
// $0010.
LLE_INLINE Ea ea_dp(LleCpu* c) { return ea_bank0(dp_base(c, fetch8(c))); }
LLE_INLINE Ea ea_dpx(LleCpu* c) { return ea_bank0(dp_base(c, fetch8(c)) + c->x); }
LLE_INLINE Ea ea_dpy(LleCpu* c) { return ea_bank0(dp_base(c, fetch8(c)) + c->y); }
LLE_INLINE Ea ea_dpind(LleCpu* c) {
  // The pointer is read from bank 0; only the final address takes DB as its bank and may carry
  // into the next bank.
  const uint16_t p = rd_ptr16(c, dp_base(c, fetch8(c)));
  return ea_data((uint32_t(c->db) << 16) | p);
}
LLE_INLINE Ea ea_dpindx(LleCpu* c) {
  const uint16_t p = rd_ptr16(c, dp_base(c, fetch8(c)) + c->x);
  return ea_data((uint32_t(c->db) << 16) | p);
}
// (dp),y; a read takes one more cycle with 16-bit index registers or when the index moves
// the pointer into another page.
template <bool kRead>
LLE_INLINE Ea ea_dpindy(LleCpu* c) {
  const uint16_t p = rd_ptr16(c, dp_base(c, fetch8(c)));
  // Example with 8-bit index: pointer $12F0 and Y=$20 give $F0+$20=$110 > $FF, one more cycle;
  // stores pass kRead=false and never take it here.
  if (kRead && (!c->xf || (p & 0xFF) + c->y > 0xFF)) c->cycles++;
  return ea_data(((uint32_t(c->db) << 16) | p) + c->y);
}
// The three pointer bytes supply the bank, so DB is not used.
LLE_INLINE Ea ea_dpindlong(LleCpu* c) { return ea_data(rd_ptr24(c, dp_base(c, fetch8(c)))); }
LLE_INLINE Ea ea_dpindlongy(LleCpu* c) {
  return ea_data(rd_ptr24(c, dp_base(c, fetch8(c))) + c->y);
}
// Stack-relative addresses are SP plus the operand, wrapped within bank 0.
LLE_INLINE Ea ea_sr(LleCpu* c) { return ea_bank0(uint32_t(c->sp) + fetch8(c)); }
LLE_INLINE Ea ea_srindy(LleCpu* c) {
  const uint16_t p = rd_ptr16(c, uint32_t(c->sp) + fetch8(c));
  return ea_data(((uint32_t(c->db) << 16) | p) + c->y);
}
LLE_INLINE Ea ea_abs(LleCpu* c) { return ea_data((uint32_t(c->db) << 16) | fetch16(c)); }
template <bool kRead>
LLE_INLINE Ea ea_absidx(LleCpu* c, uint16_t index) {
  const uint16_t base = fetch16(c);
  // Same rule as (dp),y: base $12F0 with X=$20 and 8-bit index costs one cycle more, and with a
  // 16-bit index the cycle is always added.
  if (kRead && (!c->xf || (base & 0xFF) + index > 0xFF)) c->cycles++;
  return ea_data(((uint32_t(c->db) << 16) | base) + index);
}
LLE_INLINE Ea ea_long(LleCpu* c) {
  // Operand order is low word, then bank byte.
  const uint32_t lo = fetch16(c);
  return ea_data(lo | (uint32_t(fetch8(c)) << 16));
}
LLE_INLINE Ea ea_longx(LleCpu* c) {
  const uint32_t lo = fetch16(c);
  return ea_data((lo | (uint32_t(fetch8(c)) << 16)) + c->x);
}

// ---- operand access at the register widths ------------------------------------------------

LLE_INLINE uint16_t rd_m(LleCpu* c, Ea e) {
  // At 8 bits only lo is read; at 16 bits one cycle is added and the word read uses both
  // addresses.
  if (c->mf) return rd(c, e.lo);
  c->cycles++;
  return rd16(c, e);
}
LLE_INLINE uint16_t rd_x(LleCpu* c, Ea e) {
  if (c->xf) return rd(c, e.lo);
  c->cycles++;
  return rd16(c, e);
}
LLE_INLINE uint16_t imm_m(LleCpu* c) {
  // The immediate operand's length follows m, so PC moves one or two bytes; the decoder outside
  // must agree with the flag at run time.
  if (c->mf) return fetch8(c);
  c->cycles++;
  return fetch16(c);
}
LLE_INLINE uint16_t imm_x(LleCpu* c) {
  if (c->xf) return fetch8(c);
  c->cycles++;
  return fetch16(c);
}
LLE_INLINE void wr_m(LleCpu* c, Ea e, uint16_t v) {
  // A 16-bit store writes low byte first (order 0) and costs one cycle more.
  if (c->mf) {
    wr(c, e.lo, uint8_t(v));
  } else {
    c->cycles++;
    wr16(c, e, v, 0);
  }
}
LLE_INLINE void wr_x(LleCpu* c, Ea e, uint16_t v) {
  if (c->xf) {
    wr(c, e.lo, uint8_t(v));
  } else {
    c->cycles++;
    wr16(c, e, v, 0);
  }
}

// ---- accumulator instructions ------------------------------------------------------------

LLE_INLINE void set_a(LleCpu* c, uint32_t r) {
  // With an 8-bit accumulator the high byte B is kept: A=$12FF with result $100 gives A=$1200 and
  // Z=1.
  if (c->mf) {
    c->a = uint16_t((c->a & 0xFF00) | (r & 0xFF));
    nz8(c, r);
  } else {
    c->a = uint16_t(r);
    nz16(c, r);
  }
}
LLE_INLINE void op_ora(LleCpu* c, uint16_t v) { set_a(c, c->a | v); }
LLE_INLINE void op_and(LleCpu* c, uint16_t v) { set_a(c, c->a & v); }
LLE_INLINE void op_eor(LleCpu* c, uint16_t v) { set_a(c, c->a ^ v); }
LLE_INLINE void op_lda(LleCpu* c, uint16_t v) { set_a(c, v); }
LLE_INLINE void op_adc(LleCpu* c, uint16_t v) {
  AluFlags f;
  if (c->mf) {
    // The helper receives the whole A but its 8-bit result replaces only the low byte; D selects
    // decimal arithmetic inside the helper.
    c->a = uint16_t((c->a & 0xFF00) | alu_adc8(c->a, v, c->c, c->d, &f));
  } else {
    c->a = alu_adc16(c->a, v, c->c, c->d, &f);
  }
  c->c = f.c;
  c->z = f.z;
  c->v = f.v;
  c->n = f.n;
}
LLE_INLINE void op_sbc(LleCpu* c, uint16_t v) {
  AluFlags f;
  if (c->mf) {
    c->a = uint16_t((c->a & 0xFF00) | alu_sbc8(c->a, v, c->c, c->d, &f));
  } else {
    c->a = alu_sbc16(c->a, v, c->c, c->d, &f);
  }
  c->c = f.c;
  c->z = f.z;
  c->v = f.v;
  c->n = f.n;
}
LLE_INLINE void op_cmp(LleCpu* c, uint16_t v) {
  AluFlags f;
  // Compares set C, Z and N only; V and A are unchanged.
  if (c->mf) alu_cmp8(c->a, v, &f);
  else alu_cmp16(c->a, v, &f);
  c->c = f.c;
  c->z = f.z;
  c->n = f.n;
}
LLE_INLINE void op_bit(LleCpu* c, uint16_t v) {
  AluFlags f;
  if (c->mf) alu_bit8(c->a, v, &f);
  else alu_bit16(c->a, v, &f);
  c->z = f.z;
  c->n = f.n;
  c->v = f.v;
}
LLE_INLINE void op_cpx(LleCpu* c, uint16_t reg, uint16_t v) {
  AluFlags f;
  // Width follows x, not m, for CPX and CPY.
  if (c->xf) alu_cmp8(reg, v, &f);
  else alu_cmp16(reg, v, &f);
  c->c = f.c;
  c->z = f.z;
  c->n = f.n;
}
LLE_INLINE uint16_t set_index(LleCpu* c, uint32_t r) {
  // Example with 8-bit index: INX from $FF gives $100, truncated to $00, with Z=1.
  if (c->xf) {
    nz8(c, r);
    return uint16_t(r & 0xFF);
  }
  nz16(c, r);
  return uint16_t(r);
}

// ---- read-modify-write -------------------------------------------------------------------

enum RmwKind { kAsl, kLsr, kRol, kRor, kInc, kDec, kTsb, kTrb };

template <int K>
LLE_INLINE uint16_t rmw_apply(LleCpu* c, uint16_t v, bool wide) {
  uint32_t r = 0;
  switch (K) {
    case kAsl: r = wide ? alu_asl16(v, &c->c) : alu_asl8(v, &c->c); break;
    case kLsr: r = wide ? alu_lsr16(v, &c->c) : alu_lsr8(v, &c->c); break;
    case kRol: r = wide ? alu_rol16(v, &c->c) : alu_rol8(v, &c->c); break;
    case kRor: r = wide ? alu_ror16(v, &c->c) : alu_ror8(v, &c->c); break;
    case kInc: r = uint32_t(v) + 1; break;
    case kDec: r = uint32_t(v) - 1; break;
    // TSB and TRB return early so the N/Z update below does not run for them.
    case kTsb: return wide ? alu_tsb16(c->a, v, &c->z) : alu_tsb8(c->a, v, &c->z);
    case kTrb: return wide ? alu_trb16(c->a, v, &c->z) : alu_trb8(c->a, v, &c->z);
  }
  if (wide) nz16(c, r);
  else nz8(c, r);
  return uint16_t(r);
}

template <int K>
LLE_INLINE void rmw_mem(LleCpu* c, Ea e) {
  // 8-bit: one read, one write of lo.
  if (c->mf) {
    const uint8_t v = rd(c, e.lo);
    wr(c, e.lo, uint8_t(rmw_apply<K>(c, v, false)));
  } else {
    // A 16-bit read-modify-write costs two more cycles and writes back high byte first (order 1).
    c->cycles += 2;
    const uint16_t v = rd16(c, e);
    wr16(c, e, rmw_apply<K>(c, v, true), 1);
  }
}

template <int K>
LLE_INLINE void rmw_acc(LleCpu* c) {
  if (c->mf) {
    // Only the low byte is operated on; the high byte of A is kept.
    c->a = uint16_t((c->a & 0xFF00) | (rmw_apply<K>(c, c->a & 0xFF, false) & 0xFF));
  } else {
    c->a = rmw_apply<K>(c, c->a, true);
  }
}

// ---- control -----------------------------------------------------------------------------

LLE_INLINE void branch(LleCpu* c, bool taken) {
  // The displacement is signed and added to PC after the operand, within the bank: PC $8010 with
  // $F0 lands at $8000. A taken branch adds one cycle.
  const int8_t disp = int8_t(fetch8(c));
  if (taken) {
    c->cycles++;
    c->pc = uint16_t(c->pc + disp);
  }
}

LLE_INLINE uint16_t rd_vector(LleCpu* c, uint16_t vec) {
  const uint16_t lo = rd(c, vec);
  return uint16_t(lo | (rd(c, uint16_t(vec + 1)) << 8));
}

// Interrupt entry: the native frame and the native vectors in both modes.
void enter_interrupt(LleCpu* c, uint16_t vec) {
  // Assigned rather than added: runOpcode zeroed cycles and returns right after this call, so an
  // interrupt entry reports 8 cycles.
  c->cycles = 7;
  // PB is pushed in both modes, followed by PC and then P.
  push8(c, c->pb);
  push16(c, c->pc);
  push8(c, get_p(c));
  c->cycles++;
  c->i = 1;
  c->d = 0;
  c->pb = 0;
  c->pc = rd_vector(c, vec);
}

void op_brk(LleCpu* c) {
  // pc-1 is the BRK opcode's own address, since the fetch already moved past it.
  if (c->brk_report && g_brk_reports < kBrkReportCap) {
    g_brk_reports++;
    fprintf(stderr,
            "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest that "
            "reaches BRK is off the rails\n",
            c->pb, uint16_t(c->pc - 1), c->mf, c->xf, c->e, c->sp);
  }
  // PC steps over the signature byte, so the pushed return address is the byte after it.
  c->pc = uint16_t(c->pc + 1);  // the signature byte
  // The emulation frame has no PB.
  if (!c->e) push8(c, c->pb);
  push16(c, c->pc);
  push8(c, uint8_t(get_p(c) | (c->e ? 0x10 : 0)));
  c->i = 1;
  c->d = 0;
  c->pb = 0;
  // Emulation uses the vector at $FFFE; native uses $FFE6 and one more cycle.
  if (c->e) {
    c->pc = rd_vector(c, 0xFFFE);
  } else {
    c->cycles++;
    c->pc = rd_vector(c, 0xFFE6);
  }
}

void op_cop(LleCpu* c) {
  // Like BRK, the signature byte is skipped; the frame always includes PB and the vector is always
  // $FFE4.
  c->pc = uint16_t(c->pc + 1);
  push8(c, c->pb);
  push16(c, c->pc);
  push8(c, get_p(c));
  c->cycles++;
  c->i = 1;
  c->d = 0;
  c->pb = 0;
  c->pc = rd_vector(c, 0xFFE4);
}

// MVN (step +1) and MVP (step -1): one byte per execution; the instruction repeats itself
// until A wraps from 0 to $FFFF.
LLE_INLINE void block_move(LleCpu* c, int step) {
  const uint8_t dst = fetch8(c);
  const uint8_t src = fetch8(c);
  // DB takes the destination bank and keeps it after the move.
  c->db = dst;
  const uint8_t v = rd(c, (uint32_t(src) << 16) | c->x);
  wr(c, (uint32_t(dst) << 16) | c->y, v);
  // X and Y wrap at 16 bits, or at 8 when x is set.
  c->x = uint16_t(c->x + step);
  c->y = uint16_t(c->y + step);
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
  // The old A is tested before the decrement; PC goes back three bytes to re-run the opcode.
  // Example: A=2 moves three bytes and ends with A=$FFFF.
  if (c->a-- != 0) c->pc = uint16_t(c->pc - 3);
}

}  // namespace

// ---- the step ----------------------------------------------------------------------------

#define ALU_READ_GROUP(B, FN)                                       \
  case (B) + 0x01: FN(c, rd_m(c, ea_dpindx(c))); break;             \
  case (B) + 0x03: FN(c, rd_m(c, ea_sr(c))); break;                 \
  case (B) + 0x05: FN(c, rd_m(c, ea_dp(c))); break;                 \
  case (B) + 0x07: FN(c, rd_m(c, ea_dpindlong(c))); break;          \
  case (B) + 0x09: FN(c, imm_m(c)); break;                          \
  case (B) + 0x0D: FN(c, rd_m(c, ea_abs(c))); break;                \
  case (B) + 0x0F: FN(c, rd_m(c, ea_long(c))); break;               \
  case (B) + 0x11: FN(c, rd_m(c, ea_dpindy<true>(c))); break;       \
  case (B) + 0x12: FN(c, rd_m(c, ea_dpind(c))); break;              \
  case (B) + 0x13: FN(c, rd_m(c, ea_srindy(c))); break;             \
  case (B) + 0x15: FN(c, rd_m(c, ea_dpx(c))); break;                \
  case (B) + 0x17: FN(c, rd_m(c, ea_dpindlongy(c))); break;         \
  case (B) + 0x19: FN(c, rd_m(c, ea_absidx<true>(c, c->y))); break; \
  case (B) + 0x1D: FN(c, rd_m(c, ea_absidx<true>(c, c->x))); break; \
  case (B) + 0x1F: FN(c, rd_m(c, ea_longx(c))); break;

// Only the shifts and rotates, at bases $00, $20, $40 and $60, share this opcode layout; INC, DEC,
// TSB and TRB are listed one by one.
#define RMW_GROUP(B, K)                                              \
  case (B) + 0x06: rmw_mem<K>(c, ea_dp(c)); break;                   \
  case (B) + 0x0E: rmw_mem<K>(c, ea_abs(c)); break;                  \
  case (B) + 0x16: rmw_mem<K>(c, ea_dpx(c)); break;                  \
  case (B) + 0x1E: rmw_mem<K>(c, ea_absidx<false>(c, c->x)); break;

namespace {

// One instruction. Instantiated once per opcode, so each instance is only its own case: the
// step calls it through a table and a simple instruction costs no more than its work.
template <int kOp>
void execute(LleCpu* c) {
  // op is a compile-time constant, so each instance keeps only its own case.
  constexpr uint8_t op = uint8_t(kOp);
  switch (op) {
    ALU_READ_GROUP(0x00, op_ora)
    ALU_READ_GROUP(0x20, op_and)
    ALU_READ_GROUP(0x40, op_eor)
    ALU_READ_GROUP(0x60, op_adc)
    ALU_READ_GROUP(0xA0, op_lda)
    ALU_READ_GROUP(0xC0, op_cmp)
    ALU_READ_GROUP(0xE0, op_sbc)

    // STA
    case 0x81: wr_m(c, ea_dpindx(c), c->a); break;
    case 0x83: wr_m(c, ea_sr(c), c->a); break;
    case 0x85: wr_m(c, ea_dp(c), c->a); break;
    case 0x87: wr_m(c, ea_dpindlong(c), c->a); break;
    case 0x8D: wr_m(c, ea_abs(c), c->a); break;
    case 0x8F: wr_m(c, ea_long(c), c->a); break;
    case 0x91: wr_m(c, ea_dpindy<false>(c), c->a); break;
    case 0x92: wr_m(c, ea_dpind(c), c->a); break;
    case 0x93: wr_m(c, ea_srindy(c), c->a); break;
    case 0x95: wr_m(c, ea_dpx(c), c->a); break;
    case 0x97: wr_m(c, ea_dpindlongy(c), c->a); break;
    case 0x99: wr_m(c, ea_absidx<false>(c, c->y), c->a); break;
    case 0x9D: wr_m(c, ea_absidx<false>(c, c->x), c->a); break;
    case 0x9F: wr_m(c, ea_longx(c), c->a); break;

    // STZ
    case 0x64: wr_m(c, ea_dp(c), 0); break;
    case 0x74: wr_m(c, ea_dpx(c), 0); break;
    case 0x9C: wr_m(c, ea_abs(c), 0); break;
    case 0x9E: wr_m(c, ea_absidx<false>(c, c->x), 0); break;

    // BIT
    case 0x24: op_bit(c, rd_m(c, ea_dp(c))); break;
    case 0x2C: op_bit(c, rd_m(c, ea_abs(c))); break;
    case 0x34: op_bit(c, rd_m(c, ea_dpx(c))); break;
    case 0x3C: op_bit(c, rd_m(c, ea_absidx<true>(c, c->x))); break;
    // Unlike the other BIT forms, N and V are left unchanged.
    case 0x89: {  // BIT # changes Z only
      const uint16_t v = imm_m(c);
      c->z = c->mf ? (c->a & v & 0xFF) == 0 : (c->a & v) == 0;
      break;
    }

    // Read-modify-write
    RMW_GROUP(0x00, kAsl)
    RMW_GROUP(0x20, kRol)
    RMW_GROUP(0x40, kLsr)
    RMW_GROUP(0x60, kRor)
    case 0xC6: rmw_mem<kDec>(c, ea_dp(c)); break;
    case 0xCE: rmw_mem<kDec>(c, ea_abs(c)); break;
    case 0xD6: rmw_mem<kDec>(c, ea_dpx(c)); break;
    case 0xDE: rmw_mem<kDec>(c, ea_absidx<false>(c, c->x)); break;
    case 0xE6: rmw_mem<kInc>(c, ea_dp(c)); break;
    case 0xEE: rmw_mem<kInc>(c, ea_abs(c)); break;
    case 0xF6: rmw_mem<kInc>(c, ea_dpx(c)); break;
    case 0xFE: rmw_mem<kInc>(c, ea_absidx<false>(c, c->x)); break;
    case 0x04: rmw_mem<kTsb>(c, ea_dp(c)); break;
    case 0x0C: rmw_mem<kTsb>(c, ea_abs(c)); break;
    case 0x14: rmw_mem<kTrb>(c, ea_dp(c)); break;
    case 0x1C: rmw_mem<kTrb>(c, ea_abs(c)); break;
    case 0x0A: rmw_acc<kAsl>(c); break;
    case 0x2A: rmw_acc<kRol>(c); break;
    case 0x4A: rmw_acc<kLsr>(c); break;
    case 0x6A: rmw_acc<kRor>(c); break;
    case 0x1A: rmw_acc<kInc>(c); break;
    case 0x3A: rmw_acc<kDec>(c); break;

    // Index registers
    case 0xA2: c->x = set_index(c, imm_x(c)); break;
    case 0xA6: c->x = set_index(c, rd_x(c, ea_dp(c))); break;
    case 0xAE: c->x = set_index(c, rd_x(c, ea_abs(c))); break;
    case 0xB6: c->x = set_index(c, rd_x(c, ea_dpy(c))); break;
    case 0xBE: c->x = set_index(c, rd_x(c, ea_absidx<true>(c, c->y))); break;
    case 0xA0: c->y = set_index(c, imm_x(c)); break;
    case 0xA4: c->y = set_index(c, rd_x(c, ea_dp(c))); break;
    case 0xAC: c->y = set_index(c, rd_x(c, ea_abs(c))); break;
    case 0xB4: c->y = set_index(c, rd_x(c, ea_dpx(c))); break;
    case 0xBC: c->y = set_index(c, rd_x(c, ea_absidx<true>(c, c->x))); break;
    case 0x86: wr_x(c, ea_dp(c), c->x); break;
    case 0x8E: wr_x(c, ea_abs(c), c->x); break;
    case 0x96: wr_x(c, ea_dpy(c), c->x); break;
    case 0x84: wr_x(c, ea_dp(c), c->y); break;
    case 0x8C: wr_x(c, ea_abs(c), c->y); break;
    case 0x94: wr_x(c, ea_dpx(c), c->y); break;
    case 0xE0: op_cpx(c, c->x, imm_x(c)); break;
    case 0xE4: op_cpx(c, c->x, rd_x(c, ea_dp(c))); break;
    case 0xEC: op_cpx(c, c->x, rd_x(c, ea_abs(c))); break;
    case 0xC0: op_cpx(c, c->y, imm_x(c)); break;
    case 0xC4: op_cpx(c, c->y, rd_x(c, ea_dp(c))); break;
    case 0xCC: op_cpx(c, c->y, rd_x(c, ea_abs(c))); break;
    case 0xE8: c->x = set_index(c, uint32_t(c->x) + 1); break;
    case 0xC8: c->y = set_index(c, uint32_t(c->y) + 1); break;
    case 0xCA: c->x = set_index(c, uint32_t(c->x) - 1); break;
    case 0x88: c->y = set_index(c, uint32_t(c->y) - 1); break;

    // Transfers
    case 0xAA: c->x = set_index(c, c->a); break;
    case 0xA8: c->y = set_index(c, c->a); break;
    case 0x8A: set_a(c, c->x); break;
    case 0x98: set_a(c, c->y); break;
    case 0x9B: c->y = set_index(c, c->x); break;
    case 0xBB: c->x = set_index(c, c->y); break;
    case 0xBA: c->x = set_index(c, c->sp); break;
    // In emulation the high byte of SP is forced to $01.
    case 0x9A: c->sp = c->e ? uint16_t(0x100 | (c->x & 0xFF)) : c->x; break;
    case 0x1B: c->sp = c->e ? uint16_t(0x100 | (c->a & 0xFF)) : c->a; break;
    // TSC, TCD and TDC move all 16 bits and set flags at 16 bits whatever m says.
    case 0x3B: c->a = c->sp; nz16(c, c->a); break;
    case 0x5B: c->dp = c->a; nz16(c, c->dp); break;
    case 0x7B: c->a = c->dp; nz16(c, c->a); break;
    // XBA swaps the bytes; the flags come from the new low byte, the former B.
    case 0xEB: c->a = uint16_t((c->a >> 8) | (c->a << 8)); nz8(c, c->a); break;

    // Stack
    case 0x48:
      if (c->mf) {
        push8(c, uint8_t(c->a));
      } else {
        c->cycles++;
        push16(c, c->a);
      }
      break;
    case 0x68:
      if (c->mf) {
        set_a(c, pull8(c));
      } else {
        c->cycles++;
        set_a(c, pull16(c));
      }
      break;
    case 0xDA:
    case 0x5A: {
      const uint16_t r = op == 0xDA ? c->x : c->y;
      if (c->xf) {
        push8(c, uint8_t(r));
      } else {
        c->cycles++;
        push16(c, r);
      }
      break;
    }
    case 0xFA:
    case 0x7A: {
      uint16_t r;
      if (c->xf) {
        r = set_index(c, pull8(c));
      } else {
        c->cycles++;
        r = set_index(c, pull16(c));
      }
      if (op == 0xFA) c->x = r;
      else c->y = r;
      break;
    }
    case 0x8B: push8(c, c->db); break;
    case 0xAB: c->db = pull8(c); nz8(c, c->db); break;
    case 0x4B: push8(c, c->pb); break;
    case 0x0B: push16(c, c->dp); break;
    case 0x2B: c->dp = pull16(c); nz16(c, c->dp); break;
    case 0x08: push8(c, get_p(c)); break;
    case 0x28: set_p(c, pull8(c)); break;
    case 0xF4: push16(c, fetch16(c)); break;
    // PEI pushes the word stored at the direct-page address, and the misaligned-D cycle applies.
    case 0xD4: push16(c, rd_ptr16(c, dp_base(c, fetch8(c)))); break;
    case 0x62: {
      const uint16_t disp = fetch16(c);
      // PER pushes the address after the operand plus the displacement, wrapped at 16 bits.
      push16(c, uint16_t(c->pc + disp));
      break;
    }

    // Jumps, calls and returns
    case 0x4C: c->pc = fetch16(c); break;
    case 0x5C: {
      const uint16_t lo = fetch16(c);
      // JML: PB changes as well as PC.
      c->pb = fetch8(c);
      c->pc = lo;
      break;
    }
    // JMP (abs) reads its pointer from bank 0.
    case 0x6C: c->pc = rd_ptr16(c, fetch16(c)); break;
    case 0x7C: {
      // The (abs,X) pointer is read from the program bank and both its bytes wrap within it.
      const uint32_t p = (fetch16(c) + c->x) & 0xFFFFu;
      const uint32_t bank = uint32_t(c->pb) << 16;
      const uint16_t lo = rd(c, bank | p);
      c->pc = uint16_t(lo | (rd(c, bank | ((p + 1) & 0xFFFFu)) << 8));
      break;
    }
    case 0xDC: {
      // JML [abs]: a 24-bit pointer read from bank 0 sets both PC and PB.
      const uint32_t t = rd_ptr24(c, fetch16(c));
      c->pc = uint16_t(t);
      c->pb = uint8_t(t >> 16);
      break;
    }
    case 0x20: {
      const uint16_t t = fetch16(c);
      // The pushed value is the address of the operand's last byte, and RTS adds 1: JSR at $8000
      // pushes $8002 and returns to $8003.
      push16(c, uint16_t(c->pc - 1));
      c->pc = t;
      break;
    }
    case 0x22: {
      const uint16_t lo = fetch16(c);
      // PB is pushed before the bank byte is fetched, so pc-1 below is the address of that bank
      // byte.
      push8(c, c->pb);
      const uint8_t bank = fetch8(c);
      push16(c, uint16_t(c->pc - 1));
      c->pb = bank;
      c->pc = lo;
      break;
    }
    case 0xFC: {
      const uint16_t operand = fetch16(c);
      // The return address is pushed before the pointer is read.
      push16(c, uint16_t(c->pc - 1));
      const uint32_t p = (operand + c->x) & 0xFFFFu;
      const uint32_t bank = uint32_t(c->pb) << 16;
      const uint16_t lo = rd(c, bank | p);
      c->pc = uint16_t(lo | (rd(c, bank | ((p + 1) & 0xFFFFu)) << 8));
      break;
    }
    case 0x60: c->pc = uint16_t(pull16(c) + 1); break;
    case 0x6B:
      c->pc = uint16_t(pull16(c) + 1);
      c->pb = pull8(c);
      break;
    // RTI pulls P first, so its mode rules apply at once, then PC, then PB.
    case 0x40:
      set_p(c, pull8(c));
      c->cycles++;
      c->pc = pull16(c);
      c->pb = pull8(c);
      break;
    case 0x00: op_brk(c); break;
    case 0x02: op_cop(c); break;

    // Branches
    case 0x10: branch(c, !c->n); break;
    case 0x30: branch(c, c->n); break;
    case 0x50: branch(c, !c->v); break;
    case 0x70: branch(c, c->v); break;
    case 0x90: branch(c, !c->c); break;
    case 0xB0: branch(c, c->c); break;
    case 0xD0: branch(c, !c->z); break;
    case 0xF0: branch(c, c->z); break;
    case 0x80: {
      const int8_t disp = int8_t(fetch8(c));
      c->pc = uint16_t(c->pc + disp);
      break;
    }
    case 0x82: {
      const uint16_t disp = fetch16(c);
      c->pc = uint16_t(c->pc + disp);
      break;
    }

    // Status
    case 0x18: c->c = 0; break;
    case 0x38: c->c = 1; break;
    case 0x58: c->i = 0; break;
    case 0x78: c->i = 1; break;
    case 0xD8: c->d = 0; break;
    case 0xF8: c->d = 1; break;
    case 0xB8: c->v = 0; break;
    case 0xC2: {
      // REP: every bit set in the operand is cleared in P, then set_p applies the mode rules, so
      // in emulation m and x stay 1.
      const uint8_t m = fetch8(c);
      set_p(c, uint8_t(get_p(c) & ~m));
      break;
    }
    case 0xE2: {
      const uint8_t m = fetch8(c);
      set_p(c, uint8_t(get_p(c) | m));
      break;
    }
    case 0xFB: {
      // XCE swaps C and E, then reloads P so that entering emulation forces m and x to 1, puts SP
      // in page 1 and truncates X and Y.
      const uint8_t t = c->c;
      c->c = c->e;
      c->e = t;
      set_p(c, get_p(c));
      break;
    }

    // Block moves
    case 0x54: block_move(c, 1); break;
    case 0x44: block_move(c, -1); break;

    // The rest
    case 0xCB: c->waiting = 1; break;
    case 0xDB: c->stopped = 1; break;
    // WDM skips its operand byte.
    case 0x42: c->pc = uint16_t(c->pc + 1); break;
    case 0xEA: break;
  }
}

using ExecuteFn = void (*)(LleCpu*);

// Builds the 256 handlers at compile time, one instance of execute per index.
template <size_t... K>
constexpr std::array<ExecuteFn, sizeof...(K)> make_table(std::index_sequence<K...>) {
  return {&execute<int(K)>...};
}
// Indexed by opcode byte; runOpcode calls through it with no switch of its own.
constexpr std::array<ExecuteFn, 256> kExecute = make_table(std::make_index_sequence<256>{});

}  // namespace

uint32_t runOpcode(LleCpu* c) {
  // Zeroed first so every early return below reports its own fixed count.
  c->cycles = 0;
  uint32_t pending;
  // One four-byte load of irq_wanted, nmi_wanted, waiting and stopped; memcpy keeps the read well
  // defined, and any non-zero byte leads into the slow path.
  memcpy(&pending, reinterpret_cast<const unsigned char*>(c) + offsetof(LleCpu, irq_wanted), sizeof pending);
  if (pending) {
    // A stopped core reports one cycle per call, whatever is requested.
    if (c->stopped) {
      c->cycles = 1;
      return 1;
    }
    if (c->waiting) {
      // With no NMI or IRQ request the wait continues at one cycle per call.
      if (!c->nmi_wanted && !c->irq_wanted) {
        c->cycles = 1;
        return 1;
      }
      // Any request ends the wait, also an IRQ while I is set (then the next instruction runs).
      c->waiting = 0;
    }
    // NMI comes before IRQ and ignores I.
    if (c->nmi_wanted) {
      c->nmi_wanted = 0;
      enter_interrupt(c, 0xFFEA);
      return c->cycles;
    }
    if (!c->i && c->irq_wanted) {
      c->irq_wanted = 0;
      enter_interrupt(c, 0xFFEE);
      return c->cycles;
    }
  }

  const uint8_t op = fetch8(c);
  // Base cycles come from the table; the handler adds the width, page, direct-page and branch
  // extras on top.
  c->cycles = lle_cycle_table[op];
  kExecute[op](c);
  g_total_steps++;
  g_total_cycles += c->cycles;
  return c->cycles;
}

// ---- record, reset, state ----------------------------------------------------------------

LleCpu* lle_cpu_create(void* owner, LleRead8Fn read8, LleWrite8Fn write8) {
  // calloc leaves the word hooks null and every register zero; PC is loaded only by lle_cpu_reset,
  // which needs read8.
  LleCpu* c = static_cast<LleCpu*>(calloc(1, sizeof(LleCpu)));
  if (!c) {
    // Returns null after printing; the caller must check.
    fprintf(stderr, "[lle] cannot allocate a 65816 core record (%zu bytes)\n", sizeof(LleCpu));
    return nullptr;
  }
  c->owner = owner;
  c->read8 = read8;
  c->write8 = write8;
  c->brk_report = 1;
  return c;
}

void lle_cpu_destroy(LleCpu* cpu) { free(cpu); }

void lle_cpu_reset(LleCpu* c) {
  c->a = c->x = c->y = c->dp = 0;
  c->pb = c->db = 0;
  c->sp = 0x0100;
  c->c = c->z = c->v = c->n = 0;
  c->i = 1;
  c->d = 0;
  c->xf = c->mf = c->e = 1;
  c->irq_wanted = c->nmi_wanted = c->waiting = c->stopped = 0;
  c->cycles = 0;
  // PC comes from the reset vector at $FFFC/$FFFD in bank 0; PB is 0.
  const uint16_t lo = c->read8(c->owner, 0xFFFC);
  c->pc = uint16_t(lo | (c->read8(c->owner, 0xFFFD) << 8));
}

uint8_t lle_cpu_get_p(const LleCpu* cpu) { return get_p(cpu); }
void lle_cpu_set_p(LleCpu* cpu, uint8_t p) { set_p(cpu, p); }

void lle_cpu_state(LleCpu* c, StateStream* s) {
  // The buffer must hold at least 28 bytes: six little-endian words, then sixteen flag bytes from
  // offset 12.
  uint8_t b[kLleStateBytes];
  const uint16_t words[6] = {c->a, c->x, c->y, c->sp, c->pc, c->dp};
  for (int k = 0; k < 6; k++) {
    b[2 * k] = uint8_t(words[k]);
    b[2 * k + 1] = uint8_t(words[k] >> 8);
  }
  const uint8_t bytes[16] = {c->pb, c->db, c->c, c->z, c->v, c->n, c->i, c->d,
                             c->xf, c->mf, c->e, c->irq_wanted, c->nmi_wanted, c->waiting, c->stopped,
                             c->brk_report};
  memcpy(b + 12, bytes, sizeof bytes);
  // The same buffer is written out when saving and filled in when loading.
  s->transfer(s, b, sizeof b);
  // Nothing is applied when saving, after a failed transfer, or for a stream of the
  // kStateStreamDry kind, so a short or broken load leaves the core unchanged.
  if (!state_stream_reading(s) || s->failed || s->kind == kStateStreamDry) return;

  // Apply only a block that arrived whole; flag bytes count as set when non-zero, and the mode
  // rules hold afterwards whatever the block said.
  uint16_t w[6];
  for (int k = 0; k < 6; k++) w[k] = uint16_t(b[2 * k] | (b[2 * k + 1] << 8));
  c->a = w[0];
  c->x = w[1];
  c->y = w[2];
  c->sp = w[3];
  c->pc = w[4];
  c->dp = w[5];
  const uint8_t* f = b + 12;
  c->pb = f[0];
  c->db = f[1];
  c->c = f[2] != 0;
  c->z = f[3] != 0;
  c->v = f[4] != 0;
  c->n = f[5] != 0;
  c->i = f[6] != 0;
  c->d = f[7] != 0;
  c->xf = f[8] != 0;
  c->mf = f[9] != 0;
  c->e = f[10] != 0;
  c->irq_wanted = f[11] != 0;
  c->nmi_wanted = f[12] != 0;
  c->waiting = f[13] != 0;
  c->stopped = f[14] != 0;
  c->brk_report = f[15] != 0;
  // The same mode rules as set_p, so a loaded block cannot leave 16-bit registers in emulation or
  // stale high bytes in X and Y.
  if (c->e) {
    c->mf = c->xf = 1;
    c->sp = uint16_t(0x100 | (c->sp & 0xFF));
  }
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
}

void lle_cpu_set_brk_report(LleCpu* cpu, int on) {
  // A null core is ignored.
  if (cpu) cpu->brk_report = on ? 1 : 0;
}

// Totals for all cores together; see the note on g_total_steps.
uint64_t lle_total_steps() { return g_total_steps; }
uint64_t lle_total_cycles() { return g_total_cycles; }

uint64_t monotonic_ns() {
  using clock = std::chrono::steady_clock;
  // Steady-clock time since the clock's own epoch; only differences between calls carry meaning.
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count());
}
