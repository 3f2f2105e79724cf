// A test-only S-DD1 compressor, written from the same public description as the decompressor
// and sharing none of its code: it runs the context model and the probability estimation
// forward over the known bits and writes, for every run a bits generator starts, the Golomb
// code word the decoder will read at that moment. Runs are resolved causally (a run of code
// number k ends at its less-probable symbol or after 2^k most-probable ones), so a code word's
// place in the stream is fixed when its run starts and its bits when the run ends.
#pragma once
#include <cstdint>
#include <vector>

namespace sdd1enc {

struct Evolution {
  uint8_t code_num, next_mps, next_lps;
};
inline const Evolution kEvolution[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},   {1, 8, 6},
    {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12}, {3, 15, 13}, {3, 16, 14},
    {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19}, {6, 22, 20}, {6, 23, 21}, {7, 24, 22},
    {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},  {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18},
    {7, 24, 22},
};

// One code word: its bits, most significant first.
struct Word {
  uint8_t length = 0;
  uint8_t bits = 0;
  bool done = false;
};

// Compresses data for the given bit-plane type (0-3) and context selector (0-3).
inline std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int type, int selector) {
  // The decoder's order of bits: pairs of bytes with their planes interleaved, or single bytes
  // low bit first.
  std::vector<uint8_t> order;
  if (type == 3) {
    for (uint8_t b : data)
      for (int i = 0; i < 8; i++) order.push_back(b >> i & 1);
  } else {
    for (size_t n = 0; n < data.size(); n += 2) {
      const uint8_t first = data[n], second = n + 1 < data.size() ? data[n + 1] : 0;
      for (int i = 7; i >= 0; i--) {
        order.push_back(first >> i & 1);
        order.push_back(second >> i & 1);
      }
    }
  }
  std::vector<Word> words;
  int open_word[8];
  uint32_t run_mps[8];
  for (int k = 0; k < 8; k++) open_word[k] = -1, run_mps[k] = 0;
  uint8_t status[32] = {}, mps[32] = {};
  uint16_t prev[8] = {};
  const uint8_t first_plane[4] = {1, 7, 3, 0};
  uint8_t plane = first_plane[type];
  for (uint32_t bit_number = 0; bit_number < order.size(); bit_number++) {
    switch (type) {
      case 0: plane ^= 1; break;
      case 1:
        plane ^= 1;
        if (!(bit_number & 0x7F)) plane = (uint8_t)((plane + 2) & 7);
        break;
      case 2:
        plane ^= 1;
        if (!(bit_number & 0x7F)) plane ^= 2;
        break;
      default: plane = bit_number & 7; break;
    }
    const uint16_t bits = prev[plane];
    uint8_t context = (uint8_t)((plane & 1) << 4);
    switch (selector) {
      case 0: context |= (uint8_t)(((bits & 0x01C0) >> 5) | (bits & 1)); break;
      case 1: context |= (uint8_t)(((bits & 0x0180) >> 5) | (bits & 1)); break;
      case 2: context |= (uint8_t)(((bits & 0x00C0) >> 5) | (bits & 1)); break;
      default: context |= (uint8_t)(((bits & 0x0180) >> 5) | (bits & 3)); break;
    }
    const uint8_t actual = order[bit_number];
    const uint8_t st = status[context];
    const uint8_t k = kEvolution[st].code_num;
    const bool lps = actual != mps[context];
    if (open_word[k] < 0) {  // the decoder reads this generator's next code word here
      open_word[k] = (int)words.size();
      words.push_back(Word{});
      run_mps[k] = 0;
    }
    bool end_of_run = false;
    Word& w = words[open_word[k]];
    if (lps) {
      // Flag 1, then k bits whose inverse, read in reverse, is the run of most-probable symbols.
      uint8_t reversed = 0;
      for (int i = 0; i < k; i++)
        if (run_mps[k] >> i & 1) reversed |= (uint8_t)(1u << (k - 1 - i));
      w.length = (uint8_t)(1 + k);
      w.bits = (uint8_t)(1u << k | (~reversed & ((1u << k) - 1)));
      w.done = true;
      end_of_run = true;
    } else if (++run_mps[k] == (1u << k)) {
      w.length = 1;
      w.bits = 0;
      w.done = true;
      end_of_run = true;
    }
    if (end_of_run) {
      open_word[k] = -1;
      if (lps) {
        if (!(st & 0xFE)) mps[context] ^= 1;
        status[context] = kEvolution[st].next_lps;
      } else {
        status[context] = kEvolution[st].next_mps;
      }
    }
    prev[plane] = (uint16_t)(prev[plane] << 1 | actual);
  }
  // Runs still open at the end: most-probable symbols only; the decoder stops before using them.
  for (Word& w : words)
    if (!w.done) w.length = 1, w.bits = 0;

  std::vector<uint8_t> out(1, (uint8_t)(type << 6 | selector << 4));
  uint32_t bit_pos = 4;
  for (const Word& w : words)
    for (int i = w.length - 1; i >= 0; i--) {
      if (bit_pos / 8 >= out.size()) out.push_back(0);
      if (w.bits >> i & 1) out[bit_pos / 8] |= (uint8_t)(0x80 >> (bit_pos & 7));
      bit_pos++;
    }
  out.push_back(0);  // the decoder looks one byte ahead
  return out;
}

}  // namespace sdd1enc
