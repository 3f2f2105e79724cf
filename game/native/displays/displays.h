// The number and text displays: the shared stretches of the game's display code (the clock
// record, the count and results screens, the course-strip markers), and the few instruction
// shorthands their routines share. Each display fills a small tile record in WRAM and hands it to
// a queue builder with the return bytes of the game's own call.
#pragma once
#include <cstdint>

#include "game/native/native_access.h"
#include "game/native/native_helpers.h"

namespace display_ops {
using namespace native_access;

// JSR with the call's return bytes; gives the callee's result.
inline uint32_t jsr(uint16_t ret, uint32_t (*routine)()) {
  native_push16(ret);
  return routine();
}
// JSL from `bank` with the call's return bytes.
inline uint32_t jsl(uint8_t bank, uint16_t ret, uint32_t (*routine)()) {
  native_push8(bank);
  native_push16(ret);
  return routine();
}
// LDA abs (data bank) / STA abs with M = 1.
inline uint8_t lda_abs(uint16_t a) {
  const uint8_t v = native_read8(db_addr(a));
  lda_imm(v);
  return v;
}
inline void sta_abs(uint16_t a, uint8_t v) {
  lda_imm(v);
  native_write8(db_addr(a), v);
}
inline void sta_dp(uint8_t offset, uint8_t v) {
  lda_imm(v);
  set_dpb(offset, v);
}
// REP #$20; LDA #v; STA dp; SEP #$20.
inline void sta_dp16(uint8_t offset, uint16_t v) {
  native_rep(0x20);
  NativeRegs.A = v;
  nz16(v);
  set_dpw(offset, v);
  native_sep(0x20);
}
// PHB; LDA #bank; PHA; PLB.
inline void push_set_db(uint8_t bank) {
  native_push8(NativeRegs.DB);
  lda_imm(bank);
  native_push8(bank);
  NativeRegs.DB = native_pull8();
  nz8(bank);
}
// PLB.
inline void pull_db() {
  NativeRegs.DB = native_pull8();
  nz8(NativeRegs.DB);
}
// The tens and ones of v by repeated subtraction of 10 (a tens above 9 stays as it is).
struct Tens {
  uint8_t tens, ones;
};
inline Tens split_tens(uint8_t v) {
  uint8_t t = 0;
  while (v >= 10) {
    v = (uint8_t)(v - 10);
    t++;
  }
  return {t, v};
}
}  // namespace display_ops

// The clock record at $03CF from the minutes, seconds and frames bytes (data bank addresses):
// row 1 minutes, $47, the two seconds digits, $48, the two hundredths digits; row 2 each digit
// + $10 and blanks under the marks. The last lower tile is added (`add`) or ORed. Leaves
// DP $02-$03 = $03CF and M = 1; the caller queues it.
void native_build_triple_tile_string(uint16_t minutes, uint16_t seconds, uint16_t frames, bool add);
// The count screen's tail ($80:DE65-$DF25): the best count, the count record, DP $88 and the next
// script step; ends with the game's RTS.
uint32_t native_record_and_show_count();
// One sequence of the lane bytes (pointer tables lowtab/hightab indexed by WRAM $027D), the JSR
// to $80:F901 returning at `ret`; ends with the game's RTS.
uint32_t native_fill_lane_bytes(uint16_t lowtab, uint16_t hightab, uint16_t ret);
// The results list's reveal step of game mode $04 while DP $7D is 0 ($80:9713-$97A4); RTS.
uint32_t native_results_reveal_step();
// The tally screens' common head: the riders drawn (JSR $80:CA98 returning at `ret`), the tally
// timer; gives 1 when the tally advanced, else 0.
int native_tally_step_head(uint16_t ret);
// The course-strip marker set-up: DP $00-$01 the marker's VRAM word address, DP $02-$03 = $0018
// and the one-column record at DP $18 from the two tile tables; X = 2 x the caller's index.
void native_text_cursor_setup_dp(uint8_t dpindex, uint16_t postab, uint16_t tab1, uint16_t tab2);
void native_text_cursor_setup(uint16_t tab1, uint16_t tab2);
// The results banner ($80:96B1-$96D2): the pending score added, sound $43 and the six score
// digits at VRAM $1B16; RTS.
uint32_t native_results_banner();
