// The race's sprites: the riders as 2 x 2 blocks of 16 x 16 sprites in their drawing order, the
// two trail puffs behind a moving bike (kept in the widened side columns in widescreen play),
// the start markers with the countdown ticks, and the countdown sign.
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/widescreen.h"

namespace {
using namespace native_riders;

// The sprite table copy: four bytes per entry from $1600, and from $1820 one size byte per entry,
// which B22B writes at entry index y / 4.
constexpr uint16_t kOam = 0x1600, kOamSize = 0x1820, kDrawOrder = 0x0950;
constexpr uint16_t kScreenX = 0x0196, kY = 0x01B6, kAboveTop = 0x0904, kActive = 0x01DE, kScreenPage = 0x019E;
constexpr uint16_t kAuxState = 0x08BC, kFrame = 0x1961, kCellA = 0x0216, kLaneSlot = 0x0958;
constexpr uint16_t kVel = 0x01BE, kVelHi = 0x01C6, kSurface = 0x01FE, kTumble = 0x01CE, kAir = 0x01EE;
constexpr uint16_t kBonus = 0x0CE0;
constexpr uint8_t kGameMode = 0x76, kFrameCounter = 0x63, kPose = 0xA8, kRaceEnd = 0x84;
// Bank $80 tables.
constexpr uint16_t kOamOffsets = 0xBAC7, kPalettes = 0xBAD7, kPoseTiles = 0xBA99, kFixedTiles = 0xB296;
constexpr uint16_t kFrameClass = 0xCB58, kTrailAttr = 0xAD33, kSignTable = 0xAAC8;

constexpr uint16_t kRetPlace = 0xCAD5, kRetOverlay = 0xCAE0, kRetPose = 0xCB0A, kRetEntries = 0xCB55;
constexpr uint16_t kRetPuffs = 0xCC4B, kRetRiders = 0xCA91;
}  // namespace

// Long-callable entry: it sets the data bank to $80 so that the draw pass's absolute reads reach
// the bank $80 tables, then restores the caller's bank and sets N and Z from it, as a pull does.
uint32_t native_80_CA89_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x80;
  jsr(kRetRiders, native_80_CA98);
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

uint32_t native_80_CA98_body() {
  NativeRegisterFile& r = NativeRegs;
  // Walks the draw positions from the caller's X down to 0. Each position gives the OAM offset (dp
  // $04) and, through the draw order, the rider slot, which becomes X for the indexed reads.
  for (int i = (uint8_t)r.X; i >= 0; i--) {
    set_dpb(0x0D, (uint8_t)i);
    set_dpb(0x04, ab((uint16_t)(kOamOffsets + i)));
    const uint8_t slot = ab((uint16_t)(kDrawOrder + i));
    set_x(slot);
    if (rx(kActive)) {
      uint8_t palette = ab((uint16_t)(kPalettes + slot));
      // The player flashes in palette 5 through the bonus.
      if (ab(kBonus) && dpb(kGameMode) == 3 && slot == 0 && !(dpb(kFrameCounter) & 2)) palette = 5;
      set_dpb(0x0B, palette);
      jsr(kRetPlace, native_80_CAE5);
    }
    // Runs for slot 0 whether it was drawn or not, and tests the pose that CAE5 last stored.
    if (slot == 0 && dpb(kPose) == 0x16) jsr(kRetOverlay, native_80_D013);
  }
  // X is left at $FF for the caller.
  set_x(0xFF);
  return native_rts();
}

uint32_t native_80_CAE5_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t slot = rider();
  // dp $00 and $01 hold the block's top-left corner, with the sprite 8 lines above the rider's Y.
  set_dpb(0x00, rx(kScreenX));
  set_dpb(0x01, (uint8_t)(rx(kY) - 8));
  const uint8_t mode = dpb(kGameMode);
  // Outside modes 3 and $0C the player is never dropped: when it is above the top or its Y is
  // below $30, it is pinned at line $28. In every other case a rider flagged above the top is
  // dropped unless its line is $EC or more.
  if (slot == 0 && mode != 3 && mode != 0x0C) {
    if (ab(kAboveTop) || ab(kY) < 0x30) set_dpb(0x01, 0x28);
  } else if (rx(kAboveTop) && dpb(0x01) < 0xEC) {
    // Above the top of the screen.
    return native_rts();
  }
  // CB78 returns the pose in A and may change X, so X is set back to the slot.
  jsr(kRetPose, native_80_CB78);
  r.X = slot;
  const uint8_t pose = (uint8_t)r.A;
  set_dpb(kPose, pose);
  set_dpw(0x02, native_read16(db_addr((uint16_t)(kPoseTiles + 2 * pose))));
  uint8_t frame = ab((uint16_t)(kFrameClass + pose));
  // Frame class 5 becomes $14 while the bytes at $01CE and $01EE are zero and dp $84 is 1.
  if (frame == 5 && !ab(kTumble) && !ab(kAir) && dpb(kRaceEnd) == 1) frame = 0x14;
  wx(kFrame, frame);
  set_y(dpb(0x04));
  jsr(kRetEntries, native_80_B22B);
  return native_rts();
}

uint32_t native_80_B22B_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t slot = rider(), y = (uint8_t)r.Y;
  const uint8_t x0 = dpb(0x00), y0 = dpb(0x01);
  uint8_t base = dpb(0x02), bit = dpb(0x03);
  if (slot < 4) {
    // Slots 0-3 have fixed tiles that the rider graphics uploads refill.
    base = ab((uint16_t)(kFixedTiles + slot));
    bit = 0;
  }
  // The attribute holds the palette in bits 1-3, priority bits $20 and the name-table bit from dp
  // $03, which is cleared for fixed tiles.
  const uint8_t attr = (uint8_t)(dpb(0x0B) << 1 | 0x20 | bit);
  // Entries k = 0..3 form the 2 x 2 block: bit 0 of k adds 16 to x, bit 1 adds 16 to y, and the
  // tile steps by 2. From x $40, y $60 and tile $80 this gives ($40,$60,$80), ($50,$60,$82),
  // ($40,$70,$84) and ($50,$70,$86).
  for (uint8_t k = 0; k < 4; k++) {
    const uint16_t e = (uint16_t)(kOam + y + 4 * k);
    wab(e, (uint8_t)(x0 + (k & 1 ? 16 : 0)));
    wab((uint16_t)(e + 1), (uint8_t)(y0 + (k & 2 ? 16 : 0)));
    wab((uint16_t)(e + 2), (uint8_t)(base + 2 * k));
    wab((uint16_t)(e + 3), attr);
    // Size byte 2 for each entry: a large sprite with x bit 8 clear.
    wab((uint16_t)(kOamSize + y / 4 + k), 2);
  }
  lda(2);
  return native_rts();
}

uint32_t native_80_CC18_body() {
  // Puffs are drawn only for a rider with $08BC set, a nonzero velocity and $01FE zero.
  if (!rx(kAuxState) || (!rx(kVel) && !rx(kVelHi)) || rx(kSurface)) return native_rts();
  const bool wide = port_ws_object_in_view() == 1;
  // Without the wide view they are drawn only on screen page 1 at x $10 or more, so the far puff's
  // x - 15 cannot wrap.
  if (!wide && (rx(kScreenPage) != 1 || rx(kScreenX) < 0x10)) return native_rts();
  lda(rx(kScreenX));
  jsr(kRetPuffs, native_80_CD0E);
  // The entries' x bit 8 from the 16-bit screen position.
  if (wide) port_ws_offscreen_bits();
  return native_rts();
}

uint32_t native_80_CD0E_body() {
  NativeRegisterFile& r = NativeRegs;
  // Y carries the rider's OAM offset, and the puffs take the two entries $C0 past it.
  const uint8_t x = (uint8_t)r.A, e = (uint8_t)(0xC0 + (uint8_t)r.Y);
  const uint8_t line = rx(kY);
  uint8_t near_tile = 0xE0, far_tile = 0xF0;
  // Bit 2 of the frame counter swaps the two tiles every four frames.
  if (dpb(kFrameCounter) & 4) near_tile = 0xF0, far_tile = 0xE0;
  const uint16_t e0 = (uint16_t)(kOam + e), e1 = (uint16_t)(e0 + 4);
  // From x $40 and line $60, the near puff goes to ($39,$70) and the far one to ($31,$68).
  wab(e0, (uint8_t)(x - 7));
  wab((uint16_t)(e0 + 1), (uint8_t)(line + 16));
  wab((uint16_t)(e0 + 2), near_tile);
  wab(e1, (uint8_t)(x - 15));
  wab((uint16_t)(e1 + 1), (uint8_t)(line + 8));
  wab((uint16_t)(e1 + 2), far_tile);
  uint8_t source = 0x0E;
  if (rx(kLaneSlot)) {
    source = ab((uint16_t)(kTrailAttr + rx(kCellA)));
    if (!source) {
      // No trail on this surface.
      wab((uint16_t)(e0 + 1), 0xF0);
      wab((uint16_t)(e1 + 1), 0xF0);
    }
  }
  // Lines above $58 always use $0E, and the OR with $21 adds the priority and name-table bits.
  const uint8_t attr = (uint8_t)((line < 0x58 ? 0x0E : source) | 0x21);
  wab((uint16_t)(e0 + 3), attr);
  wab((uint16_t)(e1 + 3), attr);
  // Only the puff nearer the bike below one pixel a frame.
  if (!rx(kVelHi)) wab((uint16_t)(e1 + 1), 0xF8);
  lda(attr);
  return native_rts();
}

// Long-callable entry to the puff placement.
uint32_t native_80_CD0A_body() {
  jsr(0xCD0C, native_80_CD0E);
  return native_rtl();
}

uint32_t native_80_C2BB_body() {
  native_start_line_sprites();
  return native_rts();
}

// The countdown sign, read from the bank $80 table at $AAC8.
uint32_t native_80_AA94_body() {
  native_countdown_sprites(0x800000 | kSignTable);
  return native_rts();
}
