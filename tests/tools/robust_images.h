// Seeded synthetic cartridge images that do hostile things: garbage code, stores biased to the
// picture, DMA and CPU I/O registers with DMA/HDMA enables, sound-unit uploads of random code
// through the boot protocol, and random headers (boards, ROM and SRAM sizes, copier header).
// The same seed always gives the same image.
#pragma once
#include <cstdint>
#include <vector>

enum class RobustKind { kGarbage, kIoStores, kSoundUpload, kOddHeader, kCount };

const char* robust_kind_name(RobustKind kind);
// The image for (kind, seed).
std::vector<uint8_t> robust_image(RobustKind kind, uint64_t seed);
