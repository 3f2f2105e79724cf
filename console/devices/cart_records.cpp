/*
 * Gives a LoROM cartridge a zeroed 12 KiB buffer behind three 4 KiB bus windows and turns a bank
 * and address into an index into it. It also carries the buffer through the state stream as a
 * fixed block: tag, little-endian size, then bytes. A save always writes the full block, with
 * zeros when the cartridge has no buffer. A load checks the header first and copies the bytes only
 * after the whole block has been read.
 */
#include "console/devices/cart_records.h"

#include <cstdlib>
#include <cstring>

#include "common/state_stream.h"
#include "console/devices/cartridge.h"

namespace {
constexpr uint8_t kTag[4] = {'C', 'R', 'W', '1'};

uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
}  // namespace

bool cart_records_map(Cartridge* c) {
  if (!c || c->type != kCartLoRom) return false;
  if (c->records) return true;
  c->records = (uint8_t*)calloc(1, kCartRecordsSize);
  return c->records != nullptr;
}

int32_t cart_records_offset(const Cartridge* c, uint8_t bank, uint16_t addr) {
  if (!c || !c->records) return -1;
  const uint8_t b = bank & 0x7F;
  // Masking bank bit 7 folds $90-$92 onto $10-$12. For example, $91:$5123 gives 1*4096 + $123 =
  // $1123.
  if (b < 0x10 || b > 0x12 || addr < 0x5000 || addr > 0x5FFF) return -1;
  return (int32_t)((uint32_t)(b - 0x10) * kCartRecordsWindow + (addr - 0x5000u));
}

bool cart_records_block_at(const uint8_t* bytes, size_t size) {
  return bytes && size >= kCartRecordsStateSize && memcmp(bytes, kTag, 4) == 0 && le32(bytes + 4) == kCartRecordsSize;
}

void cart_records_state(Cartridge* c, StateStream* s) {
  // The header is built the same way for both directions. A load overwrites it from the stream and
  // then compares it with the tag and size.
  uint8_t head[8] = {kTag[0], kTag[1], kTag[2], kTag[3], (uint8_t)kCartRecordsSize, (uint8_t)(kCartRecordsSize >> 8),
                     (uint8_t)(kCartRecordsSize >> 16), (uint8_t)(kCartRecordsSize >> 24)};
  if (state_stream_writing(s)) {
    static const uint8_t kBlank[kCartRecordsSize] = {};
    s->transfer(s, head, sizeof head);
    // Without a buffer, zeros are written, so the block always has `kCartRecordsSize` bytes after
    // the header.
    s->transfer(s, c && c->records ? c->records : const_cast<uint8_t*>(kBlank), kCartRecordsSize);
    return;
  }
  s->transfer(s, head, sizeof head);
  if (s->failed) return;
  if (memcmp(head, kTag, 4) != 0 || le32(head + 4) != kCartRecordsSize) {
    state_stream_fail(s);
    return;
  }
  // The static holding copy is filled even on a measuring (dry) pass. That is why the copy into
  // the cartridge waits until both the failure and the dry checks pass.
  static uint8_t held[kCartRecordsSize];
  s->transfer(s, held, sizeof held);
  if (s->failed || s->kind == kStateStreamDry) return;
  if (c && c->records) memcpy(c->records, held, sizeof held);
}
