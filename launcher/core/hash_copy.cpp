/*
 * Computes digests over a whole buffer: CRC-32 through crc32_compute, and SHA-256 and SHA-1 from
 * their one-block compression functions. md_digest adds the shared padding to both and writes the
 * final state words big-endian. zivo_sha1_hex turns a SHA-1 digest into 40 lowercase hex
 * characters.
 */
#include "launcher/core/hash_copy.h"

#include "common/hash.h"

#include <cstring>

namespace {

// Merkle-Damgard padding shared by both digests: 0x80, zeros, the 64-bit big-endian bit length, in
// one or two final blocks; every block goes through BLOCK.
template <size_t Words, typename Block>
void md_digest(const uint8_t* p, size_t size, uint32_t (&state)[Words], Block block, uint8_t* out) {
  size_t left = size;
  for (; left >= 64; left -= 64, p += 64) block(state, p);
  uint8_t tail[128] = {};
  if (left) memcpy(tail, p, left);
  tail[left] = 0x80;
  // The 0x80 byte and the 8-byte length fit after the leftover bytes when left + 9 <= 64. So 55
  // leftover bytes pad to one block, and 56 need two.
  size_t tail_len = left + 1 + 8 <= 64 ? 64 : 128;
  uint64_t bits = (uint64_t)size * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = (uint8_t)(bits >> (8 * i));
  block(state, tail);
  if (tail_len == 128) block(state, tail + 64);
  for (size_t w = 0; w < Words; ++w)
    for (int b = 0; b < 4; ++b) out[w * 4 + b] = (uint8_t)(state[w] >> (24 - 8 * b));
}

}  // namespace

// An empty input passes "" rather than the caller's pointer, which may be null.
uint32_t zivo_crc32(const void* data, size_t size) { return crc32_compute(size ? data : "", size); }

void zivo_sha256_block(uint32_t state[8], const uint8_t block[64]) { sha256_block(state, block); }

void zivo_sha256(const void* data, size_t size, uint8_t out[32]) {
  // Starting state for the SHA-256 compression before the first block.
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  md_digest(static_cast<const uint8_t*>(data), size, state, zivo_sha256_block, out);
}

void zivo_sha1(const void* data, size_t size, uint8_t out[20]) {
  uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  md_digest(static_cast<const uint8_t*>(data), size, state, sha1_block, out);
}

void zivo_sha1_hex(const uint8_t digest[20], char out[41]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 20; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  // The 20 bytes fill out[0..39], so the terminator goes at out[40].
  out[40] = 0;
}
