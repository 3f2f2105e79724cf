// The sound-command queues of the NMI routine, the direct sound-parameter send, the DMA fill of
// video memory and the tile-block builders of the video transfer queue in WRAM bank $7F.
//
// Transfer queue: $7F:0000 holds the write offset of the next record (2 when empty). A record at
// R: R+0 VRAM word address, R+2 VMAIN $80, R+3 DMAP $01, R+4 BBAD $18, R+5 source offset R+12,
// R+7 source bank $7F, R+8 byte count, R+10 link to the next record, R+12 the row's tile words.
#include "common/diag.h"
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

uint64_t native_tile_queue_dropped = 0;

namespace {
using namespace native_access;
DiagCap g_tile_queue_cap{};


constexpr uint32_t kQueueBank = 0x7F0000;
// The course data block starts here; the queue must stay below it.
constexpr uint32_t kQueueLimit = 0x4000;

// One record of `width` tiles at the queue's write offset; tile k's two bytes come from
// tile_byte(2k) and tile_byte(2k + 1). A record that would reach the course buffer is dropped
// (the queue stays as it was); its tiles are still consumed.
template <typename TileByte>
void append_row(uint8_t width, TileByte tile_byte) {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t bytes = (uint16_t)(2 * width);
  r.X = native_read16(kQueueBank);
  const uint16_t rec = r.X;
  const uint32_t next = (uint32_t)rec + 12 + bytes;
  if (next > kQueueLimit) {
    native_tile_queue_drop(dpw(0x00), rec);
    for (uint16_t k = 0; k < bytes; k++) tile_byte(k);
    return;
  }
  native_write8(kQueueBank | (uint16_t)(rec + 2), 0x80);
  native_write8(kQueueBank | (uint16_t)(rec + 3), 0x01);
  native_write8(kQueueBank | (uint16_t)(rec + 4), 0x18);
  native_write16(kQueueBank | (uint16_t)(rec + 5), (uint16_t)(rec + 12));
  native_write8(kQueueBank | (uint16_t)(rec + 7), 0x7F);
  native_write8(kQueueBank | (uint16_t)(rec + 1), dpb(0x01));
  native_write8(kQueueBank | rec, dpb(0x00));
  native_write16(kQueueBank | (uint16_t)(rec + 8), bytes);
  for (uint16_t k = 0; k < bytes; k++) native_write8(kQueueBank | (uint16_t)(rec + 12 + k), tile_byte(k));
  native_write16(kQueueBank, (uint16_t)next);
  native_write16(kQueueBank | (uint16_t)(rec + 10), (uint16_t)next);
}

}  // namespace

void native_tile_queue_drop(uint16_t vram, uint16_t at) {
  native_tile_queue_dropped++;
  diag_capped(&g_tile_queue_cap, "[native]",
              "tile-block queue full: row for VRAM $%04X at $7F:%04X would reach the course buffer; dropped", vram,
              at);
}

namespace {
// DP $00-$01 += $20: the next tilemap row.
void next_tilemap_row() {
  NativeRegisterFile& r = NativeRegs;
  lda_imm(dpb(0x00));
  r.fc = 0;
  native_adc8(0x20);
  set_dpb(0x00, (uint8_t)r.A);
  lda_imm(dpb(0x01));
  native_adc8(0);
  set_dpb(0x01, (uint8_t)r.A);
}

// PHX; PHY with 8-bit index registers, and the matching PLY; PLX; RTS.
void save_xy() {
  native_push8((uint8_t)NativeRegs.X);
  native_push8((uint8_t)NativeRegs.Y);
}
uint32_t restore_xy_and_return() {
  NativeRegisterFile& r = NativeRegs;
  native_sep(0x30);
  r.Y = native_pull8();
  r.X = native_pull8();
  nz8((uint8_t)r.X);
  return native_rts();
}
}  // namespace

void native_kernel_reset_for_tests() {
  native_tile_queue_dropped = 0;
  g_tile_queue_cap = DiagCap{};
}

// ---- sound ----

void native_apu_queue_step(uint8_t n) {
  NativeRegisterFile& r = NativeRegs;
  const uint32_t port = db_addr((uint16_t)(0x2140 + n));
  const uint8_t pending = dpb((uint8_t)(0x6D + n));
  lda_imm(pending);
  if (pending) {
    // CMP of the port against the pending command in A.
    const uint8_t echo = native_read8(port);
    r.fc = pending >= echo;
    nz8((uint8_t)(pending - echo));
    if (echo != pending) return;  // the sound program has not taken it yet
    lda_imm((uint8_t)((dpb((uint8_t)(0x69 + n)) + 1) & 0x3F));
    set_dpb((uint8_t)(0x69 + n), (uint8_t)r.A);
    lda_imm(0);
    set_dpb((uint8_t)(0x6D + n), 0);
    native_write8(port, 0);
    return;
  }
  r.X = dpb((uint8_t)(0x69 + n));
  const uint32_t slot = db_addr((uint16_t)(0x1400 + 64 * n + r.X));
  const uint8_t command = native_read8(slot);
  lda_imm(command);
  if (!command) return;
  native_write8(slot, 0);
  set_dpb((uint8_t)(0x6D + n), command);
  native_write8(port, command);
}

uint32_t native_apu_port2_send() {
  lda_imm(native_read8(db_addr(0x198A)));
  native_write8(db_addr(0x2142), (uint8_t)NativeRegs.A);
  return native_rts();
}

namespace {
// LDA $198A; CLC/SEC; ADC/SBC #d; STA $198A; then the send.
uint32_t port2_step(int delta) {
  lda_imm(native_read8(db_addr(0x198A)));
  if (delta >= 0) {
    NativeRegs.fc = 0;
    native_adc8((uint8_t)delta);
  } else {
    NativeRegs.fc = 1;
    native_sbc8((uint8_t)-delta);
  }
  native_write8(db_addr(0x198A), (uint8_t)NativeRegs.A);
  return native_apu_port2_send();
}
}  // namespace

uint32_t native_81_C62B_body() { return port2_step(4); }
uint32_t native_81_C636_body() { return port2_step(8); }
uint32_t native_81_C643_body() { return port2_step(-8); }
uint32_t native_81_C641_body() { return native_apu_port2_send(); }

// ---- video memory ----

void native_vram_dma_fill(uint16_t addr, bool wide, uint16_t count) {
  NativeRegisterFile& r = NativeRegs;
  lda_imm(0);
  native_write8(db_addr(0x2115), 0);
  if (wide) native_write8(db_addr(0x2116), 0);
  native_write16(db_addr(0x2116), addr);
  set_dpb(0x00, 0x08);  // DMAP0: fixed source, one register
  set_dpb(0x01, 0x18);  // BBAD0: VMDATAL
  set_dpw(0x02, 0x0000);
  set_dpb(0x04, 0x00);
  set_dpw(0x05, count);  // DAS0; 0 is 65,536 bytes to the console's DMA
  lda_imm(1);
  native_write8(db_addr(0x420B), 1);
  (void)r;
}

void native_queue_vram_copy(uint16_t vram, uint16_t src, uint16_t count, uint16_t ret) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = vram;
  set_dpw(0x00, vram);
  r.A = src;
  set_dpw(0x02, src);
  r.A = count;
  set_dpw(0x10, count);
  native_sep(0x20);
  lda_imm(0x80);
  set_dpb(0x04, 0x80);
  native_push16(ret);
  native_80_B435();
}

// ---- tile-block builders ----

uint32_t native_80_B38B_body() {
  NativeRegisterFile& r = NativeRegs;
  save_xy();
  const uint16_t desc = dpw(0x02);
  const uint8_t size = native_read8(db_addr(desc));
  const uint8_t width = size & 0x0F;
  set_dpb(0x05, width);
  set_dpb(0x06, 0);
  set_dpw(0x08, (uint16_t)(2 * width));
  set_dpb(0x04, size >> 4);
  native_rep(0x10);
  r.Y = 1;
  // A row or tile count of 0 appends nothing (the game's loops would run 256 or 0 times over).
  if (width) {
    while (dpb(0x04)) {
      const uint16_t first = r.Y;
      append_row(width, [&](uint16_t k) { return native_read8(db_addr((uint16_t)(desc + first + k))); });
      r.Y = (uint16_t)(r.Y + 2 * width);
      next_tilemap_row();
      set_dpb(0x04, (uint8_t)(dpb(0x04) - 1));
    }
  }
  return restore_xy_and_return();
}

uint32_t native_80_B387_body() {
  native_push16(0xB389);
  native_80_B38B();
  return native_rtl();
}

uint32_t native_80_A62E_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = 0x18D2;
  set_dpw(0x00, r.A);
  r.A = 0xA63F;
  set_dpw(0x02, r.A);
  native_sep(0x20);
  // Continues in the builder; its RTS returns to this routine's caller.
  return native_80_B38B();
}

uint32_t native_80_B435_body() {
  NativeRegisterFile& r = NativeRegs;
  save_xy();
  const uint8_t width = dpb(0x10);
  set_dpb(0x06, 0);
  set_dpw(0x08, (uint16_t)(2 * width));
  native_rep(0x10);
  r.Y = 0;
  const uint32_t src = (uint32_t)dpb(0x04) << 16 | dpw(0x02);
  if (width) {
    while (dpb(0x11)) {
      const uint16_t first = r.Y;
      append_row(width, [&](uint16_t k) { return native_read8((src + (uint16_t)(first + k)) & 0xFFFFFF); });
      r.Y = (uint16_t)(r.Y + 2 * width);
      next_tilemap_row();
      set_dpb(0x11, (uint8_t)(dpb(0x11) - 1));
    }
  } else {
    set_dpb(0x11, 0);
  }
  return restore_xy_and_return();
}

uint32_t native_80_B431_body() {
  native_push16(0xB433);
  native_80_B435();
  return native_rtl();
}

// ---- the text queue ----

void native_text_block_queue(uint32_t string24) {
  NativeRegisterFile& r = NativeRegs;
  save_xy();
  const uint8_t header = native_read8(string24 & 0xFFFFFF);
  const uint8_t columns = header & 0x0F, rows = header >> 4;
  set_dpb(0x05, columns);
  set_dpw(0x08, (uint16_t)(2 * columns));
  set_dpb(0x04, rows);
  native_rep(0x10);
  // A header with a nibble of 0 queues nothing (the game's count-down would run 256 rows).
  if (columns && rows) {
    const uint8_t attr = dpb(0x0F);
    uint32_t tile = string24 + 1;  // the string index runs on across rows
    for (uint8_t row = 0; row < rows; row++) {
      const uint32_t first = tile;
      append_row(columns, [&](uint16_t k) { return (k & 1) ? attr : native_read8((first + k / 2) & 0xFFFFFF); });
      tile += columns;
      next_tilemap_row();
      set_dpb(0x04, (uint8_t)(rows - row - 1));
    }
  }
  r.X &= 0xFF;
  r.Y &= 0xFF;
  native_sep(0x10);
  r.Y = native_pull8();
  r.X = native_pull8();
  nz8((uint8_t)r.X);
}

uint32_t native_80_B2DE_body() {
  set_dpb(0x0E, 0);
  native_text_block_queue((uint32_t)NativeRegs.DB << 16 | dpw(0x02));
  return native_rts();
}

uint32_t native_80_B2DA_body() {
  lda_imm(0x20);
  set_dpb(0x0F, 0x20);
  // Falls into $80:B2DE.
  return native_80_B2DE_body();
}
