// Small services the frame machinery and the screens share: the sound-effect request ($82:862C),
// the pseudo-random byte ($81:A304), the split of a byte into tens and units, the five-digit
// decimal add ($80:954E) and the broadcast clock drawn every frame ($80:81A9).
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"
#include "port/race_options.h"

namespace {
using namespace native_access;

// Ring 0 has 64 slots at $7E:1400. The writer's index is at $7E:0065, while native_apu_queue_step
// reads channel 0 with its own index at DP $69.
constexpr uint32_t kLastCommand0 = 0x7E0071, kRing0WriteIndex = 0x7E0065, kRing0 = 0x7E1400;
constexpr uint32_t kFrameCounter = 0x7E0063;
constexpr uint32_t kBroadcastMinute = 0x7FFFFF, kBroadcastHour = 0x7FFFF9, kBroadcastFrames = 0x7FFFFA;
constexpr uint16_t kClockState = 0x1566, kBlinkTimer = 0x1E84, kBlinkPhase = 0x1E85, kClockText = 0x1E1E;
constexpr uint8_t kClockAltPalette = 0xCA;
constexpr uint16_t kDecimalAccumulator = 0x1549, kDigitsToAdd = 0x03D0;

inline uint8_t lda8(uint32_t addr24) {
  const uint8_t v = native_read8(addr24);
  lda_imm(v);
  return v;
}
}  // namespace

// P and the 16-bit X are saved and restored around the store, so the caller keeps its register
// sizes and flags. A's low byte goes to $7E:0071 and to the ring slot, and the write index wraps
// with & $3F (63 + 1 gives 0).
uint32_t native_sfx_request() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(native_pack_p());
  native_rep(0x10);
  native_push16(r.X);
  native_sep(0x30);
  const uint8_t command = (uint8_t)r.A;
  native_write8(kLastCommand0, command);
  r.X = native_read8(kRing0WriteIndex);
  native_write8(kRing0 + r.X, command);
  native_write8(kRing0WriteIndex, (uint8_t)((r.X + 1) & 0x3F));
  native_rep(0x10);
  r.X = native_pull16();
  native_set_p(native_pull8());
  return native_rtl();
}

uint32_t native_82_862C_body() { return native_sfx_request(); }

// Reading $2137 latches the H and V counters, and reading $213F restarts their low-then-high read
// order, so each counter port is read twice. ADC mixes these reads, the frame counter, the minute
// and the broadcast frame word, with carries passing from one add to the next. The byte is
// returned in A.
uint32_t native_random_byte() {
  NativeRegisterFile& r = NativeRegs;
  native_read8(0x002137);  // SLHV latches the counters
  lda8(0x00213F);          // STAT78 resets their read order
  native_adc8(native_read8(0x00213C));
  native_adc8(native_read8(0x00213C));
  native_adc8(native_read8(0x00213D));
  native_adc8(native_read8(0x00213D));
  lda_imm((uint8_t)(r.A ^ native_read8(kFrameCounter)));
  native_adc8(native_read8(kFrameCounter + 1));
  native_adc8(native_read8(kBroadcastMinute));
  native_adc8(native_read8(kBroadcastFrames));
  native_adc8(native_read8(kBroadcastFrames + 1));
  return native_rtl();
}

uint32_t native_81_A304_body() { return native_random_byte(); }

// Counts tens by repeated subtraction. A value of 47 stores 4 at tens_at and returns 7, which is
// also left in A.
uint8_t native_split_tens(uint8_t value, uint16_t tens_at) {
  NativeRegisterFile& r = NativeRegs;
  const uint32_t at = db_addr(tens_at);
  native_write8(at, 0);
  for (;;) {
    r.fc = value >= 10;
    nz8((uint8_t)(value - 10));
    if (value < 10) break;
    native_write8(at, (uint8_t)(native_read8(at) + 1));
    value = (uint8_t)(value - 10);
  }
  set_a_low(value);
  return value;
}

// Adds five digit bytes at $03D0-$03D4 into $154A-$154E, least significant first (x = 4). A sum of
// 10 or more keeps sum - 10 and adds 1 to the byte before it; 8 + 5 keeps 3 and carries 1. The
// carry from the top digit goes to $1549.
uint32_t native_80_954E_body() {
  NativeRegisterFile& r = NativeRegs;
  for (int x = 4; x >= 0; x--) {
    r.X = (uint16_t)x;
    const uint32_t digit = db_addr((uint16_t)(kDecimalAccumulator + 1 + x));
    lda8(digit);
    r.fc = 0;
    native_adc8(native_read8(db_addr((uint16_t)(kDigitsToAdd + x))));
    const uint8_t d = (uint8_t)r.A;
    r.fc = d >= 10;
    nz8((uint8_t)(d - 10));
    if (d >= 10) {
      native_sbc8(10);
      const uint32_t next = db_addr((uint16_t)(kDecimalAccumulator + x));
      const uint8_t up = (uint8_t)(native_read8(next) + 1);
      native_write8(next, up);
      nz8(up);
    }
    native_write8(digit, (uint8_t)r.A);
  }
  r.X = 0xFF;  // DEX past 0, the loop's BPL falls through
  nz8(0xFF);
  return native_rts();
}

// Bit 7 of $1566 forces a redraw now, and 0 draws nothing. Other values count the blink timer down
// and redraw only when it reaches 0. A redraw sets the state to 1, flips the blink phase and
// rearms the timer for 30 frames.
uint32_t native_80_81A9_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t state = lda8(db_addr(kClockState));
  if (!(state & 0x80)) {
    if (!state) return native_rts();
    const uint8_t t = (uint8_t)(native_read8(db_addr(kBlinkTimer)) - 1);
    native_write8(db_addr(kBlinkTimer), t);
    nz8(t);
    if (t) return native_rts();
  }
  lda_imm(1);
  native_write8(db_addr(kClockState), 1);
  lda_imm(0x20);
  set_dpb(0x0F, 0x20);
  const uint8_t phase = (uint8_t)(native_read8(db_addr(kBlinkPhase)) ^ 1);
  lda_imm(phase);
  native_write8(db_addr(kBlinkPhase), phase);
  lda_imm(30);
  native_write8(db_addr(kBlinkTimer), 30);
  set_dpw(0x00, 0x1842);
  lda_imm(0x25);
  // Header $25 gives 5 columns and 2 rows for the text queue: entries 1-5 make the top row and
  // 6-10 the bottom row.
  native_write8(db_addr(kClockText), 0x25);
  auto text = [](int i) { return db_addr((uint16_t)(kClockText + i)); };
  // Hour tens and units over their lower halves, then the minute's the same way.
  for (int field = 0; field < 2; field++) {
    const int top = field == 0 ? 1 : 4;
    const uint8_t value = native_read8(field == 0 ? kBroadcastHour : kBroadcastMinute);
    const uint8_t units = native_split_tens(value, (uint16_t)(kClockText + top));
    native_write8(text(top + 1), units);
    native_write8(text(top + 6), (uint8_t)(units | 0x10));
    const uint8_t tens = (uint8_t)(native_read8(text(top)) + 0x10);
    lda_imm(tens);
    native_write8(text(top + 5), tens);
  }
  // Phase 0 draws separator tiles $46 and $56 in column 3; phase 1 blanks them and, if DP $CA is
  // nonzero, switches the attribute to $24.
  if (!phase) {
    native_write8(text(3), 0x46);
    native_write8(text(8), 0x56);
  } else {
    native_write8(text(3), 0xFF);
    native_write8(text(8), 0xFF);
    if (dpb(kClockAltPalette)) set_dpb(0x0F, 0x24);
  }
  // Outside the broadcast flow the clock is drawn blank.
  if (port_flow_is_menu()) {
    for (int i = 1; i <= 10; i++) native_write8(text(i), 0xFF);
  }
  set_dpw(0x02, kClockText);
  r.fc = 0;
  // Continues in $80:B2DE with the string at $1E1E, tilemap address $1842 and the attribute in DP
  // $0F; its RTS returns to this routine's caller.
  return (uint32_t)native_jump(0x80B2DE);
}
