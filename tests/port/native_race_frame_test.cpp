// The race's frame: game mode 3's handler ($80:A9C1) against the game's bytes for it (with the
// alternate-frame work $80:AB46 rebuilt from its steps), every callee a logging stand-in on both
// sides, from one saved state: the calls in order with their return bytes, direct page and
// registers, then work RAM and the registers at the end. $80:AB46 runs in place in the
// hand-written handler, so its callees find S two bytes higher there. The call order is also
// checked against the handler's steps as listed by hand. Then the alternate-frame work and the
// riders' places worked by hand, through the routine table and through their bridges, and the
// lap's call of $81:CA37 in either engine.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "logging_standin.h"
#include "rider_differential_fixture.h"
#include "routine_standin.h"

namespace {

// The handler's callees: near ones return by RTS, long ones by RTL.
constexpr std::pair<uint32_t, int> kCallees[] = {
    {0x80AB34, 2}, {0x80C057, 2}, {0x80C74F, 2}, {0x80BB3A, 2}, {0x80F786, 2}, {0x80FBF5, 2}, {0x80AB59, 2},
    {0x80C57E, 2}, {0x80C19B, 2}, {0x80BD4F, 2}, {0x80CF32, 2}, {0x80BF03, 2}, {0x80C3E1, 2}, {0x80FE3A, 2},
    {0x80C776, 2}, {0x80C1F3, 2}, {0x80ABC7, 2}, {0x80FC5F, 2}, {0x80F92F, 2}, {0x80FD7E, 2}, {0x818A4D, 3},
    {0x80C997, 2}, {0x80C38B, 2}, {0x80C391, 2}, {0x80CA93, 2}, {0x80CE5D, 2}, {0x80BCBD, 2}, {0x80C290, 2},
    {0x80AA94, 2}, {0x80CD34, 2}, {0x80F755, 2}, {0x80AF3F, 2}, {0x80CF8B, 2}, {0x80C692, 3}, {0x81CA37, 3},
    {0x80B2DE, 2}, {0x80A66F, 3}, {0x80A76C, 3}, {0x80D12B, 3}, {0x8194B6, 3}, {0x819538, 3}, {0x81A1C8, 3},
    {0x828CF0, 3}, {0x828DC7, 3}, {0x829028, 3}, {0x81C724, 3}};
template <size_t... I>
void install_logging(std::index_sequence<I...>) {
  ((*native_routine_slot(kCallees[I].first) = kCallees[I].second == 3 ? logging_standin<kCallees[I].first, 3>
                                                                        : logging_standin<kCallees[I].first, 2>),
   ...);
}

bool frame_parity_callee(uint16_t a) { return a == 0xC997 || a == 0xC38B || a == 0xC391; }

struct LogEntry {
  uint16_t addr, s;
  uint8_t stacked[3];
  uint8_t bytes[22];  // direct page $00-$04, $0E-$11, X, Y and A as logged
};
std::vector<LogEntry> read_log(const std::vector<uint8_t>& wram) {
  std::vector<LogEntry> log;
  const uint16_t end = (uint16_t)(wram[kLog] | wram[kLog + 1] << 8);
  for (uint16_t off = 0; off < end; off += 32) {
    const uint8_t* e = wram.data() + kLog + 0x10 + off;
    LogEntry le{};
    le.addr = (uint16_t)(e[0] | e[1] << 8);
    le.s = (uint16_t)(e[2] | e[3] << 8);
    std::memcpy(le.stacked, e + 4, 3);
    std::memcpy(le.bytes, e + 7, sizeof le.bytes);
    log.push_back(le);
  }
  return log;
}

// The handler's state for one case.
struct FrameCase {
  const char* what;
  uint8_t extra_course, race_end, segment_half, lap_event, frame;
};

// The calls the handler's steps make for a case, each with its return bytes, listed by hand.
std::vector<std::pair<uint16_t, uint16_t>> expected_calls(const FrameCase& c) {
  std::vector<std::pair<uint16_t, uint16_t>> v = {{0xAB34, 0xA9C3}};
  for (int x = 7; x >= 0; x--) v.insert(v.end(), {{0xC057, 0xA9C8}, {0xC74F, 0xA9CB}});
  v.insert(v.end(), {{0xBB3A, 0xA9DB}, {0xF786, 0xA9DE}, {0xFBF5, 0xA9E1}});
  if (c.race_end) {
    v.insert(v.end(), {{0xAB59, 0xA9E8}, {0xC57E, 0xA9EB}});
  } else {
    v.push_back({0xC19B, 0xA9F1});
    if (c.segment_half) v.insert(v.end(), {{0xBD4F, 0xA9F8}, {0xCF32, 0xA9FB}, {0xBF03, 0xA9FE}});
    v.insert(v.end(), {{0xC3E1, 0xAA01}, {0xFE3A, 0xAA04}, {0xC776, 0xAA07}});
  }
  v.insert(v.end(), {{0xC1F3, 0xAA0A}, {0xABC7, 0xAA0D}, {0xFC5F, 0xAA10}, {0xF92F, 0xAA13}, {0xFD7E, 0xAA16},
                     {0x8A4D, 0xAA1A}});
  if (!(c.frame & 1)) v.push_back({0xC997, 0xAB4D});
  if ((c.frame & 3) == 1) v.insert(v.end(), {{0xC38B, 0xAB54}, {0xC391, 0xAB57}});
  v.insert(v.end(), {{0xCA93, 0xAA20}, {0xCE5D, 0xAA23}, {0xBCBD, 0xAA26}, {0xC290, 0xAA29}, {0xAA94, 0xAA2C},
                     {0xCD34, 0xAA2F}, {0xF755, 0xAA32}, {0xAF3F, 0xAA35}, {0xCF8B, 0xAA38}});
  if (c.lap_event) {
    v.insert(v.end(), {{0xC692, 0xAA42}, {0xCA37, 0xAA46}});
    if (c.race_end) v.push_back({0xB2DE, 0xAA5F});
  }
  v.insert(v.end(), {{0xA66F, 0xAA63}, {0xA76C, 0xAA67}, {0xD12B, 0xAA6B}, {0x94B6, 0xAA6F}, {0x9538, 0xAA73},
                     {0xA1C8, 0xAA77}, {0x8CF0, 0xAA7B}, {0x8DC7, 0xAA7F}, {0x9028, 0xAA83}, {0xC724, 0xAA87}});
  return v;
}

constexpr FrameCase kCases[] = {
    {"racing, pad copied, even frame", 0, 0, 0, 0, 0x00},
    {"extra course keeps the controls, frame 1 mod 4", 1, 0, 0, 0, 0x01},
    {"rivals in the field, frame 3 mod 4", 0, 0, 1, 0, 0x03},
    {"race over", 0, 1, 0, 0, 0x02},
    {"race over with the rivals byte set", 1, 2, 1, 0, 0x05},
    {"lap while racing", 0, 0, 1, 1, 0x07},
    {"lap after the race is over: the end block", 0, 2, 0, 1, 0x04},
};

struct NativeRaceFrame : RiderDifferentialFixture {
  const char* cart() const override { return "race_frame_game"; }
  void install_standins() override { install_logging(std::make_index_sequence<std::size(kCallees)>{}); }

  void set_case(const FrameCase& c) {
    memset(g_ram, 0, 0x20000);
    g_ram[0x0CD7] = c.extra_course;
    g_ram[0x84] = c.race_end;
    g_ram[0x7D] = c.segment_half;
    g_ram[0xAC] = c.lap_event;
    g_ram[0x63] = c.frame;
    g_ram[0x20] = 0xA5;   // pad 1's held buttons
    g_ram[0x017E] = 0x11;  // rider 0's controls before the frame
    g_ram[0x00] = 0x01, g_ram[0x01] = 0x02, g_ram[0x02] = 0x03, g_ram[0x03] = 0x04, g_ram[0x0F] = 0x66;
  }
  // The handler in the recompiled engine's form of the hand-written code: EngineMode 0, the
  // register file handed to the runtime for the call of $81:CA37.
  Regs run_native_recompiled(uint8_t a, uint8_t x, uint8_t y) {
    std::copy(saved.begin(), saved.end(), g_ram);
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    EngineMode = 0;
    native_regs_reset();
    NativeRegisterFile& r = NativeRegs;
    r.S = entry_s, r.D = 0, r.DB = 0x80, r.A = a, r.X = x, r.Y = y;
    r.fc = r.fz = r.fn = r.fv = 0;
    native_sep(0x30);
    native_80_A9C1();
    // Only the call of $81:CA37 went through the runtime, which ran the image's code there.
    EXPECT_GT(g_cpu.cycles, 0u);
    return {(uint8_t)r.A, r.X, r.Y, r.S, r.D, r.DB, r.fc, r.fz, r.fn, r.fv, r.fm, r.fx};
  }

  void check_case(const FrameCase& c, int engine) {
    SCOPED_TRACE(std::string(c.what) + (engine ? " (native engine)" : " (recompiled engine)"));
    set_case(c);
    save();
    const Regs g = run_game(0x80A9C1, 0x3C, 0x05, 0x9A);
    EXPECT_EQ(g.s, (uint16_t)(entry_s + 2));
    std::vector<uint8_t> gw(g_ram, g_ram + 0x20000);
    const Regs n = engine ? run_native([] { native_80_A9C1(); }, 0x3C, 0x05, 0x9A) : run_native_recompiled(0x3C, 0x05, 0x9A);
    std::vector<uint8_t> nw(g_ram, g_ram + 0x20000);

    // The game's calls are the steps' calls.
    const std::vector<LogEntry> gl = read_log(gw), nl = read_log(nw);
    const auto want = expected_calls(c);
    ASSERT_EQ(gl.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
      EXPECT_EQ(gl[k].addr, want[k].first) << k;
      EXPECT_EQ(gl[k].stacked[0] | gl[k].stacked[1] << 8, want[k].second) << std::hex << want[k].first;
    }
    // The hand-written handler's calls against the game's.
    ASSERT_EQ(nl.size(), gl.size());
    for (size_t k = 0; k < gl.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(nl[k].addr, gl[k].addr);
      const bool parity = frame_parity_callee(gl[k].addr);
      EXPECT_EQ(nl[k].s, (uint16_t)(gl[k].s + (parity ? 2 : 0))) << std::hex << gl[k].addr;
      EXPECT_EQ(nl[k].stacked[0], gl[k].stacked[0]);
      EXPECT_EQ(nl[k].stacked[1], gl[k].stacked[1]);
      if (!parity) EXPECT_EQ(nl[k].stacked[2], gl[k].stacked[2]);
      EXPECT_EQ(0, memcmp(nl[k].bytes, gl[k].bytes, sizeof gl[k].bytes)) << std::hex << gl[k].addr;
      if (parity) {  // compared above; the rest of work RAM must match byte for byte
        for (std::vector<uint8_t>* w : {&gw, &nw}) {
          uint8_t* e = w->data() + kLog + 0x10 + 32 * k;
          e[2] = e[3] = e[6] = 0;
        }
      }
    }
    std::fill(gw.begin() + 0x1F00, gw.begin() + entry_s + 1, 0);
    std::fill(nw.begin() + 0x1F00, nw.begin() + entry_s + 1, 0);
    if (gw != nw) {
      for (uint32_t at = 0; at < 0x20000; at++) ASSERT_EQ(nw[at], gw[at]) << std::hex << "WRAM $" << at;
    }
    compare_regs(n, g);

    // What the handler itself writes.
    EXPECT_EQ(nw[0x017E], c.extra_course ? 0x11 : 0xA5);
    EXPECT_EQ(nw[0xAC], 0);
    if (c.lap_event && c.race_end) {
      const LogEntry& b = nl[nl.size() - 11];  // the tile-block writer, before the ten displays
      EXPECT_EQ(b.addr, 0xB2DE);
      // Direct page $00-$03 and $0F as the tile-block writer finds them.
      EXPECT_EQ(b.bytes[0], 0x92);
      EXPECT_EQ(b.bytes[1], 0x18);
      EXPECT_EQ(b.bytes[2], 0x89);
      EXPECT_EQ(b.bytes[3], 0xAA);
      EXPECT_EQ(b.bytes[6], 0x24);
    } else {
      EXPECT_EQ(nw[0x00] | nw[0x01] << 8 | nw[0x02] << 16 | nw[0x03] << 24, 0x04030201);
      EXPECT_EQ(nw[0x0F], 0x66);
    }
  }
};

TEST_F(NativeRaceFrame, HandlerCallsItsPassesInTheGamesOrder) {
  for (const FrameCase& c : kCases) check_case(c, 1);
}

// A lap reaches $81:CA37 in either engine: directly in the native engine, through the runtime's
// call (the image's code at $81:CA37 here) in the recompiled one; everything else the same.
TEST_F(NativeRaceFrame, LapReachesTheLapGlyphInEitherEngine) {
  for (const FrameCase& c : kCases)
    if (c.lap_event) check_case(c, 0);
}

// ---- the alternate-frame work and the places, worked by hand ----

struct NativeRaceFrameHand : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    boot();
    *native_routine_slot(0x80C997) = routine_standin<0x80C997, 2>;
    *native_routine_slot(0x80C38B) = routine_standin<0x80C38B, 2>;
    *native_routine_slot(0x80C391) = routine_standin<0x80C391, 2>;
    memset(g_ram, 0, 0x20000);
  }
  void TearDown() override {
    g_standin_calls.clear();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // The routine through the routine table (native engine) or its bridge (recompiled engine),
  // entered with the return bytes $1234 at $1FF1-$1FF2.
  void run(uint32_t entry, bool bridged) {
    g_ram[0x1FF1] = 0x34, g_ram[0x1FF2] = 0x12;
    if (!bridged) {
      EngineMode = 1;
      native_regs_reset();
      NativeRegs.S = 0x1FF0, NativeRegs.D = 0, NativeRegs.DB = 0x80;
      NativeRegs.A = 0x5A3C, NativeRegs.X = 0x21, NativeRegs.Y = 0x43;
      native_sep(0x30);
      (*native_routine_slot(entry))();
      EXPECT_EQ(NativeRegs.S, 0x1FF2);
      return;
    }
    const NativeBridgeInfo* bridge = nullptr;
    for (const NativeBridgeInfo& b : native_bridge_list)
      if (b.address == entry) bridge = &b;
    ASSERT_NE(bridge, nullptr);
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0, g_cpu.M = g_cpu.Xf = 1, g_cpu.S = 0x1FF0, g_cpu.D = 0, g_cpu.DB = 0x80, g_cpu.PB = 0x80;
    g_cpu.A = 0x5A3C, g_cpu.X = 0x21, g_cpu.Y = 0x43;
    EXPECT_EQ(bridge->bridge(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.S, 0x1FF2);
  }
};

TEST_F(NativeRaceFrameHand, AlternateFrameWork) {
  struct Case {
    uint8_t frame;
    std::vector<std::pair<uint32_t, uint16_t>> calls;  // routine, return bytes
  };
  const Case cases[] = {
      {0x00, {{0x80C997, 0xAB4D}}},
      {0x01, {{0x80C38B, 0xAB54}, {0x80C391, 0xAB57}}},
      {0x02, {{0x80C997, 0xAB4D}}},
      {0x03, {}},
      {0xFD, {{0x80C38B, 0xAB54}, {0x80C391, 0xAB57}}},
      {0xFF, {}},
  };
  for (bool bridged : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.frame) + (bridged ? " bridged" : ""));
      memset(g_ram, 0, 0x2000);
      g_ram[0x63] = c.frame;
      g_standin_calls.clear();
      run(0x80AB46, bridged);
      ASSERT_EQ(g_standin_calls.size(), c.calls.size());
      for (size_t k = 0; k < c.calls.size(); k++) {
        EXPECT_EQ(g_standin_calls[k].addr, c.calls[k].first);
        EXPECT_EQ(g_standin_calls[k].s, 0x1FEE);  // one call deep below the routine's own
        EXPECT_EQ(g_standin_calls[k].stacked[0] | g_standin_calls[k].stacked[1] << 8, c.calls[k].second);
      }
    }
}

TEST_F(NativeRaceFrameHand, PlacesRankTheCoursePositions) {
  struct Case {
    const char* what;
    uint16_t pos[8];
    uint16_t place[8];
  };
  const Case cases[] = {
      {"eight level riders: the higher slot ahead", {500, 500, 500, 500, 500, 500, 500, 500}, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"unsigned: $8000 beats $7FFF", {0x7FFF, 0x8000, 0, 0, 0, 0, 0, 0}, {2, 1, 8, 7, 6, 5, 4, 3}},
      {"all apart", {100, 300, 200, 50, 400, 0, 250, 350}, {6, 3, 5, 7, 1, 8, 4, 2}},
      {"two pairs level", {10, 20, 10, 20, 0xFFFF, 5, 5, 30}, {6, 4, 5, 3, 1, 8, 7, 2}},
  };
  for (bool bridged : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bridged ? " bridged" : ""));
      memset(g_ram, 0, 0x2000);
      for (int i = 0; i < 8; i++) g_ram[0x085E + 2 * i] = (uint8_t)c.pos[i], g_ram[0x085F + 2 * i] = (uint8_t)(c.pos[i] >> 8);
      for (int i = 0; i < 8; i++) g_ram[0x086E + 2 * i] = 0xEE, g_ram[0x086F + 2 * i] = 0xEE;
      run(0x80CF5D, bridged);
      for (int i = 0; i < 8; i++) EXPECT_EQ(g_ram[0x086E + 2 * i] | g_ram[0x086F + 2 * i] << 8, c.place[i]) << i;
      EXPECT_EQ(g_ram[0x087E], 0);  // nothing beyond the eight places
    }
}

// Through the bridge (the recompiled engine's path) and through the routine table from one saved
// state: work RAM and the registers end the same.
TEST_F(NativeRaceFrameHand, BridgesEndAsTheRoutineTable) {
  struct Case {
    uint32_t entry;
    uint8_t frame;
    uint16_t pos[8];
  };
  const Case cases[] = {{0x80AB46, 0x00, {}}, {0x80AB46, 0x01, {}}, {0x80AB46, 0x03, {}},
                        {0x80CF5D, 0x02, {9, 0x8000, 9, 0x7FFF, 0, 0xFFFF, 9, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + " frame " + std::to_string(c.frame));
    memset(g_ram, 0, 0x20000);
    g_ram[0x63] = c.frame;
    for (int i = 0; i < 8; i++) g_ram[0x085E + 2 * i] = (uint8_t)c.pos[i], g_ram[0x085F + 2 * i] = (uint8_t)(c.pos[i] >> 8);
    const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
    run(c.entry, false);
    const NativeRegisterFile n = NativeRegs;
    const std::vector<uint8_t> native_wram(g_ram, g_ram + 0x20000);
    std::copy(saved.begin(), saved.end(), g_ram);
    run(c.entry, true);
    EXPECT_TRUE(std::equal(native_wram.begin(), native_wram.end(), g_ram));
    EXPECT_EQ(g_cpu.A, n.A);
    EXPECT_EQ(g_cpu.X, n.X);
    EXPECT_EQ(g_cpu.Y, n.Y);
    EXPECT_EQ(g_cpu.S, n.S);
    EXPECT_EQ(g_cpu.DB, n.DB);
    EXPECT_EQ(g_cpu.M, n.fm);
    EXPECT_EQ(g_cpu.Xf, n.fx);
    EXPECT_EQ(g_cpu.C, n.fc);
    EXPECT_EQ(g_cpu.Z, n.fz);
    EXPECT_EQ(g_cpu.N, n.fn);
  }
}

}  // namespace
