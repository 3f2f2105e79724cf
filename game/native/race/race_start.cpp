// The values a race begins with, the start countdown's sprites and beeps, the start-line sprites,
// the race handler's periodic step and the rivals' pace from the port's options.
#include "game/native/race/race.h"

#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/race_options.h"

namespace {
using namespace native_riders;

// The return bytes of the countdown's beep (stage sound $26) and of the results figures' JSL.
constexpr uint16_t kRetStageSound = 0xC333, kRetFigures = 0xABB5;
constexpr uint16_t kStartLines = 0xBB07;

inline void store(uint16_t a, uint8_t v) { wab(a, lda(v)); }
}  // namespace

void native_race_start_setup(int flag) {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(0x54, lda(5));
  store(0x0CD5, 0xA0);
  // The start-line sprites stand $10 apart, rider 7's at $C0.
  lda(0xC0);
  set_x(7);
  do {
    wx(0x0936, (uint8_t)r.A);
    r.fc = 1;
    native_sbc8(0x10);
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  store(0x01F6, 0x0E);
  store(0x018E, 8);
  store(0x0266, 9);
  store(0x0196, 0x38);
  if (flag) {
    store(0x01B6, 0xB8);
    store(0x0904, 0);
  }
  store(0x01E6, 6);
  if (flag) store(0x08B4, 6);
  store(0x0236, 6);
  store(0x019E, 1);
  store(0x01DE, 1);
  store(0x08C4, 1);
  set_dpb(0x94, lda(1));  // the race routines run each frame
  set_dpb(0x75, lda(1));  // the mode's handler runs
  store(0x1923, 1);       // a fade-in
  store(0x2109, 0x19);    // BG3SC
  store(0x210C, 1);       // BG34NBA
  store(0x1905, 0x17);    // the main-screen copy
}

void native_countdown_sprites(uint32_t table24) {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t stage = lda(dpb(0xC3));
  if (!stage) return;
  if (stage == 4) {
    const uint8_t left = dpb(0x8A);
    nz8(left);
    if (!left) return;
    set_dpb(0x8A, (uint8_t)(left - 1));
    nz8((uint8_t)(left - 1));
  }
  native_push8((uint8_t)r.X);
  set_x((uint8_t)((stage - 1) << 3));
  set_y(0xA0);
  native_rep(0x20);
  do {
    r.A = native_read16((table24 + r.X) & 0xFFFFFF);
    native_write16(db_addr((uint16_t)(0x1600 + r.Y)), r.A);
    r.X = (uint8_t)(r.X + 2);
    r.Y = (uint8_t)(r.Y + 2);
    cmp8((uint8_t)r.Y, 0xA8);
  } while (!r.fc);
  r.A = 0x0202;
  native_write16(db_addr(0x1848), r.A);  // entries 40 and 41: large sprites
  native_sep(0x20);
  set_x(native_pull8());
}

// The start-line sprite loop with tile t: sprites that scroll $F0 or more left of the camera are
// gone for good.
void native_start_line_sprite_loop(uint8_t t) {
  NativeRegisterFile& r = NativeRegs;
  for (int y = 7; y >= 0; y--) {
    r.Y = (uint8_t)y;
    if (ry(0x025E)) continue;
    const uint8_t x = (uint8_t)(ry(0x0936) - dpb(0x9A));
    if (x >= 0xF0) {
      native_write8(abs_y(0x025E), 1);
      continue;
    }
    const uint16_t e = (uint16_t)(0x17A0 + 8 * y);
    const uint8_t line = ry(kStartLines);
    wab(e, x);
    wab((uint16_t)(e + 1), line);
    wab((uint16_t)(e + 2), t);
    wab((uint16_t)(e + 3), 0x3F);
    wab((uint16_t)(e + 4), x);
    wab((uint16_t)(e + 5), (uint8_t)(line + 8));
    wab((uint16_t)(e + 6), (uint8_t)(t | 0x10));
    wab((uint16_t)(e + 7), 0x3F);
    // Both entries' high bits: small sprites on the screen's left part.
    native_write16(db_addr((uint16_t)(0x1888 + 2 * y)), 0);
  }
  set_y(0xFF);
}

void native_start_line_sprites() {
  NativeRegisterFile& r = NativeRegs;
  // The loop keeps the caller's X and flags on the stack and reads the tile back from there.
  const uint8_t tile = (uint8_t)r.Y;
  native_push8((uint8_t)r.X);
  native_push8(native_pack_p());
  native_push8(tile);
  native_sep(0x30);
  native_start_line_sprite_loop(tile);
  lda(native_pull8());
  native_set_p(native_pull8());
  if (lda(dpb(0x54))) {
    // The countdown waits: the start stays 181 frames away.
    set_dpb(0x3C, lda(0xB5));
  } else {
    const uint8_t left = lda(dpb(0x3C));
    bool beep = false;
    for (uint8_t stage_at : {0xB4, 0x78, 0x3C}) {
      cmp8(left, stage_at);
      if ((beep = r.fz)) break;
    }
    if (beep) {
      sound(0x26, kRetStageSound);
      const uint8_t stage = (uint8_t)(dpb(0xC3) + 1);
      set_dpb(0xC3, stage);
      nz8(stage);
    }
  }
  set_x(native_pull8());
}

void native_race_periodic() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t frame = (uint8_t)(dpb(0x63) & 0x0F);
  lda(frame);
  if (!frame) jsl80(kRetFigures, native_81_9436);
  const uint8_t v = dpb(0x60);
  r.fc = v & 1;
  lda((uint8_t)(v >> 1));
  if (r.fc) {
    set_dpb(0x00, lda(0x58));
    set_x(7);
    lda(0x1C);
    set_y(0x1C);
  }
}

void native_rival_pace_scale() {
  const uint32_t p = (uint32_t)port_rival_pace_percent();
  if (p == 100) return;
  const uint32_t target = (uint32_t)rx(0x0236) << 8 | rx(0x022E);
  uint32_t v = target * p / 100;
  if (v > 0xFFFF) v = 0xFFFF;
  wx(0x0236, (uint8_t)(v >> 8));
  wx(0x022E, (uint8_t)v);
}
