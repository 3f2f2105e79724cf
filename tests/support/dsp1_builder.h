// A small assembler for DSP-1 test firmware: instruction words from their fields (ALU and move,
// return, jump, load immediate) laid into an 8,192-byte image in either byte order. No real
// firmware is used anywhere in the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dsp1b {

struct Op {
  unsigned p = 0, alu = 0, acc = 0, dpl = 0, dph = 0, rpdec = 0, src = 0, dst = 0;
};
inline uint32_t op(const Op& o) {
  return o.p << 20 | o.alu << 16 | o.acc << 15 | o.dpl << 13 | o.dph << 9 | o.rpdec << 8 | o.src << 4 | o.dst;
}
inline uint32_t rt(const Op& o) { return 1u << 22 | op(o); }
inline uint32_t jp(unsigned cond, unsigned target) { return 2u << 22 | cond << 13 | (target & 0x7FF) << 2; }
inline uint32_t ld(uint16_t value, unsigned dst) { return 3u << 22 | (uint32_t)value << 6 | dst; }
inline uint32_t mov(unsigned src, unsigned dst) { return op({0, 0, 0, 0, 0, 0, src, dst}); }

// Sources and destinations by name.
enum : unsigned { kTRB = 0, kA = 1, kB = 2, kTR = 3, kDP = 4, kRP = 5, kROM = 6, kDRSetRqm = 8, kDR = 9, kSR = 10, kK = 13, kL = 14, kRAM = 15 };
enum : unsigned { kToNone = 0, kToA = 1, kToB = 2, kToTR = 3, kToDP = 4, kToRP = 5, kToDR = 6, kToSR = 7, kToSO = 8, kToK = 10, kToL = 13, kToRAM = 15 };
enum : unsigned { kJmp = 0x100, kCall = 0x140, kJmpSO = 0x000, kIfRqm = 0x0BE, kIfNoRqm = 0x0BC };

inline std::vector<uint8_t> image(const std::vector<uint32_t>& program, const std::vector<uint16_t>& data = {},
                                  bool big_endian = false) {
  std::vector<uint8_t> img(8192, 0);
  for (size_t i = 0; i < program.size() && i < 2048; i++) {
    const uint32_t w = program[i];
    const uint8_t b[3] = {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16)};
    for (int j = 0; j < 3; j++) img[3 * i + j] = big_endian ? b[2 - j] : b[j];
  }
  for (size_t i = 0; i < data.size() && i < 1024; i++) {
    img[6144 + 2 * i + (big_endian ? 1 : 0)] = (uint8_t)data[i];
    img[6144 + 2 * i + (big_endian ? 0 : 1)] = (uint8_t)(data[i] >> 8);
  }
  return img;
}

// Reads two 16-bit words from the host, answers M then N of their product, and waits for the
// next pair. RQM high means "the port is yours": for a write before the input, for a read before
// each answer.
inline std::vector<uint32_t> multiply_firmware() {
  return {
      ld(0, kToNone),                                 // 0: a load-immediate first word tells the byte order
      mov(kDRSetRqm, kToNone),                        // 1: ready for the first word
      jp(kIfRqm, 2),                                  // 2: wait for the host's write
      mov(kDRSetRqm, kToK),                           // 3: K = first word; ask for the second
      jp(kIfRqm, 4),                                  // 4
      mov(kDR, kToL),                                 // 5: L = second word
      ld(0, kToA),                                    // 6
      op({2, 1, 0, 0, 0, 0, 0, 0}),                   // 7: A |= M
      mov(kA, kToDR),                                 // 8: DR = M, RQM up
      jp(kIfRqm, 9),                                  // 9: wait for the host's read
      ld(0, kToA),                                    // 10
      op({3, 1, 0, 0, 0, 0, 0, 0}),                   // 11: A |= N
      mov(kA, kToDR),                                 // 12: DR = N
      jp(kIfRqm, 13),                                 // 13
      mov(kDRSetRqm, kToNone),                        // 14: ready for the next pair
      jp(kJmp, 2),                                    // 15
  };
}

// The pairs the coproc_dsp1 cartridge feeds the multiply firmware, and the answers worked out
// here from the multiplier's definition: M = floor(x * y / 2^15), N = x * y * 2, both 16-bit.
struct Pair {
  uint16_t x, y, m, n;
};
inline Pair cartridge_pair(int i) {
  Pair p;
  p.x = (uint16_t)(0x1234 + 0x1357 * i);
  p.y = (uint16_t)(0xF00D - 0x0BAD * i);
  const int64_t product = (int64_t)(int16_t)p.x * (int16_t)p.y;
  p.m = (uint16_t)((product / 32768) - (product < 0 && product % 32768 ? 1 : 0));
  p.n = (uint16_t)(product * 2);
  return p;
}

}  // namespace dsp1b
