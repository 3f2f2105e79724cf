// The S-DD1's decompressor: an input manager reading Golomb code words, eight bits generators
// (one per code number), probability estimation over 32 contexts driven by the 33-state
// evolution table, the context model choosing plane and context, and the output logic that
// packs decoded bits into bytes.
#include <cstdio>

#include "common/env.h"
#include "console/coprocessors/sdd1.h"

namespace {

struct Evolution {
  uint8_t code_num, next_mps, next_lps;
};
// State n: the code number its runs use, and the state after a run of most-probable symbols or
// after a less-probable one.
constexpr Evolution kEvolution[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},   {1, 8, 6},
    {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12}, {3, 15, 13}, {3, 16, 14},
    {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19}, {6, 22, 20}, {6, 23, 21}, {7, 24, 22},
    {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},  {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18},
    {7, 24, 22},
};

// Looks up the environment each time it is called. `init` calls it only for plain-array input,
// because a board input takes the flag cached in the board state.
bool trace_on() { return env_present("QUARTZLINE_SDD1_DEBUG"); }

// Input bytes: from the ROM through the board's mapping, or from a plain array.
struct Input {
  Sdd1State* board;
  const uint8_t* bytes;
  size_t size;
  uint32_t start;
  // With a board, the index is added to `start` and wrapped to 24 bits before going through the
  // board's ROM mapping. For example, start $FFFFFF and i=2 read $000001. Without a board, any
  // index past `size` reads 0.
  uint8_t at(uint32_t i) const {
    if (board) return sdd1_rom_read(board, (start + i) & 0xFFFFFF);
    return i < size ? bytes[i] : 0;
  }
};

struct Decoder {
  Input in;
  // Input manager.
  uint32_t byte_ptr;
  uint32_t bit_count;
  // Bits generators.
  uint8_t mps_count[8];
  uint8_t lps_ind[8];
  // Probability estimation.
  uint8_t status[32];
  uint8_t mps[32];
  // Context model.
  uint8_t planes_type, context_bits;
  uint8_t plane;
  uint32_t bit_number;
  uint16_t prev_bits[8];
  bool trace;

  void init() {
    // The first input byte is the stream header. Bits 7-6 give the plane layout and bits 5-4 the
    // context shape, and its low four bits are the first code bits. That is why `bit_count` starts
    // at 4 with `byte_ptr` at 0.
    const uint8_t head = in.at(0);
    byte_ptr = 0;
    bit_count = 4;
    for (int i = 0; i < 8; i++) mps_count[i] = lps_ind[i] = 0;
    for (int i = 0; i < 32; i++) status[i] = mps[i] = 0;
    planes_type = head & 0xC0;
    context_bits = head & 0x30;
    bit_number = 0;
    for (uint16_t& p : prev_bits) p = 0;
    // Each starting plane is one step before plane 0, so the first `model_bit` lands on plane 0.
    // For type $40, 7^1=6, and with `bit_number` 0 the +2 step gives (6+2)&7=0. For $80, 3^1=2,
    // then 2^2=0. For $00, 1^1=0. For $C0, the plane is set straight from `bit_number`.
    switch (planes_type) {
      case 0x00: plane = 1; break;
      case 0x40: plane = 7; break;
      case 0x80: plane = 3; break;
      default: plane = 0; break;
    }
    trace = in.board ? in.board->debug : trace_on();
  }

  // The next code word: its first bit is the flag; a set flag brings code_len more bits.
  uint8_t codeword(uint32_t code_len) {
    const uint8_t byte0 = in.at(byte_ptr);
    // Shifting by `bit_count` puts the next unread bit, the flag, at bit 7.
    uint8_t word = (uint8_t)(byte0 << bit_count);
    if (trace)
      fprintf(stderr, "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u codeword_partial=%02X\n",
              byte_ptr, byte0, bit_count, code_len, word);
    bit_count++;
    if (word & 0x80) {
      const uint8_t byte1 = in.at(byte_ptr + 1);
      // After the increment, the shift of 9-bit_count equals 8 minus the old bit count. The top
      // bits of the next byte therefore fill the low bits that the shift emptied, so `word` holds
      // eight consecutive stream bits starting at the flag.
      word = (uint8_t)(word | byte1 >> (9 - bit_count));
      bit_count += code_len;
      if (trace)
        fprintf(stderr, "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X ESCAPE\n", byte0,
                byte1, bit_count, code_len, word);
    } else if (trace) {
      fprintf(stderr, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X\n", byte0, bit_count, code_len,
              word);
    }
    // Before the step `bit_count` is at most 7, so the flag plus at most 7 extra bits reach at
    // most 15. Bit 3 is then set exactly when a byte boundary was crossed. For example, bit_count
    // 6 with k=3 gives 7+3=10, so `byte_ptr` moves on and 2 bits of the next byte are used.
    if (bit_count & 8) {
      byte_ptr++;
      bit_count &= 7;
    }
    return word;
  }

  // Generator k owns a pending run: `mps_count` zeros still to emit, then one 1 if `lps_ind` is
  // set. Only when both are spent does it read a code word with k extra bits. A clear flag means a
  // run of 2^k zeros with no 1; k=7 gives 128, which still fits. A set flag keeps the flag plus
  // the k bits, since k^7 equals 7-k for 0-7.
  uint8_t generator_bit(uint8_t k, bool* end_of_run) {
    if (trace)
      fprintf(stderr, "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u will_call_getRunCount=%u\n", k,
              mps_count[k], lps_ind[k], !(mps_count[k] || lps_ind[k]));
    if (!(mps_count[k] || lps_ind[k])) {
      const uint8_t word = codeword(k);
      if (word & 0x80) {
        lps_ind[k] = 1;
        const uint8_t index = (uint8_t)(word >> (k ^ 7));
        mps_count[k] = sdd1_run_count(index);
        if (trace)
          fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u (table_idx=%u)\n", k, word,
                  mps_count[k], index);
      } else {
        mps_count[k] = (uint8_t)(1u << k);
        if (trace)
          fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u\n", k, word, mps_count[k]);
      }
    }
    if (trace)
      fprintf(stderr, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u\n", k, mps_count[k], lps_ind[k]);
    uint8_t bit;
    if (mps_count[k]) {
      bit = 0;
      mps_count[k]--;
    } else {
      bit = 1;
      lps_ind[k] = 0;
    }
    if (trace)
      fprintf(stderr, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u\n", k, mps_count[k], lps_ind[k], bit);
    *end_of_run = !(mps_count[k] || lps_ind[k]);
    if (trace)
      fprintf(stderr, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u\n", k, mps_count[k],
              lps_ind[k], bit, (unsigned)*end_of_run);
    return bit;
  }

  // The generator yields 1 for the less-probable symbol, and XOR with the context's MPS turns it
  // into the real bit. `current_mps` is taken before any flip, so the returned bit uses the old
  // MPS.
  uint8_t estimated_bit(uint8_t context) {
    const uint8_t st = status[context];
    const uint8_t current_mps = mps[context];
    const uint8_t k = kEvolution[st].code_num;
    bool end_of_run = false;
    const uint8_t bit = generator_bit(k, &end_of_run);
    // The state moves only at a run's end. After a less-probable symbol in state 0 or 1, the MPS
    // also flips. For example, status 0 with MPS 0 and a run ending in 1 returns 1, sets MPS to 1
    // and moves to state 25.
    if (end_of_run) {
      if (bit) {
        if (!(st & 0xFE)) mps[context] ^= 1;
        status[context] = kEvolution[st].next_lps;
      } else {
        status[context] = kEvolution[st].next_mps;
      }
    }
    if (trace)
      fprintf(stderr, "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u endOfRun=%u\n", context, st,
              k, current_mps, bit, (unsigned)end_of_run);
    return bit ^ current_mps;
  }

  uint8_t model_bit() {
    // Plane order per layout. $00 alternates planes 0 and 1. $40 alternates within a pair and
    // moves to the next pair every 128 bits: 0/1, 2/3, 4/5, 6/7. $80 switches between pairs 0/1
    // and 2/3 every 128 bits. $C0 walks planes 0-7 one bit each.
    switch (planes_type) {
      case 0x00: plane ^= 1; break;
      case 0x40:
        plane ^= 1;
        if (!(bit_number & 0x7F)) plane = (uint8_t)((plane + 2) & 7);
        break;
      case 0x80:
        plane ^= 1;
        if (!(bit_number & 0x7F)) plane ^= 2;
        break;
      default: plane = bit_number & 7; break;
    }
    uint16_t& bits = prev_bits[plane];
    // The context is the plane's low bit at bit 4 plus at most four bits from that plane's earlier
    // decoded bits. For example, case $00 takes history bits 8-6 into bits 3-1 and bit 0 into bit
    // 0, so the context stays below 32, the size of `status` and `mps`.
    uint8_t context = (uint8_t)((plane & 1) << 4);
    switch (context_bits) {
      case 0x00: context |= (uint8_t)(((bits & 0x01C0) >> 5) | (bits & 0x0001)); break;
      case 0x10: context |= (uint8_t)(((bits & 0x0180) >> 5) | (bits & 0x0001)); break;
      case 0x20: context |= (uint8_t)(((bits & 0x00C0) >> 5) | (bits & 0x0001)); break;
      default: context |= (uint8_t)(((bits & 0x0180) >> 5) | (bits & 0x0003)); break;
    }
    const uint8_t bit = estimated_bit(context);
    if (trace)
      fprintf(stderr, "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u currBitplane=%u currContext=%u -> bit=%u\n",
              planes_type, context_bits, bit_number, plane, context, bit);
    // Only the latest 16 bits per plane are kept, and the context masks read at most bit 8 of
    // them.
    bits = (uint16_t)(bits << 1 | bit);
    bit_number++;
    return bit;
  }

  void run(uint8_t* out, uint32_t size) {
    // In the $C0 layout, bit m of each output byte comes from plane m, least significant first.
    if (planes_type == 0xC0) {
      for (uint32_t n = 0; n < size; n++) {
        uint8_t v = 0;
        for (uint8_t m = 1; m; m = (uint8_t)(m << 1))
          if (model_bit()) v |= m;
        out[n] = v;
      }
      return;
    }
    uint8_t second = 0;
    // Other layouts interleave bits MSB-first into two bytes. The even byte is written at once and
    // its partner on the next iteration. With an odd size, the final partner is decoded but not
    // stored.
    for (uint32_t n = 0; n < size; n++) {
      if (n & 1) {
        out[n] = second;
        continue;
      }
      uint8_t first = 0;
      second = 0;
      for (uint8_t m = 0x80; m; m >>= 1) {
        if (model_bit()) first |= m;
        if (model_bit()) second |= m;
      }
      out[n] = first;
    }
  }
};

}  // namespace

// Index 1 followed by k bits b: the run of most-probable symbols before the less-probable one is
// the k bits inverted and read in reverse order.
uint8_t sdd1_run_count(uint8_t index) {
  // Index 0 or 1 carries no bits after the leading 1, so the run is 0. Otherwise, for example,
  // index 5 (101) has k=2 and bits 01. Inverted they are 10, and reversed they give 01, a run of
  // 1.
  if (index < 2) return 0;
  int k = 7;
  while (!(index >> k & 1)) k--;
  // The mask drops the leading 1, keeping only the k bits below it.
  const uint8_t inverted = (uint8_t)(~index & ((1u << k) - 1));
  uint8_t v = 0;
  for (int i = 0; i < k; i++)
    if (inverted >> i & 1) v |= (uint8_t)(1u << (k - 1 - i));
  return v;
}

// The decoder is value-initialized and `init` then reads the header from the first input byte. The
// returned address adds `byte_ptr`, which counts only bytes whose bits are all used. A byte the
// decoder has partly read is therefore where the returned address points.
uint32_t sdd1_decompress(Sdd1State* s, uint32_t source, uint8_t* out, uint32_t size) {
  Decoder d{};
  d.in = Input{s, nullptr, 0, source & 0xFFFFFF};
  d.init();
  d.run(out, size);
  return (source + d.byte_ptr) & 0xFFFFFF;
}

// Same path as `sdd1_decompress`, but the array starts at index 0. The result is the raw
// `byte_ptr` with no 24-bit wrap.
uint32_t sdd1_decompress_bytes(const uint8_t* in, size_t in_size, uint8_t* out, uint32_t size) {
  Decoder d{};
  d.in = Input{nullptr, in, in_size, 0};
  d.init();
  d.run(out, size);
  return d.byte_ptr;
}
