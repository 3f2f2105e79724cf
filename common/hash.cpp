/*
 * Implements SHA-1, SHA-256 and CRC-32 over byte buffers. The two digests share md_run, which
 * feeds whole 64-byte blocks to the algorithm's block function and then builds the padded final
 * one or two blocks; each digest is written out big-endian word by word. CRC-32 picks a path on
 * each call. A table path takes eight bytes per step. On x86-64 with GCC or Clang, carry-less
 * multiply paths using 128-bit or 256-bit registers are chosen by input length, a settable limit,
 * and CPU feature checks that run once.
 */
#include "common/hash.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the callers pass 1, 5, 30 and 2 to 25.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// Both digests read their message words high byte first.
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Merkle-Damgard padding shared by both digests: remaining bytes, 0x80, zeros to 56 mod 64,
// then the bit length as a big-endian 64-bit number.
template <typename Block, typename State>
void md_run(State* state, const uint8_t* data, size_t len, Block block) {
  size_t full = len / 64;
  for (size_t i = 0; i < full; i++) block(state, data + i * 64);
  // The tail has room for two blocks because the 0x80 byte and the 8-byte length fit in one only
  // when fewer than 56 bytes remain. Example: len 60 puts 0x80 at byte 60 and the length in bytes
  // 120 to 127.
  uint8_t tail[128] = {};
  size_t rest = len % 64;
  if (rest) memcpy(tail, data + full * 64, rest);  // data may be null when len is 0
  tail[rest] = 0x80;
  size_t blocks = rest < 56 ? 1 : 2;
  uint64_t bits = (uint64_t)len * 8;
  // The low byte of the bit count goes last. Example: len 3 gives 24 bits, stored as 24 in
  // tail[63].
  for (int i = 0; i < 8; i++) tail[blocks * 64 - 1 - i] = (uint8_t)(bits >> (8 * i));
  for (size_t i = 0; i < blocks; i++) block(state, tail + i * 64);
}

// Eight tables: table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are
// folded in per step (save states of several hundred KiB are checked on every load).
struct CrcTable {
  uint32_t v[8][256];
  // Row 0 is the bytewise table; row k is row k-1 pushed through one more zero byte, which is what
  // the eight-byte loop needs.
  CrcTable() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[0][i] = c;
    }
    for (int k = 1; k < 8; k++)
      for (uint32_t i = 0; i < 256; i++) v[k][i] = v[0][v[k - 1][i] & 0xFF] ^ (v[k - 1][i] >> 8);
  }
};

// Built once, on first use (a function-local static is initialised exactly once).
const CrcTable& crc_tables() {
  static const CrcTable table;
  return table;
}

}  // namespace

// Expands 16 message words to 80 and runs four groups of 20 rounds, each group with its own mixing
// function and constant. The result is added into h, so successive blocks chain.
void sha1_block(uint32_t h[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++) w[i] = be32(block + 4 * i);
  for (int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
    else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
    else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
    else { f = b ^ c ^ d; k = 0xCA62C1D6; }
    uint32_t t = rol(a, 5) + f + e + k + w[i];
    e = d; d = c; c = rol(b, 30); b = a; a = t;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

void sha1_digest(const void* data, size_t len, uint8_t out[20]) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  md_run(h, static_cast<const uint8_t*>(data), len, [](uint32_t* s, const uint8_t* b) { sha1_block(s, b); });
  // Each state word is written high byte first, so out[0] to out[3] come from h[0].
  for (int i = 0; i < 20; i++) out[i] = (uint8_t)(h[i / 4] >> (24 - 8 * (i % 4)));
}

// Expands to 64 words with the two sigma mixes, runs 64 rounds over eight working words, and adds
// them back into h.
void sha256_block(uint32_t h[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++) w[i] = be32(block + 4 * i);
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; i++) {
    uint32_t S1 = ror(e, 6) ^ ror(e, 11) ^ ror(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = hh + S1 + ch + kSha256K[i] + w[i];
    uint32_t S0 = ror(a, 2) ^ ror(a, 13) ^ ror(a, 22);
    uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = S0 + mj;
    // Each round shifts all eight words down one place; only e and a take new values.
    hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

void sha256_digest(const void* data, size_t len, uint8_t out[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  md_run(h, static_cast<const uint8_t*>(data), len, [](uint32_t* s, const uint8_t* b) { sha256_block(s, b); });
  for (int i = 0; i < 32; i++) out[i] = (uint8_t)(h[i / 4] >> (24 - 8 * (i % 4)));
}

namespace {

// Takes eight bytes per step. The first four bytes are xored with the crc, low byte first, and the
// byte that comes earliest is looked up in row 7, since it has the most bytes still to pass. Fewer
// than eight leftover bytes go one at a time through row 0.
uint32_t crc32_update_tables(uint32_t crc, const uint8_t* p, size_t len) {
  const CrcTable& t = crc_tables();
  for (; len >= 8; len -= 8, p += 8) {
    uint32_t lo = crc ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
    crc = t.v[7][lo & 0xFF] ^ t.v[6][lo >> 8 & 0xFF] ^ t.v[5][lo >> 16 & 0xFF] ^ t.v[4][lo >> 24] ^
          t.v[3][hi & 0xFF] ^ t.v[2][hi >> 8 & 0xFF] ^ t.v[1][hi >> 16 & 0xFF] ^ t.v[0][hi >> 24];
  }
  for (; len > 0; --len, ++p) crc = t.v[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QL_CRC_FOLD 1

// Carry-less multiplication folds the message 16 bytes at a time: a 128-bit block D bits ahead of
// the next one is replaced by its two 64-bit halves times x^(D+32) and x^(D-32) modulo the
// polynomial (bit-reflected, as the CRC is), which leaves the remainder unchanged. Four blocks
// travel in parallel (D = 512), then fold into one (D = 128); the last block and the tail go
// through the tables from a zero register.
constexpr uint64_t kFold512Lo = 0x154442BD4, kFold512Hi = 0x1C6E41596;  // x^544, x^480
constexpr uint64_t kFold128Lo = 0x1751997D0, kFold128Hi = 0x0CCAA009E;  // x^160, x^96

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Needs len of at least 64, because four 16-byte blocks are loaded before any check. The starting
// crc is xored into the low 32 bits of the first block.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_update_fold(uint32_t crc, const uint8_t* p, size_t len) {
  auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128((int)crc));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  len -= 64;
  const __m128i k4 = _mm_set_epi64x((long long)kFold512Hi, (long long)kFold512Lo);
  for (; len >= 64; len -= 64, p += 64) {
    x0 = fold(x0, k4, load(p));
    x1 = fold(x1, k4, load(p + 16));
    x2 = fold(x2, k4, load(p + 32));
    x3 = fold(x3, k4, load(p + 48));
  }
  const __m128i k1 = _mm_set_epi64x((long long)kFold128Hi, (long long)kFold128Lo);
  __m128i x = fold(fold(fold(x0, k1, x1), k1, x2), k1, x3);
  // Example: len 300 folds 64 bytes up front, three times in the 64-byte loop, then twice here,
  // leaving 12 bytes for the tables.
  for (; len >= 16; len -= 16, p += 16) x = fold(x, k1, load(p));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  // The folded 16-byte value is reduced by passing it through the tables from a zero crc; the tail
  // of fewer than 16 bytes follows.
  return crc32_update_tables(crc32_update_tables(0, last, 16), p, len);
}

// The CPU check runs once per process and is kept in a static.
bool crc_fold_available() {
  static const bool ok = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return ok;
}

// The same with 256-bit registers: eight blocks in parallel (D = 1024), two per register, folded
// into one block at the end.
constexpr uint64_t kFold1024Lo = 0x1E88EF372, kFold1024Hi = 0x14A7FE880;  // x^1056, x^992

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i fold256(__m256i x, __m256i k, __m256i next) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)),
                          next);
}

__attribute__((target("avx2"))) inline __m256i load256(const uint8_t* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// Needs len of at least 128. The eight lanes are folded low half then high half of x0 through x3,
// which is their order in the message.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t crc32_update_fold256(uint32_t crc, const uint8_t* p,
                                                                               size_t len) {
  __m256i x0 = _mm256_xor_si256(load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)crc)));
  __m256i x1 = load256(p + 32), x2 = load256(p + 64), x3 = load256(p + 96);
  p += 128;
  len -= 128;
  const __m256i k8 = _mm256_set_epi64x((long long)kFold1024Hi, (long long)kFold1024Lo, (long long)kFold1024Hi,
                                       (long long)kFold1024Lo);
  for (; len >= 128; len -= 128, p += 128) {
    x0 = fold256(x0, k8, load256(p));
    x1 = fold256(x1, k8, load256(p + 32));
    x2 = fold256(x2, k8, load256(p + 64));
    x3 = fold256(x3, k8, load256(p + 96));
  }
  const __m128i k1 = _mm_set_epi64x((long long)kFold128Hi, (long long)kFold128Lo);
  __m128i x = _mm256_castsi256_si128(x0);
  x = fold(x, k1, _mm256_extracti128_si256(x0, 1));
  x = fold(x, k1, _mm256_castsi256_si128(x1));
  x = fold(x, k1, _mm256_extracti128_si256(x1, 1));
  x = fold(x, k1, _mm256_castsi256_si128(x2));
  x = fold(x, k1, _mm256_extracti128_si256(x2, 1));
  x = fold(x, k1, _mm256_castsi256_si128(x3));
  x = fold(x, k1, _mm256_extracti128_si256(x3, 1));
  for (; len >= 16; len -= 16, p += 16) x = fold(x, k1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return crc32_update_tables(crc32_update_tables(0, last, 16), p, len);
}

bool crc_fold256_available() {
  static const bool ok = crc_fold_available() && __builtin_cpu_supports("avx2") &&
                         __builtin_cpu_supports("vpclmulqdq");
  return ok;
}
#endif

}  // namespace

namespace {
// The highest path crc32_update may take: 2 allows the 256-bit fold, 1 only the 128-bit fold, and
// 0 only the tables.
int g_crc_path_limit = 2;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
#ifdef QL_CRC_FOLD
  // Inputs under 256 bytes always take the tables, so each fold path gets more than its 64- or
  // 128-byte minimum.
  if (len >= 256 && g_crc_path_limit >= 2 && crc_fold256_available()) return crc32_update_fold256(crc, p, len);
  if (len >= 256 && g_crc_path_limit >= 1 && crc_fold_available()) return crc32_update_fold(crc, p, len);
#endif
  return crc32_update_tables(crc, p, len);
}

void crc32_set_path_limit(int limit) { g_crc_path_limit = limit; }

// Starts from all ones and inverts the result. Because crc32_update takes and returns the raw
// register, a message can be fed in pieces: ~crc32_update(crc32_update(0xFFFFFFFF, a), b) covers a
// followed by b.
uint32_t crc32_compute(const void* data, size_t len) { return ~crc32_update(0xFFFFFFFFu, data, len); }

// Gives lower-case hex, two characters per byte, high nibble first: {0xAB, 0x01} gives "ab01".
std::string hash_hex(const uint8_t* digest, size_t len) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(len * 2, '0');
  for (size_t i = 0; i < len; i++) {
    s[2 * i] = kHex[digest[i] >> 4];
    s[2 * i + 1] = kHex[digest[i] & 15];
  }
  return s;
}
