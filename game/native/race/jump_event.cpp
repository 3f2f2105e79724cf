// The jump event (game mode $14): the attempt's set-up with its title and ordinal sprites, the
// course with its ramp, the distance in the air, the bonus from the distance, the two readouts
// and the marker sprites beside a rider.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "game/native/screens/screens.h"
#include "native_routine_decls.h"

// The bonus: the distance times its count of whole 200s (at least 1), into DP $0C-$0D. The
// caller's P is kept on the stack around it, so its widths hold again on return.
uint32_t native_81_CA20_body() {
  native_push8(native_pack_p());
  native_push16(0xCA23);
  native_81_CA05();
  return native_scale_by_200s();
}

namespace {
using namespace native_riders;

constexpr uint16_t kLabels = 0xE584, kDigits = 0xE588, kSuffixes = 0xE592, kTitleTiles = 0xE59C, kTitleX = 0xE5A6;
constexpr uint16_t kPoints = 0xF155, kDistanceLabel = 0xE989, kPointsLabel = 0xE9E7;

// One large sprite n of the OAM buffer: X, Y, tile, attribute, and its high bits.
void large_sprite(uint8_t n, uint8_t x, uint8_t y, uint8_t tile) {
  const uint16_t e = (uint16_t)(0x1600 + 4 * n);
  wab(e, x);
  wab((uint16_t)(e + 1), y);
  wab((uint16_t)(e + 2), tile);
  wab((uint16_t)(e + 3), 0x31);
  wab((uint16_t)(0x1820 + n), 2);
}

// A block through the one-byte builder with attribute $20.
void queue_block(uint16_t vram, uint16_t descriptor, uint16_t ret) {
  set_dpw(0x00, vram);
  set_dpw(0x02, descriptor);
  jsr(ret, native_80_B2DA);
}

// A 16-bit value as five digits in the text-row buffer (the conversion leaves M = 1).
void five_digits(uint16_t value, uint16_t ret) {
  native_rep(0x20);
  NativeRegs.A = value;
  nz16(value);
  jsr(ret, native_80_F15F);
}
}  // namespace

uint32_t native_80_E4CB_body() {
  const uint8_t setups = (uint8_t)(ab(0x1958) + 1);
  wab(0x1958, setups);
  for (int k = 9; k >= 0; k--)
    large_sprite((uint8_t)(64 + k), (uint8_t)(ab((uint16_t)(kTitleX + k)) + 6), 0x50, ab((uint16_t)(kTitleTiles + k)));
  const uint8_t n = (uint8_t)(ab(0x1578) + 1);
  wab(0x1578, n);
  large_sprite(0, 0x70, 0x38, ab((uint16_t)(kDigits + n)));
  if (n < 10) {
    large_sprite(1, 0x80, 0x38, ab((uint16_t)(kSuffixes + n)));
  } else {
    // Two digits share the suffix of entry 0.
    large_sprite(1, 0x80, 0x38, ab(kSuffixes));
    large_sprite(0, 0x70, 0x38, ab((uint16_t)(kDigits + n % 10)));
    large_sprite(2, 0x64, 0x38, ab((uint16_t)(kDigits + n / 10)));
  }
  wab(0x03CF, lda(0x11));
  wab(0x03D0, lda(ab((uint16_t)(kLabels + dpb(0x7C)))));
  queue_block(0x1886, 0x03CF, 0xE57D);
  return native_rts();
}

uint32_t native_80_E5B0_body() {
  NativeRegisterFile& r = NativeRegs;
  jsl80(0xE5B3, native_82_899B);
  for (int c = 63; c >= 0; c--) {
    wab((uint16_t)(0x09D3 + c), 0xFC);
    for (int row = 1; row <= 3; row++) wab((uint16_t)(0x09D3 + 64 * row + c), 0);
    for (int row = 0; row <= 5; row++) wab((uint16_t)(0x0B53 + 64 * row + c), 0x3B);
  }
  wab(0x0276, 0x34);
  wab(0x0277, 0x74);
  wab(0x0278, 0x05);
  wab(0x0279, 0x0A);
  wab(0x018E, 8);
  wab(0x0266, 9);
  wab(0x0196, 0x30);
  wab(0x019E, 1);
  wab(0x01E6, 6);
  wab(0x01DE, 1);
  wab(0x0958, 1);
  set_dpb(0x94, 2);
  wab(0x1905, lda(0x17));
  lda(3);
  jsl80(0xE60C, native_81_A747);
  set_x(0);
  wab(0x0CD5, lda(0x80));
  wab(0x01B6, 0x80);
  jsr(0xE617, native_80_CA98);
  wab(0x0CD5, lda(0xB8));
  wab(0x01B6, 0xB8);
  const struct {
    uint16_t regs;
    uint8_t bbus;
    uint16_t table;
  } channels[] = {{0x4370, 0x0F, 0x9AB2}, {0x4360, 0x0D, 0x97B1}};
  for (const auto& c : channels) {
    wab(c.regs, 0x42);
    wab((uint16_t)(c.regs + 1), c.bbus);
    wab((uint16_t)(c.regs + 2), (uint8_t)c.table);
    wab((uint16_t)(c.regs + 3), (uint8_t)(c.table >> 8));
    wab((uint16_t)(c.regs + 4), 0x82);
    wab((uint16_t)(c.regs + 7), 0x00);
  }
  set_dpb(0x96, (uint8_t)(dpb(0x96) + 1));
  native_rep(0x20);
  set_dpw(0x9E, 0x0100);
  set_dpw(0xA2, 0x0100);
  set_dpw(0x88, 0x0078);
  for (uint16_t a = 0x1000; a < 0x1400; a += 2) native_write16(db_addr(a), 0);
  native_write16(db_addr(0x1993), 0);
  native_write16(db_addr(0x1997), 0);
  native_sep(0x20);
  wab(0x1999, 0);
  wab(0x190F, lda(0xDC));
  // The ramp: a run-up of six columns, then seven columns of ramp cells.
  jsr(0xE69D, native_80_E6AB);
  jsr(0xE6A0, native_80_F107);
  wab(0x156B, lda(0xFF));
  wab(0x210C, lda(0x01));
  (void)r;
  return native_rts();
}

uint32_t native_80_F03B_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.fc = 1;
  r.A = dpw(0x9C);
  native_sbc16(dpw(0xC8));
  native_write16(db_addr(0x1569), r.A);
  native_sep(0x20);
  return native_rts();
}

uint32_t native_80_E956_body() {
  five_digits(native_read16(db_addr(0x1569)), 0xE95C);
  jsl80(0xE960, native_81_C9A7);
  queue_block(0x1970, 0x03CF, 0xE96F);
  queue_block(0x1967, kDistanceLabel, 0xE97E);
  return native_rts();
}

uint32_t native_80_E938_body() {
  jsr(0xE93A, native_80_E956);
  return native_rtl();
}

uint32_t native_80_E9B2_body() {
  const uint8_t cls = ab(0x156B);
  five_digits(ab((uint16_t)(kPoints + cls)), 0xE9BF);
  queue_block(0x19B3, 0x03CF, 0xE9CE);
  queue_block(0x19A7, kPointsLabel, 0xE9DD);
  return native_rts();
}

uint32_t native_80_E994_body() {
  jsr(0xE996, native_80_E9B2);
  return native_rtl();
}

uint32_t native_80_E835_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = (uint8_t)r.A;
  const uint8_t height = rx(0x01B6);
  const uint16_t first = (uint16_t)(0x16C0 + (uint8_t)r.Y);
  wab(first, (uint8_t)(x + 0x1F));
  wab((uint16_t)(first + 1), (uint8_t)(height + 16));
  wab((uint16_t)(first + 2), 0xE0);
  wab((uint16_t)(first + 4), (uint8_t)(x + 0x27));
  wab((uint16_t)(first + 5), (uint8_t)(height + 8));
  wab((uint16_t)(first + 6), lda(0xF0));
  return native_rts();
}
