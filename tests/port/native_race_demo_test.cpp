// The demonstration race's handler ($80:F2D2, the game's bytes) and controller picture ($80:F3DD,
// rebuilt from its steps) against their hand-written forms from one saved state, every callee a
// logging stand-in on both sides (the cartridge's in the interpreter, the same log written by
// the routine's slot natively), so that the calls' order, return bytes and registers are compared
// with work RAM; and the demonstration's end ($80:F3C7) worked by hand.
#include "logging_standin.h"
#include "race_course_fixture.h"

namespace {

struct NativeRaceDemo : RaceCourseFixture {
  const char* cart() const override { return "demo_race_game"; }
  void put_tables() override {
    // Picture numbers by direction nibble (every nibble allowed, several bits set included).
    for (int n = 0; n < 16; n++) image.put8(0x80F4AF + n, (uint8_t)(n % 5));
    image.put(0x80F4BF, {0x00, 0x04, 0x08, 0x40, 0xEE});
    image.put(0x80F4C4, {0x80, 0x88, 0x90, 0xFC});
  }
  void install_standins() override {
    *native_routine_slot(0x80AB34) = logging_standin<0xAB34, 2>;
    *native_routine_slot(0x80ABC7) = logging_standin<0xABC7, 2>;
    *native_routine_slot(0x80AF3F) = logging_standin<0xAF3F, 2>;
    *native_routine_slot(0x80BB3A) = logging_standin<0xBB3A, 2>;
    *native_routine_slot(0x80BCBD) = logging_standin<0xBCBD, 2>;
    *native_routine_slot(0x80C057) = logging_standin<0xC057, 2>;
    *native_routine_slot(0x80C19B) = logging_standin<0xC19B, 2>;
    *native_routine_slot(0x80C1F3) = logging_standin<0xC1F3, 2>;
    *native_routine_slot(0x80C290) = logging_standin<0xC290, 2>;
    *native_routine_slot(0x80C74F) = logging_standin<0xC74F, 2>;
    *native_routine_slot(0x80C776) = logging_standin<0xC776, 2>;
    *native_routine_slot(0x80CA93) = logging_standin<0xCA93, 2>;
    *native_routine_slot(0x80CE5D) = logging_standin<0xCE5D, 2>;
    *native_routine_slot(0x80F32D) = logging_standin<0xF32D, 2>;
    *native_routine_slot(0x80F330) = logging_standin<0xF330, 2, true>;
    *native_routine_slot(0x80F4C8) = logging_standin<0xF4C8, 2>;
    *native_routine_slot(0x80F755) = logging_standin<0xF755, 2>;
    *native_routine_slot(0x80F786) = logging_standin<0xF786, 2>;
    *native_routine_slot(0x80F92F) = logging_standin<0xF92F, 2>;
    *native_routine_slot(0x80FBF5) = logging_standin<0xFBF5, 2>;
    *native_routine_slot(0x80FC5F) = logging_standin<0xFC5F, 2>;
    *native_routine_slot(0x80FD7E) = logging_standin<0xFD7E, 2>;
    *native_routine_slot(0x818A4D) = logging_standin<0x8A4D, 3>;
    *native_routine_slot(0x819538) = logging_standin<0x9538, 3>;
  }
  // Low work RAM holding a pattern (the log and the stack cleared), the input byte shown.
  void state(uint8_t shown) {
    for (uint32_t i = 0; i < 0x2000; i++) g_ram[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 0x5A);
    memset(g_ram + 0x1F00, 0, 0x100);
    memset(g_ram + kLog, 0, 0x800);
    g_ram[0x098E] = shown;
  }
};

// The handler with the playback's carry clear and set: every callee in order with its return
// bytes ($80:F2D4 ... $F32B), the rider loop's X from 7 down to 0, the random state's first
// eight bytes $FF whatever they held.
TEST_F(NativeRaceDemo, HandlerAgainstTheGamesBytes) {
  open_flags = true;
  for (uint8_t carry : {0, 1}) {
    for (uint8_t fill : {0x00, 0x5C}) {
      state(0x95);
      memset(g_ram + 0x2C, fill, 8);
      g_ram[kLog + 6] = carry;
      const End e = check(0x80F2D2, 0x31, 0x42, 0x17,
                          "carry " + std::to_string(carry) + " random bytes " + std::to_string(fill), false);
      for (int k = 0; k < 8; k++) EXPECT_EQ(e.wram[0x2C + k], 0xFF) << k;
      EXPECT_NE(e.wram[0x2B], 0xFF);
      EXPECT_NE(e.wram[0x34], 0xFF);

      std::vector<LoggedCall> want = {{0xAB34, 0xF2D4, 0x42}, {0xF330, 0xF2E0, 0xFF}};
      if (!carry) {
        for (int x = 7; x >= 0; x--) {
          want.push_back({0xC057, 0xF2E7, (uint8_t)x});
          want.push_back({0xC74F, 0xF2EA, (uint8_t)x});
        }
        const uint16_t steps[][2] = {{0xBB3A, 0xF2F0}, {0xF786, 0xF2F3}, {0xFBF5, 0xF2F6}, {0xC19B, 0xF2F9},
                                     {0xC776, 0xF2FC}, {0xC1F3, 0xF2FF}, {0xABC7, 0xF302}, {0xFC5F, 0xF305},
                                     {0xF92F, 0xF308}, {0xFD7E, 0xF30B}, {0x8A4D, 0xF30F}, {0xCA93, 0xF312},
                                     {0xCE5D, 0xF315}, {0xBCBD, 0xF318}};
        for (const auto& s : steps) want.push_back({s[0], s[1], 0xFF});
      }
      // The closing steps; the controller picture's own caption call stands for $F3DD.
      const uint8_t buttons = 0x95 >> 6;
      const uint16_t closing[][3] = {{0xC290, 0xF31B, 0xFF}, {0xF32D, 0xF31E, 0xFF}, {0xF755, 0xF321, 0xFF},
                                     {0xAF3F, 0xF324, 0xFF}, {0xF4C8, 0xF4AD, buttons}, {0x9538, 0xF32B, buttons}};
      for (const auto& s : closing) want.push_back({s[0], s[1], (uint8_t)s[2]});
      const std::vector<LoggedCall> got = logged(e.wram);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].routine, want[i].routine) << "call " << i;
        EXPECT_EQ(got[i].ret, want[i].ret) << "call " << i;
        EXPECT_EQ(got[i].x, want[i].x) << "call " << i;
      }
      // The JSL's bank byte, and the caption call made from the controller picture's JSR at $F325.
      EXPECT_EQ(e.wram[kLog + 0x10 + 32 * (got.size() - 1) + 6], 0x80);
      EXPECT_EQ(e.wram[kLog + 0x10 + 32 * (got.size() - 2) + 6], 0x27);
      if (HasFailure()) return;
    }
  }
}

// The controller picture for every input byte shown, against its rebuilt steps and through its
// bridge; one byte worked by hand.
TEST_F(NativeRaceDemo, ControllerPicture) {
  open_flags = true;
  for (int shown = 0; shown < 256; shown++) {
    state((uint8_t)shown);
    check(0x80F3DD, 0x11, 0x22, 0x33, "shown " + std::to_string(shown));
    if (HasFailure()) return;
  }
  // $C9: B and Y, direction nibble 9 (picture 4, first tile $EE); the tiles wrap at 8 bits.
  state(0xC9);
  const End e = check(0x80F3DD, 0, 0, 0, "by hand");
  const uint8_t direction[4][4] = {
      {0x80, 0x18, 0xEE, 0x26}, {0x90, 0x18, 0xF0, 0x26}, {0x80, 0x28, 0x0E, 0x26}, {0x90, 0x28, 0x10, 0x26}};
  const uint8_t buttons[4][4] = {
      {0xB0, 0x18, 0xFC, 0x28}, {0xC8, 0x18, 0xFE, 0x28}, {0xB0, 0x28, 0x00, 0x28}, {0xC8, 0x28, 0x02, 0x28}};
  for (int k = 0; k < 4; k++) {
    for (int b = 0; b < 4; b++) {
      EXPECT_EQ(e.wram[0x1680 + 4 * k + b], direction[k][b]) << "entry " << 32 + k;
      EXPECT_EQ(e.wram[0x1670 + 4 * k + b], buttons[k][b]) << "entry " << 28 + k;
    }
    EXPECT_EQ(e.wram[0x1840 + k], 2);
    EXPECT_EQ(e.wram[0x183C + k], 2);
  }
  EXPECT_EQ(e.wram[0x00], 0xEE);
  EXPECT_EQ(e.wram[0x1838 + 3], (uint8_t)((0x183B * 7 + (0x183B >> 8) * 13 + 0x5A)));
  EXPECT_EQ(e.wram[0x1844], (uint8_t)((0x1844 * 7 + (0x1844 >> 8) * 13 + 0x5A)));
  const std::vector<LoggedCall> calls = logged(e.wram);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].routine, 0xF4C8);
  EXPECT_EQ(calls[0].ret, 0xF4AD);
}

// The end of the demonstration: mode 1 from its first step next frame, 1,800 frames on the
// mode timer, the fade step one lower whatever it was, the carry set.
TEST_F(NativeRaceDemo, EndOfTheDemonstration) {
  for (auto [fade, after] : {std::pair<uint8_t, uint8_t>{0x00, 0xFF}, {0x01, 0x00}, {0xFF, 0xFE}, {0x80, 0x7F}}) {
    state(0);
    g_ram[0x1923] = fade;
    g_ram[0x75] = 1, g_ram[0x76] = 0x0C, g_ram[0x77] = 3;
    const std::vector<uint8_t> before(g_ram, g_ram + 0x20000);
    const End e = check_native(0x80F3C7, 0x55, 0x66, 0x77, "fade step " + std::to_string(fade));
    EXPECT_EQ(e.wram[0x88] | e.wram[0x89] << 8, 0x0708);
    EXPECT_EQ(e.wram[0x76], 1);
    EXPECT_EQ(e.wram[0x75], 0);
    EXPECT_EQ(e.wram[0x77], 0);
    EXPECT_EQ(e.wram[0x1923], after);
    EXPECT_EQ(e.regs.c, 1);
    EXPECT_EQ(e.regs.x, 0x66);
    EXPECT_EQ(e.regs.y, 0x77);
    for (uint32_t at = 0; at < 0x1F00; at++) {
      if (at == 0x75 || at == 0x76 || at == 0x77 || at == 0x88 || at == 0x89 || at == 0x1923) continue;
      ASSERT_EQ(e.wram[at], before[at]) << std::hex << at;
    }
  }
}

}  // namespace
