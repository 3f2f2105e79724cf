// The frame machinery's shared services through the routine table (the native engine's path) and
// their bridges (the recompiled engine's), with results worked by hand from their descriptions:
// the broadcast clock's text record, the sound-effect request's ring, the decimal add, the split
// into tens and the random byte's sum.
#include "game/native/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "port/race_options.h"
#include "port/settings.h"
#include "routine_standin.h"
#include "console/audio/apu.h"
#include "console/video/ppu.h"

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
                        0x81A304u, 0x82862Cu}) {
    bool found = false;
    for (const NativeRoutineInfo& r : native_routine_list) {
      if (r.address != addr) continue;
      found = true;
      EXPECT_EQ(r.built, 1) << std::hex << addr;
    }
    EXPECT_TRUE(found) << std::hex << addr;
  }
}
}  // namespace
