// The number and text displays: each routine entered through the routine table (with the stack
// check on) or through its bridge, its builder calls met by logging stand-ins that keep the record
// as it stood at the call, with the call's return bytes, DP $00-$03, DP $0F and the data bank.
// Expected blocks are worked by hand from the displays' layouts and the image's tables.
#include <map>

#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"
#include "runtime/bus.h"
#include "runtime/interp_bus.h"
#include "support/records_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct BuilderCall {
  uint32_t addr;    // the builder reached
  uint32_t ret;     // the return bytes above S (two, or three for a long call)
  uint16_t dp00, dp02;
  uint8_t dp04, dp0f, dp10, dp11, db;
  Bytes block;      // the one-byte builders' record (size byte and tiles) at DB:DP $02
  uint32_t outer;   // under a JSR: the three bytes above its return bytes (a long entry's JSL)
};
std::vector<BuilderCall> g_calls;

uint16_t w(uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }

template <uint32_t Addr, int Pull, bool Attr20>
uint32_t one_byte_builder() {
  const uint16_t s = NativeRegs.S;
  if (Attr20) g_ram[0x0F] = 0x20;  // $80:B2DA: the attribute $20, then the builder
  BuilderCall c{Addr, (uint32_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8), w(0), w(2),
                g_ram[4], g_ram[0x0F], g_ram[0x10], g_ram[0x11], NativeRegs.DB, {},
                (uint32_t)(g_ram[(uint16_t)(s + 3)] | g_ram[(uint16_t)(s + 4)] << 8 | g_ram[(uint16_t)(s + 5)] << 16)};
  const uint32_t desc = (uint32_t)NativeRegs.DB << 16 | c.dp02;
  const uint8_t size = native_read8(desc);
  for (int k = 0; k <= (size >> 4) * (size & 15); k++) c.block.push_back(native_read8(desc + k));
  g_calls.push_back(c);
  return native_rts();
}
uint32_t pointer_builder() {
  const uint16_t s = NativeRegs.S;
  g_calls.push_back({0x80B431,
                     (uint32_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8 | g_ram[(uint16_t)(s + 3)] << 16),
                     w(0), w(2), g_ram[4], g_ram[0x0F], g_ram[0x10], g_ram[0x11], NativeRegs.DB, {}, 0});
  return native_rtl();
}
// $82:84B2: A = the byte at $82:84BA + A, X kept, RTL; logged with its return bytes.
std::vector<uint32_t> g_map_returns;
uint32_t digit_map() {
  const uint16_t s = NativeRegs.S;
  g_map_returns.push_back((uint32_t)(g_ram[(uint16_t)(s + 3)] << 16 | g_ram[(uint16_t)(s + 2)] << 8 | g_ram[(uint16_t)(s + 1)]));
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | native_read8(0x8284BA + (NativeRegs.A & 0xFF)));
  return native_rtl();
}

struct NativeDisplaysTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    g_standin_calls.clear();
    g_calls.clear();
    g_map_returns.clear();
    put_tables();
  }
  void TearDown() override {
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // The tables the displays read, from the layouts the game's image has for them.
  void put_tables() {
    Bytes hundredths, digits;
    for (int f = 0; f < 60; f++) hundredths.push_back((uint8_t)((5 * f + 1) / 3));
    for (int n = 0; n < 100; n++) digits.insert(digits.end(), {(uint8_t)(n / 10), (uint8_t)(n % 10)});
    image.put(0x80C470, hundredths);
    image.put(0x80C4AC, digits);
    image.put(0x80CFE2, {0xA2, 0xA3, 0xB2, 0xB3, 0xFF, 0xA5, 0xB4, 0xB5, 0xFF, 0xA5, 0xB6, 0xB5, 0xA3, 0xA7, 0xB3, 0xB7,
                         0xA3, 0xA7, 0xB3, 0xB7, 0xA3, 0xA7, 0xB3, 0xB7, 0xA3, 0xA7, 0xB3, 0xB7, 0xA3, 0xA7, 0xB3, 0xB7});
    image.put(0x81CA75, {0x60, 0x62, 0x64, 0x66, 0x68, 0x6A, 0x6C, 0x6E, 0x80, 0x82, 0xC0, 0xC2});
    image.put(0x81C6B0, {0x60, 0xC6, 0x88, 0xC6});
    image.put(0x8284BA, {0x82, 0x84, 0x86, 0x88, 0x8A, 0x8C, 0x8E, 0xB0, 0xB2, 0xB4, 0xBE});
    image.put(0x828518, {0x22, 0xA0, 0xA1, 0xB0, 0xB1});
    image.put(0x82851D, {0xA4, 0x18, 0xA7, 0x18, 0xB7, 0x18, 0xBA, 0x18});
  }
  void start() {
    boot();
    EngineMode = 1;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.S = 0x1FF0;
    native_sep(0x30);
    *native_routine_slot(0x80B2DE) = one_byte_builder<0x80B2DE, 2, false>;
    *native_routine_slot(0x80B2DA) = one_byte_builder<0x80B2DA, 2, true>;
    *native_routine_slot(0x80B431) = pointer_builder;
    *native_routine_slot(0x8284B2) = digit_map;
    *native_routine_slot(0x80C58D) = routine_standin<0x80C58D, 2>;
    *native_routine_slot(0x80B194) = routine_standin<0x80B194, 2>;
    *native_routine_slot(0x80FE93) = routine_standin<0x80FE93, 2>;
    *native_routine_slot(0x80FE68) = routine_standin<0x80FE68, 2>;
  }
  // The routine at `addr` through the routine table, its caller's 2 (JSR) or 3 (JSL) return
  // bytes on the stack; the stack check must stay quiet and S come back above them.
  void enter(uint32_t addr, int pull, uint8_t m = 1) {
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    g_calls.clear();
    g_standin_calls.clear();
    g_map_returns.clear();
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x80;
    NativeRegs.D = 0;
    native_sep(0x30);
    if (!m) native_rep(0x20);
    if (pull == 3) native_push8(0x80);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0) << std::hex << addr;
    EXPECT_EQ(native_stack_check_count, 0u) << std::hex << addr;
    EXPECT_EQ(native_unbuilt_count, 0u) << std::hex << addr;
    EXPECT_EQ(NativeRegs.fm, 1);
    EXPECT_EQ(NativeRegs.fx, 1);
  }
  static void expect_one(uint32_t builder, uint32_t ret, uint16_t vram, uint8_t attr, const Bytes& block) {
    ASSERT_EQ(g_calls.size(), 1u);
    const BuilderCall& c = g_calls[0];
    EXPECT_EQ(c.addr, builder);
    EXPECT_EQ(c.ret, ret);
    EXPECT_EQ(c.dp00, vram);
    EXPECT_EQ(c.dp0f, attr);
    EXPECT_EQ(c.block, block);
  }
  static void set_bytes(uint16_t at, const Bytes& b) {
    for (size_t k = 0; k < b.size(); k++) g_ram[at + k] = b[k];
  }
};

}  // namespace

TEST_F(NativeDisplaysTest, ClockRecordsOfTheRaceAndTheStoredClock) {
  start();
  const struct {
    Bytes time;
    Bytes block;
  } cases[] = {
      {{4, 0, 0}, {0x27, 0x04, 0x47, 0x00, 0x00, 0x48, 0x00, 0x00, 0x14, 0xFF, 0x10, 0x10, 0xFF, 0x10, 0x10}},
      {{9, 59, 59}, {0x27, 0x09, 0x47, 0x05, 0x09, 0x48, 0x09, 0x08, 0x19, 0xFF, 0x15, 0x19, 0xFF, 0x19, 0x18}},
      {{0, 0, 1}, {0x27, 0x00, 0x47, 0x00, 0x00, 0x48, 0x00, 0x02, 0x10, 0xFF, 0x10, 0x10, 0xFF, 0x10, 0x12}},
      // A tenth minute draws tile 10: the minutes are not limited.
      {{10, 30, 30}, {0x27, 0x0A, 0x47, 0x03, 0x00, 0x48, 0x05, 0x00, 0x1A, 0xFF, 0x13, 0x10, 0xFF, 0x15, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (int)c.time[0] << ":" << (int)c.time[1] << "." << (int)c.time[2]);
    // The race clock: address and attribute as its caller left them, through the builder itself.
    set_bytes(0x03AE, c.time);
    g_ram[0x00] = 0x97, g_ram[0x01] = 0x18, g_ram[0x0F] = 0x24;
    enter(0x80C5B0, 2);
    expect_one(0x80B2DE, 0xC617, 0x1897, 0x24, c.block);
    EXPECT_EQ(w(0x02), 0x03CF);
    // The stored clock through its long entry: the attribute $20 entry, the same record.
    set_bytes(0x083A, c.time);
    g_ram[0x00] = 0x00, g_ram[0x01] = 0x19;
    enter(0x80C619, 3);
    expect_one(0x80B2DA, 0xC68B, 0x1900, 0x20, c.block);
    EXPECT_EQ(g_ram[0x1FEB] | g_ram[0x1FEC] << 8, 0xC620);  // the JSR to the block, below PHB
  }
}

TEST_F(NativeDisplaysTest, RaceClockCountsOnlyWhileTheRaceRuns) {
  start();
  for (uint8_t over : {0, 1}) {
    g_ram[0x03B0] = 41;
    g_ram[0x84] = over;
    enter(0x80C57E, 2);
    EXPECT_EQ(g_ram[0x03B0], over ? 41 : 42);
    EXPECT_EQ(w(0x00), 0x1897);
    // The carry and redraw take the caller's return bytes: a jump, not a call.
    ASSERT_EQ(g_standin_calls.size(), 1u);
    EXPECT_EQ(g_standin_calls[0].addr, 0x80C58Du);
    EXPECT_EQ(g_standin_calls[0].s, 0x1FEE);
  }
}

TEST_F(NativeDisplaysTest, CountdownAndTwoDigitValues) {
  start();
  g_ram[0xB4] = 30;
  enter(0x80D7AB, 2);
  expect_one(0x80B2DE, 0xD819, 0x184D, 0x20,
             {0x27, 0x2D, 0x22, 0x26, 0x0E, 0x46, 0x03, 0x00, 0x3D, 0x32, 0x36, 0x1E, 0x56, 0x13, 0x10});
  g_ram[0xB4] = 255;  // any byte: a tens digit of 25
  enter(0x80D7AB, 2);
  EXPECT_EQ(Bytes(g_calls[0].block.begin() + 6, g_calls[0].block.begin() + 8), (Bytes{0x19, 0x05}));

  const struct {
    uint8_t v;
    Bytes block;
  } values[] = {{7, {0x22, 0xFF, 0x07, 0xFF, 0x17}}, {42, {0x22, 0x04, 0x02, 0x14, 0x12}}, {0, {0x22, 0xFF, 0x00, 0xFF, 0x10}}};
  for (const auto& v : values) {
    g_ram[0x10] = v.v;
    enter(0x80DDAE, 2);
    expect_one(0x80B2DA, 0xDDED, 0x18B9, 0x20, v.block);
  }
}

TEST_F(NativeDisplaysTest, PlaceBlockAndNoPlace) {
  start();
  g_ram[0x086E] = 3;
  g_ram[0x00] = 0x00, g_ram[0x01] = 0x1A, g_ram[0x0F] = 0x2C;
  enter(0x80CF9D, 2);
  expect_one(0x80B2DE, 0xD011, 0x1A00, 0x2C, {0x24, 0x64, 0x65, 0xFF, 0xA5, 0x74, 0x75, 0xB6, 0xB5});
  EXPECT_EQ(w(0x02), 0x0CF8);
  g_ram[0x086E] = 1;
  enter(0x80CF8B, 2);
  expect_one(0x80B2DE, 0xD011, 0x185A, 0x20, {0x24, 0x60, 0x61, 0xA2, 0xA3, 0x70, 0x71, 0xB2, 0xB3});
  g_ram[0x086E] = 0;
  g_ram[0x00] = 0x11;
  enter(0x80CF8B, 2);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_ram[0x00], 0x11);
}

TEST_F(NativeDisplaysTest, ScoreDigitsAndTheFrameDriver) {
  start();
  const struct {
    Bytes score;
    Bytes block;
  } cases[] = {
      {{0, 0, 0, 1, 2, 0}, {0x26, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0x11, 0x12, 0x10}},
      {{0, 0, 0, 0, 0, 0}, {0x26, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}},
      {{9, 0, 0, 0, 0, 7}, {0x26, 0x09, 0x00, 0x00, 0x00, 0x00, 0x07, 0x19, 0x10, 0x10, 0x10, 0x10, 0x17}},
  };
  for (const auto& c : cases) {
    set_bytes(0x0CE5, c.score);
    enter(0x80FF00, 2);
    expect_one(0x80B2DE, 0xFF4A, 0x1B38, 0x20, c.block);
    // The long entry at the caller's address and attribute.
    g_ram[0x00] = 0x40, g_ram[0x01] = 0x19, g_ram[0x0F] = 0x28;
    enter(0x80FEFC, 3);
    expect_one(0x80B2DE, 0xFF4A, 0x1940, 0x28, c.block);
    EXPECT_EQ(g_ram[0x1FEC] | g_ram[0x1FED] << 8, 0xFEFE);
  }

  // The frame driver: the frame phase and the ramp step always; the pace, the pending score and
  // the score only in a played race, with no fade, below mode 9.
  set_bytes(0x0CE5, {0, 0, 0, 0, 5, 0});
  const struct {
    uint8_t demo, fade, mode;
    bool score;
  } gates[] = {{0, 0, 3, true}, {1, 0, 3, false}, {0, 1, 3, false}, {0, 0, 9, false}, {0, 0, 8, true}};
  for (const auto& g : gates) {
    SCOPED_TRACE(testing::Message() << (int)g.demo << " " << (int)g.fade << " " << (int)g.mode);
    g_ram[0x63] = 0x2D;
    g_ram[0x0CD7] = g.demo;
    g_ram[0x1923] = g.fade;
    g_ram[0x76] = g.mode;
    enter(0x80B208, 2);
    EXPECT_EQ(g_ram[0x7F], 5);
    std::vector<std::pair<uint32_t, uint16_t>> order;
    for (const auto& s : g_standin_calls) order.push_back({s.addr, (uint16_t)(s.stacked[0] | s.stacked[1] << 8)});
    std::vector<std::pair<uint32_t, uint16_t>> want = {{0x80B194, 0xB210}};
    if (g.score) want.insert(want.end(), {{0x80FE93, 0xB223}, {0x80FE68, 0xB226}});
    EXPECT_EQ(order, want);
    EXPECT_EQ(g_calls.size(), g.score ? 1u : 0u);
    if (g.score) EXPECT_EQ(g_calls[0].dp00, 0x1B38);
  }
}

TEST_F(NativeDisplaysTest, LapGlyphMessageCaptionAndHalfSteps) {
  start();
  // Lap 5 of the second run: the special glyph; of the first run and other laps: the table's.
  const struct {
    uint8_t lap, run;
    Bytes block;
  } laps[] = {{5, 1, {}}, {5, 0, {0x22, 0x68, 0x69, 0x78, 0x79}}, {1, 1, {0x22, 0x60, 0x61, 0x70, 0x71}}, {12, 0, {0x22, 0xC2, 0xC3, 0xD2, 0xD3}}};
  for (const auto& l : laps) {
    SCOPED_TRACE(testing::Message() << (int)l.lap << " " << (int)l.run);
    g_ram[0x0928] = l.lap;
    g_ram[0x7D] = l.run;
    enter(0x81CA37, 3);
    ASSERT_EQ(g_calls.size(), 1u);
    const BuilderCall& c = g_calls[0];
    // A jump into the builder: it returns with the caller's own bytes.
    if (l.block.empty()) {
      EXPECT_EQ(c.addr, 0x80B431u);
      EXPECT_EQ(c.ret, 0x809000u);
      EXPECT_EQ(c.dp00, 0x1892);
      EXPECT_EQ(c.dp02 | c.dp04 << 16, 0x81CA81);
      EXPECT_EQ(c.dp10, 4);
      EXPECT_EQ(c.dp11, 2);
    } else {
      expect_one(0x80B2DE, 0xB2D8, 0x1894, 0x24, l.block);
      EXPECT_EQ(w(0x02), 0x0CF8);
    }
  }

  // The message alternates every 32 frames; a held message shows in two of every sixteen steps.
  const struct {
    uint8_t frame;
    uint16_t held, limit;
    uint8_t step;
    uint16_t block;  // 0: nothing drawn
  } msgs[] = {{0x1F, 0, 0, 0, 0xC660}, {0x20, 0, 0, 0, 0xC688}, {0x00, 5, 5, 1, 0xC688}, {0x00, 5, 5, 2, 0},
              {0x20, 4, 5, 2, 0xC688}, {0x00, 6, 5, 0x11, 0xC688}};
  for (const auto& m : msgs) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)m.frame << " " << m.held << " " << (int)m.step);
    g_ram[0x63] = m.frame;
    g_ram[0x9C] = (uint8_t)m.held, g_ram[0x9D] = (uint8_t)(m.held >> 8);
    g_ram[0x1985] = (uint8_t)m.limit, g_ram[0x1986] = 0;
    g_ram[0x197F] = m.step;
    native_push8(0x81);  // a JSR inside bank $81
    native_push16(0x9000);
    NativeRegs.S = 0x1FF0;
    enter(0x81C6B4, 2);
    if (!m.block) {
      EXPECT_TRUE(g_calls.empty());
      continue;
    }
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ret, 0x81C6F7u);
    EXPECT_EQ(g_calls[0].dp00, 0x194B);
    EXPECT_EQ(g_calls[0].dp02 | g_calls[0].dp04 << 16, 0x810000 | m.block);
    EXPECT_EQ(g_calls[0].dp10, 10);
    EXPECT_EQ(g_calls[0].dp11, 2);
  }

  // The caption: the prepared number block first, then the eleven-tile caption.
  set_bytes(0x03CF, {0x12, 0x05, 0x06});
  enter(0x81C883, 3);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].addr, 0x80B2DEu);
  EXPECT_EQ(g_calls[0].dp00, 0x19F3);
  EXPECT_EQ(g_calls[0].dp0f, 0x20);
  EXPECT_EQ(g_calls[0].block, (Bytes{0x12, 0x05, 0x06}));
  EXPECT_EQ(g_calls[0].ret, 0xB2D8u);
  EXPECT_EQ(g_calls[0].outer, 0x81C898u);  // the JSL to $80:B2D6
  EXPECT_EQ(g_calls[1].addr, 0x80B431u);
  EXPECT_EQ(g_calls[1].ret, 0x81C8B3u);
  EXPECT_EQ(g_calls[1].dp00, 0x19E7);
  EXPECT_EQ(g_calls[1].dp02 | g_calls[1].dp04 << 16, 0x81C8B5);
  EXPECT_EQ(g_calls[1].dp10, 11);
  EXPECT_EQ(g_calls[1].dp11, 2);

  // Three digits and a half step from a 16-bit value.
  const struct {
    uint16_t v;
    Bytes block;
  } halves[] = {{251, {0x27, 0x01, 0x02, 0xFF, 0x05, 0x05, 0xFF, 0xFF, 0x11, 0x12, 0xA6, 0x15, 0x15, 0xA4, 0xA6}},
                {0, {0x27, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x10, 0x10, 0xA6, 0x10, 0x10, 0xA4, 0xA6}},
                {1998, {0x27, 0x09, 0x09, 0xFF, 0x09, 0x00, 0xFF, 0xFF, 0x19, 0x19, 0xA6, 0x19, 0x10, 0xA4, 0xA6}}};
  for (const auto& h : halves) {
    g_ram[0x00] = 0x20, g_ram[0x01] = 0x1A, g_ram[0x0F] = 0x30;
    NativeRegs.A = h.v;
    native_rep(0x20);
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    g_calls.clear();
    NativeRegs.S = 0x1FF0;
    native_push8(0x81);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(0x81C8E1), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(native_stack_check_count, 0u);
    EXPECT_EQ(NativeRegs.fm, 1);
    EXPECT_EQ(w(0x04), h.v);
    expect_one(0x80B2DE, 0xB2D8, 0x1A20, 0x30, h.block);
    EXPECT_EQ(g_calls[0].outer, 0x81C954u);
  }
}

TEST_F(NativeDisplaysTest, ScreenTimesAndDigitsOfBank82) {
  start();
  // Three-part times through the 24-bit pointer at DP $18-$1A, plain and mapped.
  set_bytes(0x0500, {1, 5, 9});
  g_ram[0x18] = 0x00, g_ram[0x19] = 0x05, g_ram[0x1A] = 0x7E;
  g_ram[0x00] = 0x00, g_ram[0x01] = 0x18;
  const struct {
    uint32_t addr;
    uint32_t outer;
    uint8_t attr, db;
    Bytes block;
  } times[] = {
      {0x828259, 0x8282E6, 0x01, 0x80,
       {0x28, 0x0C, 0x01, 0x0A, 0x00, 0x05, 0x0B, 0x00, 0x09, 0x1C, 0x11, 0x1A, 0x10, 0x15, 0x1B, 0x10, 0x19}},
      {0x8282EA, 0x82839C, 0x10, 0x82,
       {0x28, 0xBE, 0x84, 0x56, 0x82, 0x8C, 0x58, 0x82, 0xB4, 0xDE, 0xA4, 0x76, 0xA2, 0xAC, 0x78, 0xA2, 0xD4}},
  };
  for (const auto& t : times) {
    SCOPED_TRACE(testing::Message() << std::hex << t.addr);
    NativeRegs.X = 0x33;
    NativeRegs.Y = 0x44;
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    g_calls.clear();
    g_map_returns.clear();
    NativeRegs.S = 0x1FF0;
    native_push8(0x80);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(t.addr), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(native_stack_check_count, 0u);
    EXPECT_EQ(NativeRegs.X, 0x33);
    EXPECT_EQ(NativeRegs.Y, 0x44);
    EXPECT_EQ(NativeRegs.DB, 0x80);
    expect_one(0x80B2DE, 0xB2D8, 0x1800, t.attr, t.block);
    EXPECT_EQ(g_calls[0].outer, t.outer);
    EXPECT_EQ(g_calls[0].db, t.db);
  }
  // The mapped time's six digits (the leading tens mapped from 10), tens before ones.
  EXPECT_EQ(g_map_returns, (std::vector<uint32_t>{0x828306, 0x828318, 0x828332, 0x828344, 0x82835E, 0x828370}));

  // Five digits and a trailing zero, plain in two rows and mapped in one.
  const struct {
    Bytes digits, plain, mapped;
  } fives[] = {
      {{0, 0, 3, 0, 7},
       {0x26, 0x0C, 0x0C, 0x03, 0x00, 0x07, 0x00, 0x1C, 0x1C, 0x13, 0x10, 0x17, 0x10},
       {0x16, 0xCE, 0xCE, 0x98, 0x92, 0xC0, 0x92}},
      {{0, 0, 0, 0, 0},
       {0x26, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x00, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x10},
       {0x16, 0xCE, 0xCE, 0xCE, 0xCE, 0xCE, 0x92}},
  };
  for (const auto& f : fives) {
    set_bytes(0x0500, f.digits);
    enter(0x8283A1, 3);
    expect_one(0x80B2DE, 0xB2D8, 0x1800, 0x01, f.plain);
    EXPECT_EQ(g_calls[0].outer, 0x8283DEu);
    enter(0x828424, 3);
    expect_one(0x80B2DE, 0xB2D8, 0x1800, 0x10, f.mapped);
    EXPECT_EQ(g_calls[0].outer, 0x828467u);
    EXPECT_EQ(g_map_returns.size(), 6u);
  }

  // A digit string in the data bank with blank leading zeros; the last digit always shows.
  const struct {
    Bytes digits, block;
  } strings[] = {
      {{0, 0, 1, 0, 0, 4}, {0x26, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x04, 0xFF, 0xFF, 0x11, 0x10, 0x10, 0x14}},
      {{0, 0, 0, 0, 0, 0}, {0x26, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}},
      {{0, 7}, {0x22, 0xFF, 0x07, 0xFF, 0x17}},
  };
  for (const auto& s : strings) {
    set_bytes(0x0CE5, s.digits);
    g_ram[0x02] = 0xE5, g_ram[0x03] = 0x0C, g_ram[0x0F] = 0x20;
    NativeRegs.Y = (uint16_t)(s.digits.size() - 1);
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    g_calls.clear();
    NativeRegs.S = 0x1FF0;
    native_push8(0x80);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(0x8283E2), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    expect_one(0x80B2DE, 0xB2D8, 0x1800, 0x20, s.block);
    EXPECT_EQ(g_calls[0].outer, 0x828422u);
  }
  EXPECT_EQ(native_stack_check_count, 0u);

  // Three digits mapped in place, their lower row after them.
  set_bytes(0x156F, {0x23, 4, 0, 9});
  enter(0x82846B, 3);
  expect_one(0x80B2DE, 0xB2D8, 0x08F9, 0x10, {0x23, 0x8A, 0x82, 0xB4, 0xAA, 0xA2, 0xD4});
  EXPECT_EQ(g_ram[0x1570], 0x8A);  // tiles, not digits, are left behind
  EXPECT_EQ(g_map_returns, (std::vector<uint32_t>{0x828477, 0x828487, 0x828497}));

  // Markers from Y = 3 down to 0 for each flag set; none set, nothing queued.
  set_bytes(0x1E8D, {1, 0, 0, 1});
  enter(0x8284EE, 3);
  ASSERT_EQ(g_calls.size(), 2u);
  for (size_t k = 0; k < 2; k++) {
    EXPECT_EQ(g_calls[k].dp00, k == 0 ? 0x18BA : 0x18A4);
    EXPECT_EQ(g_calls[k].dp0f, 0x2C);
    EXPECT_EQ(g_calls[k].db, 0x82);
    EXPECT_EQ(g_calls[k].block, (Bytes{0x22, 0xA0, 0xA1, 0xB0, 0xB1}));
    EXPECT_EQ(g_calls[k].outer, 0x828511u);
  }
  EXPECT_EQ(NativeRegs.DB, 0x80);
  set_bytes(0x1E8D, {0, 0, 0, 0});
  enter(0x8284EE, 3);
  EXPECT_TRUE(g_calls.empty());
}

// One routine of each table through its bridge from CpuState in the recompiled engine: the same
// record and end state as the native call, and the bridge's charge.
TEST_F(NativeDisplaysTest, BridgesRunTheRoutinesFromCpuState) {
  start();
  const struct {
    uint32_t addr;
    int pull;
    uint32_t (*bridge)(CpuState*);
    uint32_t charge;
  } rows[] = {{0x80DDAE, 2, bridge_80_DDAE, 1260}, {0x828259, 3, bridge_82_8259, 850}};
  auto state = [&] {
    memset(g_ram, 0, 0x2000);
    g_ram[0x10] = 42;
    set_bytes(0x0500, {12, 34, 56});
    g_ram[0x18] = 0x00, g_ram[0x19] = 0x05, g_ram[0x1A] = 0x7E;
    g_ram[0x00] = 0x40, g_ram[0x01] = 0x18;
    g_calls.clear();
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.addr);
    state();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = 0x1FF0;
    g_cpu.DB = 0x80;
    g_cpu.PB = 0x80;
    g_cpu.X = 0x21;
    g_cpu.Y = 0x43;
    EXPECT_EQ(row.bridge(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.cycles, row.charge);
    EXPECT_EQ(g_cpu.S, 0x1FF0 + row.pull);
    ASSERT_EQ(g_calls.size(), 1u);
    const BuilderCall bridged = g_calls[0];
    const std::vector<uint8_t> ram(g_ram, g_ram + 0x2000);
    const uint16_t a = g_cpu.A, x = g_cpu.X, y = g_cpu.Y;

    state();
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    NativeRegs.X = 0x21;
    NativeRegs.Y = 0x43;
    NativeRegs.A = 0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    native_dispatch(row.addr);
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + row.pull);
    EXPECT_EQ(NativeRegs.A & 0xFF, a & 0xFF);
    EXPECT_EQ(NativeRegs.X, x);
    EXPECT_EQ(NativeRegs.Y, y);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].block, bridged.block);
    EXPECT_EQ(g_calls[0].ret, bridged.ret);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), g_ram));
  }
  EXPECT_EQ(g_calls[0].block,
            (Bytes{0x28, 0x01, 0x02, 0x0A, 0x03, 0x04, 0x0B, 0x05, 0x06, 0x11, 0x12, 0x1A, 0x13, 0x14, 0x1B, 0x15, 0x16}));
}

namespace {
// $80:F901 as its line reads: DP $03-$04 = the lane buffer of lane Y (here row Y of the course
// grid's first layer).
uint32_t lane_pointer() {
  const uint16_t p = (uint16_t)(0x09D3 + 0x40 * NativeRegs.Y);
  g_ram[0x03] = (uint8_t)p;
  g_ram[0x04] = (uint8_t)(p >> 8);
  g_standin_calls.push_back({0x80F901, NativeRegs.S, {g_ram[(uint16_t)(NativeRegs.S + 1)], g_ram[(uint16_t)(NativeRegs.S + 2)], 0}});
  return native_rts();
}
}  // namespace

TEST_F(NativeDisplaysTest, SharedStretchesOfTheScreens) {
  // The course-strip marker: its address from the rider's column and the position table, the
  // one-column record from the two tile tables.
  image.put(0x80A762, {0x00, 0x18, 0x40, 0x18});
  image.put(0x80A758, {0x31, 0x32, 0x33});
  image.put(0x80A75D, {0x41, 0x42, 0x43});
  image.put(0x80A84F, {0x00, 0x00, 0x00, 0x10});
  image.put(0x80A83B, {0x51, 0x52});
  image.put(0x80A840, {0x61, 0x62});
  // Two lane-byte sequences of four bytes through the pointer tables.
  image.put(0x80E02F, {0x00, 0x04});
  image.put(0x80E040, {0xC1, 0xC1});
  image.put(0x80C100, {7, 8, 0, 9, 4, 5, 6, 1});
  start();
  g_ram[0x0266] = 0x25, g_ram[0x0267] = 0;
  g_ram[0x10] = 0, g_ram[0x11] = 0;
  g_ram[0xB2] = 2;
  NativeRegs.X = 0;
  native_text_cursor_setup_dp(0xB2, 0xA762, 0xA758, 0xA75D);
  EXPECT_EQ(w(0x00), 0x1C05);
  EXPECT_EQ(w(0x02), 0x0018);
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x18, g_ram + 0x1B), (Bytes{0x21, 0x33, 0x43}));
  EXPECT_EQ(g_ram[0x0F], 8);
  EXPECT_EQ(NativeRegs.fm, 1);
  // The other marker: DP $B7, the position table $80:A84F; a column left of the view wraps.
  g_ram[0x0266] = 0x03, g_ram[0x10] = 0x05;
  g_ram[0xB7] = 1;
  NativeRegs.X = 2;
  native_text_cursor_setup(0xA83B, 0xA840);
  EXPECT_EQ(w(0x00), 0x1000 + 0x400 + 0x1E);  // $0003 - $0005 = $FFFE
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x18, g_ram + 0x1B), (Bytes{0x21, 0x52, 0x62}));

  *native_routine_slot(0x80F901) = lane_pointer;
  for (uint8_t seq : {0, 1}) {
    SCOPED_TRACE(seq);
    memset(g_ram + 0x09D3, 0xEE, 0x300);
    g_ram[0x027D] = seq;
    g_ram[0x09C3] = 0;
    g_ram[0x0F] = 5;  // the column
    g_standin_calls.clear();
    native_push16(0x9000);
    native_fill_lane_bytes(0xE02F, 0xE040, 0xEE55);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(g_ram[0x09C3], 4);
    ASSERT_EQ(g_standin_calls.size(), 4u);
    for (const auto& c : g_standin_calls) EXPECT_EQ(c.stacked[0] | c.stacked[1] << 8, 0xEE55);
    const uint8_t* bytes = seq ? (const uint8_t[]){4, 5, 6, 1} : (const uint8_t[]){7, 8, 0, 9};
    for (int lane = 0; lane < 4; lane++) EXPECT_EQ(g_ram[0x09D3 + 0x40 * lane + 5], bytes[lane]) << lane;
    // The third byte also fills its column in all six rows of the second layer: an empty cell
    // ($3B) for 0.
    const uint8_t fill = seq ? 6 : 0x3B;
    for (int row = 0; row < 6; row++) EXPECT_EQ(g_ram[0x0B53 + 0x40 * row + 5], fill) << row;
  }

  // The tally head: the riders drawn, then one step of the tally timer.
  *native_routine_slot(0x80CA98) = routine_standin<0x80CA98, 2>;
  *native_routine_slot(0x82862C) = routine_standin<0x82862C, 3>;
  for (uint8_t timer : {5, 1}) {
    g_standin_calls.clear();
    g_ram[0x8C] = timer;
    g_ram[0xCD] = 3;
    const int advanced = native_tally_step_head(0xE940);
    EXPECT_EQ(advanced, timer == 1);
    EXPECT_EQ(g_ram[0x1961], 0x19);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    ASSERT_EQ(g_standin_calls.size(), timer == 1 ? 2u : 1u);
    EXPECT_EQ(g_standin_calls[0].stacked[0] | g_standin_calls[0].stacked[1] << 8, 0xE940);
    if (timer == 1) {
      EXPECT_EQ(g_standin_calls[1].stacked[0] | g_standin_calls[1].stacked[1] << 8 | g_standin_calls[1].stacked[2] << 16,
                0x80E94F);
      EXPECT_EQ(g_ram[0xCD], 4);
      EXPECT_EQ(g_ram[0x8C], 0x20);
    } else {
      EXPECT_EQ(g_ram[0x8C], 4);
    }
  }
}

// ---- course event pointer, record code, results figures, race readouts ----

namespace {
// $80:954E as its line reads: the five digits $03D0-$03D4 added to the total $154A-$154E digit
// by digit with decimal carries into the digit before ($1549 for the first).
uint32_t digit_add() {
  int carry = 0;
  for (int i = 4; i >= 0; i--) {
    int d = g_ram[0x154A + i] + g_ram[0x03D0 + i] + carry;
    carry = d >= 10;
    g_ram[0x154A + i] = (uint8_t)(carry ? d - 10 : d);
  }
  g_ram[0x1549] = (uint8_t)(g_ram[0x1549] + carry);
  g_standin_calls.push_back({0x80954E, NativeRegs.S, {g_ram[(uint16_t)(NativeRegs.S + 1)], g_ram[(uint16_t)(NativeRegs.S + 2)], 0}});
  return native_rts();
}
// $81:A304: the scripted random byte in A.
uint8_t g_random = 0;
uint32_t random_byte() {
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | g_random);
  const uint16_t s = NativeRegs.S;
  g_standin_calls.push_back({0x81A304, s, {g_ram[(uint16_t)(s + 1)], g_ram[(uint16_t)(s + 2)], g_ram[(uint16_t)(s + 3)]}});
  return native_rtl();
}
// $80:C58D for the end screen: the clock's two records of seven tiles (attribute $20) queued at
// the write offset, logged with DP $00.
uint32_t clock_records() {
  const uint16_t s = NativeRegs.S;
  g_calls.push_back({0x80C58D, (uint32_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8), w(0), w(2), 0, 0, 0, 0,
                     NativeRegs.DB, {}, 0});
  uint16_t at = w(0x10000);
  for (int row = 0; row < 2; row++) {
    uint8_t* rec = g_ram + 0x10000 + at;
    memset(rec, 0, 12);
    rec[0] = g_ram[0];
    rec[1] = (uint8_t)(g_ram[1] + row * 0x20 / 0x100);
    rec[8] = 14;
    for (int k = 0; k < 7; k++) rec[12 + 2 * k] = (uint8_t)(0x40 + k), rec[13 + 2 * k] = 0x20;
    at = (uint16_t)(at + 26);
    rec[10] = (uint8_t)at, rec[11] = (uint8_t)(at >> 8);
  }
  g_ram[0x10000] = (uint8_t)at, g_ram[0x10001] = (uint8_t)(at >> 8);
  return native_rts();
}
uint32_t descriptor_builder() {
  const uint16_t s = NativeRegs.S;
  g_calls.push_back({0x80B38B, (uint32_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8), w(0), w(2), 0, 0, 0, 0,
                     NativeRegs.DB, {}, 0});
  return native_rts();
}
}  // namespace

TEST_F(NativeDisplaysTest, CourseEventPointerAndRecordCodeSteps) {
  image.put(0x818015, {0x34});
  image.put(0x818045, {0x92});
  start();
  RecordsTestDevice records;
  NativeRegs.X = 5;
  {
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    NativeRegs.S = 0x1FF0;
    native_push8(0x81);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(0x818A42), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
  }
  EXPECT_EQ(g_ram[0x05], 0x34);
  EXPECT_EQ(g_ram[0x06], 0x92);
  EXPECT_EQ(NativeRegs.A & 0xFF, 0x92);

  // The best-time bytes from the save area, merged by OR into the code's pairs.
  records.at(0x11572C) = 255, records.at(0x11572D) = 0, records.at(0x11572E) = 42;
  set_bytes(0x0854, {0x00, 0x20, 0x00, 0x00, 0x00, 0x00});
  enter(0x80A129, 3);
  EXPECT_EQ(Bytes(g_ram + 0x0854, g_ram + 0x085A), (Bytes{0x19, 0x25, 0x00, 0x00, 0x04, 0x02}));

  // The value 999 = $3E7 spread two bits at a time (pairs 3 3 2 1 3 from $0850), ORed into
  // what is there; 0 changes nothing; 100 = $064 gives the pairs 0 1 2 1 0.
  for (const auto& [digits, want] : {std::pair{Bytes{9, 9, 9}, Bytes{0x31, 0x32, 0x23, 0x14, 0x35}},
                                     std::pair{Bytes{0, 0, 0}, Bytes{0x01, 0x02, 0x03, 0x04, 0x05}},
                                     std::pair{Bytes{1, 0, 0}, Bytes{0x01, 0x12, 0x23, 0x14, 0x05}}}) {
    set_bytes(0x1570, digits);
    set_bytes(0x0850, {0x01, 0x02, 0x03, 0x04, 0x05});
    enter(0x80A17E, 3);
    EXPECT_EQ(Bytes(g_ram + 0x0850, g_ram + 0x0855), want);
  }
}

TEST_F(NativeDisplaysTest, RecordsDeviceServesBothBuses) {
  start();
  // Without the device the window reads the open-bus byte and keeps nothing.
  native_write8(0x11572C, 0x77);
  {
    RecordsTestDevice records;
    records.at(0x105000) = 0x11;
    records.at(0x125FFF) = 0x22;
    EXPECT_EQ(records.at(0x11572C), 0x00);  // the write before the device was kept nowhere
    EXPECT_EQ(native_read8(0x105000), 0x11);
    EXPECT_EQ(native_read8(0x925FFF), 0x22);  // the FastROM twin
    native_write8(0x11572C, 0x5A);
    EXPECT_EQ(records.at(0x11572C), 0x5A);
    EXPECT_EQ(interp_bus_read8(&g_cpu, 0x11572C), 0x5A);
    interp_bus_write8(&g_cpu, 0x11572D, 0xA5);
    EXPECT_EQ(records.at(0x11572D), 0xA5);
    EXPECT_EQ(bus_read16(&g_cpu, 0x11, 0x572C), 0xA55A);
    bus_write16(&g_cpu, 0x12, 0x5010, 0x1234);
    EXPECT_EQ(records.at(0x125010), 0x34);
    EXPECT_EQ(records.at(0x125011), 0x12);
    // Outside banks $10-$12 the window stays empty.
    g_cpu.open_bus = 0x3C;
    EXPECT_EQ(bus_read8(&g_cpu, 0x13, 0x5000), 0x3C);
  }
  g_cpu.open_bus = 0x6B;
  EXPECT_EQ(bus_read8(&g_cpu, 0x11, 0x572C), 0x6B);
}

TEST_F(NativeDisplaysTest, ResultsEndAndRecordsFigures) {
  image.put(0x8097A5, {0x49, 0x19, 0xA9, 0x19, 0x09, 0x1A, 0x69, 0x1A, 0xC9, 0x1A});
  start();
  *native_routine_slot(0x80954E) = digit_add;
  *native_routine_slot(0x80C58D) = clock_records;
  *native_routine_slot(0x80A070) = routine_standin<0x80A070, 3>;
  *native_routine_slot(0x80A36B) = routine_standin<0x80A36B, 3>;
  *native_routine_slot(0x80A39C) = routine_standin<0x80A39C, 3>;

  // Race points: 2 x 1 + 10 x 2 = 22, shown as 220 and added to the total.
  const struct {
    Bytes counters, block, total;
  } points[] = {
      {{1, 0, 0, 0, 2}, {0x25, 0xFF, 0xFF, 0x02, 0x02, 0x00, 0xFF, 0xFF, 0x12, 0x12, 0x10}, {0, 0, 0, 2, 2, 0}},
      {{0, 0, 0, 0, 0}, {0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}, {0, 0, 0, 0, 0, 0}},
      {{50, 50, 50, 50, 50}, {0x25, 0x01, 0x05, 0x00, 0x00, 0x00, 0x11, 0x15, 0x10, 0x10, 0x10}, {0, 1, 5, 0, 0, 0}},
  };
  for (const auto& p : points) {
    set_bytes(0x1544, p.counters);
    set_bytes(0x1549, {0, 0, 0, 0, 0, 0});
    enter(0x809471, 2);
    expect_one(0x80B2DA, 0x954C, 0x1977, 0x20, p.block);
    EXPECT_EQ(Bytes(g_ram + 0x1549, g_ram + 0x154F), p.total);
    ASSERT_EQ(g_standin_calls.size(), 1u);
    EXPECT_EQ(g_standin_calls[0].stacked[0] | g_standin_calls[0].stacked[1] << 8, 0x94F6);
  }

  // The difference of score and total, digit by digit with borrows.
  const struct {
    Bytes score, total, diff;
    uint8_t counter;
    Bytes block;
  } diffs[] = {
      {{0, 0, 1, 0, 0, 0}, {0, 0, 0, 5, 0, 0}, {0, 0, 0, 5, 0, 0}, 3,
       {0x26, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x15, 0x10, 0x10}},
      {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, {9, 9, 9, 9, 9, 9}, 2,
       {0x26, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19}},
  };
  for (const auto& d : diffs) {
    set_bytes(0x0CE5, d.score);
    set_bytes(0x1549, d.total);
    g_ram[0x1548] = 3;
    enter(0x809567, 2);
    EXPECT_EQ(Bytes(g_ram + 0x1549, g_ram + 0x154F), d.diff);
    EXPECT_EQ(g_ram[0x1548], d.counter);
    expect_one(0x80B2DE, 0xB2D8, 0x19B6, 0x20, d.block);
    EXPECT_EQ(g_calls[0].outer, 0x828422u);
  }

  // The jump event's best distance through the half-step readout.
  g_ram[0x1567] = 251, g_ram[0x1568] = 0;
  g_ram[0x10] = 0x77;
  enter(0x80F07E, 2);
  expect_one(0x80B2DE, 0xB2D8, 0x1A75, 0x20,
             {0x27, 0x01, 0x02, 0xFF, 0x05, 0x05, 0xFF, 0xFF, 0x11, 0x12, 0xA6, 0x15, 0x15, 0xA4, 0xA6});
  EXPECT_EQ(g_calls[0].outer & 0xFFFF, 0xC954u);
  EXPECT_EQ(g_ram[0x10], 0);

  // The best lap in its row, its fourteen attribute bytes recoloured in even frames, found from
  // the queue's whole write offset.
  for (uint8_t frame : {0x10, 0x11}) {
    SCOPED_TRACE(frame);
    memset(g_ram + 0x10000, 0xEE, 0x200);
    g_ram[0x10000] = 0x0C, g_ram[0x10001] = 0x01;  // the clock's records go to $010C-$013F
    set_bytes(0x083A, {1, 23, 45});
    g_ram[0x084C] = 2;
    g_ram[0x63] = frame;
    g_ram[0x88] = 0;
    enter(0x80A457, 2);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].dp00, 0x19A9);
    EXPECT_EQ(g_calls[0].ret, 0xA47Fu);
    EXPECT_EQ(Bytes(g_ram + 0x03AE, g_ram + 0x03B1), (Bytes{1, 23, 45}));
    EXPECT_EQ(w(0x10000), 0x0140);
    for (int k = 0; k < 14; k++) {
      const int at = 0x010C + (k < 7 ? 13 + 2 * k : 26 + 13 + 2 * (k - 7));
      EXPECT_EQ(g_ram[0x10000 + at], frame & 1 ? 0x20 : 0x24) << std::hex << at;
      EXPECT_EQ(g_ram[0x10000 + at - 1], 0x40 + k % 7) << std::hex << at;  // the tile numbers stay
    }
    EXPECT_EQ(g_ram[0x10000 + 0x19], 0xEE);  // where the offset's low byte alone would point
    EXPECT_EQ(g_ram[0x88], 1);
  }
  g_ram[0x084C] = 0;
  g_ram[0x88] = 0;
  enter(0x80A457, 2);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_ram[0x88], 1);

  // The record code: the five steps in order, then three rows of character tiles.
  RecordsTestDevice records;
  set_bytes(0x1570, {0, 0, 0});
  set_bytes(0x0850, {0x3F, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  enter(0x809FF3, 3);
  ASSERT_EQ(g_standin_calls.size(), 3u);
  const uint32_t steps[3][2] = {{0x80A070, 0x809FF6}, {0x80A36B, 0x80A002}, {0x80A39C, 0x80A006}};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(g_standin_calls[k].addr, steps[k][0]);
    EXPECT_EQ((uint32_t)(g_standin_calls[k].stacked[0] | g_standin_calls[k].stacked[1] << 8 | g_standin_calls[k].stacked[2] << 16),
              steps[k][1]);
  }
  ASSERT_EQ(g_calls.size(), 3u);
  const struct {
    uint16_t vram;
    uint8_t attr;
    uint32_t ret;
    Bytes block;
  } rows[3] = {{0x0871, 0x07, 0xA03A, {0x14, 0xEE, 0x22, 0x00, 0x02}},
               {0x0875, 0x03, 0xA054, {0x14, 0x04, 0x06, 0x08, 0x0A}},
               {0x0879, 0x0B, 0xA06E, {0x13, 0x0C, 0x0E, 0x20}}};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(g_calls[k].dp00, rows[k].vram);
    EXPECT_EQ(g_calls[k].dp0f, rows[k].attr);
    EXPECT_EQ(g_calls[k].ret, rows[k].ret);
    EXPECT_EQ(g_calls[k].block, rows[k].block);
  }
}

TEST_F(NativeDisplaysTest, SpeedBannerAndBestLapReadouts) {
  Bytes numeric(41), milestone(41);
  for (int k = 0; k < 41; k++) numeric[k] = (uint8_t)(0x80 + k), milestone[k] = (uint8_t)(0xC0 + k);
  numeric[0] = milestone[0] = 0x1A;
  image.put(0x8090AC, numeric);
  image.put(0x8090D5, milestone);
  start();
  *native_routine_slot(0x81A304) = random_byte;
  *native_routine_slot(0x80B38B) = descriptor_builder;

  // Speed: a held 1,234 wavers between 123.4 and 123.5 by the random bit; 0 shows 0.0.
  const struct {
    uint16_t speed, last;
    uint8_t random;
    bool random_call;
    Bytes block;
  } speeds[] = {
      {1234, 1234, 0x10, true, {0x25, 0x01, 0x02, 0x03, 0xFF, 0x04, 0x11, 0x12, 0x13, 0x54, 0x14}},
      {1234, 1234, 0x11, true, {0x25, 0x01, 0x02, 0x03, 0xFF, 0x05, 0x11, 0x12, 0x13, 0x54, 0x15}},
      {1234, 1200, 0x11, false, {0x25, 0x01, 0x02, 0x03, 0xFF, 0x04, 0x11, 0x12, 0x13, 0x54, 0x14}},
      {0, 0, 0x11, false, {0x25, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x10, 0x54, 0x10}},
      {95, 95, 0x00, true, {0x25, 0xFF, 0xFF, 0x09, 0xFF, 0x05, 0xFF, 0xFF, 0x19, 0x54, 0x15}},
      {105, 50, 0x00, false, {0x25, 0xFF, 0x01, 0x00, 0xFF, 0x05, 0xFF, 0x11, 0x10, 0x54, 0x15}},
  };
  for (const auto& s : speeds) {
    SCOPED_TRACE(s.speed);
    g_ram[0x63] = 0x21;
    g_ram[0x01BE] = (uint8_t)s.speed, g_ram[0x01C6] = (uint8_t)(s.speed >> 8);
    g_ram[0xD0] = (uint8_t)s.last, g_ram[0xD1] = (uint8_t)(s.last >> 8);
    g_ram[0xC7] = 0;
    g_random = s.random;
    enter(0x828CF0, 3);
    expect_one(0x80B2DE, 0xB2D8, 0x1B22, 0x20, s.block);
    EXPECT_EQ(g_calls[0].outer, 0x828DC5u);
    EXPECT_EQ(w(0xD0), s.speed);
    ASSERT_EQ(g_standin_calls.size(), s.random_call ? 1u : 0u);
    if (s.random_call)
      EXPECT_EQ(g_standin_calls[0].stacked[0] | g_standin_calls[0].stacked[1] << 8 | g_standin_calls[0].stacked[2] << 16,
                0x828D17);
  }
  // The jump event's state 2 with no distance shows 0; even frames show nothing.
  g_ram[0xC7] = 2, g_ram[0x1569] = 0;
  enter(0x828CF0, 3);
  EXPECT_EQ(g_calls[0].block, (Bytes{0x25, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x10, 0x54, 0x10}));
  g_ram[0x63] = 0x22;
  enter(0x828CF0, 3);
  EXPECT_TRUE(g_calls.empty());

  // The banner: a prepared one for counters 0-5 (found with the console's multiplier), the
  // numeric one with three digits from 6 on, the milestone's value when one is set.
  g_ram[0x63] = 0x20, g_ram[0x76] = 3, g_ram[0x199A] = 0;
  for (uint8_t counter = 0; counter < 6; counter++) {
    g_ram[0x1542] = counter;
    enter(0x809004, 2);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].dp02, 0x90FE + 41 * counter);
    EXPECT_EQ(g_calls[0].dp00, 0x1848);
    EXPECT_EQ(g_calls[0].ret, 0x90AAu);
  }
  const struct {
    uint8_t counter, flag, value;
    const Bytes* banner;
    uint8_t h, t, o;
  } numbers[] = {{123, 0, 0, &numeric, 1, 2, 3}, {6, 0, 0, &numeric, 0, 0, 6}, {150, 1, 200, &milestone, 2, 0, 0}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.counter);
    g_ram[0x1542] = n.counter;
    g_ram[0x199A] = n.flag;
    g_ram[0x199D] = n.value;
    enter(0x809004, 2);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ret, 0x9000u);  // entered without a call: the caller's bytes
    EXPECT_EQ(g_calls[0].dp02, 0x03CF);
    EXPECT_EQ(g_calls[0].dp00, 0x1848);
    Bytes want = *n.banner;
    want[0x03D8 - 0x03CF] = n.h, want[0x03EC - 0x03CF] = (uint8_t)(n.h | 0x10);
    want[0x03DA - 0x03CF] = n.t, want[0x03EE - 0x03CF] = (uint8_t)(n.t | 0x10);
    want[0x03DC - 0x03CF] = n.o, want[0x03F0 - 0x03CF] = (uint8_t)(n.o | 0x10);
    EXPECT_EQ(Bytes(g_ram + 0x03CF, g_ram + 0x03CF + 41), want);
  }
  g_ram[0x199A] = 0;
  for (const auto& [frame, mode] : {std::pair{0x21, 3}, std::pair{0x20, 4}}) {
    g_ram[0x63] = (uint8_t)frame, g_ram[0x76] = (uint8_t)mode;
    enter(0x809004, 2);
    EXPECT_TRUE(g_calls.empty());
  }

  // The best lap at its place, the race clock cleared unless the race is decided; X and Y kept.
  for (uint8_t decided : {0, 1}) {
    set_bytes(0x083A, {0, 59, 59});
    set_bytes(0x03AE, {3, 4, 5});
    g_ram[0x84] = decided;
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    g_calls.clear();
    NativeRegs.S = 0x1FF0;
    NativeRegs.X = 0x12, NativeRegs.Y = 0x34;
    native_push8(0x80);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(0x80C68D), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(NativeRegs.X, 0x12);
    EXPECT_EQ(NativeRegs.Y, 0x34);
    expect_one(0x80B2DA, 0xC68B, 0x18D7, 0x20,
               {0x27, 0x00, 0x47, 0x05, 0x09, 0x48, 0x09, 0x08, 0x10, 0xFF, 0x15, 0x19, 0xFF, 0x19, 0x18});
    EXPECT_EQ(g_calls[0].outer & 0xFFFF, 0xC698u);
    EXPECT_EQ(Bytes(g_ram + 0x03AE, g_ram + 0x03B1), decided ? (Bytes{3, 4, 5}) : (Bytes{0, 0, 0}));
  }
  EXPECT_EQ(native_stack_check_count, 0u);
}

// One routine of each further table through its bridge from CpuState: the same end state as the
// routine entered natively from the same state, and the bridge's charge.
TEST_F(NativeDisplaysTest, FigureBridgesRunTheRoutinesFromCpuState) {
  start();
  *native_routine_slot(0x80954E) = digit_add;
  *native_routine_slot(0x81A304) = random_byte;
  RecordsTestDevice records;
  const struct {
    uint32_t addr;
    int pull;
    uint32_t (*bridge)(CpuState*);
    uint32_t charge;
    void (*state)();
  } rows[] = {
      {0x80A129, 3, bridge_80_A129, 100, [] { g_ram[0x0855] = 0x20; }},
      {0x809471, 2, bridge_80_9471, 1650, [] { set_bytes(0x1544, {1, 0, 0, 0, 2}); }},
      {0x80A17E, 3, bridge_80_A17E, 820, [] { set_bytes(0x1570, {9, 9, 9}); }},
      {0x828CF0, 3, bridge_82_8CF0, 900, [] {
         g_ram[0x63] = 1;
         g_ram[0x01BE] = 0xD2, g_ram[0x01C6] = 0x04;
         g_ram[0xD0] = 0xD2, g_ram[0xD1] = 0x04;
       }},
  };
  records.at(0x11572C) = 255;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.addr);
    auto state = [&] {
      memset(g_ram, 0, 0x2000);
      row.state();
      g_calls.clear();
      g_standin_calls.clear();
      g_random = 1;
    };
    state();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = 0x1FF0;
    g_cpu.DB = 0x80;
    g_cpu.PB = 0x80;
    g_cpu.X = 0x21;
    g_cpu.Y = 0x43;
    EXPECT_EQ(row.bridge(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.cycles, row.charge);
    EXPECT_EQ(g_cpu.S, 0x1FF0 + row.pull);
    const std::vector<uint8_t> ram(g_ram, g_ram + 0x2000);
    const size_t calls = g_calls.size();
    const uint16_t a = g_cpu.A, x = g_cpu.X, y = g_cpu.Y;

    state();
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    NativeRegs.X = 0x21;
    NativeRegs.Y = 0x43;
    NativeRegs.A = 0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    native_dispatch(row.addr);
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + row.pull);
    EXPECT_EQ(NativeRegs.A & 0xFF, a & 0xFF);
    EXPECT_EQ(NativeRegs.X, x);
    EXPECT_EQ(NativeRegs.Y, y);
    EXPECT_EQ(g_calls.size(), calls);
    EXPECT_TRUE(std::equal(ram.begin(), ram.begin() + 0x1F00, g_ram));
  }
  // What the last row did, worked by hand: a held 1,234 with the random bit 1.
  EXPECT_EQ(Bytes(g_ram + 0x03CF, g_ram + 0x03DA), (Bytes{0x25, 0x01, 0x02, 0x03, 0xFF, 0x05, 0x11, 0x12, 0x13, 0x54, 0x15}));
}

// The race's score display on the program's own path: SnesInit, then frames of the native
// engine, whose main-loop pass runs the display driver $80:B208 while DP $94 is set. The pass's
// other callees are logging stand-ins; the driver, the score routines and the long builder entry
// are the real ones.
namespace {
uint32_t raise_frame_flag() {
  native_write8(0x000817, (uint8_t)(native_read8(0x000817) + 1));
  return native_rti();
}
GameInfo frame_info() {
  GameInfo info{};
  info.title_id = "native-displays-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kFrameInfo = frame_info();
constexpr std::pair<uint32_t, int> kPassCallees[] = {
    {0x81FA68, 3}, {0x81F80C, 3}, {0x82805F, 3}, {0x8284C5, 3}, {0x81F8BB, 3}, {0x80B4CE, 2}, {0x828000, 3},
    {0x8286EB, 3}, {0x828701, 3}, {0x828782, 3}, {0x80B178, 2}, {0x8287FD, 3}, {0x828525, 3}, {0x8081A9, 2},
    {0x828593, 3}, {0x80862A, 2}, {0x80865A, 2}, {0x82862C, 3}};
template <size_t... I>
void install_pass_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kPassCallees[I].first) = kPassCallees[I].second == 3
                                                        ? routine_standin<kPassCallees[I].first, 3>
                                                        : routine_standin<kPassCallees[I].first, 2>),
   ...);
}
}  // namespace

TEST_F(NativeDisplaysTest, ScoreShownByTheMainLoopInARace) {
  image.put16(0x80B4F9 + 2 * 0x0D, 0x865A);
  image.put16(0x80B52B + 2 * 0x0D, 0xC000);
  image.put16(0x80C000, 0x862A);
  boot(&kFrameInfo);
  EngineMode = 1;
  *native_routine_slot(0x80B2DE) = one_byte_builder<0x80B2DE, 2, false>;
  *native_routine_slot(0x80B194) = routine_standin<0x80B194, 2>;
  *native_routine_slot(0x80FE93) = routine_standin<0x80FE93, 2>;
  *native_routine_slot(0x80FE68) = routine_standin<0x80FE68, 2>;
  install_pass_standins(std::make_index_sequence<std::size(kPassCallees)>{});
  *native_routine_slot(0x80FFA1) = raise_frame_flag;
  testing::internal::CaptureStderr();
  run_frame(0);  // the reset
  g_ram[0x94] = 1;
  g_ram[0x75] = 1;
  g_ram[0x76] = 3;
  g_ram[0x0CD7] = 0;
  set_bytes(0x0CE5, {0, 0, 4, 0, 5, 0});
  g_calls.clear();
  run_frame(1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].dp00, 0x1B38);
  EXPECT_EQ(g_calls[0].dp0f, 0x20);
  EXPECT_EQ(g_calls[0].block, (Bytes{0x26, 0xFF, 0xFF, 0x04, 0x00, 0x05, 0x00, 0xFF, 0xFF, 0x14, 0x10, 0x15, 0x10}));
  EXPECT_EQ(g_ram[0x7F], g_ram[0x63] & 7);
  EXPECT_EQ(native_unbuilt_count, 0u);
}
