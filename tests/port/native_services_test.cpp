// The frame machinery's shared services through the routine table (the native engine's path) and
// their bridges (the recompiled engine's), with results worked by hand from their descriptions:
// the broadcast clock's text record, the sound-effect request's ring, the decimal add, the split
// into tens and the random byte's sum.
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "port/race_options.h"
#include "port/settings.h"
#include "routine_standin.h"
#include "support/records_device.h"
#include "console/audio/apu.h"
#include "console/video/ppu.h"
#include "console/devices/pads.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The text queue's entry as the clock reaches it (a jump, so the clock's caller's return bytes
// are above S): the record at DB:DP $02 as it stood, DP $00-$03 and $0F.
struct QueuedText {
  uint16_t dp00, dp02;
  uint8_t dp0f;
  Bytes record;
  uint16_t ret;
};
std::vector<QueuedText> g_queued;
uint32_t text_queue_recorder() {
  const uint16_t s = NativeRegs.S;
  QueuedText q{(uint16_t)(g_ram[0] | g_ram[1] << 8), (uint16_t)(g_ram[2] | g_ram[3] << 8), g_ram[0x0F], {},
               (uint16_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8)};
  for (int k = 0; k < 11; k++) q.record.push_back(native_read8((uint32_t)NativeRegs.DB << 16 | (uint16_t)(q.dp02 + k)));
  g_queued.push_back(q);
  return native_rts();
}

const NativeBridgeInfo* bridge_at(uint32_t addr) {
  for (const NativeBridgeInfo& b : native_bridge_list)
    if (b.address == addr) return &b;
  return nullptr;
}

struct NativeFrameServices : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    native_routines_install();
    boot();
    g_queued.clear();
    g_standin_calls.clear();
    *native_routine_slot(0x80B2DE) = text_queue_recorder;
  }
  void TearDown() override {
    EngineMode = 0;
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // Through the routine table, from a JSR (2) or JSL (3) with the return bytes $9000.
  void enter(uint32_t addr, int pull, uint8_t m = 1, uint8_t x = 1) {
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x80;
    NativeRegs.D = 0;
    native_sep(0x30);
    if (!m) native_rep(0x20);
    if (!x) native_rep(0x10);
    if (pull == 3) native_push8(0x80);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0) << std::hex << addr;
    EXPECT_EQ(native_stack_check_count, 0u) << std::hex << addr;
    EXPECT_EQ(native_unbuilt_count, 0u) << std::hex << addr;
  }
};

// The broadcast clock: hour 19, minute 2 by default; each row the state before and what the
// frame's call leaves.
TEST_F(NativeFrameServices, BroadcastClockByHand) {
  const struct {
    const char* what;
    uint8_t state, timer, phase, alt;
    bool broadcast;
    bool queued;
    uint8_t timer_after, phase_after, attr;
    Bytes record;
  } rows[] = {
      {"off", 0x00, 5, 0, 0, true, false, 5, 0, 0, {}},
      {"running, timer 5", 0x01, 5, 0, 0, true, false, 4, 0, 0, {}},
      {"running, timer 1: the colon shown", 0x01, 1, 1, 0, true, true, 30, 0, 0x20,
       {0x25, 1, 9, 0x46, 0, 2, 0x11, 0x19, 0x56, 0x10, 0x12}},
      {"redraw: the colon hidden", 0x80, 9, 0, 0, true, true, 30, 1, 0x20,
       {0x25, 1, 9, 0xFF, 0, 2, 0x11, 0x19, 0xFF, 0x10, 0x12}},
      {"redraw: hidden with the second palette", 0x80, 9, 0, 1, true, true, 30, 1, 0x24,
       {0x25, 1, 9, 0xFF, 0, 2, 0x11, 0x19, 0xFF, 0x10, 0x12}},
      {"shown colon keeps palette 0", 0x80, 9, 1, 1, true, true, 30, 0, 0x20,
       {0x25, 1, 9, 0x46, 0, 2, 0x11, 0x19, 0x56, 0x10, 0x12}},
      {"menu flow: blank", 0x80, 9, 1, 0, false, true, 30, 0, 0x20,
       {0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    port_race_options_reset_for_tests();
    port_settings_set("game.flow", r.broadcast ? "broadcast" : "menu");
    g_queued.clear();
    g_ram[0x1566] = r.state, g_ram[0x1E84] = r.timer, g_ram[0x1E85] = r.phase, g_ram[0xCA] = r.alt;
    g_ram[0x1FFF9] = 19, g_ram[0x1FFFF] = 2;
    for (int k = 0; k < 11; k++) g_ram[0x1E1E + k] = 0xEE;
    enter(0x8081A9, 2);
    EXPECT_EQ(g_ram[0x1E84], r.timer_after);
    EXPECT_EQ(g_ram[0x1E85], r.phase_after);
    if (!r.queued) {
      EXPECT_TRUE(g_queued.empty());
      EXPECT_EQ(g_ram[0x1566], r.state);
      continue;
    }
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_ram[0x1566], 1);
    EXPECT_EQ(g_queued[0].record, r.record);
    EXPECT_EQ(g_queued[0].dp00, 0x1842);
    EXPECT_EQ(g_queued[0].dp02, 0x1E1E);
    EXPECT_EQ(g_queued[0].dp0f, r.attr);
    EXPECT_EQ(g_queued[0].ret, 0x9000);  // the clock's caller's: the queue's RTS returns there
  }
  // Hour 9, minute 59: the tens 0 and 5, units 9 and 9.
  port_race_options_reset_for_tests();
  port_settings_set("game.flow", "broadcast");
  g_queued.clear();
  g_ram[0x1566] = 0x80, g_ram[0x1E85] = 1, g_ram[0x1FFF9] = 9, g_ram[0x1FFFF] = 59;
  enter(0x8081A9, 2);
  ASSERT_EQ(g_queued.size(), 1u);
  EXPECT_EQ(g_queued[0].record, (Bytes{0x25, 0, 9, 0x46, 5, 9, 0x10, 0x19, 0x56, 0x15, 0x19}));
}

TEST_F(NativeFrameServices, SplitTens) {
  EngineMode = 1;
  NativeRegs.DB = 0x80;
  const struct {
    uint8_t value, tens, units;
  } rows[] = {{0, 0, 0}, {9, 0, 9}, {10, 1, 0}, {59, 5, 9}, {255, 25, 5}};
  for (const auto& r : rows) {
    g_ram[0x0400] = 0xAA;
    EXPECT_EQ(native_split_tens(r.value, 0x0400), r.units) << (int)r.value;
    EXPECT_EQ(g_ram[0x0400], r.tens) << (int)r.value;
    EXPECT_EQ(NativeRegs.A & 0xFF, r.units);
    EXPECT_EQ(NativeRegs.fc, 0);
  }
}

// The sound-effect request at both of its entries: the command in the port-0 ring at the write
// index, the index advanced modulo 64, the last command kept; A, X, Y and P as they were.
TEST_F(NativeFrameServices, SoundEffectRequestFillsTheRing) {
  for (uint8_t m : {0, 1}) {
    for (uint8_t index : {0, 5, 63}) {
      SCOPED_TRACE(testing::Message() << "M" << (int)m << " index " << (int)index);
      g_ram[0x65] = index;
      g_ram[0x71] = 0;
      EngineMode = 1;
      NativeRegs.A = 0x1237;
      NativeRegs.X = 0x21;
      NativeRegs.Y = 0x43;
      NativeRegs.fc = 1;
      NativeRegs.fv = 1;
      enter(0x82862C, 3, m);
      const uint8_t p = native_pack_p();
      EXPECT_EQ(g_ram[0x1400 + index], 0x37);
      EXPECT_EQ(g_ram[0x65], (uint8_t)((index + 1) & 63));
      EXPECT_EQ(g_ram[0x71], 0x37);
      EXPECT_EQ(NativeRegs.A, 0x1237);
      EXPECT_EQ(NativeRegs.X, 0x21);
      EXPECT_EQ(NativeRegs.Y, 0x43);
      EXPECT_EQ(NativeRegs.fm, m);
      EXPECT_EQ(NativeRegs.fx, 1);
      EXPECT_EQ(p & 0x41, 0x41);  // V and C as the caller had them
    }
  }
  // The NMI sends the queued command to sound port 0 and clears its slot.
  g_ram[0x1400 + 7] = 0;
  g_ram[0x65] = 7, g_ram[0x69] = 7, g_ram[0x6D] = 0;
  NativeRegs.A = 0x52;
  enter(0x82862C, 3);
  EngineMode = 1;
  native_interrupt_push();
  native_80_FFA1();
  EXPECT_EQ(g_ram[0x6D], 0x52);
  EXPECT_EQ(g_ram[0x1407], 0);
  EXPECT_EQ(con->apu->cpu_to_apu[0], 0x52);
}

// Five digits added into positions 1-5 of the accumulator with the carries worked by hand, in
// the native engine and through the bridge of the recompiled one.
TEST_F(NativeFrameServices, DecimalAddByHand) {
  const struct {
    Bytes acc, add, want;
  } rows[] = {
      {{0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 9}, {0, 0, 0, 0, 1, 8}},
      {{0, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0}},
      {{3, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 6, 6, 6, 6, 6}},
      {{9, 9, 0, 0, 0, 0}, {9, 0, 0, 0, 0}, {10, 8, 0, 0, 0, 0}},
  };
  for (int engine = 0; engine < 2; engine++) {
    for (const auto& r : rows) {
      std::copy(r.acc.begin(), r.acc.end(), &g_ram[0x1549]);
      std::copy(r.add.begin(), r.add.end(), &g_ram[0x03D0]);
      if (engine) {
        enter(0x80954E, 2);
      } else {
        EngineMode = 0;
        g_cpu = CpuState{};
        cpu_state_init(&g_cpu, g_ram);
        g_cpu.E = 0;
        g_cpu.M = g_cpu.Xf = 1;
        g_cpu.S = 0x1FF0;
        g_cpu.DB = 0x80;
        g_cpu.PB = 0x80;
        const NativeBridgeInfo* b = bridge_at(0x80954E);
        ASSERT_NE(b, nullptr);
        g_ram[0x1FF1] = 0x00, g_ram[0x1FF2] = 0x90;
        EXPECT_EQ(b->bridge(&g_cpu), 0u);
        EXPECT_EQ(g_cpu.S, 0x1FF2);
        EXPECT_EQ(native_unbuilt_count, 0u);
      }
      EXPECT_EQ(Bytes(&g_ram[0x1549], &g_ram[0x1549] + 6), r.want) << "engine " << engine;
    }
  }
}

// The random byte: STAT78 plus the H and V counters (each read twice), exclusive-or the frame
// counter's low byte, plus its high byte, the broadcast minute and both bytes of the broadcast
// frame count, the caller's carry entering first. The counters are pinned where $2137 latches
// them; the bytes the reads give (their open-bus bits included) are read back by the same
// sequence after the call.
TEST_F(NativeFrameServices, RandomByteSum) {
  ppu_hv_latch_hook = [](uint16_t* h, uint16_t* v) { *h = 0x155, *v = 0x0A7; };
  uint8_t seen[5];
  auto reads = [&] {
    snes_read(con, 0x002137);
    seen[0] = snes_read(con, 0x00213F);
    for (int k = 1; k < 5; k++) seen[k] = snes_read(con, k < 3 ? 0x00213C : 0x00213D);
  };
  for (uint8_t carry : {0, 1}) {
    g_ram[0x63] = 0x5A, g_ram[0x64] = 0x21, g_ram[0x1FFFF] = 3, g_ram[0x1FFFA] = 0xD0, g_ram[0x1FFFB] = 0x07;
    reads();
    NativeRegs.fc = carry;
    enter(0x81A304, 3);
    const uint8_t got = (uint8_t)NativeRegs.A;
    const uint8_t carry_out = NativeRegs.fc;
    EngineMode = 0;
    reads();
    unsigned sum = seen[0], c = carry;
    auto add = [&](uint8_t v) {
      const unsigned t = sum + v + c;
      c = t >> 8;
      sum = t & 0xFF;
    };
    for (int k = 1; k < 5; k++) add(seen[k]);
    sum ^= 0x5A;
    for (uint8_t v : {0x21, 0x03, 0xD0, 0x07}) add(v);
    EXPECT_EQ(got, (uint8_t)sum) << "carry " << (int)carry;
    EXPECT_EQ(carry_out, c) << "carry " << (int)carry;
  }
  ppu_hv_latch_hook = nullptr;
}

// Every routine of the frame machinery built here has its row built, so that the table and the
// bridges run the hand-written body.
TEST_F(NativeFrameServices, RowsBuilt) {
  for (uint32_t addr : {0x80824Eu, 0x8083D2u, 0x808535u, 0x80FFA0u, 0x80FFA1u, 0x80FFA9u, 0x8081A9u, 0x80954Eu,
                        0x81A304u, 0x82862Cu, 0x828000u, 0x82805Fu, 0x828180u, 0x82818Fu, 0x828232u, 0x828782u,
                        0x8286EBu, 0x8284B2u, 0x80B2DAu, 0x80B2DEu, 0x80B4CEu, 0x80B7ECu, 0x80B7F1u, 0x80B98Eu,
                        0x80B9FAu, 0x80C046u, 0x80C049u, 0x80C741u, 0x80C989u, 0x80C990u, 0x81FA68u, 0x81FA81u,
                        0x81F80Cu, 0x81F9C8u, 0x81F8BBu, 0x81F999u, 0x8089C8u, 0x8086E1u, 0x808F10u, 0x808603u,
                        0x8086E4u, 0x808FA6u, 0x8095A2u, 0x809D74u, 0x809DA6u, 0x80F15Fu, 0x80F15Bu, 0x80FE68u,
                        0x80FE64u, 0x80F02Du, 0x80F048u, 0x80F097u, 0x828DC7u, 0x829159u, 0x80A070u, 0x80A36Bu,
                        0x80A39Cu, 0x80A650u, 0x829182u, 0x8287FDu, 0x828965u, 0x82899Bu, 0x828BB4u,
                        0x809898u, 0x809879u, 0x809FE1u, 0x80A4DAu, 0x80A66Fu, 0x80A76Cu, 0x80F107u}) {
    bool found = false;
    for (const NativeRoutineInfo& r : native_routine_list) {
      if (r.address != addr) continue;
      found = true;
      EXPECT_EQ(r.built, 1) << std::hex << addr;
    }
    EXPECT_TRUE(found) << std::hex << addr;
  }
}
// The joypad read over a script of frames: JOY1 and JOY2 as the automatic read leaves them
// (a multitap on port 1 lets the test give whole words, signature bits included).
TEST_F(NativeFrameServices, JoypadsOverAScript) {
  input_set_multitap(0, true);
  g_input.joy_valid = 1;
  const struct {
    const char* what;
    uint16_t joy1, joy2;
    // pad 1 high held, high new, low held, low new; pad 2 the same
    uint8_t want[8];
  } frames[] = {
      {"Start and A pressed", 0x1080, 0x0000, {0x10, 0x10, 0x80, 0x80, 0, 0, 0, 0}},
      {"held over the next read", 0x1080, 0x8000, {0x10, 0x00, 0x80, 0x00, 0x80, 0x80, 0, 0}},
      {"released", 0x0000, 0x8040, {0, 0, 0, 0, 0x80, 0x00, 0x40, 0x40}},
      {"pressed again", 0x1000, 0x8040, {0x10, 0x10, 0, 0, 0x80, 0x00, 0x40, 0x00}},
      {"a signature bit: no buttons", 0x1081, 0x8041, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"back to a controller", 0x1080, 0x0000, {0x10, 0x10, 0x80, 0x80, 0, 0, 0, 0}},
  };
  for (int k = 0; k < 0x0C; k++) g_ram[0x20 + k] = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    g_input.joy[0] = f.joy1;
    g_input.joy[1] = f.joy2;
    enter(0x828000, 3);
    const uint8_t got[8] = {g_ram[0x20], g_ram[0x21], g_ram[0x24], g_ram[0x26],
                            g_ram[0x22], g_ram[0x23], g_ram[0x25], g_ram[0x27]};
    for (int k = 0; k < 8; k++) EXPECT_EQ(got[k], f.want[k]) << k;
    EXPECT_EQ(g_ram[0x28], f.want[0]);
    EXPECT_EQ(g_ram[0x2A], f.want[2]);
    EXPECT_EQ(g_ram[0x29], f.want[4]);
    EXPECT_EQ(g_ram[0x2B], f.want[6]);
    EXPECT_EQ(NativeRegs.A & 0xFF, f.want[5]);
    EXPECT_EQ(NativeRegs.Y, f.want[4]);
    EXPECT_EQ(NativeRegs.fc, 0);
  }
  input_reset();
}

// Both VRAM fills: words $0000-$0FFF to $00FC, $1800-$1FFF to $00FF, the rest untouched; the
// fill byte's work-RAM word ends 0.
TEST_F(NativeFrameServices, VideoMemoryClear) {
  for (uint32_t w = 0; w < 0x8000; w++) con->ppu->vram[w] = 0x5555;
  g_ram[0] = g_ram[1] = 0x77;
  enter(0x82818F, 3);
  for (uint32_t w : {0x0000u, 0x0800u, 0x0FFFu}) EXPECT_EQ(con->ppu->vram[w], 0x00FC) << std::hex << w;
  for (uint32_t w : {0x1800u, 0x1C00u, 0x1FFFu}) EXPECT_EQ(con->ppu->vram[w], 0x00FF) << std::hex << w;
  for (uint32_t w : {0x1000u, 0x17FFu, 0x2000u}) EXPECT_EQ(con->ppu->vram[w], 0x5555) << std::hex << w;
  EXPECT_EQ(g_ram[0], 0);
  EXPECT_EQ(g_ram[1], 0);
  EXPECT_EQ(NativeRegs.D, 0);
  EXPECT_EQ(NativeRegs.Y, 1);
}

TEST_F(NativeFrameServices, SpriteHide) {
  for (int keep : {1, 0}) {
    for (int k = 0; k < 544; k++) g_ram[0x1600 + k] = 0x33;
    for (int k = 0; k < 128; k++) g_ram[0x1820 + k] = 0x11;
    g_ram[0x1958] = (uint8_t)keep;
    enter(0x828782, 3);
    for (int k = 0; k < 128; k++) {
      EXPECT_EQ(g_ram[0x1601 + 4 * k], keep ? 0x33 : 0xF0) << k;
      EXPECT_EQ(g_ram[0x1600 + 4 * k], 0x33) << k;
      EXPECT_EQ(g_ram[0x1820 + k], keep || k == 0 ? 0x11 : 0x00) << k;
    }
  }
}

// The frame timers over 23 calls from a divider of 0: the fast range every call, the slow range
// on the first call and then on every eleventh.
TEST_F(NativeFrameServices, FrameTimers) {
  for (int k = 0; k < 42; k++) g_ram[0x39 + k] = 50;
  g_ram[0x3A] = 1;  // one that reaches 0 and stays
  g_ram[0x38] = 0;
  g_ram[0x63] = 50;
  for (int call = 1; call <= 23; call++) {
    enter(0x8286EB, 3);
    if (call == 1) EXPECT_EQ(g_ram[0x38], 10);
  }
  EXPECT_EQ(g_ram[0x39], 50 - 23);
  EXPECT_EQ(g_ram[0x4F], 50 - 23);
  EXPECT_EQ(g_ram[0x3A], 0);
  EXPECT_EQ(g_ram[0x50], 50 - 3);  // calls 1, 12 and 23
  EXPECT_EQ(g_ram[0x62], 50 - 3);
  EXPECT_EQ(g_ram[0x63], 50);  // the frame counter beyond both ranges
}

TEST_F(NativeFrameServices, DigitTile) {
  for (uint8_t d = 0; d <= 10; d++) image.put(0x8284BA + d, {(uint8_t)(0xA0 + d)});
  boot();
  for (uint8_t d : {0, 7, 10}) {
    NativeRegs.A = d;
    NativeRegs.X = 0x21;
    enter(0x8284B2, 3);
    EXPECT_EQ(NativeRegs.A & 0xFF, 0xA0 + d);
    EXPECT_EQ(NativeRegs.X, 0x21);
  }
}

// The text queue: one record per row at the queue's end, worked from the record layout.
TEST_F(NativeFrameServices, TextQueueRecords) {
  *native_routine_slot(0x80B2DE) = native_80_B2DE_body;
  // A string of 2 rows of 7 tiles at $80:1000 (the work-RAM mirror), attribute $24.
  g_ram[0x1000] = 0x27;
  for (int k = 0; k < 14; k++) g_ram[0x1001 + k] = (uint8_t)(0x30 + k);
  g_ram[0x10000] = 0x40, g_ram[0x10001] = 0x00;  // the queue's end at $7F:0040
  g_ram[0x00] = 0xF0, g_ram[0x01] = 0x18;        // VRAM $18F0: the second row carries into $1910
  g_ram[0x02] = 0x00, g_ram[0x03] = 0x10;
  g_ram[0x0F] = 0x24;
  NativeRegs.X = 0x12;
  NativeRegs.Y = 0x34;
  enter(0x80B2DE, 2);
  auto w = [](uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); };
  EXPECT_EQ(w(0x10000), 0x40 + 52);
  for (int row = 0; row < 2; row++) {
    const uint32_t r = 0x10040 + 26 * row;
    EXPECT_EQ(w(r), row ? 0x1910 : 0x18F0);
    EXPECT_EQ(g_ram[r + 2], 0x80);
    EXPECT_EQ(g_ram[r + 3], 0x01);
    EXPECT_EQ(g_ram[r + 4], 0x18);
    EXPECT_EQ(w(r + 5), 0x40 + 26 * row + 12);
    EXPECT_EQ(g_ram[r + 7], 0x7F);
    EXPECT_EQ(w(r + 8), 14);
    EXPECT_EQ(w(r + 10), 0x40 + 26 * (row + 1));
    for (int k = 0; k < 7; k++) EXPECT_EQ(w(r + 12 + 2 * k), 0x2400 | (0x30 + 7 * row + k)) << row << " " << k;
  }
  EXPECT_EQ(w(0x00), 0x1930);
  EXPECT_EQ(g_ram[0x0E], 0);
  EXPECT_EQ(NativeRegs.X, 0x12);
  EXPECT_EQ(NativeRegs.Y, 0x34);

  // $80:B2DA: attribute $20; a header $11, one tile, from an empty queue.
  g_ram[0x1000] = 0x11, g_ram[0x1001] = 0x05;
  g_ram[0x10000] = 2, g_ram[0x10001] = 0;
  g_ram[0x00] = 0x42, g_ram[0x01] = 0x18;
  enter(0x80B2DA, 2);
  EXPECT_EQ(w(0x10000), 2 + 14);
  EXPECT_EQ(w(0x10002 + 12), 0x2005);
  EXPECT_EQ(w(0x10002 + 10), 16);

  // A nibble of 0 queues nothing.
  for (uint8_t header : {0x00, 0x10, 0x03}) {
    g_ram[0x1000] = header;
    enter(0x80B2DE, 2);
    EXPECT_EQ(w(0x10000), 16) << (int)header;
  }
  // Rows that would reach $7F:4000 are dropped and counted; the queue stays below it.
  native_kernel_reset_for_tests();
  g_ram[0x1000] = 0x2F;
  g_ram[0x10000] = 0xD0, g_ram[0x10001] = 0x3F;  // $3FD0: one row of 15 ends at $3FFA
  enter(0x80B2DE, 2);
  EXPECT_EQ(w(0x10000), 0x3FD0 + 42);
  EXPECT_EQ(native_tile_queue_dropped, 1u);
  // The queue switched off ($FFFF) takes nothing.
  g_ram[0x10000] = 0xFF, g_ram[0x10001] = 0xFF;
  g_ram[0x1000] = 0x11;
  enter(0x80B2DE, 2);
  EXPECT_EQ(w(0x10000), 0xFFFF);
  native_kernel_reset_for_tests();
}

// The arithmetic routines with values worked by hand.
TEST_F(NativeFrameServices, ArithmeticByHand) {
  // $FFFF x $FFFF = $FFFE0001, least significant byte first.
  g_ram[0] = g_ram[1] = g_ram[2] = g_ram[3] = 0xFF;
  enter(0x80B98E, 3);
  EXPECT_EQ(Bytes(&g_ram[4], &g_ram[8]), (Bytes{0x01, 0x00, 0xFE, 0xFF}));
  // The same through DP $60-$67; $1234 x $5678 = $06260060.
  g_ram[0x60] = 0x34, g_ram[0x61] = 0x12, g_ram[0x62] = 0x78, g_ram[0x63] = 0x56;
  enter(0x80B9FA, 2);
  EXPECT_EQ(Bytes(&g_ram[0x64], &g_ram[0x68]), (Bytes{0x60, 0x00, 0x26, 0x06}));
  // The divide: quotient in X, remainder in A.
  const struct {
    uint8_t a, x, quotient, remainder;
  } divides[] = {{100, 7, 14, 2}, {6, 7, 0, 6}, {127, 1, 127, 0}, {0, 5, 0, 0}};
  for (const auto& d : divides) {
    NativeRegs.A = d.a;
    NativeRegs.X = d.x;
    enter(0x80C741, 2);
    EXPECT_EQ(NativeRegs.X, d.quotient) << (int)d.a << "/" << (int)d.x;
    EXPECT_EQ(NativeRegs.A & 0xFF, d.remainder) << (int)d.a << "/" << (int)d.x;
  }
  // The capped adds.
  const struct {
    uint32_t addr;
    uint8_t a, want, carry;
  } caps[] = {{0x80C989, 0xE6, 0xFA, 0}, {0x80C989, 0xE7, 0xE7, 1}, {0x80C989, 0x00, 0x14, 0},
              {0x80C990, 0xE6, 0xE8, 0}, {0x80C990, 0xFF, 0xFF, 1}};
  for (const auto& c : caps) {
    NativeRegs.A = c.a;
    enter(c.addr, 2);
    EXPECT_EQ(NativeRegs.A & 0xFF, c.want) << std::hex << c.addr << " " << (int)c.a;
    EXPECT_EQ(NativeRegs.fc, c.carry) << std::hex << c.addr << " " << (int)c.a;
  }
  // The ground line: $A0 with nothing else is $98; then each input subtracts.
  g_ram[0x0CD5] = 0xA0;
  g_ram[0x01FE + 3] = 0, g_ram[0x01F6 + 3] = 0, g_ram[0x09C7] = 0;
  NativeRegs.X = 3;
  enter(0x80C046, 2);
  EXPECT_EQ(NativeRegs.A & 0xFF, 0x98);
  g_ram[0x01FE + 3] = 0x10, g_ram[0x01F6 + 3] = 0x05, g_ram[0x09C7] = 0x02;
  NativeRegs.X = 3;
  enter(0x80C046, 2);
  EXPECT_EQ(NativeRegs.A & 0xFF, 0xA0 - 0x10 - 0x05 - 0x02 - 8);
  NativeRegs.A = 0x50;
  NativeRegs.X = 3;
  enter(0x80C049, 2);
  EXPECT_EQ(NativeRegs.A & 0xFF, 0x50 - 0x10 - 0x05 - 0x02 - 8);
}

TEST_F(NativeFrameServices, RandomStepByHand) {
  const struct {
    Bytes before, after;
    uint8_t carry;
  } steps[] = {
      // bit 1 of $2C alone: a 1 enters at the top.
      {{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      // bit 1 of both $2C and $2D: a 0 enters; the low bits ripple down, the last one leaves.
      {{0x03, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, {0x01, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}, 1},
      // bit 1 of $2D alone.
      {{0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& st : steps) {
    std::copy(st.before.begin(), st.before.end(), &g_ram[0x2C]);
    enter(0x80B4CE, 2);
    EXPECT_EQ(Bytes(&g_ram[0x2C], &g_ram[0x38]), st.after);
    EXPECT_EQ(NativeRegs.fc, st.carry);
  }
}

// The trampoline to $81:C1AE in each engine: the long return bytes $80:B7EF above the callee.
TEST_F(NativeFrameServices, ModeSetupTrampolineInEachEngine) {
  *native_routine_slot(0x81C1AE) = routine_standin<0x81C1AE, 3>;
  enter(0x80B7EC, 2);
  ASSERT_EQ(g_standin_calls.size(), 1u);
  EXPECT_EQ(g_standin_calls[0].stacked[0], 0xEF);
  EXPECT_EQ(g_standin_calls[0].stacked[1], 0xB7);
  EXPECT_EQ(g_standin_calls[0].stacked[2], 0x80);
  // The recompiled engine runs the image's own code there: INC $0500; RTL.
  image.put(0x81C1AE, {0xEE, 0x00, 0x05, 0x6B});
  boot();
  g_ram[0x0500] = 4;
  EngineMode = 0;
  g_cpu = CpuState{};
  cpu_state_init(&g_cpu, g_ram);
  g_cpu.E = 0;
  g_cpu.M = g_cpu.Xf = 1;
  g_cpu.S = 0x1FF0;
  g_cpu.DB = 0x80;
  g_cpu.PB = 0x80;
  native_regs_load_all(&g_cpu);
  native_push16(0x9000);
  native_80_B7EC();
  EXPECT_EQ(g_ram[0x0500], 5);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
}

// The timed modes, frame by frame, with the values of the mode descriptions.
TEST_F(NativeFrameServices, IntroAndTitleWaits) {
  const struct {
    const char* what;
    uint8_t minute, skip, pad;
    uint16_t timer;
    uint8_t mode, step;
    uint16_t timer_after;
  } rows[] = {
      {"counting", 3, 0, 0, 5, 0x00, 7, 4},
      {"the last frame", 3, 0, 0, 1, 0x0E, 1, 0},
      {"minute 4 at once", 4, 0, 0, 900, 0x0E, 1, 900},
      {"Start without the skip flag", 3, 0, 0x10, 5, 0x00, 7, 4},
      {"Start with the skip flag", 3, 1, 0x10, 5, 0x0E, 1, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    image.put(0x81800E, {r.skip});
    boot();
    g_ram[0x1FFFF] = r.minute, g_ram[0x21] = r.pad;
    g_ram[0x88] = (uint8_t)r.timer, g_ram[0x89] = (uint8_t)(r.timer >> 8);
    g_ram[0x76] = 0x00, g_ram[0x75] = 1, g_ram[0x77] = 7, g_ram[0x1923] = 0;
    enter(0x808603, 2);
    EXPECT_EQ(g_ram[0x76], r.mode);
    EXPECT_EQ(g_ram[0x77], r.step);
    EXPECT_EQ(g_ram[0x75], r.mode == 0x0E ? 0 : 1);
    EXPECT_EQ(g_ram[0x88] | g_ram[0x89] << 8, r.timer_after);
    EXPECT_EQ(g_ram[0x1923], 0);  // no fade
  }
  for (uint8_t minute : {3, 4}) {
    g_ram[0x1FFFF] = minute, g_ram[0x76] = 0x0E, g_ram[0x75] = 1, g_ram[0x77] = 5, g_ram[0x1923] = 0;
    enter(0x8086E4, 2);
    EXPECT_EQ(g_ram[0x76], minute == 4 ? 0x0C : 0x0E);
    EXPECT_EQ(g_ram[0x75], minute == 4 ? 0 : 1);
    EXPECT_EQ(g_ram[0x77], minute == 4 ? 0 : 5);
    EXPECT_EQ(g_ram[0x1923], minute == 4 ? 0xFF : 0);
  }
}

TEST_F(NativeFrameServices, SegmentResultsMode) {
  *native_routine_slot(0x8197E8) = routine_standin<0x8197E8, 3>;
  *native_routine_slot(0x809608) = routine_standin<0x809608, 2>;
  *native_routine_slot(0x8096E0) = routine_standin<0x8096E0, 2>;
  auto count = [](uint32_t a) {
    int n = 0;
    for (const auto& c : g_standin_calls) n += c.addr == a;
    return n;
  };
  // Counting from 1,262 down to 1,139: each row routine once, on the frame whose decrement leaves
  // the timer at 1,260 (the first row) or 1,140 (the second); the object pass every frame.
  g_ram[0x7D] = 1, g_ram[0x7C] = 1, g_ram[0x21] = 0;
  g_ram[0x8A] = (uint8_t)1262, g_ram[0x8B] = (uint8_t)(1262 >> 8);
  g_standin_calls.clear();
  std::vector<int> first_row_at, second_row_at;
  for (int frame = 0; frame < 123; frame++) {
    const int first = count(0x809608), second = count(0x8096E0);
    enter(0x8095A2, 2);
    const int timer = g_ram[0x8A] | g_ram[0x8B] << 8;
    if (count(0x809608) != first) first_row_at.push_back(timer);
    if (count(0x8096E0) != second) second_row_at.push_back(timer);
  }
  EXPECT_EQ(first_row_at, std::vector<int>{1260});
  EXPECT_EQ(second_row_at, std::vector<int>{1140});
  EXPECT_EQ(count(0x8197E8), 123);
  EXPECT_EQ(g_ram[0x8A] | g_ram[0x8B] << 8, 1139);
  // The last frame under Stadium 4: segment 1 leads to mode $17 with the tally down by 10
  // (5 wraps to 251); segment 2 to mode $18 with the next segment and TM $15.
  const struct {
    uint8_t segment, mode, segment_after, half_after, tally_after, tm_after;
  } ends[] = {{1, 0x17, 1, 1, 251, 0x00}, {3, 0x17, 3, 1, 251, 0x00}, {2, 0x18, 3, 0, 5, 0x15}, {0, 0x18, 1, 0, 5, 0x15}};
  for (const auto& e : ends) {
    g_ram[0x7D] = 1, g_ram[0x7C] = e.segment, g_ram[0x8A] = 1, g_ram[0x8B] = 0;
    g_ram[0x1E87] = 5, g_ram[0x1905] = 0, g_ram[0x76] = 4, g_ram[0x75] = 1, g_ram[0x77] = 3, g_ram[0x1923] = 0;
    enter(0x8095A2, 2);
    EXPECT_EQ(g_ram[0x76], e.mode) << (int)e.segment;
    EXPECT_EQ(g_ram[0x7C], e.segment_after) << (int)e.segment;
    EXPECT_EQ(g_ram[0x7D], e.half_after) << (int)e.segment;
    EXPECT_EQ(g_ram[0x1E87], e.tally_after) << (int)e.segment;
    EXPECT_EQ(g_ram[0x1905], e.tm_after) << (int)e.segment;
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[0x77], 0);
    EXPECT_EQ(g_ram[0x1923], 0xFF);
  }
}

TEST_F(NativeFrameServices, EndScreenWaitsAndInitSteps) {
  // Mode $11's init: fade in, phase on, 900 frames, TM $11, colour math off.
  g_ram[0x1923] = 0, g_ram[0x75] = 0, g_ram[0x190D] = 0x55;
  enter(0x809DA6, 2);
  EXPECT_EQ(g_ram[0x1923], 1);
  EXPECT_EQ(g_ram[0x75], 1);
  EXPECT_EQ(g_ram[0x88] | g_ram[0x89] << 8, 900);
  EXPECT_EQ(g_ram[0x1905], 0x11);
  EXPECT_EQ(g_ram[0x190D], 0);
  // Its handler (both entries) runs the 900 frames out into mode $0F with 32 frames set.
  g_ram[0x76] = 0x11, g_ram[0x1923] = 0;
  for (int frame = 1; frame <= 900; frame++) {
    enter(frame & 1 ? 0x809D74 : 0x809DBD, 2);
    if (frame == 899) {
      EXPECT_EQ(g_ram[0x76], 0x11);
    }
  }
  EXPECT_EQ(g_ram[0x76], 0x0F);
  EXPECT_EQ(g_ram[0x88] | g_ram[0x89] << 8, 32);
  EXPECT_EQ(g_ram[0x1923], 0xFF);
  // The init-phase end and the phase step.
  g_ram[0x79] = 0, g_ram[0x75] = 0, g_ram[0x77] = 4, g_ram[0x1923] = 0;
  enter(0x8089C8, 2);
  EXPECT_EQ(g_ram[0x79], 1);
  EXPECT_EQ(g_ram[0x75], 1);
  EXPECT_EQ(g_ram[0x77], 0);
  EXPECT_EQ(g_ram[0x1923], 1);
  enter(0x8086E1, 2);
  EXPECT_EQ(g_ram[0x75], 2);
  // The long-callable end: the mode restarts from its first step with a fade-out.
  g_ram[0x75] = 1, g_ram[0x77] = 3;
  enter(0x808F10, 3);
  EXPECT_EQ(g_ram[0x75], 0);
  EXPECT_EQ(g_ram[0x77], 0);
  EXPECT_EQ(g_ram[0x1923], 0xFF);
  // The play-state clear: its ranges zero, the bytes around them kept, sound $2D queued.
  for (uint32_t a = 0x0880; a < 0x0CD8; a++) g_ram[a] = 0x77;
  for (uint32_t a = 0x1978; a < 0x1A02; a++) g_ram[a] = 0x77;
  for (uint32_t a = 0x80; a < 0x86; a++) g_ram[a] = 0x77;
  g_ram[0x65] = 3, g_ram[0x1403] = 0;
  enter(0x808FA6, 2);
  for (uint32_t a : {0x0884u, 0x09B1u, 0x09B2u, 0x0CD3u, 0x197Au, 0x19FFu, 0x80u, 0x84u}) EXPECT_EQ(g_ram[a], 0) << std::hex << a;
  for (uint32_t a : {0x0883u, 0x0CD4u, 0x1979u, 0x1A00u, 0x85u}) EXPECT_EQ(g_ram[a], 0x77) << std::hex << a;
  EXPECT_EQ(g_ram[0x1403], 0x2D);
  EXPECT_EQ(g_ram[0x65], 4);
}

// The big-digit record: five digits, leading zeros blank, the fixed trailing zero.
TEST_F(NativeFrameServices, DigitRecordAndScore) {
  const struct {
    uint16_t value;
    Bytes top, bottom;
  } rows[] = {
      {0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}},
      {65535, {6, 5, 5, 3, 5, 0}, {0x16, 0x15, 0x15, 0x13, 0x15, 0x10}},
      {1002, {0xFF, 1, 0, 0, 2, 0}, {0xFF, 0x11, 0x10, 0x10, 0x12, 0x10}},
      {7, {0xFF, 0xFF, 0xFF, 0xFF, 7, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0x10}},
  };
  for (uint32_t entry : {0x80F15Fu, 0x80F15Bu}) {
    for (const auto& r : rows) {
      NativeRegs.A = r.value;
      enter(entry, entry == 0x80F15F ? 2 : 3, 0);
      EXPECT_EQ(g_ram[0x03CF], 0x26);
      EXPECT_EQ(Bytes(&g_ram[0x03D0], &g_ram[0x03D6]), r.top) << r.value;
      EXPECT_EQ(Bytes(&g_ram[0x03D6], &g_ram[0x03DC]), r.bottom) << r.value;
      EXPECT_EQ(NativeRegs.Y, 5);
      EXPECT_EQ(NativeRegs.fm, 1);
    }
  }
  // The pending points into the score, carries worked by hand; the top digit is not reduced.
  const struct {
    Bytes score, pending, want;
  } adds[] = {
      {{0, 0, 0, 0, 9, 9}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0}},
      {{9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 0}},
      {{1, 2, 3, 4, 5, 6}, {0, 0, 7, 7, 7, 7}, {1, 3, 1, 2, 3, 3}},
  };
  for (uint32_t entry : {0x80FE68u, 0x80FE64u}) {
    for (const auto& a : adds) {
      std::copy(a.score.begin(), a.score.end(), &g_ram[0x0CE5]);
      std::copy(a.pending.begin(), a.pending.end(), &g_ram[0x09AC]);
      enter(entry, entry == 0x80FE68 ? 2 : 3);
      EXPECT_EQ(Bytes(&g_ram[0x0CE5], &g_ram[0x0CEB]), a.want);
      EXPECT_EQ(Bytes(&g_ram[0x09AC], &g_ram[0x09B2]), Bytes(6, 0));
      EXPECT_EQ(NativeRegs.X, 0xFF);
      EXPECT_EQ(NativeRegs.A & 0xFF, 0);
    }
  }
}

// The distance run's variant step through its table, and the column marker.
TEST_F(NativeFrameServices, DistanceRunSteps) {
  image.put(0x80F034, {0x3A, 0xF0, 0x3B, 0xF0, 0x48, 0xF0});
  boot();
  *native_routine_slot(0x80F03B) = routine_standin<0x80F03B, 2>;
  *native_routine_slot(0x80B38B) = routine_standin<0x80B38B, 2>;
  for (uint8_t variant : {0, 1, 2}) {
    g_standin_calls.clear();
    g_ram[0xC7] = variant;
    g_ram[0x01BE] = g_ram[0x01C6] = g_ram[0x01CE] = 0;
    g_ram[0xCD] = 0, g_ram[0xCF] = 0, g_ram[0x63] = 0x40, g_ram[0x01B6] = 0x22;
    enter(0x80F02D, 2);
    EXPECT_EQ(g_standin_calls.size(), variant == 1 ? 1u : 0u) << (int)variant;
    EXPECT_EQ(g_ram[0xCD], variant == 2 ? 1 : 0) << (int)variant;
    EXPECT_EQ(g_ram[0xCF], variant == 2 ? 0x20 : 0) << (int)variant;
    EXPECT_EQ(g_ram[0x63], variant == 2 ? 0x41 : 0x40) << (int)variant;
    EXPECT_EQ(g_ram[0x01B6], variant == 2 ? 0xB0 : 0x22) << (int)variant;
  }
  // The bike still moving (or tumbling): the wait goes on.
  g_ram[0xC7] = 2, g_ram[0xCD] = 0, g_ram[0x01CE] = 1;
  enter(0x80F02D, 2);
  EXPECT_EQ(g_ram[0xCD], 0);

  // The marker: column 11 past the next course column, row 25 of the page its bit 5 picks.
  g_ram[0x97] = 0;
  g_standin_calls.clear();
  enter(0x80F097, 2);
  EXPECT_TRUE(g_standin_calls.empty());
  auto w = [](uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); };
  g_ram[0x97] = 1, g_ram[0x0279] = 0x05;  // c = $10: bit 5 clear, page $0C00
  enter(0x80F097, 2);
  EXPECT_EQ(w(0x00), 0x0B20 + 0x400 + 0x10);
  EXPECT_EQ(w(0x98), 0x0B30 + 0x400);
  EXPECT_EQ(w(0x02), 0xF0F1);
  EXPECT_EQ(g_ram[0x0F], 0x28);
  EXPECT_EQ(g_ram[0x97], 2);
  ASSERT_EQ(g_standin_calls.size(), 1u);
  // The same column again: nothing queued.
  enter(0x80F097, 2);
  EXPECT_EQ(g_standin_calls.size(), 1u);
  // Moved on (c = $2A: bit 5 set, page $0800): the plain strip, the address forgotten.
  g_ram[0x0279] = 0x1F;
  enter(0x80F097, 2);
  EXPECT_EQ(w(0x00), 0x0B20 + 0x0A);
  EXPECT_EQ(w(0x02), 0xF0FC);
  EXPECT_EQ(w(0x98), 0);
  EXPECT_EQ(g_standin_calls.size(), 2u);
}

// The lap time of 1:07 and frame count 30 blinking from $FF: shown at $F0, blank at $E0, the
// total time redrawn at 0; the hundredths from the image's table.
TEST_F(NativeFrameServices, LapTimeBlinkAndLapPoints) {
  image.put(0x80C470 + 30, {50});
  image.put(0x829131, {1, 2, 3, 9, 4, 5, 6, 9});
  boot();
  *native_routine_slot(0x80C619) = routine_standin<0x80C619, 2>;
  *native_routine_slot(0x80B2D6) = routine_standin<0x80B2D6, 3>;
  auto count = [](uint32_t a) {
    int n = 0;
    for (const auto& c : g_standin_calls) n += c.addr == a;
    return n;
  };
  g_ram[0x0928] = 3;  // one lap before this one: lap k = 1
  g_ram[0x0819 + 3] = 1, g_ram[0x0819 + 4] = 7, g_ram[0x0819 + 5] = 30;
  g_ram[0xCB] = 0xFF;
  const Bytes shown = {0x27, 1, 0x47, 0, 7, 0x48, 5, 0, 0x11, 0xFF, 0x10, 0x17, 0xFF, 0x15, 0x10};
  for (int frame = 1; frame <= 256; frame++) {
    g_standin_calls.clear();
    for (int k = 0; k < 16; k++) g_ram[0x03CF + k] = 0xEE;
    enter(0x828DC7, 3);
    const uint8_t blink = g_ram[0xCB];
    if (frame == 256) {
      EXPECT_EQ(blink, 0);  // idle: nothing more
      EXPECT_TRUE(g_standin_calls.empty());
      break;
    }
    EXPECT_EQ(blink, 0xFF - frame);
    EXPECT_EQ(count(0x80C619), blink == 0 ? 1 : 0) << frame;
    if (blink & 0x0F) {
      EXPECT_EQ(count(0x80B2D6), 0) << frame;
      continue;
    }
    ASSERT_EQ(count(0x80B2D6), 1) << frame;
    EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, 0x1897);
    EXPECT_EQ(g_ram[0x0F], 0x20);
    if (blink & 0x10) {
      EXPECT_EQ(Bytes(&g_ram[0x03CF], &g_ram[0x03CF] + 15), shown) << std::hex << (int)blink;
    } else {
      EXPECT_EQ(g_ram[0x03CF], 0x27);
      EXPECT_EQ(Bytes(&g_ram[0x03D0], &g_ram[0x03DF]), Bytes(15, 0xFF)) << std::hex << (int)blink;
    }
  }
  // The lap points: the second row of $82:9131 for lap 3, the other digits kept, then the add.
  *native_routine_slot(0x80FE64) = routine_standin<0x80FE64, 3>;
  g_standin_calls.clear();
  for (int k = 0; k < 6; k++) g_ram[0x09AC + k] = 8;
  NativeRegs.X = 0x21;
  enter(0x829159, 3);
  EXPECT_EQ(Bytes(&g_ram[0x09AC], &g_ram[0x09B2]), (Bytes{8, 4, 5, 6, 8, 8}));
  EXPECT_EQ(count(0x80FE64), 1);
  EXPECT_EQ(NativeRegs.X, 0x21);
  EXPECT_EQ(NativeRegs.DB, 0x80);
}

// The result code from the save record's digits and flags, and its check value.
TEST_F(NativeFrameServices, ResultCodeFields) {
  RecordsTestDevice records;
  const struct {
    Bytes digits, fields;
    uint8_t bit16;
  } rows[] = {
      {{0, 9, 9, 9, 9}, {2, 7, 0, 0xF}, 0x00},
      {{9, 9, 9, 9, 9}, {8, 6, 9, 0xF}, 0x10},
      {{0, 0, 0, 0, 0}, {0, 0, 0, 0}, 0x00},
      {{6, 5, 5, 3, 5}, {0xF, 0xF, 0xF, 0xF}, 0x00},
  };
  for (const auto& r : rows) {
    for (int k = 0; k < 5; k++) records.at(0x115730 + k) = r.digits[k];
    for (int k = 0; k < 11; k++) g_ram[0x0850 + k] = 0xEE;
    enter(0x80A070, 3);
    EXPECT_EQ(Bytes(&g_ram[0x0850], &g_ram[0x0854]), r.fields);
    EXPECT_EQ(g_ram[0x0855], r.bit16);
    EXPECT_EQ(g_ram[0x0854], 0xEE);  // not a field of this routine
  }
  // The flags ORed in; the Stadium number shifted within the byte.
  for (int k = 0; k < 10; k++) g_ram[0x0850 + k] = 0;
  g_ram[0x0856] = 0x01;
  const uint8_t flags[10] = {0x13, 0, 0, 0x02, 0x04, 0x08, 0x10, 0x20, 0x01, 0x02};  // $5716-$571F
  for (int k = 0; k < 10; k++) records.at(0x115716 + k) = flags[k];
  enter(0x80A36B, 3);
  EXPECT_EQ(g_ram[0x0856], 0x01 | 0x02 | 0x20);
  EXPECT_EQ(g_ram[0x0857], 0x04 | 0x01);
  EXPECT_EQ(g_ram[0x0858], 0x08 | 0x02);
  EXPECT_EQ(g_ram[0x0859], 0x30 | 0x10);
  // Ten fields of $3F count 60: the check value $3C; bits 6 and 7 do not count.
  for (int k = 0; k < 10; k++) g_ram[0x0850 + k] = k & 1 ? 0x3F : 0xFF;
  enter(0x80A39C, 3);
  EXPECT_EQ(g_ram[0x085A], 0x3C);
}

// The decompressor's entries as the screen loading meets them: the block number in A logged.
std::vector<std::pair<uint32_t, uint8_t>> g_blocks;
template <uint32_t Addr>
uint32_t block_recorder() {
  g_blocks.push_back({Addr, (uint8_t)NativeRegs.A});
  return native_rts();
}

// Screen loading with the mode tables of a synthetic image: which list each mode and minute
// takes, the blocks sent to video memory and the palette block after the end mark.
TEST_F(NativeFrameServices, ScreenLoadingLists) {
  // Mode tables at their addresses: modes 4, 9, $0A and 5 with their clock, HDMA and upload bytes.
  std::vector<uint8_t> offsets(2 * 25, 0);
  auto set_offset = [&](int mode, uint16_t off) { offsets[2 * mode] = (uint8_t)off, offsets[2 * mode + 1] = (uint8_t)(off >> 8); };
  // Lists: at 0 the plain list of mode 4 (one block 7, palette 8), at $24 its variant (blocks 9
  // and $0B, palette $0A); at $40 mode 9's plain list, at $40 + $2C its variant, which mode $0A's
  // offset $48 reaches as its own variant ($48 + $24); at $90 mode 5's list without blocks.
  std::vector<uint8_t> lists(0x100, 0xEE);
  auto list = [&](uint16_t at, std::vector<uint16_t> words) {
    for (size_t k = 0; k < words.size(); k++) lists[at + 2 * k] = (uint8_t)words[k], lists[at + 2 * k + 1] = (uint8_t)(words[k] >> 8);
  };
  list(0x00, {0x1000, 0x0004, 0x0010, 7, 0xFFFF, 8});
  list(0x24, {0x2000, 0x0002, 0x0000, 9, 0x3000, 0x0002, 0x0002, 0x0B, 0xFFFF, 0x0A});
  list(0x40, {0x1000, 0x0002, 0x0000, 0x11, 0xFFFF, 0x12});
  list(0x6C, {0x1000, 0x0002, 0x0000, 0x13, 0xFFFF, 0x14});
  list(0x90, {0xFFFF, 0x15});
  set_offset(4, 0x00);
  set_offset(9, 0x40);
  set_offset(0x0A, 0x48);
  set_offset(5, 0x90);
  image.put(0x8292F1, offsets);
  image.put(0x829323, lists);
  std::vector<uint8_t> clock(25, 0), hdma(25, 0), anim(25, 0);
  clock[4] = 0x81, hdma[4] = 0xC0, anim[4] = 1;
  image.put(0x8292A7, clock);
  image.put(0x8292D9, hdma);
  image.put(0x8292C0, anim);
  boot();
  *native_routine_slot(0x828BFE) = block_recorder<0x828BFE>;
  *native_routine_slot(0x828BD8) = block_recorder<0x828BD8>;
  const struct {
    const char* what;
    uint8_t mode, half, minute;
    std::vector<std::pair<uint32_t, uint8_t>> blocks;
  } rows[] = {
      {"mode 4, results half", 4, 1, 0, {{0x828BFE, 7}, {0x828BD8, 8}}},
      {"mode 4, standings half: its variant", 4, 0, 0, {{0x828BFE, 9}, {0x828BFE, 0x0B}, {0x828BD8, 0x0A}}},
      {"mode 9 at minute 39: its variant", 9, 0, 39, {{0x828BFE, 0x13}, {0x828BD8, 0x14}}},
      {"mode 9 at minute 40", 9, 0, 40, {{0x828BFE, 0x11}, {0x828BD8, 0x12}}},
      {"mode $0A at minute 39: its variant", 0x0A, 0, 39, {{0x828BFE, 0x13}, {0x828BD8, 0x14}}},
      {"a list opening with $FFFF: the palette only", 5, 0, 0, {{0x828BD8, 0x15}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    g_blocks.clear();
    g_ram[0x76] = r.mode, g_ram[0x7D] = r.half, g_ram[0x1FFFF] = r.minute;
    g_ram[0x1915] = 0, g_ram[0x190E] = 0x81;
    for (int k = 0; k < 32; k++) g_ram[0x4000 + k] = (uint8_t)(0xA0 + k);
    snes_write(con, 0x002100, 0x80);  // forced blank, as after the fade-out that precedes a mode
    NativeRegs.X = 0x12;
    NativeRegs.Y = 0x34;
    enter(0x829182, 3);
    EXPECT_EQ(g_blocks, r.blocks);
    EXPECT_EQ(g_ram[0x1915], 1);
    EXPECT_EQ(NativeRegs.X, 0x12);
    EXPECT_EQ(NativeRegs.Y, 0x34);
    EXPECT_EQ(NativeRegs.DB, 0x80);
    if (r.mode == 4 && r.half) {
      // Four bytes from $7E:4010 to VRAM $1000; the mode's bytes.
      EXPECT_EQ(con->ppu->vram[0x1000], 0xB1B0);
      EXPECT_EQ(con->ppu->vram[0x1001], 0xB3B2);
      EXPECT_EQ(g_ram[0x1566], 0x81);
      EXPECT_EQ(g_ram[0x190F], 0xC0);
      EXPECT_EQ(g_ram[0x1E0C], 1);
    }
  }
}

// The animated upload and the rider graphics sources, worked from the tables of the image.
TEST_F(NativeFrameServices, RiderGraphicsSources) {
  std::vector<uint8_t> anim(32);
  for (int k = 0; k < 16; k++) anim[2 * k] = (uint8_t)(0x10 * k), anim[2 * k + 1] = 0x01;
  image.put(0x828940, anim);
  image.put(0x828960, {0x00, 0x22, 0x00, 0x33});          // part 0's frame values at frame $15
  image.put(0x8288F0 + 8 * 2, {0x00, 0x80, 0x00, 0x90, 0x00, 0xA0, 0x00, 0xB0});  // rider 2, first set
  image.put(0x8288C8 + 4 * 2, {0x91, 0x92, 0x93, 0x94});
  std::vector<uint8_t> uploads(25, 0);
  uploads[3] = 1;
  image.put(0x82928E, uploads);
  boot();
  auto w = [](uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); };
  // The animated upload: nothing on odd counts, one block on even ones.
  g_ram[0x1E0C] = 1, g_ram[0x1E0D] = 0, g_ram[0x1E0E] = 0, g_ram[0x1E0F] = 0;
  enter(0x828965, 2);
  EXPECT_EQ(w(0x1E0E), 1);
  EXPECT_EQ(w(0x1E10), 0);
  enter(0x828965, 2);
  EXPECT_EQ(w(0x1E0A), 0x0110 + 0xC000);
  EXPECT_EQ(w(0x1E10), 0x5000);
  g_ram[0x1E0E] = 0x0D;  // the next count $0E: k = $0E, block (6 / 2) = 3
  enter(0x828965, 2);
  EXPECT_EQ(w(0x1E0A), 0x0170 + 0xC000);
  EXPECT_EQ(w(0x1E10), 0x5200);

  // The sources: rider 2, first set, mode 3.
  g_ram[0x76] = 3, g_ram[0x1923] = 0, g_ram[0x154F] = 2, g_ram[0x1E91] = 0, g_ram[0x091C] = 2;
  const uint8_t frames[4] = {0x15, 0x81, 0x15, 0x02};
  std::copy(frames, frames + 4, &g_ram[0x1961]);
  enter(0x8287FD, 3);
  // part 0: frame $15 takes the word at $82:8960 + 2 = $3300: low byte 0 -> base + 0.
  EXPECT_EQ(w(0x1E12), 0x8000);
  // part 1: frame $81 -> base + $101; part 2: frame $15 as it is -> $14 x 2 exchanged + $100.
  EXPECT_EQ(w(0x1E14), 0x9000 + 0x101);
  EXPECT_EQ(w(0x1E16), (uint16_t)(0xA000 + 0x100 + 0x2800));
  EXPECT_EQ(w(0x1E18), (uint16_t)(0xB000 + 0x0400));
  EXPECT_EQ(Bytes(&g_ram[0x1550], &g_ram[0x1554]), (Bytes{0x91, 0x92, 0x93, 0x94}));
  // During a fade (or in a mode without uploads) the sources are cleared.
  g_ram[0x1923] = 1;
  enter(0x8287FD, 3);
  for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(g_ram[0x1E12 + k], 0);
}

TEST_F(NativeFrameServices, RiderAndStadiumPalettes) {
  // Row addresses of rider 1, first set, Stadium byte 0: $82:8A08 + 10 + 2r -> $C000 + $20r.
  std::vector<uint8_t> rows(10);
  for (int r = 0; r < 5; r++) rows[2 * r] = (uint8_t)(0x20 * r), rows[2 * r + 1] = 0xC0;
  image.put(0x828A08 + 10, rows);
  std::vector<uint8_t> colours(0xA0);
  for (int k = 0; k < 0xA0; k++) colours[k] = (uint8_t)(k + 1);
  image.put(0x82C000, colours);
  image.put(0x81800C, {0x00, 0x00});
  image.put(0x828BB0, {0x00, 0xD0});
  std::vector<uint8_t> stadium(32);
  for (int k = 0; k < 32; k++) stadium[k] = (uint8_t)(0x80 + k);
  image.put(0x82D000, stadium);
  boot();
  g_ram[0x154F] = 1, g_ram[0x1E91] = 0, g_ram[0x1915] = 0;
  enter(0x82899B, 3);
  EXPECT_EQ(Bytes(&g_ram[0x1D20], &g_ram[0x1DC0]), colours);
  EXPECT_EQ(g_ram[0x1915], 1);
  EXPECT_EQ(g_ram[0x00], 10);
  enter(0x828BB4, 3);
  EXPECT_EQ(Bytes(&g_ram[0x1D20], &g_ram[0x1D40]), stadium);
  EXPECT_EQ(g_ram[0x1915], 2);
}

// The sound-effect ring's commands from the index `from` on, `n` of them.
Bytes ring_from(uint8_t from, int n) {
  Bytes out;
  for (int k = 0; k < n; k++) out.push_back(g_ram[0x1400 + ((from + k) & 63)]);
  return out;
}

// The cells of a collected item restored ($80:A66F, JSL) with the image's lane tables worked by
// hand (lane 2: row at $7E:1100, own code $33, tiles $41 over $51, VRAM base $1900): the lane's
// own code at the player's column restores that column and the one before it, another code both
// one further left, column 0 wraps to 63; the fifth item queues $2D then $01 and starts the bonus,
// the sixth neither.
TEST_F(NativeFrameServices, CollectedCellsByHand) {
  image.put16(0x80A74E + 4, 0x1100);
  image.put8(0x80A749 + 2, 0x33);
  image.put8(0x80A758 + 2, 0x41);
  image.put8(0x80A75D + 2, 0x51);
  image.put16(0x80A762 + 4, 0x1900);
  boot();
  *native_routine_slot(0x80B2DE) = text_queue_recorder;
  // The award is a long routine (RTL): the restorer reaches it by a long call.
  *native_routine_slot(0x80D08A) = routine_standin<0x80D08A, 3>;
  const struct {
    const char* what;
    uint8_t column, cell, count_before;
    uint16_t first, second;
    bool bonus;
  } cases[] = {{"own code", 10, 0x33, 4, 0x1909, 0x190A, true},
               {"another code", 10, 0x35, 5, 0x1908, 0x1909, false},
               {"column 0", 0, 0x33, 0, 0x1D1F, 0x1900, false}};
  for (const auto& c : cases) {
    g_queued.clear();
    g_standin_calls.clear();
    g_ram[0xB2] = 2;
    g_ram[0x0266] = c.column, g_ram[0x0267] = 0;
    g_ram[0x1100 + c.column] = c.cell;
    g_ram[0x0CDF] = c.count_before, g_ram[0x0CE0] = 0, g_ram[0x0990] = 0x11, g_ram[0x65] = 62;
    NativeRegs.X = 0x5A;
    enter(0x80A66F, 3);
    ASSERT_EQ(g_queued.size(), 2u) << c.what;
    EXPECT_EQ(g_queued[0].dp00, c.first) << c.what;
    EXPECT_EQ(g_queued[1].dp00, c.second) << c.what;
    for (const QueuedText& q : g_queued) {
      EXPECT_EQ(q.dp02, 0x0018) << c.what;
      EXPECT_EQ(q.dp0f, 0x08) << c.what;
      EXPECT_EQ(Bytes(q.record.begin(), q.record.begin() + 3), (Bytes{0x21, 0x41, 0x51})) << c.what;
    }
    EXPECT_EQ(g_ram[0xB2], 0) << c.what;
    EXPECT_EQ(g_ram[0x0CDF], c.count_before + 1) << c.what;
    ASSERT_EQ(g_standin_calls.size(), 1u) << c.what;  // the award, once, by a long call
    EXPECT_EQ(Bytes(g_standin_calls[0].stacked, g_standin_calls[0].stacked + 3), (Bytes{0xBF, 0xA6, 0x80})) << c.what;
    EXPECT_EQ(g_ram[0x0CE0], c.bonus ? 1 : 0) << c.what;
    EXPECT_EQ(g_ram[0x0990], c.bonus ? 0x20 : 0x11) << c.what;
    EXPECT_EQ(g_ram[0x65], c.bonus ? 0 : 62) << c.what;  // two commands from 62, wrapping
    if (c.bonus) {
      EXPECT_EQ(ring_from(62, 2), (Bytes{0x2D, 0x01})) << c.what;
    }
    EXPECT_EQ(NativeRegs.X, 0x5A) << c.what;
  }
  // No item: nothing at all.
  g_queued.clear();
  g_ram[0xB2] = 0;
  enter(0x80A66F, 3);
  EXPECT_TRUE(g_queued.empty());
}

// The second kind ($80:A76C, JSL; lane 1: row at $7E:1200, own code $3A, VRAM base $1A00): one
// column back unless the cell shows $3B or $3C (two back); the columns take the tiles of
// $80:A83B/$80:A840 and $80:A845/$80:A84A; only the lane byte is cleared.
TEST_F(NativeFrameServices, CollectedCellsOfTheSecondKindByHand) {
  image.put16(0x80A831 + 2, 0x1200);
  image.put8(0x80A82C + 1, 0x3A);
  image.put8(0x80A83B + 1, 0x61), image.put8(0x80A840 + 1, 0x71);
  image.put8(0x80A845 + 1, 0x62), image.put8(0x80A84A + 1, 0x72);
  image.put16(0x80A84F + 2, 0x1A00);
  boot();
  *native_routine_slot(0x80B2DE) = text_queue_recorder;
  const struct {
    uint8_t cell;
    uint16_t first;
  } cases[] = {{0x3A, 0x1A13}, {0x3C, 0x1A12}, {0x3B, 0x1A12}, {0x3D, 0x1A13}};
  for (const auto& c : cases) {
    g_queued.clear();
    g_ram[0xB7] = 1;
    g_ram[0x0266] = 20, g_ram[0x0267] = 0;
    g_ram[0x1200 + 20] = c.cell;
    g_ram[0x0CDF] = 4;
    enter(0x80A76C, 3);
    ASSERT_EQ(g_queued.size(), 2u) << (int)c.cell;
    EXPECT_EQ(g_queued[0].dp00, c.first) << (int)c.cell;
    EXPECT_EQ(g_queued[1].dp00, c.first + 1) << (int)c.cell;
    EXPECT_EQ(Bytes(g_queued[0].record.begin(), g_queued[0].record.begin() + 3), (Bytes{0x21, 0x61, 0x71}));
    EXPECT_EQ(Bytes(g_queued[1].record.begin(), g_queued[1].record.begin() + 3), (Bytes{0x21, 0x62, 0x72}));
    EXPECT_EQ(g_ram[0xB7], 0);
    EXPECT_EQ(g_ram[0x0CDF], 4);  // no count
  }
}

// The distance run's best result and best total ($80:F107, JSR): the total is the rider's bonus
// byte plus the result times its factor (DP $0C, the stand-in's $0100); it replaces the best total
// when at least as large; the record of the best total queued at $1897.
TEST_F(NativeFrameServices, BestResultAndTotalByHand) {
  image.put8(0x80F155 + 3, 0x25);
  boot();
  *native_routine_slot(0x80B2DE) = text_queue_recorder;
  *native_routine_slot(0x81C8E1) = routine_standin<0x81C8E1, 3>;
  *native_routine_slot(0x81CA20) = [] {
    g_ram[0x0C] = 0x00, g_ram[0x0D] = 0x01;
    return native_rtl();
  };
  const struct {
    uint16_t best, want;
  } cases[] = {{0x0200, 0x0200}, {0x0125, 0x0125}, {0x0100, 0x0125}};
  for (const auto& c : cases) {
    g_queued.clear();
    g_standin_calls.clear();
    g_ram[0x156B] = 3;
    g_ram[0x156D] = (uint8_t)c.best, g_ram[0x156E] = (uint8_t)(c.best >> 8);
    g_ram[0x1567] = 0x34, g_ram[0x1568] = 0x12;
    enter(0x80F107, 2);
    EXPECT_EQ(g_ram[0x156D] | g_ram[0x156E] << 8, c.want) << c.best;
    ASSERT_EQ(g_standin_calls.size(), 1u);  // the best result's display
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].dp00, 0x1897);
    EXPECT_EQ(g_queued[0].dp02, 0x03CF);
    EXPECT_EQ(g_queued[0].dp0f, 0x20);
    // The digits of the best total: 293 ($125) or 512 ($200), leading places blank.
    const Bytes want = c.want == 0x0125 ? Bytes{0x26, 0xFF, 0xFF, 2, 9, 3, 0} : Bytes{0x26, 0xFF, 0xFF, 5, 1, 2, 0};
    EXPECT_EQ(Bytes(g_queued[0].record.begin(), g_queued[0].record.begin() + 7), want) << c.best;
  }
}

// The race screen's fixed texts ($80:A4DA, JSR): in order at $1882, $1886 (the segment's name),
// $1B24, then $185C and $1859 only in the second half, and the player's name plate at $1852 from
// $80:A598 + 15 x rider (75 on for the Stadium variant), each with attribute $20.
TEST_F(NativeFrameServices, RaceScreenTextsByHand) {
  const std::pair<uint16_t, uint8_t> strings[] = {{0xA58B, 0x01}, {0xA590 + 2, 0x02}, {0xA574, 0x03},
                                                  {0xA586, 0x04}, {0xA583, 0x05}, {0xA598 + 30, 0x06},
                                                  {0xA598 + 30 + 75, 0x07}};
  for (const bool stadium : {false, true}) {
    for (auto [at, tile] : strings) image.put(0x800000 | at, {0x11, tile});
    image.put8(0x81800C, stadium ? 1 : 0);
    boot();
    for (const uint8_t half : {0, 1}) {
      g_ram[0x10000] = 2, g_ram[0x10001] = 0;
      g_ram[0x7C] = 1, g_ram[0x7D] = half, g_ram[0x154F] = 2;
      enter(0x80A4DA, 2);
      std::vector<std::pair<uint16_t, uint8_t>> got;
      for (uint16_t rec = 2; rec != (g_ram[0x10000] | g_ram[0x10001] << 8);
           rec = (uint16_t)(g_ram[0x10000 + rec + 10] | g_ram[0x10000 + rec + 11] << 8)) {
        got.push_back({(uint16_t)(g_ram[0x10000 + rec] | g_ram[0x10000 + rec + 1] << 8), g_ram[0x10000 + rec + 12]});
        EXPECT_EQ(g_ram[0x10000 + rec + 13], 0x20);
      }
      std::vector<std::pair<uint16_t, uint8_t>> want = {{0x1882, 0x01}, {0x1886, 0x02}, {0x1B24, 0x03}};
      if (half) want.insert(want.end(), {{0x185C, 0x04}, {0x1859, 0x05}});
      want.push_back({0x1852, (uint8_t)(stadium ? 0x07 : 0x06)});
      EXPECT_EQ(got, want) << "stadium " << stadium << " half " << (int)half;
    }
  }
}

}  // namespace
