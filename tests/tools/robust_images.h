// Seeded synthetic cartridge images that do hostile things: garbage code, stores biased to the
// picture, DMA and CPU I/O registers with DMA/HDMA enables, sound-unit uploads of random code
// through the boot protocol, random headers (boards, ROM and SRAM sizes, copier header), and
// DSP-1 boards hammering the chip's ports while it runs random firmware, and CX4 boards starting
// random programs, DMA and cache loads through its registers.
// The same seed always gives the same image.
#pragma once
#include <cstdint>
#include <vector>

enum class RobustKind { kGarbage, kIoStores, kSoundUpload, kOddHeader, kDsp1Board, kCx4Board, kSa1Board, kSdd1Board, kGsuBoard, kCount };

const char* robust_kind_name(RobustKind kind);
// The image for (kind, seed).
std::vector<uint8_t> robust_image(RobustKind kind, uint64_t seed);
// The DSP-1 firmware a kDsp1Board image runs with: 8,192 random bytes, or none (empty).
std::vector<uint8_t> robust_dsp1_firmware(uint64_t seed);
