/*
 * Builds cartridge images in memory for tests and writes them to disk. make fills a buffer and
 * writes a header at the offset its map uses, and the setters each write one header byte. put,
 * put8 and put16 write through a bus-address-to-file-offset mapping and drop bytes that fall
 * outside the image. Any change to the bytes invalidates the stored checksum, so fix_checksum must
 * run after the last edit.
 */
#include "support/synth_image.h"

#include <cstdio>
#include <cstring>

SynthImage SynthImage::make(Map map, size_t size, uint8_t fill, bool fast) {
  SynthImage img;
  img.map = map;
  img.bytes.assign(size, fill);
  // An image too small to hold a 64-byte header at its map's offset comes back filled but without
  // a header.
  if (img.header_offset() + 0x40 > size) return img;
  img.set_title("SYNTHETIC TEST IMAGE");
  uint8_t mode = map == kLoRom ? 0x20 : map == kHiRom ? 0x21 : 0x25;
  img.set_map_mode(mode | (fast ? 0x10 : 0));
  img.set_cart_type(0x00);
  // This is the smallest power of two of KiB that is not below the size, so 256 KiB gives 8
  // because 1024 << 8 = 262144.
  uint8_t log2 = 0;
  while ((size_t(1024) << log2) < size) log2++;
  img.set_rom_size(log2);
  img.set_sram_size(0);
  img.set_region(0x01);
  // Vector 0xFFFC sits at header offset 0x3C, because set_vector subtracts 0xFFC0.
  img.set_vector(0xFFFC, 0x8000);
  img.fix_checksum();
  return img;
}

SynthImage SynthImage::with_battery_save(const std::string& title) {
  SynthImage img = make(kLoRom, 256 * 1024, 0x00);
  img.set_title(title);
  img.set_cart_type(0x02);
  img.set_sram_size(3);
  // The checksum is redone because the title, type and save size changed after make computed it.
  img.fix_checksum();
  return img;
}

size_t SynthImage::header_offset() const {
  switch (map) {
    case kLoRom: return 0x7FC0;
    case kHiRom: return 0xFFC0;
    case kExHiRom: return 0x40FFC0;
  }
  return 0x7FC0;
}

void SynthImage::set_title(const std::string& title) {
  size_t h = header_offset();
  // The title field holds 21 bytes: shorter titles are padded with spaces and longer ones are cut.
  for (int i = 0; i < 21; i++) bytes[h + i] = i < (int)title.size() ? (uint8_t)title[i] : ' ';
}
void SynthImage::set_map_mode(uint8_t mode) { bytes[header_offset() + 0x15] = mode; }
void SynthImage::set_cart_type(uint8_t type) { bytes[header_offset() + 0x16] = type; }
void SynthImage::set_rom_size(uint8_t v) { bytes[header_offset() + 0x17] = v; }
void SynthImage::set_sram_size(uint8_t v) { bytes[header_offset() + 0x18] = v; }
void SynthImage::set_region(uint8_t v) { bytes[header_offset() + 0x19] = v; }
void SynthImage::set_vector(uint16_t vec, uint16_t target) {
  size_t o = header_offset() + (vec - 0xFFC0);
  bytes[o] = target & 0xFF;
  bytes[o + 1] = target >> 8;
}

void SynthImage::fill_position_pattern() {
  // Each byte is a function of its position, so 0x1234 gives 0x34 ^ 0x12 = 0x26. The checksum must
  // be fixed afterwards.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)((i ^ (i >> 8) ^ (i >> 16)) & 0xFF);
}

size_t SynthImage::offset_of(uint32_t a) const {
  uint32_t bank = (a >> 16) & 0xFF, off = a & 0xFFFF;
  switch (map) {
    // Only the upper half of each bank is used and bit 7 of the bank is dropped, so 0x018000 and
    // 0x818000 both give 0x8000.
    case kLoRom: return (size_t)(bank & 0x7F) * 0x8000 + (off & 0x7FFF);
    case kHiRom: return (size_t)(bank & 0x3F) * 0x10000 + off;
    // Banks with bit 7 set map to the first 4 MiB, so 0xC00000 gives 0 and 0x400000 gives
    // 0x400000.
    case kExHiRom: return (size_t)((bank & 0x80) ? 0 : 0x400000) + (size_t)(bank & 0x3F) * 0x10000 + off;
  }
  return 0;
}

void SynthImage::put(uint32_t a, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); i++) put8(a + (uint32_t)i, data[i]);
}
void SynthImage::put8(uint32_t a, uint8_t v) {
  size_t o = offset_of(a);
  // Addresses that map past the end are ignored rather than growing the image.
  if (o < bytes.size()) bytes[o] = v;
}
void SynthImage::put16(uint32_t a, uint16_t v) {
  put8(a, v & 0xFF);
  put8(a + 1, v >> 8);
}

void SynthImage::fix_checksum() {
  size_t h = header_offset();
  if (h + 0x20 > bytes.size()) return;
  // Presetting these four bytes to FF FF 00 00 adds 0x1FE to the sum. Any final complement and
  // checksum pair also adds 0x1FE, so the stored total matches the finished image.
  bytes[h + 0x1C] = 0xFF; bytes[h + 0x1D] = 0xFF; bytes[h + 0x1E] = 0; bytes[h + 0x1F] = 0;
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  uint16_t total = sum & 0xFFFF, comp = total ^ 0xFFFF;
  bytes[h + 0x1C] = comp & 0xFF; bytes[h + 0x1D] = comp >> 8;
  bytes[h + 0x1E] = total & 0xFF; bytes[h + 0x1F] = total >> 8;
}

std::vector<uint8_t> SynthImage::with_copier_header() const {
  // The 512 zero bytes are prepended to a copy, and the image itself keeps no copier header.
  std::vector<uint8_t> out(512, 0);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

bool SynthImage::write(const std::string& path) const {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The fclose result is folded in, so a failed flush also reports false.
  ok = (fclose(f) == 0) && ok;
  return ok;
}
