// The two small sprite pools beside the riders: the puffs started around rider 0 (single ones
// on the race's step, double ones while the boost runs) and the creation of a results-screen
// object in the first free slot; and the type-0 object's fade step.
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/objects/objects.h"
#include "native_routine_decls.h"

using namespace native_access;
using namespace object_fields;

namespace {
constexpr uint16_t kPuffX = 0x0106, kPuffY = 0x010E, kPuffState = 0x0116, kPuffTile = 0x011E, kPuff2X = 0x012E,
                   kPuff2Y = 0x0136;
constexpr uint16_t kEffectIndex = 0x1961, kRiderX = 0x0196, kRiderHeight = 0x01B6;
// The creation's call of the type's set-up routine (JSR (table,X)) and the fade step's call.
constexpr uint16_t kRet9788Setup = 0x97DF;
constexpr uint32_t kSite9788Setup = 0x8197DD;
constexpr uint16_t kRet98B6Fade = 0x98B9;

// PHB; PHX; data bank $81.
void enter_bank81() {
  native_push8(NativeRegs.DB);
  native_push8((uint8_t)NativeRegs.X);
  NativeRegs.DB = 0x81;
}
// PLX; PLB; RTL.
uint32_t leave_bank81() {
  NativeRegs.X = native_pull8();
  NativeRegs.DB = native_pull8();
  nz8(NativeRegs.DB);
  return native_rtl();
}
// The first free effect slot among 6, 4, 2 into X; false when all three run.
bool free_puff_slot() {
  for (uint8_t x = 6; x >= 2; x = (uint8_t)(x - 2)) {
    NativeRegs.X = x;
    if (!fld(kPuffState)) return true;
  }
  return false;
}
// (random AND mask) + base height, then 2 less with the carry of that addition, 3 without.
uint8_t puff_height(uint8_t jitter) {
  const unsigned sum = jitter + native_read8(db_addr(kRiderHeight));
  const uint8_t carry = sum > 0xFF;
  return (uint8_t)(sum - 3 + carry);
}
}  // namespace

uint32_t native_81_9436_body() {
  enter_bank81();
  if (free_puff_slot()) {
    const uint8_t i = native_read8(db_addr(kEffectIndex));
    const uint8_t dx = native_read8(0x819476 + i);
    if (!(dx & 0x80)) {
      set_fld(kPuffX, (uint8_t)(dx - 3 + native_read8(db_addr(kRiderX))));
      set_fld(kPuffY, (uint8_t)(native_read8(0x819496 + i) - 3 + native_read8(db_addr(kRiderHeight))));
      set_fld(kPuffTile, 0xA7);
      lda_imm(1);
      set_fld(kPuffState, 1);
    }
  }
  return leave_bank81();
}

uint32_t native_81_94B6_body() {
  enter_bank81();
  if (native_read8(db_addr(0x0CE0)) && native_read8(0x819518 + native_read8(db_addr(kEffectIndex))) &&
      (dpb(0x63) & 3) == 0 && free_puff_slot()) {
    set_fld(kPuffX, (uint8_t)((dpb(0x2C) & 7) + 0x38));
    set_fld(kPuffY, puff_height(dpb(0x2D) & 0x0F));
    set_fld(kPuff2X, (uint8_t)((dpb(0x2E) & 7) + 0x3C));
    set_fld(kPuff2Y, puff_height(dpb(0x2F) & 0x0F));
    set_fld(kPuffTile, 0xB2);
    lda_imm(2);
    set_fld(kPuffState, 2);
  }
  return leave_bank81();
}

uint32_t native_81_9788_body() {
  NativeRegisterFile& r = NativeRegs;
  enter_bank81();
  const uint8_t type = (uint8_t)r.Y;
  int slot = 14;
  for (; slot >= 0; slot -= 2) {
    r.X = (uint8_t)slot;
    if (!fld(kActive)) break;
  }
  if (slot < 0) {
    r.fc = 1;
    const uint8_t x = native_pull8();
    r.DB = native_pull8();
    r.X = x;
    return native_rtl();
  }
  // Every field is written as a word: the slot's byte and the odd byte after it.
  native_rep(0x20);
  set_fldw(kType, type);
  set_fldw(kActive, 1);
  set_fldw(kSpriteBase, native_read16(0x81AD67 + 2u * type));
  set_fldw(kPosX, dpw(0x00));
  set_fldw(kPosY, dpw(0x02));
  for (uint16_t f : {kPhase, kCount, kStateTimer, kWaitTimer, kState, (uint16_t)0x035F, kShown, kSpeedX, kSpeedY,
                     kFracX, kFracY})
    set_fldw(f, 0);
  native_sep(0x20);
  set_dpb(0x0E, (uint8_t)slot);
  const uint32_t setup = 0x810000 | native_read16(0x81AD7B + 2u * type);
  native_push16(kRet9788Setup);
  if (!native_jump(setup)) {
    native_note_unresolved_jump(kSite9788Setup, setup);
    native_rts();
  }
  const uint8_t x = native_pull8();
  r.DB = native_pull8();
  r.X = x;
  r.fc = 0;
  return native_rtl();
}

uint32_t native_81_98B6_body() {
  native_push8(0x81);
  native_push16(kRet98B6Fade);
  native_object_call(0x819A27, 3, native_81_9A27);
  load_current();
  native_rep(0x20);
  const uint16_t left = (uint16_t)(fldw(kPhase) - 1);
  set_fldw(kPhase, left);
  if (left == 0) {
    set_fldw(kState, (uint16_t)(fldw(kState) + 1));
    NativeRegs.A = 0x6D69;
    for (uint16_t a = 0x1C02; a <= 0x1C16; a = (uint16_t)(a + 2)) native_write16(db_addr(a), 0x6D69);
    native_sep(0x20);
    native_write8(db_addr(0x1915), (uint8_t)(native_read8(db_addr(0x1915)) + 1));
    set_dpb(0xA5, (uint8_t)(dpb(0xA5) + 1));
    set_dpb(0x88, 0xC0);
    lda_imm(6);
    set_dpb(0xB9, 6);
  }
  native_sep(0x20);
  return native_rts();
}
