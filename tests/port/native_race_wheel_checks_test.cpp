// The select wheel's geometry, the backdrop presets, the race's bonus sprite and the two rider
// checks of bank $81: each against 65816 code for it at the game's addresses and through its
// bridge, with the results the descriptions fix worked by hand.
#include <cmath>
#include <random>

#include "port/roster.h"
#include "race_course_fixture.h"

namespace {

// 255 x |sin| or |cos| of 2 pi t / 256, rounded with halves up.
uint8_t scaled(double v) { return (uint8_t)std::floor(255.0 * std::fabs(v) + 0.5); }
uint8_t sin_byte(int t) { return scaled(std::sin(2 * M_PI * t / 256)); }
uint8_t cos_byte(int t) { return scaled(std::cos(2 * M_PI * t / 256)); }

// Backdrop preset p: tables of 40 + p bytes from offset 50p, data of 20 + p bytes from 22p.
uint16_t table_len(int p) { return (uint16_t)(40 + p); }
uint16_t table_off(int p) { return (uint16_t)(50 * p); }
uint16_t data_len(int p) { return (uint16_t)(20 + p); }
uint16_t data_off(int p) { return (uint16_t)(22 * p); }

struct NativeRaceWheelChecks : RaceCourseFixture {
  void put_tables() override {
    std::vector<uint8_t> s(256), c(256), front(256), left(256);
    for (int t = 0; t < 256; t++) {
      s[t] = sin_byte(t);
      c[t] = cos_byte(t);
      front[t] = t < 64 || t >= 192;
      left[t] = t >= 129;
    }
    image.put(0x81A327, s);
    image.put(0x81A427, c);
    image.put(0x81A527, front);
    image.put(0x81A627, left);
    for (int p = 0; p < 4; p++) {
      image.put16(0x81A727 + 2 * p, table_off(p));
      image.put16(0x81A737 + 2 * p, table_len(p));
      image.put16(0x81A72F + 2 * p, data_off(p));
      image.put16(0x81A73F + 2 * p, data_len(p));
    }
    for (int k = 0; k < 243; k++) {
      image.put8(0x81A812 + k, (uint8_t)(k + 1));
      image.put8(0x81A905 + k, (uint8_t)(k ^ 0x5A));
      image.put8(0x81A9F8 + k, (uint8_t)(0xF0 - k));
    }
    for (int k = 0; k < 96; k++) {
      image.put8(0x81AAEB + k, (uint8_t)(0x80 + k));
      image.put8(0x81AB4B + k, (uint8_t)(3 * k));
      image.put8(0x81ABAB + k, (uint8_t)(0x11 * k));
    }
  }
  void SetUp() override {
    RaceCourseFixture::SetUp();
    pull = 3;
  }
};

uint16_t word_at(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

// The offsets from the description's steps: the high byte of r x table rounded by bit 7 of the
// low byte, a quarter of it vertically, each negated by its sign table.
std::pair<uint16_t, uint16_t> offsets_by_hand(int t, int r) {
  const int m1 = (r * cos_byte(t) + 0x80) >> 8, m2 = (r * sin_byte(t) + 0x80) >> 8;
  const bool front = t < 64 || t >= 192, left = t >= 129;
  return {(uint16_t)(front ? m1 / 4 : -(m1 / 4)), (uint16_t)(left ? -m2 : m2)};
}

TEST_F(NativeRaceWheelChecks, AngleOffsetsAtRadius64AndRandomRadii) {
  std::mt19937 rng(47);
  for (int t = 0; t < 256; t++) {
    for (int r : {64, (int)(rng() & 0xFF)}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x08] = (uint8_t)r;
      g_ram[0x00] = g_ram[0x04] = 0xAA;
      check(0x81A29C, 0x37, (uint8_t)t, 0x42, "angle " + std::to_string(t) + " radius " + std::to_string(r));
      const auto [v, h] = offsets_by_hand(t, r);
      EXPECT_EQ(word_at(0x00), v) << t << " " << r;
      EXPECT_EQ(word_at(0x04), h) << t << " " << r;
      EXPECT_EQ(g_ram[0x02], t < 64 || t >= 192 ? 1 : 0);
      EXPECT_EQ(g_ram[0x06], t >= 129 ? 1 : 0);
      EXPECT_EQ(NativeRegs.X, t);
    }
  }
  // Angle 0 is the front of the wheel, 64 its right end.
  memset(g_ram, 0, 0x2000);
  g_ram[0x08] = 64;
  check(0x81A29C, 0, 0, 0, "front");
  EXPECT_EQ(word_at(0x04), 0);
  EXPECT_EQ(word_at(0x00), 16);
  check(0x81A29C, 0, 64, 0, "right end");
  EXPECT_EQ(word_at(0x04), 64);
  EXPECT_EQ(word_at(0x00), 0);
}

// Each slot at each resting angle and between them; slot 0 stops the wheel only at a resting
// angle, with the wheel turning and a direction other than the one it started with.
TEST_F(NativeRaceWheelChecks, WheelSlotStopsOrTurnsOnAtRestingAngles) {
  open_flags = true;
  const uint8_t resting[] = {0, 52, 102, 154, 204};
  for (uint8_t angle : {0, 52, 102, 154, 204, 1, 51, 128, 255}) {
    for (uint8_t slot = 0; slot < 5; slot++) {
      for (uint8_t speed : {0, 3}) {
        for (uint8_t held : {0x01, 0x02, 0x81}) {
          memset(g_ram, 0, 0x2000);
          g_ram[0x1554 + slot] = angle;
          g_ram[0x1559] = speed;
          g_ram[0x198C] = 0x01;
          g_ram[0x20] = held;
          const std::string what = "angle " + std::to_string(angle) + " slot " + std::to_string(slot) + " speed " +
                                   std::to_string(speed) + " held " + std::to_string(held);
          check(0x81A24B, 0x99, slot, 0x17, what);
          const auto [v, h] = offsets_by_hand(angle, 64);
          EXPECT_EQ(g_ram[0x155A + slot], (uint8_t)(0x68 + h)) << what;
          EXPECT_EQ(g_ram[0x155F + slot], (uint8_t)(0x50 + v)) << what;
          const bool rest = std::find(std::begin(resting), std::end(resting), angle) != std::end(resting);
          const bool stops = slot == 0 && rest && speed && (held & 3) != 0x01;
          EXPECT_EQ(g_ram[0x1559], stops ? 0 : speed) << what;
          EXPECT_EQ(g_ram[0x1F004], stops ? 1 : 0) << what;
          if (stops) {
            EXPECT_EQ(g_ram[0x1F000], 0x41);
            EXPECT_EQ(word_at(0x1F001), 0xA297);
            EXPECT_EQ(g_ram[0x1F003], 0x81);
          }
          EXPECT_EQ(NativeRegs.X, slot);
        }
      }
    }
  }
  // The front slot at angle 0 sits at ($68, $60).
  memset(g_ram, 0, 0x2000);
  check(0x81A24B, 0, 0, 0, "front slot");
  EXPECT_EQ(g_ram[0x155A], 0x68);
  EXPECT_EQ(g_ram[0x155F], 0x60);
}

TEST_F(NativeRaceWheelChecks, BackdropPresetsAndOff) {
  for (uint8_t p : {0, 1, 2, 3, 0xFF}) {
    memset(g_ram, 0x77, 0x2000);
    const End e = check(0x81A747, p, 0x21, 0x43, "preset " + std::to_string(p));
    for (uint16_t a : {0x190A, 0x190B, 0x190C, 0x1907, 0x1908, 0x1909}) EXPECT_EQ(g_ram[a], 0) << std::hex << a;
    EXPECT_EQ(g_ram[0x190D], 0x20);
    if (p == 0xFF) {
      EXPECT_EQ(e.hw.hdmaen, 0);
      EXPECT_EQ(g_ram[0x190F], 0);
      EXPECT_EQ(g_ram[0x0692], 0x77);
      EXPECT_EQ(g_ram[0x1915], 0x77);
      continue;
    }
    for (int i = 0; i < 0x80; i++) {
      const int o = table_off(p) + i;
      const bool in = i < table_len(p);
      EXPECT_EQ(g_ram[0x0692 + i], in ? (uint8_t)(o + 1) : 0x77) << i;
      EXPECT_EQ(g_ram[0x0712 + i], in ? (uint8_t)(o ^ 0x5A) : 0x77) << i;
      EXPECT_EQ(g_ram[0x0792 + i], in ? (uint8_t)(0xF0 - o) : 0x77) << i;
    }
    for (int i = 0; i < 0xC0; i++) {
      const int o = data_off(p) + i;
      const bool in = i < data_len(p);
      EXPECT_EQ(g_ram[0x0452 + i], in ? (uint8_t)(0x80 + o) : 0x77) << i;
      EXPECT_EQ(g_ram[0x0512 + i], in ? (uint8_t)(3 * o) : 0x77) << i;
      EXPECT_EQ(g_ram[0x05D2 + i], in ? (uint8_t)(0x11 * o) : 0x77) << i;
    }
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(e.hw.dma[0x10 * c + 0], 0x40);
      EXPECT_EQ(e.hw.dma[0x10 * c + 1], 0x32);
      EXPECT_EQ(e.hw.dma[0x10 * c + 2] | e.hw.dma[0x10 * c + 3] << 8, 0x0692 + 0x80 * c);
      EXPECT_EQ(e.hw.dma[0x10 * c + 4], 0);
      EXPECT_EQ(e.hw.dma[0x10 * c + 7], 0);
    }
    EXPECT_EQ(g_ram[0x0812], 1);
    EXPECT_EQ(g_ram[0x190F], 0x1C);
    EXPECT_EQ(word_at(0x1C00), 0);
    EXPECT_EQ(g_ram[0x1915], 0x78);
    EXPECT_EQ(e.regs.db, 0x80);
  }
}

TEST_F(NativeRaceWheelChecks, EmptyRoutineReturns) {
  memset(g_ram, 0x3C, 0x2000);
  check(0x81AC0B, 0x12, 0x34, 0x56, "empty");
}

// Pop-up totals around 100 and 200: only those two start the bonus sprite, 16 lines above the
// player, with the sound $2B.
TEST_F(NativeRaceWheelChecks, BonusStartsAt100And200) {
  for (uint8_t total : {99, 100, 150, 200, 201}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x1542] = total;
    g_ram[0x01B6] = 0x08;
    check(0x81C6F9, 0x5A, 0x03, 0x04, "total " + std::to_string(total));
    const bool on = total == 100 || total == 200;
    EXPECT_EQ(g_ram[0x199A], on ? 1 : 0);
    EXPECT_EQ(g_ram[0x199D], on ? total : 0);
    EXPECT_EQ(g_ram[0x09AD], on ? 1 : 0);
    EXPECT_EQ(g_ram[0x199B], on ? 0x40 : 0);
    EXPECT_EQ(g_ram[0x199C], on ? 0xF8 : 0);
    EXPECT_EQ(g_ram[0x1F004], on ? 1 : 0);
    if (on) {
      EXPECT_EQ(g_ram[0x1F000], 0x2B);
      EXPECT_EQ(word_at(0x1F001), 0xC722);
      EXPECT_EQ(g_ram[0x1F003], 0x81);
    }
  }
}

// The bonus sprite over its life: it rises while its timer is $20 or more (33 lines from $40),
// stands until the timer runs out and goes out, drawn into
// sprite entry 4 on every frame it is on.
TEST_F(NativeRaceWheelChecks, BonusSpriteRisesStandsAndGoesOut) {
  memset(g_ram, 0, 0x2000);
  g_ram[0x199A] = 1;
  g_ram[0x199B] = 0x40;
  g_ram[0x199C] = 0x90;
  for (int frame = 0; frame < 66; frame++) {
    check(0x81C724, 0x11, 0x05, 0x06, "frame " + std::to_string(frame));
    if (frame < 64) {
      EXPECT_EQ(g_ram[0x199C], 0x90 - std::min(frame + 1, 33)) << frame;
      EXPECT_EQ(g_ram[0x1611], g_ram[0x199C]);
      EXPECT_EQ(g_ram[0x1610], 0x38);
      EXPECT_EQ(g_ram[0x1612], 0x8E);
      EXPECT_EQ(g_ram[0x1613], 0x2D);
      EXPECT_EQ(g_ram[0x1824], 2);
    }
    EXPECT_EQ(g_ram[0x199A], frame < 64 ? 1 : 0) << frame;
  }
  // Off, nothing moves or draws.
  memset(g_ram, 0, 0x2000);
  g_ram[0x199B] = 0x30;
  check(0x81C724, 0, 0, 0, "off");
  EXPECT_EQ(g_ram[0x199B], 0x30);
  EXPECT_EQ(g_ram[0x1610], 0);
}

// The lane step of computer rider X from its lane, the fourth cell ahead and the cell under it.
TEST_F(NativeRaceWheelChecks, ComputerRiderLaneChecks) {
  struct Row {
    uint8_t lane, ahead, cell, step;
  };
  const Row rows[] = {
      {0, 0x65, 0x00, 0xFF}, {0, 0x00, 0x6A, 0xFF}, {0, 0x67, 0x68, 0x00}, {2, 0x67, 0x00, 0xFF},
      {2, 0x00, 0x68, 0xFF}, {2, 0x65, 0x6A, 0x00}, {3, 0x35, 0x00, 0x01}, {3, 0x00, 0x6A, 0x01},
      {3, 0x37, 0x68, 0x00}, {5, 0x37, 0x00, 0x01}, {5, 0x00, 0x68, 0x01}, {5, 0x35, 0x6A, 0x00},
      {1, 0x65, 0x6A, 0x00}, {4, 0x37, 0x68, 0x00}, {6, 0x65, 0x6A, 0x00},
  };
  for (uint8_t x = 1; x < 8; x++) {
    for (const Row& r : rows) {
      for (uint8_t under_way : {0, 1}) {
        memset(g_ram, 0, 0x2000);
        g_ram[0x08A4 + x] = r.lane;
        g_ram[0x0887 + 4 * x] = r.ahead;
        g_ram[0x0884 + 4 * x] = 0x65;  // nearer cells play no part
        g_ram[0x0216 + x] = r.cell;
        g_ram[0x01AE + x] = under_way ? 0xFF : 0;
        const std::string what = "rider " + std::to_string(x) + " lane " + std::to_string(r.lane) + " ahead " +
                                 std::to_string(r.ahead) + " cell " + std::to_string(r.cell);
        check(0x81C75E, 0x20, x, 0x30, what);
        EXPECT_EQ(g_ram[0x01AE + x], under_way ? 0xFF : r.step) << what;
      }
    }
  }
}

// A $1F cell over the ramp codes $3B-$3D clears the lane shift and the auxiliary state.
TEST_F(NativeRaceWheelChecks, RampCellsClearTheLaneShift) {
  for (uint8_t x = 0; x < 8; x++) {
    for (uint8_t b : {0x1F, 0x1E}) {
      for (uint8_t a : {0x3A, 0x3B, 0x3C, 0x3D, 0x3E}) {
        memset(g_ram, 0, 0x2000);
        g_ram[0x021E + x] = b;
        g_ram[0x0216 + x] = a;
        g_ram[0x020E + x] = 0x44;
        g_ram[0x08BC + x] = 0x55;
        check(0x81C7C3, 0x66, x, 0x77, "cells " + std::to_string(b) + " " + std::to_string(a));
        const bool clear = b == 0x1F && a >= 0x3B && a <= 0x3D;
        EXPECT_EQ(g_ram[0x020E + x], clear ? 0 : 0x44);
        EXPECT_EQ(g_ram[0x08BC + x], clear ? 0 : 0x55);
      }
    }
  }
}

}  // namespace
