// The DSP-1's signal processor core: one 24-bit instruction per cycle, four classes (ALU and
// move, the same with a return, jumps, load immediate), and the multiplier, whose outputs M and
// N follow K x L after every instruction.
#include "console/coprocessors/dsp1.h"

namespace {

// Source 8 reads DR and also raises RQM to request the host's next transfer; source 9 reads DR
// without that. Source 7 yields 0x7FFF or 0x8000 depending on A's S1 flag. Source 15 reads RAM at
// DP.
uint16_t read_source(Dsp1State* d, unsigned src) {
  switch (src) {
    case 0: return d->trb;
    case 1: return d->a;
    case 2: return d->b;
    case 3: return d->tr;
    case 4: return d->dp;
    case 5: return d->rp;
    case 6: return d->data_rom[d->rp & 0x3FF];
    case 7: return d->fa.s1 ? 0x7FFF : 0x8000;
    case 8: d->sr[kDsp1RQM] = 1; return d->dr;
    case 9: return d->dr;
    case 10: return dsp1_status_word(d);
    case 11:
    case 12: return d->si;
    case 13: return d->k;
    case 14: return d->l;
    default: return d->ram[d->dp & 0xFF];
  }
}

// Destination 0 discards the value. DP is cut to 8 bits and RP to 10 bits. A move into DR raises
// RQM.
void store(Dsp1State* d, unsigned dst, uint16_t v) {
  switch (dst) {
    case 0: break;
    case 1: d->a = v; break;
    case 2: d->b = v; break;
    case 3: d->tr = v; break;
    case 4: d->dp = v & 0xFF; break;
    case 5: d->rp = v & 0x3FF; break;
    case 6: d->dr = v; d->sr[kDsp1RQM] = 1; break;
    case 7: {
      // RQM and DRS belong to the port: a move into the status register leaves them alone.
      static const uint8_t kBit[kDsp1StatusBits] = {0, 1, 7, 8, 9, 10, 11, 12, 13, 14, 15};
      for (int i = 0; i < kDsp1StatusBits; i++)
        if (0x6F83 >> kBit[i] & 1) d->sr[i] = v >> kBit[i] & 1;
      break;
    }
    case 8:
    case 9: d->so = v; break;
    case 10: d->k = v; break;
    // Destination 11 loads K and also loads L from the data ROM at RP. Destination 12 loads L and
    // takes K from RAM at DP with bit 6 forced on: DP 0x05 reads ram[0x45].
    case 11: d->k = v; d->l = d->data_rom[d->rp & 0x3FF]; break;
    case 12: d->l = v; d->k = d->ram[(d->dp | 0x40) & 0xFF]; break;
    case 13: d->l = v; break;
    case 14: d->trb = v; break;
    default: d->ram[d->dp & 0xFF] = v; break;
  }
}

// op 0 means no ALU operation. acc picks A or B along with its flags, but the carry-in comes from
// the other accumulator's flags. psel picks P: RAM at DP, the value being moved, M or N.
void alu(Dsp1State* d, unsigned op, unsigned acc, unsigned psel, uint16_t moved) {
  if (!op) return;
  uint16_t& q = acc ? d->b : d->a;
  Dsp1Flags& f = acc ? d->fb : d->fa;
  const unsigned carry_in = (acc ? d->fa : d->fb).c;
  uint32_t p;
  switch (psel) {
    case 0: p = d->ram[d->dp & 0xFF]; break;
    case 1: p = moved; break;
    case 2: p = d->m; break;
    default: p = d->n; break;
  }
  // The work is done in 32 bits, so bit 16 of r shows an add's carry. For subtracts, carry is the
  // borrow x < p.
  const uint32_t x = q;
  uint32_t r = 0;
  bool arith = false, sub = false;
  switch (op) {
    case 1: r = x | p; break;
    case 2: r = x & p; break;
    case 3: r = x ^ p; break;
    case 4: r = x - p; arith = sub = true; break;
    case 5: r = x + p; arith = true; break;
    // With the carry added into P, P can reach 0x10000. x < p still reports the borrow, while pv,
    // cut back to 16 bits, feeds the overflow test.
    case 6: p += carry_in; r = x - p; arith = sub = true; break;
    case 7: p += carry_in; r = x + p; arith = true; break;
    case 8: p = 1; r = x - 1; arith = sub = true; break;
    case 9: p = 1; r = x + 1; arith = true; break;
    case 10: r = ~x; break;
    // Op 11 shifts right and keeps the sign bit. Op 12 shifts left with the carry in, ops 13 and
    // 14 shift in ones, and op 15 swaps the bytes.
    case 11: r = (x >> 1) | (x & 0x8000); break;
    case 12: r = (x << 1) | carry_in; break;
    case 13: r = (x << 2) | 3; break;
    case 14: r = (x << 4) | 15; break;
    default: r = (x >> 8) | (x << 8); break;
  }
  const uint16_t res = (uint16_t)r;
  const uint8_t old_ov1 = f.ov1;
  f.s0 = res >> 15;
  f.z = res == 0;
  // S1 copies S0 only while OV1 was clear, so it keeps the sign from the moment OV1 was first set.
  if (!old_ov1) f.s1 = f.s0;
  if (arith) {
    // The carry-in of SBB and ADC is folded into P above, so one rule covers all six.
    const uint16_t pv = (uint16_t)p;
    // A subtract overflows when x and P differ in sign and the result's sign differs from x. An
    // add overflows when the result's sign differs from both operands. For example, 0x7FFF + 1 =
    // 0x8000 sets OV0 and leaves C clear.
    f.ov0 = sub ? ((x ^ pv) & (x ^ res) & 0x8000) != 0 : ((x ^ res) & (pv ^ res) & 0x8000) != 0;
    f.c = sub ? x < p : r > 0xFFFF;
    // If OV0 sets while OV1 was already set, OV1 stays set only when S0 equals the saved S1.
    // Otherwise OV1 becomes OV0 or its old value.
    if (f.ov0 && old_ov1) f.ov1 = f.s0 == f.s1;
    else f.ov1 = f.ov0 || old_ov1;
  } else {
    // Logic ops and rotates clear both overflow flags. Carry receives the bit shifted out by ops
    // 11 and 12, and is 0 for the rest.
    f.c = op == 11 ? x & 1 : op == 12 ? x >> 15 : 0;
    f.ov0 = f.ov1 = 0;
  }
  q = res;
}

// Fields by bit position: destination 0-3, source 4-7, RP decrement 8, DP xor 9-12, DP adjust
// 13-14, accumulator 15, op 16-19, P select 20-21. The store runs after the ALU, so a move into
// the same accumulator replaces the ALU result.
void exec_op(Dsp1State* d, uint32_t w) {
  const unsigned dst = w & 15;
  const uint16_t moved = read_source(d, w >> 4 & 15);
  alu(d, w >> 16 & 15, w >> 15 & 1, w >> 20 & 3, moved);
  store(d, dst, moved);
  // When DP is the destination, the DP adjustments are skipped so the moved value stands. The
  // adjustment wraps inside the low nibble: DP 0x3F + 1 becomes 0x30.
  if (dst != 4) {
    switch (w >> 13 & 3) {
      case 1: d->dp = (d->dp & 0xF0) | ((d->dp + 1) & 0x0F); break;
      case 2: d->dp = (d->dp & 0xF0) | ((d->dp - 1) & 0x0F); break;
      case 3: d->dp &= 0xF0; break;
      default: break;
    }
    d->dp ^= (w >> 9 & 15) << 4;
  }
  // The RP decrement is skipped when RP was the destination, and it wraps from 0 to 0x3FF.
  if ((w >> 8 & 1) && dst != 5) d->rp = (d->rp - 1) & 0x3FF;
}

// Bit 2 of the code selects B's flags, bit 1 gives the expected value, and bits 3-8 pick the flag.
// For example, 0x08A tests A's Z == 1.
bool condition(const Dsp1State* d, unsigned code) {
  const Dsp1Flags& f = code & 4 ? d->fb : d->fa;
  const bool set = code & 2;
  switch (code & 0x1F8) {
    case 0x080: return f.c == set;
    case 0x088: return f.z == set;
    case 0x090: return f.ov0 == set;
    case 0x098: return f.ov1 == set;
    case 0x0A0: return f.s0 == set;
    case 0x0A8: return f.s1 == set;
    default: break;
  }
  switch (code) {
    // These rows test DP's low nibble, the serial acknowledges and RQM. Any other code is false.
    case 0x0B0: return (d->dp & 15) == 0;
    case 0x0B1: return (d->dp & 15) != 0;
    case 0x0B2: return (d->dp & 15) == 15;
    case 0x0B3: return (d->dp & 15) != 15;
    case 0x0B4: return !d->si_ack;
    case 0x0B6: return d->si_ack;
    case 0x0B8: return !d->so_ack;
    case 0x0BA: return d->so_ack;
    case 0x0BC: return !d->sr[kDsp1RQM];
    case 0x0BE: return d->sr[kDsp1RQM];
    default: return false;
  }
}

void exec_jp(Dsp1State* d, uint32_t w) {
  // The condition code takes bits 13-21 and the 11-bit target takes bits 2-12.
  const unsigned code = w >> 13 & 0x1FF;
  const uint16_t target = w >> 2 & 0x7FF;
  if (code == 0x000) {
    // Code 0 jumps to the address held in SO.
    d->pc = d->so & 0x7FF;
    return;
  }
  if (code == 0x100 || code == 0x101) {
    d->pc = target;
    return;
  }
  if (code == 0x140 || code == 0x141) {
    // The pushed PC has already been advanced past the call, so the return lands on the next
    // instruction. SP wraps at 16, overwriting the oldest entry.
    d->stack[d->sp] = d->pc;
    d->sp = (d->sp + 1) & 15;
    d->pc = target;
    return;
  }
  // Flag tests use only the even codes of the flag rows; odd codes there do nothing.
  if (code >= 0x080 && code < 0x0B0 && (code & 1)) return;
  if (code >= 0x080 && code < 0x0C0 && condition(d, code)) d->pc = target;
}

}  // namespace

// DRS shows in bit 12 only in 16-bit mode; with DRC set, it reads as 0.
uint16_t dsp1_status_word(const Dsp1State* d) {
  const uint8_t* s = d->sr;
  return (uint16_t)(s[kDsp1RQM] << 15 | s[kDsp1USF1] << 14 | s[kDsp1USF0] << 13 |
                    (s[kDsp1DRC] ? 0 : s[kDsp1DRS]) << 12 | s[kDsp1DMA] << 11 | s[kDsp1DRC] << 10 |
                    s[kDsp1SOC] << 9 | s[kDsp1SIC] << 8 | s[kDsp1EI] << 7 | s[kDsp1P1] << 1 | s[kDsp1P0]);
}

// PC is advanced before the instruction runs, so jumps and returns overwrite it, and calls push
// the following address.
void dsp1_step(Dsp1State* d) {
  const uint32_t w = d->program[d->pc & 0x7FF];
  d->pc = (d->pc + 1) & 0x7FF;
  switch (w >> 22 & 3) {
    case 0: exec_op(d, w); break;
    case 1:
      exec_op(d, w);
      // Class 1 runs the op, then pops the return address.
      d->sp = (d->sp - 1) & 15;
      d->pc = d->stack[d->sp] & 0x7FF;
      break;
    case 2: exec_jp(d, w); break;
    // Class 3 stores the 16 bits from bits 6-21 into the destination in bits 0-3.
    default: store(d, w & 15, (uint16_t)(w >> 6)); break;
  }
  // The signed K x L product is refreshed after every instruction, so the next one sees M and N
  // for the current K and L. For K = L = 0x4000, the product is 0x10000000, M is 0x2000 and N is
  // 0.
  const int32_t product = (int32_t)(int16_t)d->k * (int16_t)d->l;
  d->m = (uint16_t)(product >> 15);
  d->n = (uint16_t)((uint32_t)product << 1);
}
