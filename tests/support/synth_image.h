// Synthetic cartridge images for tests: a header at the place a map mode expects it, tables
// placed by bus address, a correct checksum, and an optional 512-byte copier header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SynthImage {
  enum Map { kLoRom, kHiRom, kExHiRom };

  Map map = kLoRom;
  std::vector<uint8_t> bytes;

  // An image of `size` bytes filled with `fill`, with a plausible header: title, map-mode byte
  // (0x20 LoROM, 0x21 HiROM, 0x25 ExHiROM; +0x10 with fast), ROM size from the image size,
  // a reset vector at $8000 and a checksum.
  static SynthImage make(Map map, size_t size, uint8_t fill = 0xFF, bool fast = false);
  // A 256 KiB LoROM image titled TITLE whose header names an 8 KiB battery-backed save
  // (cartridge type 2, SRAM size 2^3 KiB), its checksum fixed.
  static SynthImage with_battery_save(const std::string& title);

  size_t header_offset() const;  // file offset of $xx:FFC0's header copy ($7FC0, $FFC0 or $40FFC0)
  void set_title(const std::string& title);
  void set_map_mode(uint8_t mode);
  void set_cart_type(uint8_t type);
  void set_rom_size(uint8_t log2_kib);
  void set_sram_size(uint8_t log2_kib);
  void set_region(uint8_t region);
  void set_vector(uint16_t vector_address, uint16_t target);  // e.g. 0xFFFC, 0x8000
  // Fills every byte with a pattern of its own file offset: byte i = (i ^ i >> 8 ^ i >> 16) & 0xFF.
  void fill_position_pattern();

  // File offset of a bus address under this image's map (no mirroring beyond the image).
  size_t offset_of(uint32_t bus_address) const;
  void put(uint32_t bus_address, const std::vector<uint8_t>& data);
  void put8(uint32_t bus_address, uint8_t v);
  void put16(uint32_t bus_address, uint16_t v);

  void fix_checksum();
  // The image with a 512-byte copier header in front.
  std::vector<uint8_t> with_copier_header() const;
  bool write(const std::string& path) const;
};
