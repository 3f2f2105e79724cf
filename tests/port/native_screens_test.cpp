// The screens around the race through the routine table with the stack check on, and through
// their bridges from CpuState: expected values worked by hand from the routines' descriptions.
#include <algorithm>
#include <functional>
#include <string>

#include "game/native/screens/screens.h"
#include "native_riders_fixture.h"
#include "console/video/ppu.h"
#include "routine_standin.h"
#include "runtime/bus.h"
#include "support/records_device.h"

namespace {

// The factor routine's line: Y = $1569 div 200, at least 1; M = 1; RTS.
uint32_t factor_standin() {
  const uint16_t d = (uint16_t)(ram(0x1569) | ram(0x156A) << 8);
  NativeRegs.Y = d / 200 ? d / 200 : 1;
  native_sep(0x20);
  return native_rts();
}

// The multiply's line: DP $64-$67 = the word at DP $60 times the word at DP $62; RTS.
uint32_t multiply_standin() {
  const uint16_t d = NativeRegs.D;
  const uint32_t p = (uint32_t)(ram(d + 0x60) | ram(d + 0x61) << 8) * (ram(d + 0x62) | ram(d + 0x63) << 8);
  for (int k = 0; k < 4; k++) ram((uint16_t)(d + 0x64 + k)) = (uint8_t)(p >> 8 * k);
  g_rider_calls.push_back({0x80B9FA, 0, 0, 0, (uint16_t)(ram((uint16_t)(NativeRegs.S + 1)) | ram((uint16_t)(NativeRegs.S + 2)) << 8)});
  return native_rts();
}

struct NativeScreensTest : NativeRidersFixture {
  void more_tables() override {
    image.put(0x828773, {0x08, 0x09, 0x13, 0x14, 0x21, 0x22, 0x2C, 0x2D});
    image.put(0x82877B, {0x2A, 0x2A, 0x2B, 0x2C, 0x2C, 0x2D, 0x2D});
    // The line patterns: table 1 picks word 0 or 2, table 2 words 0, 2, 4 and 6.
    std::vector<uint8_t> p1(0x200), p2(0x200);
    for (int k = 0; k < 0x200; k++) {
      p1[k] = (uint8_t)(k % 3 ? 0 : 2);
      p2[k] = (uint8_t)(2 * (k % 4));
    }
    image.put(0x829DB3, p1);
    image.put(0x829FB3, p2);
    // The records' identity: the header's title area, the Stadium bytes and the slot values.
    image.put(0x80FFC0, std::vector<uint8_t>(kTitle, kTitle + 16));
    image.put(0x81800C, {0x03, 0x01});
    image.put(0x829020, {0x00, 0x20, 0x20, 0x20, 0x20, 0x10, 0x10, 0x10});
    // The segment card's tables.
    image.put(0x8088AF, {7, 12, 18, 23, 32, 37, 43, 48, 11, 17, 22, 28, 36, 42, 47, 99});
    image.put(0x8089AA, {0x00, 0x48, 0x7E, 0x00, 0x49, 0x7E, 0xCD, 0x00, 0xD0, 0x00});
    // The end screen's step words.
    const uint16_t steps[11] = {0x98DE, 0x9949, 0x997E, 0x99F0, 0x9A43, 0x9ABF,
                                0x9B0D, 0x9C14, 0x9C79, 0x9CD1, 0x9D0E};
    for (int k = 0; k < 11; k++) image.put16(0x8098C8 + 2 * k, steps[k]);
    // The jump event's tables.
    image.put(0x80F155, {0, 10, 20, 40, 80, 160});
    image.put(0x80E584, {0xC0, 0xC1, 0xC2, 0xC3});
    image.put(0x80E588, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9});
    image.put(0x80E592, {0xE0, 0xE1, 0xE2, 0xE3, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0});
    image.put(0x80E59C, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89});
    image.put(0x80E5A6, {0x30, 0x3F, 0x4E, 0x5D, 0x6C, 0x7B, 0x8A, 0x99, 0xA8, 0xB7});
    image.set_cart_type(0x02);
    image.set_sram_size(3);
  }
  static constexpr uint8_t kTitle[17] = "VORTLE RENZO RAL";
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x81CA05) = factor_standin;
    *native_routine_slot(0x80B9FA) = multiply_standin;
  }
  // The routine at addr through the routine table with the direct page at d.
  void run_d(uint32_t addr, uint16_t d, int pull) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = d;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    ASSERT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
  }
  void distance(uint16_t d) {
    ram(0x1569) = (uint8_t)d;
    ram(0x156A) = (uint8_t)(d >> 8);
  }
  uint16_t word(uint32_t a) const { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
  void word_set(uint32_t a, uint16_t v) {
    g_ram[a] = (uint8_t)v;
    g_ram[a + 1] = (uint8_t)(v >> 8);
  }
  // The picture processor's register writes since the mark, as the console's write log holds them.
  uint32_t log_mark = 0;
  void mark() { log_mark = ppu_write_log_count(); }
  std::vector<std::pair<uint16_t, uint8_t>> register_writes() {
    static PpuWriteLogEntry entries[4096];
    const uint32_t n = ppu_write_log_query(0, entries, 4096, nullptr);
    const uint32_t fresh = ppu_write_log_count() - log_mark;
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (uint32_t k = n >= fresh ? n - fresh : 0; k < n; k++) out.push_back({entries[k].address, entries[k].value});
    return out;
  }
  void channel_bytes() {
    for (int k = 0; k < 4; k++) ram(0x1FFF0 + k) = (uint8_t)(0x30 + k);
    ram(0x1FFF9) = 0x21;
  }
};

TEST_F(NativeScreensTest, ColourStepsMoveEachComponentOneStepTowardItsTarget) {
  // Blue from 0 to $6C00 by $0400: 27 steps, then it stays.
  native_regs_reset();
  native_rep(0x20);
  NativeRegs.X = 4;
  int calls = 0;
  while (word(0x1C3C) != 0x6C00 && calls < 40) {
    native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
    calls++;
  }
  EXPECT_EQ(calls, 27);
  native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
  EXPECT_EQ(word(0x1C3C), 0x6C00);
  EXPECT_TRUE(NativeRegs.fz && NativeRegs.fc);

  // Green at its target, red above and blue below theirs: green stays while the others move.
  const uint16_t start = 0x0160 | 0x000C | 0x2000;
  g_ram[0x1C3A] = (uint8_t)start;
  g_ram[0x1C3B] = (uint8_t)(start >> 8);
  NativeRegs.X = 2;
  native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
  native_colour_step_toward(0x03E0, 0x0160, 0x0020);
  native_colour_step_toward(0x001F, 0x0009, 0x0001);
  EXPECT_EQ(word(0x1C3A), 0x2400 | 0x0160 | 0x000B);

  // The table form: the word at $1C00 + X toward the word at the table + X.
  NativeRegs.X = 0x0A;
  g_ram[0x1C0A] = 0x1F;  // red 31
  native_write16(0x809B45 + 0x0A, 0x0003);
  native_colour_step_toward_table(0x001F, 0x9B45, 0x0001);
  EXPECT_EQ(word(0x1C0A), 0x001E);
}

TEST_F(NativeScreensTest, BonusIsTheDistanceTimesItsWholeTwoHundreds) {
  // The multiplication alone, entered with the caller's P pushed and the count in Y.
  for (auto [d, count, bonus] : {std::tuple{500, 2, 1000}, {150, 1, 150}}) {
    native_regs_reset();
    distance((uint16_t)d);
    NativeRegs.S = 0x1FF0;
    native_push8(0x81);
    native_push16(0x1234);
    native_push8(0x30);
    NativeRegs.Y = (uint16_t)count;
    native_scale_by_200s();
    EXPECT_EQ(word(0x0C), bonus) << d;
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_TRUE(NativeRegs.fm);
  }
  // Through the routine table, with 16-bit A on entry that comes back.
  for (auto [d, bonus] : {std::pair{199, 199}, {400, 800}, {1000, 5000}}) {
    distance((uint16_t)d);
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x81;
    native_sep(0x10);
    native_rep(0x20);
    ASSERT_EQ(native_dispatch(0x81CA20), 1);
    EXPECT_EQ(word(0x0C), bonus) << d;
    EXPECT_EQ(NativeRegs.S, 0x1FF3);
    EXPECT_FALSE(NativeRegs.fm);
  }
  distance(1000);
  EXPECT_EQ(bridge(bridge_81_CA20, 0), 200u);
  EXPECT_EQ(word(0x0C), 5000);
  EXPECT_EQ(g_cpu.S, 0x1FF3);
  EXPECT_EQ(g_cpu.M, 1);
}

TEST_F(NativeScreensTest, SpriteHighTablePacksFourEntriesAByte) {
  memset(g_ram + 0x1800, 0x55, 0x20);
  run(0x828525, 0, 0, 3);
  for (int k = 0; k < 0x20; k++) ASSERT_EQ(ram(0x1800 + k), 0) << k;
  ram(0x1820) = 3;
  ram(0x1821) = 2;
  ram(0x189F) = 1;  // entry 127: bits 6-7 of the last byte
  run(0x828525, 0, 0, 3);
  EXPECT_EQ(ram(0x1800), 0x0B);
  EXPECT_EQ(ram(0x181F), 0x40);
  EXPECT_EQ(NativeRegs.D, 0);
  ram(0x1820) = 0;
  EXPECT_EQ(bridge(bridge_82_8525, 0), 840u);
  EXPECT_EQ(ram(0x1800), 0x08);
  EXPECT_EQ(g_cpu.S, 0x1FF3);
}

struct CoursePatch {
  uint8_t received, at_frame_start, mode;
};

TEST_F(NativeScreensTest, CoursePatchReplacesTheFirstQualifyingCommand) {
  const uint8_t stream[] = {0x05, 0x17, 0x80, 0x06, 0x80};
  auto setup = [&](const CoursePatch& c) {
    memset(g_ram + 0x14000, 0, 0x4000);
    for (int k = 0; k < 5; k++) ram(0x14003 + k) = stream[k];
    ram(0x1FFFF) = c.received;
    ram(0xBF) = c.at_frame_start;
    ram(0x76) = c.mode;
    ram(0x027B) = ram(0x027C) = 0;
    ram(0x08A4) = 2;
    ram(0x08A5) = 6;
    ram(0xB8) = 1;
  };
  // Unchanged since the frame start, outside the race, not a trigger value: nothing.
  for (const CoursePatch c : {CoursePatch{0x13, 0x13, 3}, CoursePatch{0x13, 0x00, 4}, CoursePatch{0x15, 0x00, 3}}) {
    setup(c);
    run(0x828701, 0, 0, 3);
    EXPECT_EQ(ram(0x14007), 0x80);
    EXPECT_EQ(ram(0xB8), 1);
  }
  setup({0x13, 0x00, 3});
  ram(0x0CD7) = 1;
  run(0x828701, 0, 0, 3);
  EXPECT_EQ(ram(0x14007), 0x80);
  ram(0x0CD7) = 0;

  // The $80 after a ramp command is passed over; the next one takes lane 2's command.
  run(0x828701, 0, 0, 3);
  EXPECT_EQ(ram(0x14005), 0x80);
  EXPECT_EQ(ram(0x14007), 0x2B);
  EXPECT_EQ(ram(0xB8), 0);
  EXPECT_EQ(NativeRegs.DB, 0x80);
  EXPECT_TRUE(NativeRegs.fx);

  // An end mark first: the scan starts again at index 1.
  setup({0x2D, 0x00, 3});
  ram(0x14003) = 0x09;
  ram(0x14001) = 0x80;
  run(0x828701, 0, 0, 3);
  EXPECT_EQ(ram(0x14001), 0x2B);
  EXPECT_EQ(ram(0x14007), 0x80);

  // No qualifying $80 anywhere: the scan gives up, with one line, and writes nothing.
  setup({0x08, 0x00, 3});
  const uint8_t ramps_only[] = {0x03, 0x80, 0x17, 0x80, 0x00};
  for (int k = 0; k < 5; k++) ram(0x14003 + k) = ramps_only[k];
  const std::vector<uint8_t> before(g_ram, g_ram + 0x20000);
  testing::internal::CaptureStderr();
  run(0x828701, 0, 0, 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[native] course patch"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(memcmp(before.data(), g_ram, 0x1F00), 0);
  EXPECT_EQ(memcmp(before.data() + 0x2000, g_ram + 0x2000, 0x1E000), 0);

  setup({0x13, 0x00, 3});
  EXPECT_EQ(bridge(bridge_82_8701, 0), 40u);
  EXPECT_EQ(ram(0x14007), 0x2B);
}

TEST_F(NativeScreensTest, ScrollTablesScaleTheCoursePositionByPattern) {
  // The scaled product: 1.5 x 2 in 8.8 fixed point.
  EngineMode = 1;
  native_regs_reset();
  NativeRegs.S = 0x1FF0;
  ram(0x60) = 0x80;
  ram(0x61) = 0x01;
  native_rep(0x20);
  NativeRegs.A = 0x0200;
  ASSERT_EQ(native_dispatch(0x80B912), 1);
  EXPECT_EQ(NativeRegs.A, 0x0300);
  EXPECT_FALSE(NativeRegs.fm);
  EXPECT_EQ(g_rider_calls.back().ret, 0xB918);

  ram(0x9C) = 0x00;
  ram(0x9D) = 0x01;
  ram(0x9E) = 5;
  ram(0xA2) = 3;
  g_rider_calls.clear();
  run_d(0x80B91E, 0x1B00, 2);
  EXPECT_EQ(g_rider_calls.size(), 5u);
  for (int k = 0; k < 256; k++) {
    const uint16_t t1 = (uint16_t)(ram(0x1000 + 2 * k) | ram(0x1001 + 2 * k) << 8);
    const uint16_t t2 = (uint16_t)(ram(0x1200 + 2 * k) | ram(0x1201 + 2 * k) << 8);
    ASSERT_EQ(t1, (5 + k) % 3 ? 0x00C0 : 0x0100) << k;
    const uint16_t by_pattern[4] = {0x0060, 0x0080, 0x00B0, 0x00E0};
    ASSERT_EQ(t2, by_pattern[(3 + k) % 4]) << k;
  }
  EXPECT_TRUE(NativeRegs.fm && NativeRegs.fx);
  EXPECT_EQ(NativeRegs.D, 0x1B00);
}

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

TEST_F(NativeScreensTest, SetUpStepsProgramThePictureProcessorAndTheScrollChannels) {
  mark();
  run(0x80B2CD, 0);
  EXPECT_EQ(register_writes(), (Writes{{0x2100, 0x80}}));
  EXPECT_EQ(ram(0x1903), 0x80);

  mark();
  run(0x80F25B, 0);
  EXPECT_EQ(register_writes(), (Writes{{0x2105, 0x09}, {0x2107, 0x01}}));

  ram(0x85) = 0x2F;
  mark();
  run(0x80D5D9, 0);
  EXPECT_EQ(register_writes(), (Writes{{0x2107, 0x03}, {0x2108, 0x43}, {0x210B, 0x55}, {0x2109, 0x1A}, {0x210C, 0x01}}));
  EXPECT_EQ(ram(0x09C2), 0x0B);
  EXPECT_EQ(ram(0x1900), 0x03);

  // Scroll channels through the race's set-up step 1: channel 7 on BG2's, 6 on BG1's horizontal
  // scroll, indirect tables in bank $82, data bank $00.
  run(0x808F9D, 0);
  EXPECT_EQ(ram(0x95), 1);
  const uint8_t ch7[] = {0x42, 0x0F, 0x5A, 0x81, 0x82}, ch6[] = {0x42, 0x0D, 0x76, 0x81, 0x82};
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(native_read8(0x004370 + k), ch7[k]) << k;
    EXPECT_EQ(native_read8(0x004360 + k), ch6[k]) << k;
  }
  EXPECT_EQ(native_read8(0x004377), 0);
  EXPECT_EQ(native_read8(0x004367), 0);
}

TEST_F(NativeScreensTest, RaceStepFourAndModeTenFirstStateQueueTheirBlocks) {
  *native_routine_slot(0x80A650) = rider_recorder<0x80A650, 2>;
  *native_routine_slot(0x80B2DA) = rider_recorder<0x80B2DA, 2>;
  *native_routine_slot(0x80B2DE) = rider_recorder<0x80B2DE, 2>;
  *native_routine_slot(0x80A62E) = rider_recorder<0x80A62E, 2>;
  ram(0x0928) = 7;
  run(0x808FF1, 0);
  EXPECT_EQ(ram(0x0928), 0);
  ASSERT_EQ(calls_to(0x80A650).size(), 1u);
  EXPECT_EQ(calls_to(0x80A650)[0].ret, 0x8FF8);
  ASSERT_EQ(calls_to(0x80A62E).size(), 1u);
  EXPECT_EQ(calls_to(0x80A62E)[0].ret, 0x8FFF);
  // The lap-number block for lap 1 in between, at VRAM $1894.
  EXPECT_EQ(ram(0x0CF8), 0x22);
  EXPECT_EQ(ram(0x00) | ram(0x01) << 8, 0x1894);
  g_rider_calls.clear();

  ram(0x77) = 4;
  ram(0x10) = 9;
  run(0x80DD67, 0);
  EXPECT_EQ(ram(0x88), 0x10);
  EXPECT_EQ(ram(0x77), 5);
  const auto first = calls_to(0x80B2DA), second = calls_to(0x80B2DE);
  // The label, the picture, then the two digits of DP $10 (its JMP into the digits' routine).
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].ret, 0xDD7B);
  EXPECT_EQ(second[0].ret, 0xDD90);
  EXPECT_EQ(ram(0x0F), 8);
  EXPECT_EQ(ram(0x10), 0);
}

TEST_F(NativeScreensTest, ViewAdvanceAndScrollOffsetsFromRiderZerosHeight) {
  for (auto [h, first, second, dp9b] : {std::tuple{0x012F, 0x00FF, 0x00FF, 0xFF}, {0x0100, 0x00D0, 0x00E8, 0xD0},
                                        {0x0130, 0x0100, 0x0100, 0x00}, {0x01FF, 0x0100, 0x0100, 0x00}}) {
    ram(0x01B6) = (uint8_t)h;
    ram(0x0904) = (uint8_t)(1 - (h >> 8));
    run(0x80F1D6, 0, 0, 3);
    EXPECT_EQ(word(0x9E), first) << h;
    EXPECT_EQ(word(0xA2), second) << h;
    EXPECT_EQ(ram(0x9B), dp9b) << h;
    EXPECT_TRUE(NativeRegs.fm);
  }
  // Only the step that wraps DP $9A flips the page flag.
  ram(0x9A) = 0xF0;
  ram(0x9D) = 3;
  ram(0x90) = 0;
  ram(0x0186) = 0x0F;
  run(0x80BD09, 0, 0, 3);
  EXPECT_EQ(ram(0x9A), 0xFF);
  EXPECT_EQ(ram(0x90), 0);
  run(0x80BD09, 0, 0, 3);
  EXPECT_EQ(ram(0x9A), 0x0E);
  EXPECT_EQ(ram(0x9C), 0x0E);
  EXPECT_EQ(ram(0x9D), 4);
  EXPECT_EQ(ram(0x90), 1);

  ram(0x01B6) = 0x00;
  ram(0x0904) = 0;
  EXPECT_EQ(bridge(bridge_80_F1D6, 0), 60u);
  EXPECT_EQ(word(0x9E), 0x00D0);
  EXPECT_EQ(g_cpu.S, 0x1FF3);
}

// The DMA start's line: A to the source address, X to its bank, Y to MDMAEN (D = $4300).
uint32_t dma_start_standin() {
  const NativeRegisterFile& r = NativeRegs;
  g_rider_calls.push_back({0x80824E, (uint8_t)r.A, (uint8_t)r.X, (uint8_t)r.Y,
                           (uint16_t)(ram((uint16_t)(r.S + 1)) | ram((uint16_t)(r.S + 2)) << 8)});
  native_write16((uint32_t)(r.D + 2), r.A);
  native_write8((uint32_t)(r.D + 4), (uint8_t)r.X);
  native_write8(0x00420B, (uint8_t)r.Y);
  return native_rts();
}

struct NativeSegmentCardTest : NativeScreensTest {
  void SetUp() override {
    NativeScreensTest::SetUp();
    *native_routine_slot(0x828180) = rider_recorder<0x828180, 3>;
    *native_routine_slot(0x80824E) = dma_start_standin;
    *native_routine_slot(0x80B2DE) = rider_recorder<0x80B2DE, 2>;
    *native_routine_slot(0x808F15) = rider_recorder<0x808F15, 2>;
  }
};

TEST_F(NativeSegmentCardTest, SegmentFromTheMinuteAndTheWaitForItsStart) {
  struct Case {
    uint8_t minute;
    uint8_t segment;
    uint16_t glyph_vram;
    uint8_t start;
  };
  for (const Case c : {Case{10, 0, 0x00CD, 7}, Case{5, 0, 0x00CD, 7}, Case{11, 1, 0x00D0, 12}, Case{47, 7, 0x00D0, 48},
                       Case{99, 8, 0x00CD, 11}}) {
    SCOPED_TRACE(c.minute);
    g_rider_calls.clear();
    ram(0x1FFFF) = c.minute;
    ram(0x1923) = 0;
    run(0x8088BF, 0);
    EXPECT_EQ(ram(0x7C), c.segment >> 1);
    EXPECT_EQ(ram(0x7D), c.segment & 1);
    EXPECT_EQ(ram(0x75), 1);
    EXPECT_EQ(ram(0x1923), 1);
    EXPECT_EQ(word(0x00), c.glyph_vram);
    // The handler: the race follows once the minute reaches the segment's start.
    for (uint8_t m = c.minute;; m++) {
      ram(0x1FFFF) = m;
      run(0x80889B, 0);
      if (!calls_to(0x808F15).empty()) {
        EXPECT_EQ(m, c.minute >= c.start ? c.minute : c.start);
        break;
      }
      ASSERT_LT(m, 100);
    }
  }
  ASSERT_EQ(calls_to(0x828180).size(), 1u);
  EXPECT_EQ(calls_to(0x828180)[0].ret, 0x88C8);
}

TEST_F(NativeSegmentCardTest, CardPictureAndRaceNumberGlyph) {
  for (int k = 0; k < 0x100; k++) {
    g_ram[0x4800 + k] = (uint8_t)k;
    g_ram[0x4900 + k] = (uint8_t)~k;
  }
  ram(0x190E) = 0x81;
  ram(0x1FFFF) = 18;  // segment 2: race 1, first run
  mark();
  run(0x8088BF, 0);
  const uint8_t glyph[] = {0x42, 0x12, 0x13, 0x22, 0x23, 0x32, 0x33, 0x42, 0x43};
  for (int k = 0; k < 9; k++) EXPECT_EQ(ram(0x03CF + k), glyph[k]) << k;
  EXPECT_EQ(ram(0x0F), 0x18);
  EXPECT_EQ(word(0x02), 0x03CF);
  // 256 bytes of the first run's image in VRAM from word $00C0.
  for (int k = 0; k < 0x80; k++) ASSERT_EQ(con->ppu->vram[0xC0 + k], (uint16_t)(2 * k | (2 * k + 1) << 8)) << k;
  EXPECT_EQ(con->ppu->vram[0x140], 0);
  const auto dma = calls_to(0x80824E);
  ASSERT_EQ(dma.size(), 1u);
  EXPECT_EQ(dma[0].x, 0x7E);
  EXPECT_EQ(NativeRegs.D, 0);
  const Writes w = register_writes();
  for (const auto& want : Writes{{0x2101, 0x01}, {0x2105, 0x09}, {0x2106, 0x00}, {0x2107, 0x01}, {0x2108, 0x09},
                                 {0x210A, 0x00}, {0x2109, 0x19}, {0x210B, 0x44}, {0x210C, 0x01}})
    EXPECT_NE(std::find(w.begin(), w.end(), want), w.end()) << std::hex << want.first;
  EXPECT_EQ(native_read8(0x004372), 0x5A);  // the scroll channels set up last
  EXPECT_EQ(calls_to(0x80B2DE)[0].ret, 0x8974);

  ram(0x1FFFF) = 40;
  EXPECT_EQ(bridge(bridge_80_889B, 0), 30u);
  EXPECT_EQ(calls_to(0x808F15).size(), 1u);
}

struct NativeModeStepsTest : NativeScreensTest {
  void SetUp() override {
    NativeScreensTest::SetUp();
    *native_routine_slot(0x80B435) = rider_recorder<0x80B435, 2>;
    *native_routine_slot(0x80B2DA) = rider_recorder<0x80B2DA, 2>;
    *native_routine_slot(0x81A747) = rider_recorder<0x81A747, 3>;
    *native_routine_slot(0x82899B) = rider_recorder<0x82899B, 3>;
    *native_routine_slot(0x80CA98) = rider_recorder<0x80CA98, 2>;
    *native_routine_slot(0x80A4DA) = rider_recorder<0x80A4DA, 2>;
    *native_routine_slot(0x8089C8) = rider_recorder<0x8089C8, 2>;
    *native_routine_slot(0x81AC0B) = rider_recorder<0x81AC0B, 3>;
  }
  // The glyph block's bytes as the one-byte builder would read them, at each of its calls.
  std::vector<std::vector<uint8_t>> blocks;
};

TEST_F(NativeModeStepsTest, TitleBlocksByMinuteAndStadium) {
  struct Case {
    uint8_t minute, stadium;
    std::vector<uint16_t> vram;
  };
  for (const Case& c : {Case{3, 3, {0x06C5, 0x0726, 0x0573, 0x057B}}, Case{3, 0, {0x06C5, 0x0726, 0x0573}},
                        Case{4, 3, {0x0726, 0x0573, 0x057B}}}) {
    con->cart->rom[0x800C] = c.stadium;
    ram(0x1FFFF) = c.minute;
    g_rider_calls.clear();
    mark();
    run(0x8086F8, 0);
    EXPECT_EQ(calls_to(0x80B435).size(), c.vram.size()) << (int)c.minute << " " << (int)c.stadium;
    EXPECT_EQ(word(0x88), 0x0384);
    EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x2D, 0x45}));
    EXPECT_EQ(register_writes(), (Writes{{0x2109, 0x19}, {0x210C, 0x01}}));
  }
  // The last block's VRAM word address and source pointer are left in DP $00-$04.
  EXPECT_EQ(word(0x00), 0x057B);
  EXPECT_EQ(word(0x02), 0x888F);
  EXPECT_EQ(ram(0x04), 0x80);
  EXPECT_EQ(ram(0x10), 2);
  EXPECT_EQ(ram(0x11), 3);
}

uint32_t glyph_recorder();
std::vector<std::vector<uint8_t>>* g_blocks = nullptr;
uint32_t glyph_recorder() {
  const uint8_t size = ram(0x03CF);
  const int n = (size >> 4) * (size & 0x0F);
  std::vector<uint8_t> b;
  for (int k = 0; k <= n; k++) b.push_back(ram(0x03CF + k));
  g_blocks->push_back(b);
  return native_rts();
}

TEST_F(NativeModeStepsTest, EndScreenScoreDigits) {
  g_blocks = &blocks;
  *native_routine_slot(0x80B2DA) = glyph_recorder;
  ram(0x1E95) = 4;
  struct Case {
    uint8_t h, t, o;
    std::vector<uint8_t> score;
  };
  for (const Case& c : {Case{0, 0, 7, {0x24, 0xFF, 0xFF, 0x07, 0x00, 0xFF, 0xFF, 0x17, 0x10}},
                        Case{0, 12, 0, {0x24, 0x01, 0x02, 0x00, 0x00, 0x11, 0x12, 0x10, 0x10}}, Case{0, 0, 0, {}}}) {
    blocks.clear();
    ram(0x1E92) = c.h, ram(0x1E93) = c.t, ram(0x1E94) = c.o;
    run(0x80B65B, 0);
    ASSERT_EQ(blocks.size(), c.score.empty() ? 1u : 2u);
    EXPECT_EQ(blocks[0], (std::vector<uint8_t>{0x21, 0x04, 0x14}));
    if (!c.score.empty()) EXPECT_EQ(blocks[1], c.score);
    EXPECT_EQ(ram(0x190D), 0x41);
  }
  g_blocks = nullptr;
}

TEST_F(NativeModeStepsTest, OneRiderModesLoadTheirLineTablesByMinute) {
  for (auto [m, first, second] : {std::tuple{39, 3, 3}, {40, 1, 2}}) {
    g_rider_calls.clear();
    ram(0x1FFFF) = (uint8_t)m;
    run(0x80D656, 0);
    run(0x80DD2B, 0);
    const auto sets = calls_to(0x81A747);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].a, first) << m;
    EXPECT_EQ(sets[1].a, second) << m;
  }
  EXPECT_EQ(ram(0x09D3), 0xFC);
  EXPECT_EQ(ram(0x0C93 + 0x3F), 0x3B);
  EXPECT_EQ(ram(0x0CD5), 0xB8);
  EXPECT_EQ(calls_to(0x80CA98).size(), 1u);
  EXPECT_EQ(word(0x88), 0x012C);
  EXPECT_EQ(ram(0x190F), 0x9C);
  EXPECT_EQ(ram(0x3A), 0x20);
  EXPECT_EQ(ram(0x1E95), 2);
}

TEST_F(NativeModeStepsTest, TitleModesFirstStepAndTheLastSteps) {
  channel_bytes();
  RecordsTestDevice records;
  memset(g_ram + 0x0CD3, 0x55, 0x20);
  memset(g_ram + 0x7A, 0x55, 12);
  run(0x808F69, 0);
  for (int k = 0; k < 0x20; k++) EXPECT_EQ(ram(0x0CD3 + k), 0) << k;
  for (int k = 0; k < 12; k++) EXPECT_EQ(ram(0x7A + k), k == 4 ? 1 : 0) << k;
  EXPECT_EQ(ram(0x79), 1);
  EXPECT_EQ(records.at(0x115700), kTitle[0]);  // the record block checked on the way

  ram(0x0CD7) = 0;
  run(0x8091F4, 0);
  ASSERT_EQ(calls_to(0x80A4DA).size(), 1u);
  EXPECT_EQ(calls_to(0x80A4DA)[0].ret, 0x91FB);
  ram(0x0CD7) = 0x0F;
  run(0x8091F4, 0);
  EXPECT_EQ(calls_to(0x80A4DA).size(), 1u);

  run(0x8089B4, 0);
  run(0x80B5C3, 0);
  EXPECT_EQ(calls_to(0x8089C8).size(), 2u);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x03, 0x02}));
  EXPECT_EQ(word(0x1991), 0x0258);

  ram(0x75) = 0;
  ram(0x1923) = 0;
  EXPECT_EQ(bridge(bridge_80_9D37, 0), 120u);
  EXPECT_EQ(ram(0x75), 1);
  EXPECT_EQ(ram(0x1923), 1);
  EXPECT_EQ(word(0x88), 0x0708);
  EXPECT_EQ(ram(0x190D), 0xE3);
  EXPECT_EQ(native_read8(0x004371), 0x0F);
}

TEST_F(NativeModeStepsTest, TextScreenSkippedAfterMinuteTwoElseScrollsItsTime) {
  ram(0x1FFFF) = 3;
  ram(0x76) = 0x0D, ram(0x75) = 1, ram(0x77) = 2;
  run(0x80862A, 0);
  EXPECT_EQ(ram(0x76) | ram(0x75) | ram(0x77), 0);
  EXPECT_EQ(ram(0x1923), 0);
  EXPECT_TRUE(calls_to(0x8089C8).empty());
  ram(0x1FFFF) = 2;
  mark();
  run(0x80862A, 0);
  EXPECT_EQ(register_writes(), (Writes{{0x2109, 0x2A}, {0x210B, 0x44}, {0x210C, 0x01}}));
  EXPECT_EQ(word(0x88), 2700);
  EXPECT_EQ(ram(0x1923), 1);
  EXPECT_EQ(calls_to(0x8089C8).size(), 1u);

  // The switch byte 0: Select and Start do nothing; the text scrolls its 2,700 frames.
  con->cart->rom[0x800E] = 0;
  ram(0x76) = 0x0D, ram(0x75) = 1;
  ram(0x1923) = 0;
  int frames = 0;
  std::vector<int> step_frames;
  while (ram(0x76) == 0x0D && frames < 3000) {
    ram(0x21) = 0x30;
    const size_t before = calls_to(0x80B435).size();
    run(0x80865A, 0);
    if (calls_to(0x80B435).size() != before) step_frames.push_back(frames);
    if (frames == 0) {
      EXPECT_EQ(word(0x00), 0x2B80);
      EXPECT_EQ(word(0x02), 0x4800);
      EXPECT_EQ(ram(0x04), 0x7E);
      EXPECT_EQ(ram(0x10), 32);
      EXPECT_EQ(ram(0x11), 2);
    }
    frames++;
  }
  EXPECT_EQ(frames, 2700);
  ASSERT_EQ(step_frames.size(), 540u);
  for (size_t k = 0; k < step_frames.size(); k++) ASSERT_EQ(step_frames[k], (int)(5 * k)) << k;
  EXPECT_EQ(word(0xA6), 540);
  EXPECT_EQ(ram(0x75) | ram(0x77), 0);
  EXPECT_EQ(ram(0x1923), 0xFF);

  // The switch byte set: Select leaves for mode $14 with the screen blanked, Start ends the text.
  con->cart->rom[0x800E] = 1;
  ram(0x76) = 0x0D, ram(0x1923) = 0;
  ram(0x21) = 0x20;
  run(0x80865A, 0);
  EXPECT_EQ(ram(0x76), 0x14);
  EXPECT_EQ(ram(0x7C), 1);
  EXPECT_EQ(ram(0x7D), 1);
  EXPECT_EQ(ram(0x1903), 0x80);
  EXPECT_EQ(ram(0x1923), 0xFF);
  ram(0x76) = 0x0D, ram(0x1923) = 0;
  ram(0x21) = 0x10;
  word_set(0x88, 100);
  run(0x80865A, 0);
  EXPECT_EQ(ram(0x76), 0);
  EXPECT_EQ(ram(0x1923), 0xFF);
  EXPECT_EQ(word(0x88), 100);
  con->cart->rom[0x800E] = 0;

  ram(0x8A) = 3;
  word_set(0x88, 10);
  EXPECT_EQ(bridge(bridge_80_865A, 0) > 0, true);
  EXPECT_EQ(word(0x88), 9);
}

TEST_F(NativeModeStepsTest, EndScreenRunsTheStepOfItsNumber) {
  *native_routine_slot(0x809FE1) = rider_recorder<0x809FE1, 2>;
  *native_routine_slot(0x8099F0) = rider_recorder<0x8099F0, 2>;
  ram(0x0450) = 3;
  run(0x8098B2, 0);
  ASSERT_EQ(calls_to(0x809FE1).size(), 1u);
  EXPECT_EQ(calls_to(0x809FE1)[0].ret, 0x98B4);
  // The step's RTS pulls the handler's caller's return bytes.
  ASSERT_EQ(calls_to(0x8099F0).size(), 1u);
  EXPECT_EQ(calls_to(0x8099F0)[0].ret, 0x1234);
  EXPECT_EQ(word(0x00), 0x99F0);

  // A step word that names no routine: noted, and the caller's return bytes pulled.
  con->cart->rom[0x18C8 + 2 * 4] = 0xE0;
  con->cart->rom[0x18C8 + 2 * 4 + 1] = 0xFF;
  ram(0x0450) = 4;
  testing::internal::CaptureStderr();
  run(0x8098B2, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(native_unresolved_target, 0x80FFE0u);
  EXPECT_EQ(native_unresolved_site, 0x8098C3u);

  // In the recompiled engine the jump is the runtime's: the bridge hands it over.
  con->cart->rom[0x19F0] = 0x60;
  ram(0x0450) = 3;
  EXPECT_EQ(bridge(bridge_80_98B2, 0), 190u);
  EXPECT_EQ(word(0x00), 0x99F0);
}

TEST_F(NativeScreensTest, OneRiderCourseEffectsUnderRiderZero) {
  const uint8_t c = 0x21;
  ram(0x0266) = c;
  auto column = [&](uint8_t type, uint8_t obstacle) {
    ram(0x09D3 + c) = type;
    ram(0x0A13 + c) = 0x66;
    ram(0x0A53 + c) = obstacle;
    ram(0x0A93 + c) = 3;
    for (uint16_t row : {0x0B53, 0x0B93, 0x0BD3, 0x0C13, 0x0C53, 0x0C93}) ram(row + c) = 0x1F;
    ram(0x021E) = 0x1F;
  };
  // The finish twice: the flags and the sound once.
  column(0x10, 0);
  run(0x80D97C, 0);
  run(0x80D97C, 0);
  EXPECT_EQ(ram(0x84), 1);
  EXPECT_EQ(ram(0x1990), 1);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x2B}));
  EXPECT_EQ(ram(0x09C4), 0x66);

  // An obstacle while raised: only the marker; the column's elevation step counted once.
  column(0x30, 5);
  ram(0x09C7) = 1;
  ram(0x09C8) = 0;
  ram(0x09C5) = 10;
  run(0x80D97C, 0);
  run(0x80D97C, 0);
  EXPECT_EQ(ram(0x0216), 0x45);
  EXPECT_EQ(ram(0x0A53 + c), 5);
  EXPECT_EQ(ram(0x09C5), 13);
  // On the ground: knocked out of the course.
  ram(0x09C7) = 0;
  run(0x80D97C, 0);
  EXPECT_EQ(ram(0x0A53 + c), 0);
  for (uint16_t row : {0x0B53, 0x0B93, 0x0BD3, 0x0C13, 0x0C53, 0x0C93}) EXPECT_EQ(ram(row + c), 0x3B) << row;
  EXPECT_EQ(ram(0x021E), 0x3B);
  // A column type with bit 6: the obstacle stays.
  column(0x70, 5);
  run(0x80D97C, 0);
  EXPECT_EQ(ram(0x0A53 + c), 5);
  EXPECT_EQ(ram(0x0B53 + c), 0x1F);
  column(0x84, 0);
  run(0x80D97C, 0);
  EXPECT_EQ(ram(0x0216), 0xFC);

  // Mode $14: the take-off edge reached below $B0: the jump phase starts from the camera.
  column(0x00, 0);
  ram(0x01B6) = 0xA0;
  ram(0xA2) = 0x00, ram(0xA3) = 0x01;
  ram(0x9C) = 0x34, ram(0x9D) = 0x12;
  run(0x80EBD0, 0);
  EXPECT_EQ(ram(0xC7), 1);
  EXPECT_EQ(word(0xC8), 0x1234);
  // At $B0 or more with the level scroll: phase 2, the rider lifted.
  ram(0x01B6) = 0xB0;
  ram(0x01EE) = 3;
  run(0x80EBD0, 0);
  EXPECT_EQ(ram(0xC7), 2);
  EXPECT_EQ(ram(0x01B6), 0x80);
  EXPECT_EQ(ram(0x01EE), 0);
  // While phase 2 lasts the control byte is cleared; the landing zone puts the rider down.
  column(0xA7, 0);
  ram(0x017E) = 0xC0;
  ram(0x01B6) = 0xB4;
  ram(0x0176) = ram(0x01A6) = 9;
  run(0x80EBD0, 0);
  EXPECT_EQ(ram(0x017E), 0);
  EXPECT_EQ(ram(0x01B6), 0xB0);
  EXPECT_EQ(ram(0x0176) | ram(0x01A6), 0);
  EXPECT_EQ(bridge(bridge_80_EBD0, 0), 60u);
}

TEST_F(NativeScreensTest, ModeTenWaitEndsWithAPressOrItsTime) {
  ram(0x0CD7) = 0x0F;
  ram(0x1E87) = 30;
  word_set(0x88, 2);
  ram(0x76) = 0x0A;
  run(0x80DF31, 0);
  EXPECT_EQ(word(0x88), 1);
  EXPECT_EQ(ram(0x76), 0x0A);
  ram(0x26) = 0x80;
  ram(0x75) = 1, ram(0x77) = 3;
  mark();
  run(0x80DF31, 0);
  EXPECT_EQ(ram(0x0CD7), 0);
  EXPECT_EQ(ram(0x1E87), 20);
  EXPECT_EQ(ram(0x76), 9);
  EXPECT_EQ(ram(0x75) | ram(0x77), 0);
  EXPECT_EQ(ram(0x1923), 0xFF);
  EXPECT_EQ(word(0x88), 1);
  EXPECT_EQ(bridge(bridge_80_DF31, 0), 30u);
}

// The five-digit conversion's line for the readouts: the value it was given.
uint16_t g_converted = 0;
uint32_t digits_standin() {
  g_converted = NativeRegs.A;
  g_rider_calls.push_back({0x80F15F, (uint8_t)NativeRegs.A, 0, 0,
                           (uint16_t)(ram((uint16_t)(NativeRegs.S + 1)) | ram((uint16_t)(NativeRegs.S + 2)) << 8)});
  native_sep(0x20);
  NativeRegs.Y = 5;
  return native_rts();
}

TEST_F(NativeModeStepsTest, JumpEventAttemptSpritesAndReadouts) {
  *native_routine_slot(0x80F15F) = digits_standin;
  *native_routine_slot(0x81C9A7) = rider_recorder<0x81C9A7, 3>;
  struct Case {
    uint8_t before;
    std::vector<uint8_t> tiles;  // sprites 0, 1 and (for two digits) 2
  };
  for (const Case& c : {Case{9, {0xD0, 0xE0, 0xD1}}, Case{1, {0xD2, 0xE2}}}) {
    memset(g_ram + 0x1600, 0xF0, 0x200);
    memset(g_ram + 0x1820, 0, 0x80);
    ram(0x1578) = c.before;
    ram(0x7C) = 2;
    g_rider_calls.clear();
    run(0x80E4CB, 0);
    for (size_t s = 0; s < c.tiles.size(); s++) EXPECT_EQ(ram(0x1602 + 4 * s), c.tiles[s]) << s;
    if (c.tiles.size() == 2) EXPECT_EQ(ram(0x1602 + 8), 0xF0);
    EXPECT_EQ(ram(0x1600), 0x70);
    EXPECT_EQ(ram(0x1604), 0x80);
    EXPECT_EQ(ram(0x1820) | ram(0x1821) << 8, 0x0202);
    // The title: sprite 64 + k at the table's X plus 6.
    EXPECT_EQ(ram(0x1700), 0x36);
    EXPECT_EQ(ram(0x1700 + 4 * 9), 0xBD);
    EXPECT_EQ(ram(0x1702 + 4 * 9), 0x89);
    EXPECT_EQ(ram(0x1703), 0x31);
    EXPECT_EQ(ram(0x1860), 2);
    EXPECT_EQ(ram(0x03CF), 0x11);
    EXPECT_EQ(ram(0x03D0), 0xC2);
    EXPECT_EQ(word(0x00), 0x1886);
    EXPECT_EQ(calls_to(0x80B2DA).size(), 1u);
  }

  // The marker sprites wrap with 8-bit additions.
  ram(0x01B6 + 3) = 0x60;
  NativeRegs.A = 0;
  EngineMode = 1;
  native_regs_reset();
  NativeRegs.S = 0x1FF0;
  NativeRegs.A = 0xF0;
  NativeRegs.X = 3;
  NativeRegs.Y = 8;
  native_sep(0x30);
  ASSERT_EQ(native_dispatch(0x80E835), 1);
  EXPECT_EQ(ram(0x16C8), 0x0F);
  EXPECT_EQ(ram(0x16CC), 0x17);
  EXPECT_EQ(ram(0x16C9), 0x70);
  EXPECT_EQ(ram(0x16CD), 0x68);
  EXPECT_EQ(ram(0x16CA), 0xE0);
  EXPECT_EQ(ram(0x16CE), 0xF0);

  // The distance wraps behind the take-off.
  word_set(0x9C, 0x0010);
  word_set(0xC8, 0x0020);
  run(0x80F03B, 0);
  EXPECT_EQ(word(0x1569), 0xFFF0);
  EXPECT_TRUE(NativeRegs.fm);

  // The readouts: the distance with its factor, the points of the result class.
  g_rider_calls.clear();
  word_set(0x1569, 1234);
  run(0x80E938, 0, 0, 3);
  EXPECT_EQ(g_converted, 1234);
  ASSERT_EQ(calls_to(0x81C9A7).size(), 1u);
  const auto blocks = calls_to(0x80B2DA);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(word(0x00), 0x1967);
  EXPECT_EQ(word(0x02), 0xE989);
  ram(0x156B) = 3;
  run(0x80E994, 0, 0, 3);
  EXPECT_EQ(g_converted, 40);
  EXPECT_EQ(word(0x00), 0x19A7);
  EXPECT_EQ(word(0x02), 0xE9E7);
  EXPECT_EQ(bridge(bridge_80_E9B2, 0) > 0, true);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

TEST_F(NativeModeStepsTest, JumpEventCourseAndStart) {
  *native_routine_slot(0x80F107) = rider_recorder<0x80F107, 2>;
  memset(g_ram + 0x1000, 0x55, 0x400);
  ram(0x09D3 + 4 * 64 + 5) = 0x77;  // layer-1 row 4 keeps what it held
  run(0x80E5B0, 0);
  EXPECT_EQ(ram(0x09D3 + 63), 0xFC);
  EXPECT_EQ(ram(0x09D3 + 3), 0x4C);
  EXPECT_EQ(ram(0x09D3 + 6), 0x4B);
  EXPECT_EQ(ram(0x0A53 + 12), 0x18);
  EXPECT_EQ(ram(0x0A53 + 13), 0x00);
  EXPECT_EQ(ram(0x0B53 + 5 * 64 + 9), 0x18);
  EXPECT_EQ(ram(0x0B53 + 5 * 64 + 13), 0x3B);
  EXPECT_EQ(ram(0x09D3 + 4 * 64 + 5), 0x77);
  for (int k = 0; k < 0x400; k++) ASSERT_EQ(ram(0x1000 + k), 0) << k;
  EXPECT_EQ(ram(0x156B), 0xFF);
  EXPECT_EQ(ram(0x01B6), 0xB8);
  EXPECT_EQ(calls_to(0x81A747)[0].a, 3);
  EXPECT_EQ(native_read8(0x004372) | native_read8(0x004373) << 8, 0x9AB2);
  EXPECT_EQ(native_read8(0x004362) | native_read8(0x004363) << 8, 0x97B1);
  EXPECT_EQ(native_read8(0x004361), 0x0D);
  EXPECT_EQ(ram(0x190F), 0xDC);
  EXPECT_EQ(calls_to(0x80F107).size(), 1u);
}

struct NativeRecordsTest : NativeScreensTest {
  RecordsTestDevice records;
  void channel(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t day) {
    ram(0x1FFF0) = b0, ram(0x1FFF1) = b1, ram(0x1FFF2) = b2, ram(0x1FFF3) = b3, ram(0x1FFF9) = day;
  }
  std::vector<uint8_t> block(uint32_t at, int n) {
    std::vector<uint8_t> v;
    for (int k = 0; k < n; k++) v.push_back(records.at(at + k));
    return v;
  }
  // The byte sum of the three windows with the checksum fields taken as 00 00 FF FF.
  uint16_t byte_sum() {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < sizeof records.bytes; k++) sum += records.bytes[k];
    for (int k = 0; k < 4; k++) sum -= records.at(0x105002 + k);
    return (uint16_t)(sum + 0xFF + 0xFF);
  }
  void expect_checksum() {
    const uint16_t sum = byte_sum();
    EXPECT_EQ(records.at(0x105004) | records.at(0x105005) << 8, sum);
    EXPECT_EQ(records.at(0x105002) | records.at(0x105003) << 8, sum ^ 0xFFFF);
  }
  void expect_initial() {
    for (int k = 0; k < 4; k++) EXPECT_EQ(block(0x115720 + 3 * k, 3), (std::vector<uint8_t>{4, 0, 0})) << k;
    EXPECT_EQ(block(0x11572C, 4), (std::vector<uint8_t>{0x10, 0, 0, 0}));
    EXPECT_EQ(block(0x115730, 5), std::vector<uint8_t>(5, 0));
  }
};

TEST_F(NativeRecordsTest, ChecksumOfZerosWithItsFieldsPrepared) {
  run(0x828F27, 0, 0, 3);
  EXPECT_EQ(block(0x105002, 4), (std::vector<uint8_t>{0x01, 0xFE, 0xFE, 0x01}));
  EXPECT_EQ(ram(0x00) | ram(0x01) << 8, 0x01FE);
}

TEST_F(NativeRecordsTest, StartUpWritesTheInitialRecordsToABlankBlock) {
  channel(0x12, 0x34, 0x56, 0x0B, 0x21);
  records.at(0x115740) = 0x77;  // wiped with the rest of the block
  run(0x828E8E, 0, 0, 3);
  EXPECT_EQ(block(0x115700, 16), std::vector<uint8_t>(kTitle, kTitle + 16));
  expect_initial();
  EXPECT_EQ(block(0x115710, 8), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x0B, 0x21, 0x00, 0x03, 0x01}));
  // Slot value 3 (the channel's fourth byte mod 8) from the table.
  EXPECT_EQ(block(0x115718, 8), (std::vector<uint8_t>{0, 0, 0, 0x20, 0, 0, 0, 0}));
  EXPECT_EQ(records.at(0x115740), 0);
  expect_checksum();
  EXPECT_EQ(calls_to(0x828F27).size(), 0u);  // the checksum is the hand-written one
}

TEST_F(NativeRecordsTest, StartUpWipesAnotherIdentityAndKeepsDamagedRecordsOfItsOwn) {
  auto prepared = [&] {
    channel(0x12, 0x34, 0x56, 0x0B, 0x21);
    run(0x828E8E, 0, 0, 3);
    for (int k = 0; k < 3; k++) records.at(0x11572C + k) = (uint8_t)(1 + k);
    records.at(0x115733) = 7;
  };
  // A header byte, the Stadium byte or the channel word differs: wiped, initial records.
  const std::function<void()> changes[] = {
      [&] { records.at(0x115705) ^= 1; },
      [&] { records.at(0x115716) = 0x04; },
      [&] { ram(0x1FFF1) = 0x35; },
  };
  for (const auto& change : changes) {
    prepared();
    change();
    run(0x828E8E, 0, 0, 3);
    expect_initial();
    EXPECT_EQ(block(0x115700, 16), std::vector<uint8_t>(kTitle, kTitle + 16));
    expect_checksum();
  }
  // The identity intact: damaged records are kept as stored, the checksum rewritten.
  prepared();
  records.at(0x11572C) = 0xFF, records.at(0x11572D) = 0x99, records.at(0x11572E) = 0xFF;
  records.at(0x105004) = 0x55;
  run(0x828E8E, 0, 0, 3);
  EXPECT_EQ(block(0x11572C, 3), (std::vector<uint8_t>{0xFF, 0x99, 0xFF}));
  EXPECT_EQ(records.at(0x115733), 7);
  expect_checksum();
}

TEST_F(NativeRecordsTest, EndScreenStoresOnlyBetterTimesAndScores) {
  channel(0x12, 0x34, 0x56, 0x0B, 0x21);
  run(0x828E8E, 0, 0, 3);
  const uint8_t best[3] = {0x10, 0x20, 0x30};
  for (int k = 0; k < 3; k++) records.at(0x11572C + k) = best[k];
  const uint8_t score[5] = {1, 2, 3, 4, 5};
  for (int k = 0; k < 5; k++) records.at(0x115730 + k) = score[k];
  for (int k = 0; k < 12; k++) ram(0x083D + k) = (uint8_t)(0x40 + k);
  records.at(0x115713) = 0xA1, records.at(0x115715) = 0xA2, records.at(0x115717) = 0xA3;
  struct Case {
    uint8_t total[3];
    uint8_t digits[5];
    int new_time, new_score;
  };
  const Case cases[] = {
      {{0x10, 0x20, 0x30}, {1, 2, 3, 4, 5}, 0, 0},  // equal total, equal score
      {{0x10, 0x20, 0x2F}, {1, 2, 4, 0, 0}, 1, 1},  // one hundredth lower; first differing digit higher
      // Seconds higher though the hundredths are lower; first differing digit lower though the
      // later ones are higher.
      {{0x10, 0x21, 0x00}, {1, 2, 3, 9, 9}, 0, 0},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 3; k++) ram(0x084D + k) = c.total[k];
    for (int k = 0; k < 5; k++) ram(0x0CE5 + k) = c.digits[k];
    ram(0x085C) = ram(0x085D) = 9;
    const std::vector<uint8_t> time_before = block(0x11572C, 3), score_before = block(0x115730, 5);
    run(0x828F6F, 0, 0, 3);
    EXPECT_EQ(ram(0x085C), c.new_time);
    EXPECT_EQ(ram(0x085D), c.new_score);
    EXPECT_EQ(block(0x11572C, 3), c.new_time ? std::vector<uint8_t>(c.total, c.total + 3) : time_before);
    EXPECT_EQ(block(0x115730, 5), c.new_score ? std::vector<uint8_t>(c.digits, c.digits + 5) : score_before);
    EXPECT_EQ(NativeRegs.DB, 0x80);
    expect_checksum();
  }
  for (int k = 0; k < 12; k++) EXPECT_EQ(records.at(0x115720 + k), 0x40 + k);
  EXPECT_EQ(block(0x115710, 8), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xA1, 0x21, 0xA2, 0x03, 0xA3}));
}

// In play nothing is mapped on the windows: both routines read open bus and write into nothing,
// through the console's I/O path, and the cartridge's save RAM is left as it was.
TEST_F(NativeScreensTest, RecordsInPlayTouchNeitherSaveRamNorAnythingOutsideTheWindows) {
  ASSERT_NE(sram_data, nullptr);
  ASSERT_GT(sram_size, 0u);
  for (uint32_t k = 0; k < sram_size; k++) sram_data[k] = (uint8_t)(k * 7);
  const std::vector<uint8_t> sram(sram_data, sram_data + sram_size);
  channel_bytes();
  const std::vector<uint8_t> wram(g_ram, g_ram + 0x20000);
  const uint64_t io_before = io_access_count;
  run(0x828E8E, 0, 0, 3);
  run(0x828F6F, 0, 0, 3);
  // At least the two checksums' reads of the three windows went the I/O way.
  EXPECT_GE(io_access_count - io_before, 256ull * 2 * 3 * 4096);
  EXPECT_TRUE(std::equal(sram.begin(), sram.end(), sram_data));
  // Work RAM: only the two result flags, DP $00-$01 and the stack's scratch changed.
  for (uint32_t a = 0; a < 0x20000; a++) {
    if (a <= 1 || a == 0x085C || a == 0x085D || (a >= 0x1F00 && a < 0x2000)) continue;
    ASSERT_EQ(g_ram[a], wram[a]) << std::hex << a;
  }
}

}  // namespace
