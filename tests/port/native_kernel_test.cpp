// The kernel's shared pieces on a real console: the multiply over the 8 x 8-bit multiplier with
// its return bytes, the weighted digit sum, the decimal split, the 32-bit add and empty routine
// through their bridges, and the computed transfers and stack moves.
#include <random>

#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

struct NativeKernelTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    g_standin_calls.clear();
    native_bios_exit_restart_hook = nullptr;
    native_unresolved_pending = 0;
    boot();
    EngineMode = 1;  // the native engine: table lookups, clocked bus
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
  }
  void TearDown() override {
    native_bios_exit_restart_hook = nullptr;
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  static void put16(uint16_t a, uint16_t v) {
    g_ram[a] = (uint8_t)v;
    g_ram[a + 1] = (uint8_t)(v >> 8);
  }
  static uint32_t get32(uint16_t a) {
    return (uint32_t)g_ram[a] | (uint32_t)g_ram[a + 1] << 8 | (uint32_t)g_ram[a + 2] << 16 | (uint32_t)g_ram[a + 3] << 24;
  }
};

}  // namespace

TEST_F(NativeKernelTest, MultiplyGivesTheExactProductInBothCopies) {
  struct Copy {
    uint8_t f1, f2, r;
    const MulReturnSet* returns;
    uint16_t expected_returns[4];
  };
  const Copy copies[] = {{0x00, 0x02, 0x04, &kMulReturns_80_B98E, {0xB99A, 0xB9B1, 0xB9CD, 0xB9E9}},
                         {0x60, 0x62, 0x64, &kMulReturns_80_B9FA, {0xBA06, 0xBA1D, 0xBA39, 0xBA55}}};
  std::vector<std::pair<uint16_t, uint16_t>> cases = {{0x1234, 0x5678}, {0xFFFF, 0xFFFF}, {0, 0xFFFF}, {0x00FF, 0xFF00},
                                                      {0x8000, 0x8000}, {0xFF01, 0x01FF}, {1, 1}};
  std::mt19937 rng(22);
  for (int i = 0; i < 200; i++) cases.push_back({(uint16_t)rng(), (uint16_t)rng()});
  for (const Copy& c : copies) {
    for (const auto& [a, b] : cases) {
      put16(c.f1, a);
      put16(c.f2, b);
      NativeRegs.S = 0x1FF0;
      // Entered with the carry set or clear: each first add clears it.
      NativeRegs.fc = (a ^ b) & 1;
      native_mul16_dp(c.f1, c.f2, c.r, *c.returns);
      ASSERT_EQ(get32(c.r), (uint32_t)a * b) << std::hex << a << " x " << b;
      EXPECT_EQ(NativeRegs.S, 0x1FF0);
      EXPECT_EQ(NativeRegs.fm, 1);
      EXPECT_EQ(NativeRegs.fx, 1);
    }
  }
  // The product of the hand example and of the largest factors, spelled out.
  put16(0x00, 0xFFFF);
  put16(0x02, 0xFFFF);
  native_mul16_dp(0x00, 0x02, 0x04, kMulReturns_80_B98E);
  EXPECT_EQ(get32(0x04), 0xFFFE0001u);

  // Entered with the carry and the decimal flag set, the adds are decimal ones as in the game's
  // code. $0109 x $0101: $09 x $01 = $09 at $04; $05 = $00 + $09 (low x high) = $09, then
  // + $01 (high x low) = $10 in decimal; $06 = $01 (high x high); $07 = 0.
  for (const Copy& c : copies) {
    put16(c.f1, 0x0109);
    put16(c.f2, 0x0101);
    NativeRegs.S = 0x1FF0;
    NativeRegs.fc = 1;
    NativeRegs.fd = 1;
    native_mul16_dp(c.f1, c.f2, c.r, *c.returns);
    NativeRegs.fd = 0;
    EXPECT_EQ(get32(c.r), 0x00011009u);
  }

  // Each of the four waits is the game's JSR to its delay routine, with that copy's return bytes.
  *native_routine_slot(0x80B55D) = routine_standin<0x80B55D, 2>;
  for (const Copy& c : copies) {
    g_standin_calls.clear();
    NativeRegs.S = 0x1FF0;
    put16(c.f1, 0x1234);
    put16(c.f2, 0x5678);
    native_mul16_dp(c.f1, c.f2, c.r, *c.returns);
    EXPECT_EQ(get32(c.r), 0x06260060u);
    ASSERT_EQ(g_standin_calls.size(), 4u);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(g_standin_calls[k].s, 0x1FEE);
      EXPECT_EQ(g_standin_calls[k].stacked[0] | g_standin_calls[k].stacked[1] << 8, c.expected_returns[k]) << k;
    }
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
  }
}

TEST_F(NativeKernelTest, WeightedDigitsAddIntoTheSum) {
  // 9 x 10000 = 90000 = $00015F90, onto a sum that already carries across its words.
  put16(0x10, 0xF000);
  put16(0x12, 0x0001);
  native_accumulate_weighted_byte(9, 10000, 0xA089);
  EXPECT_EQ(get32(0x10), 0x0001F000u + 90000u);
  EXPECT_EQ(get32(0x04), 90000u);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(NativeRegs.fm, 1);

  // The digits of 12345 with the game's weights sum to the number.
  put16(0x10, 0);
  put16(0x12, 0);
  const struct {
    uint8_t digit;
    uint16_t weight, site;
  } steps[] = {{1, 10000, 0xA089}, {2, 1000, 0xA0A2}, {3, 100, 0xA0BB}, {4, 10, 0xA0D4}, {5, 1, 0xA0D4}};
  for (const auto& s : steps) native_accumulate_weighted_byte(s.digit, s.weight, s.site);
  EXPECT_EQ(get32(0x10), 12345u);

  // The call's return bytes: the JSL's three ($80 and the site) under the multiply's waits,
  // then the JSR's site + 3 in their place.
  *native_routine_slot(0x80B55D) = routine_standin<0x80B55D, 2>;
  *native_routine_slot(0x80A113) = routine_standin<0x80A113, 2>;
  g_standin_calls.clear();
  native_accumulate_weighted_byte(3, 100, 0xA196);
  ASSERT_EQ(g_standin_calls.size(), 5u);
  EXPECT_EQ(g_standin_calls[0].s, 0x1FEB);
  EXPECT_EQ(g_standin_calls[0].stacked[2], 0x96);  // the JSL's low byte above the JSR's two
  EXPECT_EQ(g_standin_calls[4].addr, 0x80A113u);
  EXPECT_EQ(g_standin_calls[4].s, 0x1FEE);
  EXPECT_EQ(g_standin_calls[4].stacked[0] | g_standin_calls[4].stacked[1] << 8, 0xA199);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
}

TEST_F(NativeKernelTest, DecimalDigitsAreOredIntoTheirBytes) {
  const struct {
    uint8_t value, tens_before, ones_before, tens, ones;
  } cases[] = {{0, 0, 0, 0, 0}, {255, 0, 0, 25, 5}, {9, 0, 0, 0, 9}, {10, 0, 0, 1, 0}, {99, 0x40, 0x30, 0x49, 0x39},
               {200, 0x80, 0x80, 0x94, 0x80}};
  for (const auto& c : cases) {
    g_ram[0x0854] = c.tens_before;
    g_ram[0x0855] = c.ones_before;
    native_or_decimal_digits(c.value, 0x0854, 0x0855);
    EXPECT_EQ(g_ram[0x0854], c.tens) << (int)c.value;
    EXPECT_EQ(g_ram[0x0855], c.ones) << (int)c.value;
    EXPECT_EQ(NativeRegs.Y, c.value / 10);
  }
}

TEST_F(NativeKernelTest, SharedTableRoutinesThroughTheirBridgesAndNatively) {
  // The 32-bit add: from one state, the bridge and the direct call leave equal memory and registers.
  auto state = [&] {
    put16(0x04, 0x8001);
    put16(0x06, 0x1234);
    put16(0x10, 0x7FFF);
    put16(0x12, 0xFFFF);
    g_ram[0x1FF1] = 0x10;
    g_ram[0x1FF2] = 0xA1;
  };
  state();
  NativeRegs.S = 0x1FF0;
  EngineMode = 0;
  g_cpu.S = 0x1FF0;
  g_cpu.D = 0;
  g_cpu.DB = 0x80;
  g_cpu.M = g_cpu.Xf = 1;
  g_cpu.E = 0;
  EXPECT_EQ(bridge_80_A113(&g_cpu), 0u);
  EXPECT_EQ(get32(0x10), 0x12340000u);  // $FFFF7FFF + $12348001, modulo 2^32
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  const uint16_t bridged_a = g_cpu.A;
  state();
  native_regs_load(&g_cpu);
  NativeRegs.S = 0x1FF0;
  native_80_A113();
  EXPECT_EQ(get32(0x10), 0x12340000u);
  EXPECT_EQ(NativeRegs.S, 0x1FF2);
  EXPECT_EQ(NativeRegs.A, bridged_a);
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.fc, 1);  // the high words' carry out

  // The empty routine: every table address of it only returns.
  for (uint32_t a : {0x80B55Du, 0x80BA66u, 0x80F03Au, 0x81B928u}) {
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    native_push16(0x1234);
    NativeRegs.S = 0x1FEE;
    EXPECT_EQ(native_call_long(a, 2), 1) << std::hex << a;
    EXPECT_EQ(NativeRegs.S, 0x1FF0) << std::hex << a;
  }
  EXPECT_EQ(native_unbuilt_count, 0u);
}

TEST_F(NativeKernelTest, IndirectIndexedOperandCarriesIntoTheBank) {
  put16(0x03, 0xFFF0);
  NativeRegs.Y = 0x20;
  NativeRegs.DB = 0x7F;
  EXPECT_EQ(native_dp3_plus_y(), 0x800010u);
  NativeRegs.D = 0x0100;  // the direct page moves the pointer's home
  put16(0x0103, 0x1234);
  NativeRegs.DB = 0x7E;
  NativeRegs.Y = 1;
  EXPECT_EQ(native_dp3_plus_y(), 0x7E1235u);
  NativeRegs.DB = 0xFF;
  put16(0x0103, 0xFFFF);
  EXPECT_EQ(native_dp3_plus_y(), 0x000000u);  // kept to 24 bits
}

TEST_F(NativeKernelTest, PullsAndInterruptReturn) {
  g_ram[0x1FF1] = 0x34;
  g_ram[0x1FF2] = 0x12;
  EXPECT_EQ(native_pull16(), 0x1234);
  EXPECT_EQ(NativeRegs.S, 0x1FF2);

  // RTI with X set in the pulled P: the index registers lose their high bytes; M follows P too.
  NativeRegs.S = 0x1FF0;
  native_rep(0x30);
  NativeRegs.X = 0x1234;
  NativeRegs.Y = 0xABCD;
  NativeRegs.A = 0x5678;
  NativeRegs.PB = 0x81;
  g_ram[0x1FF1] = 0x31;  // X, M, C
  g_ram[0x1FF2] = 0x00;
  g_ram[0x1FF3] = 0x90;
  g_ram[0x1FF4] = 0x80;
  EXPECT_EQ(native_rti(), 0x80u);
  EXPECT_EQ(NativeRegs.S, 0x1FF4);
  EXPECT_EQ(NativeRegs.X, 0x34);
  EXPECT_EQ(NativeRegs.Y, 0xCD);
  EXPECT_EQ(NativeRegs.A, 0x5678);
  EXPECT_EQ(NativeRegs.fx, 1);
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.fc, 1);
  EXPECT_EQ(NativeRegs.fz, 0);
  EXPECT_EQ(NativeRegs.PB, 0x81);  // the hand-written caller returns to its own caller
  NativeRegs.S = 0x1FF0;
  g_ram[0x1FF1] = 0x00;  // M and X clear
  native_rti();
  EXPECT_EQ(NativeRegs.fm, 0);
  EXPECT_EQ(NativeRegs.fx, 0);
}

TEST_F(NativeKernelTest, JumpThroughATableOfHandlers) {
  // A table of the distance run's handler words in the image: entry 0 the empty routine, entry 1
  // a routine stood in, entry 2 a word without a routine.
  image.put(0x80F034, {0x3A, 0xF0, 0x3B, 0xF0, 0x00, 0xC0});
  boot();
  EngineMode = 1;
  NativeRegs.S = 0x1FF0;
  *native_routine_slot(0x80F03B) = routine_standin<0x80F03B, 2>;
  g_ram[0x1FF1] = 0x11;
  g_ram[0x1FF2] = 0x22;

  const struct {
    uint8_t index;
    uint8_t doubled, carry;
    uint32_t target;
    bool ran;
  } cases[] = {{0, 0, 0, 0x80F03A, true}, {1, 2, 0, 0x80F03B, true}, {0x81, 2, 1, 0x80F03B, true}, {2, 4, 0, 0x80C000, false}};
  for (const auto& c : cases) {
    g_standin_calls.clear();
    native_unresolved_pending = 0;
    NativeRegs.S = 0x1FF0;
    NativeRegs.A = 0xAB00;
    NativeRegs.fc = !c.carry;
    EXPECT_EQ(native_jump_indexed(0x80F034, c.index, 0x80F031), c.ran ? 1u : 0u) << (int)c.index;
    EXPECT_EQ(NativeRegs.X, c.doubled);
    EXPECT_EQ(NativeRegs.A, 0xAB00 | c.doubled);  // A's high byte stays with M = 1
    if (c.ran) {
      EXPECT_EQ(NativeRegs.S, 0x1FF2);  // the handler's RTS took the caller's return bytes
      EXPECT_EQ(native_unresolved_pending, 0);
    } else {
      EXPECT_EQ(NativeRegs.S, 0x1FF0);
      EXPECT_EQ(native_unresolved_pending, 1);
      EXPECT_EQ(native_unresolved_site, 0x80F031u);
      EXPECT_EQ(native_unresolved_target, c.target);
    }
    if (c.target == 0x80F03B) {
      ASSERT_EQ(g_standin_calls.size(), 1u);
      // The flags the handler sees are those of the shift: C from bit 7 of the index.
      EXPECT_EQ(NativeRegs.fc, c.carry);
    }
  }
}

namespace {
int g_restart_answer = 0;
uint32_t g_restart_site = 0;
int restart_hook(uint32_t site) {
  g_restart_site = site;
  if (g_restart_answer) {
    native_sep(0x20);
    native_rts();
  }
  return g_restart_answer;
}
}  // namespace

TEST_F(NativeKernelTest, BiosExitAsksTheRestartHookFirst) {
  native_bios_exit_restart_hook = restart_hook;
  g_restart_answer = 1;
  NativeRegs.A = 0x1234;
  NativeRegs.fi = 0;
  con->nmi_enable = 1;
  EXPECT_EQ(native_bios_exit(0x809F3A), 1u);
  EXPECT_EQ(con->nmi_enable, 1);  // NMITIMEN untouched
  EXPECT_EQ(g_restart_site, 0x809F3Au);
  EXPECT_EQ(NativeRegs.S, 0x1FF2);  // the hook took the two return bytes
  EXPECT_EQ(NativeRegs.A, 0x1234);  // nothing written: A never held the register values
  EXPECT_EQ(NativeRegs.fi, 0);
  EXPECT_EQ(native_unresolved_pending, 0);

  // Declined (the end screen's exit), or no hook at all: the receiver's registers, then a jump
  // into its BIOS, which the native engine has no routine for.
  for (auto hook : {restart_hook, (int (*)(uint32_t)) nullptr}) {
    native_bios_exit_restart_hook = hook;
    g_restart_answer = 0;
    NativeRegs.S = 0x1FF0;
    native_unresolved_pending = 0;
    con->nmi_enable = 1;
    EXPECT_EQ(native_bios_exit(0x809CFE), 0u);
    EXPECT_EQ(con->nmi_enable, 0);
    EXPECT_EQ(NativeRegs.fi, 1);
    EXPECT_EQ(NativeRegs.A & 0xFF, 0xFE);  // the last value: APU port 0's $FE
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(native_unresolved_pending, 1);
    EXPECT_EQ(native_unresolved_site, 0x809CFEu);
    EXPECT_EQ(native_unresolved_target, 0x105C3Cu);
  }
}
