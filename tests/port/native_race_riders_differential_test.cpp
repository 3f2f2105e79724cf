// The race's rider leaf routines against 65816 reconstructions of them (assembled at the game's
// addresses, run in the interpreter), both from one saved state and entry: the vertical step of
// a jump with the carry in and out, crossing line 0 and line 255, and the pop-ups' axis step on
// both axes with the velocities $F8, $18, $80 and random ones. Work RAM, A X Y S D DB and the
// flags must end the same.
#include <cstring>
#include <string>

#include "game/native/riders/riders.h"
#include "rider_differential_fixture.h"

namespace {

using native_riders::jsl80;
using native_riders::jsr;

// A fixed sequence of bytes for the random cases.
struct Bytes {
  uint32_t s = 0x2468ACE1u;
  uint8_t next() {
    s = s * 1103515245u + 12345u;
    return (uint8_t)(s >> 16);
  }
};

struct NativeRaceRidersDifferential : RiderDifferentialFixture {
  const char* cart() const override { return "race_riders_game"; }
  static std::function<void()> step(bool carry) {
    return [carry] {
      NativeRegs.fc = carry;
      jsr(carry ? 0x8103 : 0x810B, native_80_C173);
      native_rts();
    };
  }
  static std::function<void()> axis(bool y_axis) {
    return [y_axis] {
      jsl80(y_axis ? 0x811B : 0x8113, y_axis ? native_80_D169 : native_80_D16E);
      native_rts();
    };
  }
  void vertical(uint8_t x, bool carry, uint8_t frac, uint8_t gravity, uint8_t fall, uint8_t launch, uint8_t line,
                uint8_t above_top, const std::string& what) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x08E4 + x] = frac, g_ram[0x08FC + x] = gravity, g_ram[0x08EC + x] = fall;
    g_ram[0x08DC + x] = launch, g_ram[0x01] = line, g_ram[0x0904 + x] = above_top;
    compare(carry ? 0x808100 : 0x808108, step(carry), 0x5A, x, 0x33, what);
  }
  void axis_case(bool y_axis, uint8_t x, uint8_t v, uint8_t frac, uint16_t pos, const std::string& what) {
    memset(g_ram, 0, 0x2000);
    const uint16_t field = (uint16_t)(x + (y_axis ? 8 : 0));
    g_ram[0x1510 + field] = v, g_ram[0x1520 + field] = frac;
    g_ram[0x1500 + field] = (uint8_t)pos, g_ram[0x1501 + field] = (uint8_t)(pos >> 8);
    compare(y_axis ? 0x808118 : 0x808110, axis(y_axis), 0x77, x, 0x44, what);
  }
};

TEST_F(NativeRaceRidersDifferential, VerticalStepCarryAndScreenEdges) {
  for (bool carry : {false, true}) {
    const std::string c = carry ? " carry in" : " no carry";
    vertical(2, carry, 0xF0, 0x20, 2, 5, 0x10, 0, "fraction carries" + c);
    vertical(2, carry, 0xFF, 0x00, 0, 0, 0x40, 0, "carry alone carries" + c);
    vertical(3, carry, 0x00, 0x10, 1, 4, 0x02, 0, "past line 0 going up" + c);
    vertical(3, carry, 0x00, 0x10, 1, 4, 0x03, 1, "line 0 exactly, already above" + c);
    vertical(4, carry, 0x00, 0x10, 4, 1, 0xFE, 1, "back past line 255" + c);
    vertical(4, carry, 0x00, 0x10, 0xFF, 0, 0x01, 3, "wrap with above-top 3" + c);
  }
  Bytes b;
  for (int k = 0; k < 48; k++) {
    const uint8_t x = b.next() & 7;
    vertical(x, b.next() & 1, b.next(), b.next(), b.next(), b.next(), b.next(), b.next() & 1,
             "random " + std::to_string(k));
  }
}

TEST_F(NativeRaceRidersDifferential, AxisStepsOnBothAxes) {
  for (bool y_axis : {false, true}) {
    const std::string a = y_axis ? " y" : " x";
    for (uint8_t v : {0xF8, 0x18, 0x80, 0x00, 0x7F, 0xE0}) {
      for (uint8_t frac : {0x00, 0x80, 0xF0}) {
        for (uint16_t pos : {0x0038, 0x0000, 0x00FF, 0xFFFF}) {
          axis_case(y_axis, 4, v, frac, pos,
                    "v " + std::to_string(v) + " frac " + std::to_string(frac) + " pos " + std::to_string(pos) + a);
        }
      }
    }
  }
  Bytes b;
  for (int k = 0; k < 48; k++) {
    const uint8_t x = (uint8_t)(2 * (b.next() & 3));
    axis_case(k & 1, x, b.next(), b.next(), (uint16_t)(b.next() | b.next() << 8), "random " + std::to_string(k));
  }
}

}  // namespace
