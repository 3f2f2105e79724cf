// The race screen's texts and the course cells restored where the player collected an item: the
// fixed texts of the race set-up ($80:A4DA), the two kinds of collected cells ($80:A66F,
// $80:A76C), and the distance run's best result and best total ($80:F107).
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"
#include "port/roster.h"

namespace {
using namespace native_access;
using namespace display_ops;

constexpr uint8_t kPickupLane = 0xB2, kPickup2Lane = 0xB7;
constexpr uint16_t kCourseColumn0 = 0x0266, kPickupCount = 0x0CDF, kBonusActive = 0x0CE0, kEngineHeat = 0x0990;
constexpr uint16_t kBestResult = 0x1567, kResultRider = 0x156B, kBestTotal = 0x156D;

// The cell code of lane L at the player's column: the lane's row of 64 codes from the word table
// `rows` (indexed 2L) in work RAM.
uint8_t lane_cell(uint16_t rows, uint8_t lane) {
  const uint16_t row = native_read16(0x800000 | (uint16_t)(rows + 2 * lane));
  return native_read8(0x7E0000 | (uint16_t)(row + native_read8(db_addr(kCourseColumn0))));
}

// One restored column: DP $10-$11 = k, X = 2L, the column's two-tile record built at DP $18 and
// queued from DP $0018 with attribute 8.
void patch_column(uint16_t k, uint8_t lane, uint16_t ret, void (*setup)()) {
  sta_dp16(0x10, k);
  NativeRegs.X = (uint8_t)(2 * lane);
  setup();
  jsr(ret, native_80_B2DE);
}
}  // namespace

// The two text arguments: DP $00 and $02 with a 16-bit accumulator, then 8 bits again (N and
// Z from the second value).
void native_set_text_args(uint16_t vram, uint16_t string) {
  native_rep(0x20);
  NativeRegs.A = vram;
  set_dpw(0x00, vram);
  NativeRegs.A = string;
  nz16(string);
  set_dpw(0x02, string);
  native_sep(0x20);
}

uint32_t native_80_A4DA_body() {
  static constexpr struct {
    uint16_t vram, string, ret;
  } kTexts[3] = {{0x1882, 0xA58B, 0xA4E6}, {0x1886, 0xA590, 0xA4FA}, {0x1B24, 0xA574, 0xA506}};
  for (const auto& t : kTexts) {
    // The segment's name: two bytes per segment.
    const uint16_t string = t.string == 0xA590 ? (uint16_t)(t.string + 2 * native_read8(0x7E007C)) : t.string;
    native_set_text_args(t.vram, string);
    jsr(t.ret, native_80_B2DA);
  }
  if (native_read8(0x7E007D)) {
    native_set_text_args(0x185C, 0xA586);
    jsr(0xA51B, native_80_B2DA);
    native_set_text_args(0x1859, 0xA583);
    jsr(0xA527, native_80_B2DA);
  }
  // The player's name plate: 15 bytes a rider from the multiplier, 75 on for the Stadium variant.
  const uint8_t rider = native_read8(0x7E154F);
  sta_abs(0x4202, rider);
  sta_abs(0x4203, 15);
  uint16_t plate = (uint16_t)(0xA598 + native_read16(db_addr(0x4216)));
  const uint8_t variant = native_read8(0x81800C);
  if (variant) plate = (uint16_t)(plate + 75);
  native_set_text_args(0x1852, plate);
  const uint32_t at = port_rider_data_address(variant, rider, plate);
  sta_dp(0x0F, 0x20);
  native_text_block_queue(at);
  return native_rts();
}

uint32_t native_80_A66F_body() {
  native_push8((uint8_t)NativeRegs.X);
  const uint8_t lane = dpb(kPickupLane);
  lda_imm(lane);
  if (lane) {
    // A cell that no longer holds the lane's own code moves both columns one further left.
    const uint16_t k = lane_cell(0xA74E, lane) != native_read8(0x80A749 + lane) ? 2 : 1;
    patch_column(k, lane, 0xA6A4, [] { native_text_cursor_setup_dp(0xB2, 0xA762, 0xA758, 0xA75D); });
    patch_column((uint16_t)(k - 1), lane, 0xA6B2, [] { native_text_cursor_setup_dp(0xB2, 0xA762, 0xA758, 0xA75D); });
    sta_dp(kPickupLane, 0);
    const uint8_t count = (uint8_t)(native_read8(db_addr(kPickupCount)) + 1);
    native_write8(db_addr(kPickupCount), count);
    // The award is a long routine (it ends with an RTL): a long call, or the stack loses a byte.
    jsl(0x80, 0xA6BF, native_80_D08A);
    if (native_read8(db_addr(kPickupCount)) == 5) {
      lda_imm(0x2D);
      jsl(0x80, 0xA6CA, native_82_862C);
      sta_abs(kBonusActive, 1);
      lda_imm(0x01);
      jsl(0x80, 0xA6D5, native_82_862C);
      sta_abs(kEngineHeat, 0x20);
    }
  }
  NativeRegs.X = native_pull8();
  nz8((uint8_t)NativeRegs.X);
  return native_rtl();
}

uint32_t native_80_A76C_body() {
  native_push8((uint8_t)NativeRegs.X);
  const uint8_t lane = dpb(kPickup2Lane);
  lda_imm(lane);
  if (lane) {
    // One column back, or two when the cell shows another code of the collectable kind.
    const uint8_t cell = lane_cell(0xA831, lane);
    uint16_t k = 1;
    if (cell != native_read8(0x80A82C + lane) && (cell == 0x3C || cell == 0x3B)) k = 2;
    patch_column(k, lane, 0xA7A6, [] { native_text_cursor_setup(0xA83B, 0xA840); });
    patch_column((uint16_t)(k - 1), lane, 0xA7B4, [] { native_text_cursor_setup(0xA845, 0xA84A); });
    sta_dp(kPickup2Lane, 0);
  }
  NativeRegs.X = native_pull8();
  nz8((uint8_t)NativeRegs.X);
  return native_rtl();
}

uint32_t native_80_F107_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = 0x1856, set_dpw(0x00, 0x1856);
  r.A = 0x03CF, set_dpw(0x02, 0x03CF);
  r.A = 0x0020, set_dpw(0x0F, 0x0020);
  r.A = native_read16(db_addr(kBestResult));
  nz16(r.A);
  jsl(0x80, 0xF11F, native_81_C8E1);
  native_rep(0x20);
  jsl(0x80, 0xF123, native_81_CA20);
  native_rep(0x20);
  // The rider's bonus byte, the result times its factor, and the best total kept unless beaten.
  const uint8_t rider = native_read8(db_addr(kResultRider));
  const uint16_t total = (uint16_t)(native_read8(0x80F155 + rider) + dpw(0x0C));
  r.A = total;
  r.fc = total >= native_read16(db_addr(kBestTotal));
  nz16((uint16_t)(total - native_read16(db_addr(kBestTotal))));
  if (r.fc) native_write16(db_addr(kBestTotal), total);
  r.A = native_read16(db_addr(kBestTotal));
  nz16(r.A);
  jsr(0xF13D, native_80_F15F);
  native_rep(0x20);
  r.A = 0x1897, set_dpw(0x00, 0x1897);
  r.A = 0x03CF, set_dpw(0x02, 0x03CF);
  r.A = 0x0020, set_dpw(0x0F, 0x0020);
  native_sep(0x20);
  jsr(0xF153, native_80_B2DE);
  return native_rts();
}
