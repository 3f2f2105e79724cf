// The graphics data decompressor: the two unpack entries ($82:8BFE to the general buffer at
// $7E:4000, $82:8BD8 to the palette buffer), the packed stream's byte and word readers, and the
// unpacking loop they share.
//
// A stream is a series of commands ended by $FF. Header H below $E0: command H >> 5, length
// (H & $1F) + 1; H from $E0 to $FE: command (H >> 2) & 7, length ((H & 3) << 8 | next byte) + 1.
// Commands: 0 literal bytes, 1 one byte repeated, 2 two bytes alternating, 3 a byte counting up,
// 4-7 a copy from earlier output at a big-endian offset (overlapping copies repeat bytes).
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

// LDA [$08]; then the pointer's low word + 1, which past $FFFF runs on at $8000 of the next bank
// (the packed data spans 32 KiB ROM banks). X ends holding the new low word.
uint8_t stream_read_byte() {
  NativeRegisterFile& r = NativeRegs;
  const uint32_t at = (uint32_t)dpb(0x0A) << 16 | dpw(0x08);
  const uint8_t v = native_read8(at);
  set_a_low(v);
  nz8(v);
  r.X = (uint16_t)(dpw(0x08) + 1);
  nz16(r.X);
  if (r.X == 0) {
    r.X = 0x8000;
    nz16(r.X);
    const uint8_t bank = (uint8_t)(dpb(0x0A) + 1);
    set_dpb(0x0A, bank);
    nz8(bank);
  }
  set_dpw(0x08, r.X);
  return v;
}

// STA [$00],Y
inline void put_out(uint8_t v) {
  const uint32_t base = (uint32_t)dpb(0x02) << 16 | dpw(0x00);
  native_write8((base + NativeRegs.Y) & 0xFFFFFF, v);
  NativeRegs.Y = (uint16_t)(NativeRegs.Y + 1);
}

// JSR to one of the readers from the loop, with the call site's return bytes.
uint8_t call_byte_reader(uint16_t ret) {
  native_push16(ret);
  native_82_8CC5();
  return (uint8_t)NativeRegs.A;
}
uint16_t call_word_reader(uint16_t ret) {
  native_push16(ret);
  native_82_8CD4();
  return NativeRegs.A;
}

// The common start of both entries: the set's stream address from the table at $82:96A9 (read
// in the data bank the loader set), Y the table index.
void load_set_pointer() {
  const uint32_t db = (uint32_t)NativeRegs.DB << 16;
  for (uint8_t k = 0; k < 3; k++) {
    const uint8_t v = native_read8(db | (uint16_t)(0x96A9 + k + NativeRegs.Y));
    set_a_low(v);
    nz8(v);
    set_dpb((uint8_t)(0x08 + k), v);
  }
}

void set_destination(uint32_t dest24) {
  for (uint8_t k = 0; k < 3; k++) {
    const uint8_t v = (uint8_t)(dest24 >> (8 * k));
    set_a_low(v);
    nz8(v);
    set_dpb(k, v);
  }
}
}  // namespace

uint32_t native_82_8CC5_body() {
  stream_read_byte();
  return native_rts();
}

uint32_t native_82_8CD4_body() {
  NativeRegisterFile& r = NativeRegs;
  r.X = dpw(0x08);
  nz16(r.X);
  stream_read_byte();
  r.A = (uint16_t)(r.A << 8 | r.A >> 8);  // XBA
  nz8((uint8_t)r.A);
  stream_read_byte();
  return native_rts();
}

uint32_t native_decompress_to_wram() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x10);
  r.X = 0;
  r.Y = 0;
  for (;;) {
    const uint8_t h = stream_read_byte();
    if (h == 0xFF) break;
    set_dpb(0x05, h);
    uint8_t command;
    uint16_t length;
    if (h < 0xE0) {
      command = h & 0xE0;
      length = (uint16_t)((h & 0x1F) + 1);
    } else {
      command = (uint8_t)(h << 3) & 0xE0;
      const uint8_t low = call_byte_reader(0x8C58);
      length = (uint16_t)(((h & 3) << 8 | low) + 1);
    }
    set_dpw(0x03, length);
    const uint16_t end = (uint16_t)(r.Y + length);
    set_dpw(0x05, end);
    if (command == 0x00) {
      while (r.Y != end) put_out(stream_read_byte());
    } else if (command & 0x80) {
      const uint16_t offset = call_word_reader(0x8CB3);
      const uint32_t base = (uint32_t)dpb(0x02) << 16 | dpw(0x00);
      uint16_t from = offset;
      while (r.Y != end) {
        const uint8_t v = native_read8((base + from) & 0xFFFFFF);
        set_a_low(v);
        put_out(v);
        from = (uint16_t)(from + 1);
      }
      r.X = from;
    } else if (command == 0x20) {
      const uint8_t v = call_byte_reader(0x8C97);
      for (uint16_t n = dpw(0x03); n; n--) put_out(v);
    } else if (command == 0x40) {
      const uint16_t pq = call_word_reader(0x8CA4);
      const uint8_t p = (uint8_t)(pq >> 8), q = (uint8_t)pq;
      for (uint16_t n = dpw(0x03), k = 0; k < n; k++) put_out((k & 1) ? q : p);
    } else {  // command 3
      uint8_t v = call_byte_reader(0x8C72);
      for (uint16_t n = dpw(0x03); n; n--) {
        put_out(v);
        v = (uint8_t)(v + 1);
      }
      set_a_low(v);
    }
  }
  // The shared exit at $82:8BFA: SEP #$10; RTS.
  native_sep(0x10);
  return native_rts();
}

uint32_t native_82_8BFE_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x30);
  // ASL A; CLC; ADC $00; TAY: 3n for the set n.
  r.A = (uint16_t)(r.A << 1);
  r.fc = 0;
  native_adc16(dpw(0x00));
  r.Y = r.A;
  nz16(r.Y);
  native_sep(0x20);
  load_set_pointer();
  set_destination(0x7E4000);
  return native_decompress_to_wram();
}

uint32_t native_82_8BD8_body() {
  NativeRegisterFile& r = NativeRegs;
  // ASL A; CLC; ADC $00; TAY in 8 bits: sets 0 to 85 reach their row.
  const uint8_t a = (uint8_t)r.A;
  r.fc = a >> 7;
  set_a_low((uint8_t)(a << 1));
  r.fc = 0;
  native_adc8(dpb(0x00));
  r.Y = (uint8_t)r.A;
  nz8((uint8_t)r.Y);
  load_set_pointer();
  set_destination(0x001C00);
  return native_decompress_to_wram();
}
