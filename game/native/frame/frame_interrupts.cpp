// The frame's interrupt handlers and the uploads of vertical blank: the NMI ($80:FFA1, the game's
// code at $80:8256) with its graphics, palette and sprite uploads ($80:83D2, over the channel-0
// start $80:824E) and the VRAM transfer queue's flush ($80:8535); the timer IRQ ($80:FFA9, the
// game's code at $80:B88F) that keeps the background's band scroll words; and the empty handler
// ($80:FFA0) of the vectors the game never uses.
//
// Each follows the game's code access for access: the picture and DMA registers see the same
// writes in the same order, and every JSR and JSL pushes the return bytes the game's own call
// pushes, since the stack is work RAM that the frame loop can see.
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

// --- the game's instructions used here, at the widths the register file holds ---

// LDA: 8 or 16 bits by M, flags set.
inline void lda_value(uint16_t v) {
  NativeRegisterFile& r = NativeRegs;
  if (r.fm) {
    set_a_low((uint8_t)v);
    nz8((uint8_t)v);
  } else {
    r.A = v;
    nz16(v);
  }
}
inline void lda_at(uint32_t addr24) { lda_value(NativeRegs.fm ? native_read8(addr24) : native_read16(addr24)); }
inline void sta_at(uint32_t addr24) {
  if (NativeRegs.fm)
    native_write8(addr24, (uint8_t)NativeRegs.A);
  else
    native_write16(addr24, NativeRegs.A);
}
inline void stz_at(uint32_t addr24) {
  if (NativeRegs.fm)
    native_write8(addr24, 0);
  else
    native_write16(addr24, 0);
}
// LDX/LDY immediate or from memory: 8 or 16 bits by X, flags set.
inline uint16_t ld_index(uint16_t v) {
  if (NativeRegs.fx) v &= 0xFF;
  if (NativeRegs.fx)
    nz8((uint8_t)v);
  else
    nz16(v);
  return v;
}
inline void st_index_at(uint32_t addr24, uint16_t v) {
  if (NativeRegs.fx)
    native_write8(addr24, (uint8_t)v);
  else
    native_write16(addr24, v);
}
// INC on memory, 8 bits.
inline void inc8_at(uint32_t addr24) {
  const uint8_t v = (uint8_t)(native_read8(addr24) + 1);
  native_write8(addr24, v);
  nz8(v);
}
// PLB: the byte pulled becomes DB, flags from it.
inline void plb() {
  NativeRegs.DB = native_pull8();
  nz8(NativeRegs.DB);
}
// TCD: D = A whole, flags from it.
inline void tcd() {
  NativeRegs.D = NativeRegs.A;
  nz16(NativeRegs.D);
}
// The 16-bit pulls of the handlers' epilogue, flags from the value.
inline uint16_t pull16_nz() {
  const uint16_t v = native_pull16();
  nz16(v);
  return v;
}

// A JSR to a routine of the game's that this file does not own: through the routine table in the
// native engine, through the runtime's dispatch (the game's own code) in the recompiled one. The
// caller pushed the return bytes.
void jsr_to(uint32_t target24, uint32_t (*routine)()) {
  if (EngineMode)
    routine();
  else
    native_call_long(target24, 2);
}

// The handlers' common prologue: REP #$30, PHA PHX PHY PHD; A = D = `dp`; PHB, PHK, PLB.
void handler_enter(uint16_t dp) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x30);
  native_push16(r.A);
  native_push16(r.X);
  native_push16(r.Y);
  native_push16(r.D);
  lda_value(dp);
  tcd();
  native_push8(r.DB);
  native_push8(0x80);
  plb();
}

// The epilogue: REP #$30, PLB PLD PLY PLX PLA, RTI.
uint32_t handler_leave() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x30);
  plb();
  r.D = pull16_nz();
  r.Y = pull16_nz();
  r.X = pull16_nz();
  r.A = pull16_nz();
  return native_rti();
}

// Sound port 3's step of the NMI: a pending command is waited on, however long the sound program
// takes to echo it (the game's own loop; the watchdog bounds the frame).
void port3_step() {
  NativeRegisterFile& r = NativeRegs;
  for (;;) {
    const uint8_t pending = dpb(0x70);
    lda_imm(pending);
    if (!pending) {
      r.X = dpb(0x6C);
      nz8((uint8_t)r.X);
      const uint32_t slot = db_addr((uint16_t)(0x14C0 + r.X));
      const uint8_t command = native_read8(slot);
      lda_imm(command);
      if (!command) return;
      native_write8(slot, 0);
      set_dpb(0x70, command);
      native_write8(db_addr(0x2143), command);
      return;
    }
    const uint8_t echo = native_read8(db_addr(0x2143));
    r.fc = pending >= echo;
    nz8((uint8_t)(pending - echo));
    if (echo == pending) break;
  }
  lda_imm((uint8_t)((dpb(0x6C) + 1) & 0x3F));
  set_dpb(0x6C, (uint8_t)r.A);
  lda_imm(0);
  set_dpb(0x70, 0);
  native_write8(db_addr(0x2143), 0);
}

}  // namespace

uint32_t native_80_FFA0_body() { return native_rti(); }

uint32_t native_80_FFA1_body() {
  NativeRegisterFile& r = NativeRegs;
  handler_enter(0x0000);
  // The IRQ line: 172 while the line tables or the marker word are set, else 6.
  lda_at(db_addr(0x0096));
  lda_value(r.A ? 0x00AC : 0x0006);
  sta_at(db_addr(0x4209));
  native_sep(0x30);
  lda_at(db_addr(0x4210));
  lda_imm(0x80);
  sta_at(db_addr(0x2100));
  stz_at(db_addr(0x420C));
  lda_at(db_addr(0x0817));
  if (!(uint8_t)r.A) {
    native_push16(0x828B);
    native_80_83D2();
    native_push8(0x80);
    native_push16(0x828F);
    native_80_8535();
    lda_at(dp_addr(0x94));
    const bool alt = (uint8_t)r.A != 0;
    lda_at(dp_addr(0x9A));
    sta_at(db_addr(0x210D));
    lda_at(dp_addr(0x90));
    sta_at(db_addr(0x210D));
    if (alt) {
      lda_at(dp_addr(0x9E));
      sta_at(db_addr(0x210E));
      lda_at(dp_addr(0x9F));
      sta_at(db_addr(0x210E));
    } else {
      lda_at(dp_addr(0x9B));
      sta_at(db_addr(0x210E));
      lda_at(dp_addr(0x90));
      const uint8_t high = (uint8_t)((r.A & 0x02) >> 1);
      r.fc = 0;  // LSR of a value with bit 0 cleared by the AND
      lda_imm(high);
      sta_at(db_addr(0x210E));
    }
    for (uint8_t k = 0; k < 4; k++) {
      const uint16_t reg = (uint16_t)(0x210F + k);
      lda_at(dp_addr((uint8_t)(0xA0 + 2 * k)));
      sta_at(db_addr(reg));
      lda_at(dp_addr((uint8_t)(0xA1 + 2 * k)));
      sta_at(db_addr(reg));
    }
  }
  lda_at(dp_addr(0x95));
  bool timer = (uint8_t)r.A != 0;
  if (!timer) {
    lda_at(dp_addr(0x96));
    timer = (uint8_t)r.A != 0;
  }
  lda_imm(timer ? 0xB1 : 0x81);
  sta_at(db_addr(0x4200));
  sta_at(db_addr(0x190E));
  lda_at(db_addr(0x1903));
  sta_at(db_addr(0x2100));
  static constexpr uint16_t kShadows[][2] = {{0x1905, 0x212C}, {0x1906, 0x212D}, {0x190F, 0x420C},
                                             {0x190A, 0x212E}, {0x190B, 0x212F}, {0x190C, 0x2130},
                                             {0x190D, 0x2131}};
  for (const auto& s : kShadows) {
    lda_at(db_addr(s[0]));
    sta_at(db_addr(s[1]));
  }
  for (uint8_t n = 0; n < 3; n++) native_apu_queue_step(n);
  port3_step();
  inc8_at(db_addr(0x0817));
  return handler_leave();
}

uint32_t native_80_83D2_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push16(r.D);
  lda_imm(0x43);
  r.A = (uint16_t)(r.A << 8 | r.A >> 8);  // XBA
  nz8((uint8_t)r.A);
  lda_imm(0x00);
  tcd();
  native_rep(0x10);
  lda_imm(0x80);
  sta_at(db_addr(0x2115));
  r.Y = ld_index(0x1801);
  st_index_at(dp_addr(0x00), r.Y);
  native_rep(0x20);
  native_sep(0x10);
  lda_at(db_addr(0x1E12));
  if (r.A) {
    // Four rider graphics, each in two halves of 256 bytes: the second from source + $200.
    static constexpr uint16_t kVram[4] = {0x2000, 0x2080, 0x2200, 0x2280};
    static constexpr uint16_t kReturns[4][2] = {{0x8406, 0x841B}, {0x8431, 0x8446}, {0x845C, 0x8471},
                                                {0x8487, 0x849C}};
    for (int i = 0; i < 4; i++) {
      const uint16_t source_at = (uint16_t)(0x1E12 + 2 * i);
      lda_value(kVram[i]);
      sta_at(db_addr(0x2116));
      lda_value(0x0100);
      sta_at(dp_addr(0x05));
      lda_at(db_addr(source_at));
      r.X = ld_index(native_read8(db_addr((uint16_t)(0x1550 + i))));
      r.Y = ld_index(0x01);
      native_push16(kReturns[i][0]);
      native_80_824E();
      lda_value((uint16_t)(kVram[i] + 0x100));
      sta_at(db_addr(0x2116));
      lda_value(0x0100);
      sta_at(dp_addr(0x05));
      lda_at(db_addr(source_at));
      r.fc = 0;
      native_adc16(0x0200);
      native_push16(kReturns[i][1]);
      native_80_824E();
    }
  }
  native_rep(0x20);
  native_sep(0x10);
  lda_at(db_addr(0x0086));
  if (r.A) {
    lda_value(0x5A00);
    sta_at(db_addr(0x2116));
    lda_value(0x0200);
    sta_at(dp_addr(0x05));
    lda_at(db_addr(0x0086));
    r.X = ld_index(0x9B);
    r.Y = ld_index(0x01);
    native_push16(0x84BA);
    native_80_824E();
  }
  native_rep(0x10);
  native_sep(0x20);
  lda_at(db_addr(0x1915));
  if ((uint8_t)r.A) {
    stz_at(db_addr(0x2121));
    r.X = ld_index(0x2200);
    st_index_at(dp_addr(0x00), r.X);
    r.X = ld_index(0x1C00);
    st_index_at(dp_addr(0x02), r.X);
    lda_imm(0x00);
    sta_at(dp_addr(0x04));
    r.X = ld_index(0x0200);
    st_index_at(dp_addr(0x05), r.X);
    lda_imm(0x01);
    sta_at(db_addr(0x420B));
    stz_at(db_addr(0x1915));
  }
  lda_at(db_addr(0x1E0C));
  if ((uint8_t)r.A) {
    native_rep(0x20);
    native_sep(0x10);
    lda_at(db_addr(0x1E10));
    if (r.A) {
      r.Y = ld_index(0x80);
      st_index_at(db_addr(0x2115), r.Y);
      lda_value(0x1801);
      sta_at(dp_addr(0x00));
      lda_at(db_addr(0x1E10));
      sta_at(db_addr(0x2116));
      lda_value(0x0200);
      sta_at(dp_addr(0x05));
      lda_at(db_addr(0x1E0A));
      r.X = ld_index(0x9B);
      r.Y = ld_index(0x01);
      native_push16(0x850E);
      native_80_824E();
    }
  }
  native_rep(0x20);
  native_sep(0x10);
  stz_at(db_addr(0x2102));
  lda_value(0x0400);
  sta_at(dp_addr(0x00));
  lda_value(0x1600);
  sta_at(dp_addr(0x02));
  stz_at(dp_addr(0x04));
  lda_value(0x0220);
  sta_at(dp_addr(0x05));
  r.Y = ld_index(0x01);
  st_index_at(db_addr(0x420B), r.Y);
  lda_value(0x1801);
  sta_at(dp_addr(0x00));
  native_sep(0x30);
  r.D = native_pull16();
  nz16(r.D);
  return native_rts();
}

uint32_t native_80_824E_body() {
  NativeRegisterFile& r = NativeRegs;
  sta_at(dp_addr(0x02));
  st_index_at(dp_addr(0x04), r.X);
  st_index_at(db_addr(0x420B), r.Y);
  return native_rts();
}

uint32_t native_80_8535_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  native_push8(0x80);
  plb();
  native_rep(0x10);
  r.X = ld_index(0x0000);
  st_index_at(dp_addr(0x02), r.X);
  native_push8(r.DB);
  lda_imm(0x7F);
  native_push8(0x7F);
  plb();
  sta_at(dp_addr(0x00));
  r.X = ld_index(native_read16(db_addr(0x0000)));
  st_index_at(dp_addr(0x04), r.X);
  const uint16_t end = r.X;
  // $FFFF: the queue is switched off; 2: nothing queued.
  r.fc = 1;
  nz16((uint16_t)(end - 0xFFFF));
  if (end != 0xFFFF) {
    r.fc = end >= 2;
    nz16((uint16_t)(end - 2));
    if (end != 2) {
      native_rep(0x20);
      r.X = ld_index(0x0002);
      do {
        const uint16_t at = r.X;
        auto field = [at](uint16_t off) { return db_addr((uint16_t)(at + off)); };
        lda_at(field(3));
        sta_at(0x004300);
        lda_at(field(0));
        sta_at(0x002116);
        lda_at(field(5));
        sta_at(0x004302);
        lda_at(field(7));
        sta_at(0x004304);
        lda_at(field(8));
        sta_at(0x004305);
        native_sep(0x20);
        lda_at(field(2));
        sta_at(0x002115);
        lda_imm(0x01);
        sta_at(0x00420B);
        native_rep(0x20);
        lda_at(field(10));
        r.X = ld_index(r.A);  // TAX
        r.fc = r.X >= end;
        nz16((uint16_t)(r.X - end));
      } while (r.X != end);
      lda_value(0x0002);
      sta_at(db_addr(0x0000));
    }
  }
  native_sep(0x30);
  plb();
  plb();
  return native_rtl();
}

uint32_t native_80_FFA9_body() {
  NativeRegisterFile& r = NativeRegs;
  handler_enter(0x1B00);
  native_sep(0x30);
  lda_at(db_addr(0x4211));
  if ((uint8_t)r.A & 0x80) {
    lda_at(db_addr(0x0096));
    if ((uint8_t)r.A) {
      native_push16(0xB8AA);
      jsr_to(0x80B91E, native_80_B91E);
    }
    lda_at(db_addr(0x0095));
    if ((uint8_t)r.A) {
      native_rep(0x20);
      lda_at(db_addr(0x009C));
      sta_at(dp_addr(0x60));
      // The BG2 bands from the bottom band up, each the camera scaled by its factor.
      static constexpr uint16_t kFactors[8] = {0x0120, 0x00E0, 0x00D0, 0x00C0, 0x00B0, 0x00A0, 0x00A0, 0x0040};
      for (int k = 0; k < 8; k++) {
        lda_value(kFactors[k]);
        native_push16((uint16_t)(0xB8BC + 8 * k));
        jsr_to(0x80B912, native_80_B912);
        sta_at(dp_addr((uint8_t)(0x0E - 2 * k)));
      }
      stz_at(dp_addr(0x10));
      lda_value(0x00A0);
      native_push16(0xB8FE);
      jsr_to(0x80B912, native_80_B912);
      sta_at(dp_addr(0x20));
      lda_at(db_addr(0x009C));
      sta_at(dp_addr(0x22));
      stz_at(dp_addr(0x24));
      native_sep(0x20);
    }
  }
  return handler_leave();
}
