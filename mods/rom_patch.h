// IPS, IPS32 and BPS (version 1) patches applied in memory to a game image. Nothing printed: a
// refused patch is a plain false and the caller words its own message (rom_patch_refusal names
// the failing step).
#pragma once
#include <cstdint>

// No patched image may exceed the largest cartridge image we accept; a patch that asks for more is
// refused before anything that size is allocated.
constexpr uint64_t kRomPatchOutputLimit = uint64_t(64) << 20;

// Each takes the source image (null only when its length is 0) and the patch. On true, *out_data
// holds a buffer from the C heap that the caller releases with free(), and *out_len its length in
// bytes (the buffer may be larger). On false neither output is written and nothing stays allocated.

// Chooses by the magic: "PATCH" or "IPS32" go to the IPS applier, "BPS1" to the BPS applier.
bool rom_patch_apply(const uint8_t* source, uint64_t source_len, const uint8_t* patch, uint64_t patch_len,
                     uint8_t** out_data, uint64_t* out_len);
// IPS ("PATCH" ... "EOF", 24-bit offsets) and IPS32 ("IPS32" ... "EEOF", 32-bit offsets).
bool rom_patch_apply_ips(const uint8_t* source, uint64_t source_len, const uint8_t* patch, uint64_t patch_len,
                         uint8_t** out_data, uint64_t* out_len);
// BPS version 1, with the patch, source and target CRC-32 checks.
bool rom_patch_apply_bps(const uint8_t* source, uint64_t source_len, const uint8_t* patch, uint64_t patch_len,
                         uint8_t** out_data, uint64_t* out_len);
// Why the last refusal on the calling thread happened, in a few words naming the failing step
// ("BPS source checksum failed"); "" after a patch was applied. For a caller that words its own
// message, and for the tests: the appliers themselves still only answer false.
const char* rom_patch_refusal();
