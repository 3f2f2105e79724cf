// SHA-1 and SHA-256 (FIPS 180-4) and CRC-32 (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

void sha1_block(uint32_t state[5], const uint8_t block[64]);
void sha1_digest(const void* data, size_t len, uint8_t out[20]);
void sha256_block(uint32_t state[8], const uint8_t block[64]);
void sha256_digest(const void* data, size_t len, uint8_t out[32]);

// Start 0xFFFFFFFF, table step per byte, result inverted.
uint32_t crc32_compute(const void* data, size_t len);
// The table step alone; the caller chooses the starting value and any inversion.
uint32_t crc32_update(uint32_t crc, const void* data, size_t len);
// Tests: the widest path crc32_update may take (0 the byte tables, 1 the 128-bit carry-less
// fold, 2 the 256-bit fold; each only where the processor has it).
void crc32_set_path_limit(int limit);

// Lower-case hexadecimal of a digest.
std::string hash_hex(const uint8_t* digest, size_t len);
