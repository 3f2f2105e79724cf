// The launcher's digests of a game file: CRC-32 (ISO-HDLC), SHA-256 and SHA-1 (FIPS 180-4). Their
// texts are compared with digests the host and mod packages store, so they must be exact; the block
// steps are the shared ones of common/hash.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t zivo_crc32(const void* data, size_t size);
void zivo_sha256_block(uint32_t state[8], const uint8_t block[64]);
void zivo_sha256(const void* data, size_t size, uint8_t out[32]);
void zivo_sha1(const void* data, size_t size, uint8_t out[20]);
// 40 lower-case hexadecimal digits and a zero byte.
void zivo_sha1_hex(const uint8_t digest[20], char out[41]);
