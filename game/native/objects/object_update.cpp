// The per-frame update of the results screen's object list, the movement toward a target point
// with its arrival test, the eight-way heading, the single puff's state and the vertical step of
// the debris.
#include "game/native/objects/objects.h"
#include "native_routine_decls.h"

using namespace native_access;
using namespace object_fields;

namespace {
// The return bytes of the update loop's two computed calls (JSR (table,X)) and their sites.
constexpr uint16_t kRetBehaviour = 0x9810, kRetDrawing = 0x981E;
constexpr uint32_t kSiteBehaviour = 0x81980E, kSiteDrawing = 0x81981C;
// The movement's inner calls (JSL): the speed vector, the facing and the two position steps.
constexpr uint16_t kRet9F3ASpeeds = 0x9F3F, kRet9F3AFacing = 0x9F6B, kRet9F3AMoveX = 0x9F74, kRet9F3AMoveY = 0x9F7D;

void jsl81(uint16_t ret, uint32_t target24, uint32_t (*routine)()) {
  native_push8(0x81);
  native_push16(ret);
  native_object_call(target24, 3, routine);
  native_sep(0x30);
}

// JSR (table,X) through the type: the routine's RTS comes back here. A word naming no routine is
// noted and the two bytes pulled, so that a slot with a bad type never sinks the stack.
void call_by_type(uint16_t table, uint16_t ret, uint32_t site) {
  const uint8_t type2 = (uint8_t)(fld(kType) << 1);
  const uint32_t target = 0x810000 | native_read16(0x810000 | (uint16_t)(table + type2));
  native_push16(ret);
  if (native_jump(target)) return;
  native_note_unresolved_jump(site, target);
  native_rts();
}
}  // namespace

uint32_t native_81_97E8_body() {
  NativeRegisterFile& r = NativeRegs;
  native_write8(0x001958, 0);
  native_push8(r.DB);
  r.DB = 0x81;
  uint8_t x = 14;
  for (;;) {
    r.X = x;
    native_write8(db_addr(kCurrent), x);
    if (fld(kActive)) {
      if (fld(kStateTimer)) set_fld(kStateTimer, (uint8_t)(fld(kStateTimer) - 1));
      if (fld(kWaitTimer)) set_fld(kWaitTimer, (uint8_t)(fld(kWaitTimer) - 1));
      call_by_type(0xAD8F, kRetBehaviour, kSiteBehaviour);
      load_current();
      // A behaviour that freed its slot leaves nothing to draw.
      if (fld(kActive)) {
        call_by_type(0xADA3, kRetDrawing, kSiteDrawing);
      }
    }
    x = (uint8_t)(load_current() - 2);
    if (x & 0x80) break;
  }
  r.X = x;
  nz8(x);
  r.DB = native_pull8();
  return native_rtl();
}

uint32_t native_81_9F3A_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t options = (uint8_t)r.Y;
  // The speed vector's signed bytes toward the target, widened to words by their signs.
  jsl81(kRet9F3ASpeeds, 0x81A053, native_81_A053);
  set_fld((uint16_t)(kSpeedX + 1), (fld(kSpeedX) & 0x80) ? 0xFF : 0x00);
  set_fld((uint16_t)(kSpeedY + 1), (fld(kSpeedY) & 0x80) ? 0xFF : 0x00);
  if (options & 1) {
    // Away from the target.
    set_fldw(kSpeedX, (uint16_t)-fldw(kSpeedX));
    set_fldw(kSpeedY, (uint16_t)-fldw(kSpeedY));
  }
  if (options & 2) jsl81(kRet9F3AFacing, 0x819FCE, native_81_9FCE);
  if (options & 4) jsl81(kRet9F3AMoveX, 0x819FF7, native_81_9FF7);
  if (options & 8) jsl81(kRet9F3AMoveY, 0x81A025, native_81_A025);
  native_rep(0x20);
  int n = 0;
  const uint16_t tx = native_read16(db_addr(kTargetX)), ty = native_read16(db_addr(kTargetY));
  const uint16_t sx = fldw(kSpeedX), sy = fldw(kSpeedY);
  if (sx && !(((uint16_t)(fldw(kPosX) - tx) ^ sx) & 0x8000)) {
    set_fldw(kPosX, tx);
    n++;
  }
  // The game tests the Y position word here, not the Y speed; a target passed on the Y axis at
  // position 0 is never counted.
  if (fldw(kPosY) && !(((uint16_t)(fldw(kPosY) - ty) ^ sy) & 0x8000)) {
    set_fldw(kPosY, ty);
    n++;
  }
  native_sep(0x20);
  r.A = (uint16_t)n;
  r.fc = n == 2;
  return native_rtl();
}

uint32_t native_81_9D71_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  const uint16_t sx = fldw(kSpeedX), sy = fldw(kSpeedY);
  const uint8_t qx = sx >> 15, qy = sy >> 15;
  uint16_t ax = qx ? (uint16_t)-sx : sx, ay = qy ? (uint16_t)-sy : sy;
  if ((qx + qy) & 1) {
    const uint16_t t = ax;
    ax = ay;
    ay = t;
  }
  uint16_t d;
  if (ax != 0x20)
    d = (uint16_t)(ax >> 6);
  else
    d = (ay == 0x20 || (ay & 0x20)) ? 1 : 2;
  native_sep(0x20);
  const uint8_t heading = (uint8_t)((native_read8(0x819DE0 + 2 * qx + qy) + d) & 7);
  lda_imm(heading);
  set_fld(kHeading, heading);
  (void)r;
  return native_rtl();
}

uint32_t native_81_9555_body() {
  NativeRegisterFile& r = NativeRegs;
  r.X = r.Y & 0xFF;
  const uint8_t x = (uint8_t)r.X;
  if ((dpb(0x63) & 3) == 0) {
    set_fld(0x0106, (uint8_t)(fld(0x0106) - 1));
    set_fld(0x010E, (uint8_t)(fld(0x010E) - 1));
    const uint8_t tile = (uint8_t)(fld(0x011E) - 1);
    set_fld(0x011E, tile);
    if (tile == 0x9F) {
      set_fld(0x0116, 0);
      return native_rts();
    }
  }
  if (!native_read8(db_addr(0x01CE)) && !dpb(0x84)) {
    const uint16_t at = (uint16_t)(0x1610 + 2 * x);
    native_write8(db_addr(at), fld(0x0106));
    native_write8(db_addr((uint16_t)(at + 1)), fld(0x010E));
    native_write8(db_addr((uint16_t)(at + 2)), fld(0x011E));
    lda_imm(0x2D);
    native_write8(db_addr((uint16_t)(at + 3)), 0x2D);
  }
  return native_rts();
}

uint32_t native_80_D169_body() {
  NativeRegisterFile& r = NativeRegs;
  lda_imm((uint8_t)(r.X + 8));
  r.X = r.A & 0xFF;
  // Falls into $80:D16E, whose RTL ends this call too (in either engine: the step is
  // hand-written, so a call from another hand-written routine inside a bridge stays here).
  return native_80_D16E();
}
