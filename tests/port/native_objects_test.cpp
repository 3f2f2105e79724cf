// The results screen's objects through the routine table with the stack check on, and through
// their bridges from CpuState. Tables sit in a synthetic image at the addresses the game reads;
// the expected values are worked by hand from the objects' state tables.
#include <algorithm>
#include <array>
#include <deque>
#include <tuple>

#include "game/native/objects/objects.h"
#include "native_riders_fixture.h"
#include "port/roster.h"
#include "routine_standin.h"

namespace {

// Scripted random bytes, and the return bytes of every call (the JSL's three, low byte first
// as they lie above S).
std::deque<uint8_t> g_random;
struct Logged {
  uint32_t addr;
  uint8_t a, x, y;
  uint8_t ret[3];
};
std::vector<Logged> g_log;

void log_call(uint32_t addr) {
  const uint16_t s = NativeRegs.S;
  g_log.push_back({addr, (uint8_t)NativeRegs.A, (uint8_t)NativeRegs.X, (uint8_t)NativeRegs.Y,
                   {g_ram[(uint16_t)(s + 1)], g_ram[(uint16_t)(s + 2)], g_ram[(uint16_t)(s + 3)]}});
}

uint32_t random_standin() {
  log_call(0x81A304);
  const uint8_t v = g_random.empty() ? 0 : g_random.front();
  if (!g_random.empty()) g_random.pop_front();
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v);
  return native_rtl();
}

int16_t word_at(uint16_t a) { return (int16_t)(g_ram[a] | g_ram[(uint16_t)(a + 1)] << 8); }

// The speed vector: s on the longer axis, s x shorter / longer on the other, each with its
// distance's sign; as signed bytes into the slot's speed fields.
uint32_t speeds_standin() {
  log_call(0x81A053);
  const uint8_t x = (uint8_t)NativeRegs.X, s = (uint8_t)NativeRegs.A;
  const int dx = (int16_t)(word_at(0x039F) - word_at((uint16_t)(0x027F + x)));
  const int dy = (int16_t)(word_at(0x03A1) - word_at((uint16_t)(0x028F + x)));
  const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  int vx = 0, vy = 0;
  if (s && (ax || ay)) {
    vx = ax >= ay ? s : s * ax / ay;
    vy = ay > ax ? s : s * ay / ax;
  }
  g_ram[0x029F + x] = (uint8_t)(dx < 0 ? -vx : vx);
  g_ram[0x02AF + x] = (uint8_t)(dy < 0 ? -vy : vy);
  return native_rtl();
}

// One axis step: the low nibble x 16 into the fraction, the high nibble (signed) and the carry
// into the position word.
template <uint16_t Speed, uint16_t Frac, uint16_t Pos, uint32_t Addr>
uint32_t axis_standin() {
  log_call(Addr);
  const uint8_t x = (uint8_t)NativeRegs.X, v = g_ram[Speed + x];
  const unsigned f = g_ram[Frac + x] + ((v << 4) & 0xFF);
  g_ram[Frac + x] = (uint8_t)f;
  const int w = (v >> 4) >= 8 ? (v >> 4) - 16 : (v >> 4);
  const uint16_t p = (uint16_t)(word_at((uint16_t)(Pos + x)) + w + (f >> 8));
  g_ram[Pos + x] = (uint8_t)p;
  g_ram[Pos + x + 1] = (uint8_t)(p >> 8);
  return native_rtl();
}

template <uint32_t Addr, int Pull>
uint32_t logger() {
  log_call(Addr);
  return Pull == 3 ? native_rtl() : native_rts();
}

// Find by type: Y = the highest slot whose type is A, $FE when none.
uint32_t find_type_standin() {
  log_call(0x819829);
  int y = 14;
  while (y >= 0 && g_ram[0x02FF + y] != (uint8_t)NativeRegs.A) y -= 2;
  NativeRegs.Y = (uint8_t)y;
  return native_rtl();
}

// The queued tilemap rows: VRAM word address and the tile bytes (attributes apart).
struct QueuedRow {
  uint16_t vram;
  std::vector<uint8_t> tiles;
  uint8_t attr;
};
std::vector<QueuedRow> queued_rows() {
  std::vector<QueuedRow> out;
  const uint16_t end = (uint16_t)(g_ram[0x10000] | g_ram[0x10001] << 8);
  for (uint32_t rec = 2; rec + 12 <= end;) {
    const uint8_t* r = g_ram + 0x10000 + rec;
    QueuedRow q{(uint16_t)(r[0] | r[1] << 8), {}, r[13]};
    const uint16_t bytes = (uint16_t)(r[8] | r[9] << 8);
    for (uint16_t k = 0; k < bytes; k += 2) q.tiles.push_back(r[12 + k]);
    out.push_back(q);
    rec += 12 + bytes;
  }
  return out;
}
const QueuedRow* row_at(const std::vector<QueuedRow>& rows, uint16_t vram) {
  for (const QueuedRow& q : rows)
    if (q.vram == vram) return &q;
  return nullptr;
}
int score() {
  int v = 0;
  for (int k = 0; k < 6; k++) v = 10 * v + g_ram[0x0CE5 + k];
  return v;
}

// Slot fields as the tests read them.
constexpr uint16_t kState = 0x030F, kPhase = 0x031F, kCount = 0x032F, kShown = 0x034F, kTimer = 0x036F,
                   kWait = 0x037F, kActive = 0x02EF, kType = 0x02FF;

struct NativeObjectsTest : NativeRidersFixture {
  void more_tables() override {
    // Sprite bases, one set-up routine for every type, behaviours and drawing routines.
    const uint16_t bases[10] = {0x0120, 0x0720, 0x0920, 0x0720, 0x0C20, 0x0A20, 0x0A20, 0x0720, 0x0120, 0x0B10};
    const uint16_t behaviours[10] = {0x9835, 0xBA4C, 0xBB80, 0xBCC1, 0xBDDC, 0xBF34, 0xBF34, 0xBFFC, 0xB95D, 0xB8E3};
    for (int t = 0; t < 10; t++) {
      image.put16(0x81AD67 + 2 * t, bases[t]);
      image.put16(0x81AD7B + 2 * t, t == 5 ? 0xB929 : 0x9828);  // type 5's set-up: a test's own
      image.put16(0x81AD8F + 2 * t, behaviours[t]);
      image.put16(0x81ADA3 + 2 * t, t ? 0x9E9F : 0x9DE4);
    }
    auto words = [&](uint32_t at, std::initializer_list<uint16_t> w) {
      int k = 0;
      for (uint16_t v : w) image.put16(at + 2 * k++, v);
    };
    words(0x819840, {0x984C, 0x98A0, 0x98B6, 0x98FF, 0x9926, 0x9A26});
    words(0x81BA57, {0xBA63, 0xBA8A, 0xBAC3, 0xBAE0, 0xBB23, 0xBB40});
    words(0x81BB8B, {0xBB97, 0xBBBE, 0xBBF7, 0xBC20, 0xBC60, 0xBC7F});
    words(0x81BCCC, {0xBCD8, 0xBCFF, 0xBD38, 0xBD57, 0xBD92, 0xBDAF});
    words(0x81BDE7, {0xBDF3, 0xBE1A, 0xBE53, 0xBE8E, 0xBED8, 0xBEF5});
    words(0x81BF3F, {0xBF4B, 0xBF72, 0xBF4B, 0xBF72, 0xBFB0, 0xBFCD});
    words(0x81C007, {0xC011, 0xC018, 0xC085, 0xC0F6, 0xC178});
    words(0x81B968, {0xB96C, 0xB9DB});
    words(0x81B8EE, {0xB8F4, 0xB929, 0xB928});
    words(0x8195FC, {0x9604, 0x9677, 0x96C2, 0x96F7});
    // Timing and frame tables of the states.
    image.put(0x81BABF, {0x20, 0x10, 1, 2});
    image.put(0x81BBF3, {0x10, 0x10, 1, 2});
    image.put(0x81BC58, {0x16, 0x1E, 0x16, 0x1E, 8, 9, 0x0A, 0x0B});
    image.put(0x81BD34, {0x0A, 0x0D, 1, 0});
    image.put(0x81BD8A, {8, 0x30, 8, 1, 6, 7, 6, 5});
    image.put(0x81BDD4, {0x80, 0x32, 0x0D, 0x21, 2, 2, 3, 4});
    image.put(0x81BE4F, {0x09, 0x33, 1, 2});
    image.put(0x81BED0, {0x0A, 5, 0x0A, 5, 8, 9, 0x0A, 9});
    image.put(0x81BF28, {9, 9, 4, 0x30, 3, 3, 0, 3, 4, 5, 4, 3});
    image.put(0x81BFA8, {0x10, 9, 0x10, 9, 2, 1, 3, 1});
    image.put(0x81BFF4, {0x16, 7, 7, 7, 4, 5, 6, 7});
    image.put(0x81BB17, {0x20, 0x20, 0x0E, 0x06, 0x0E, 0x06, 7, 8, 9, 0x0A, 0x0B, 0x0A});
    image.put(0x81BB76, {0x60, 0x30, 7, 0x47, 7, 3, 0, 4, 5, 4});
    image.put(0x81BCB3, {0x15, 0x15, 0x17, 0x0D, 7, 0x0D, 0x14, 5, 5, 5, 6, 5, 7, 5});
    image.put(0x81C1AA, {0, 6, 0, 6});
    // The spawning walks' own tables (frames, then delays): picked for the tests.
    image.put(0x81C07D, {0x20, 0x21, 0x22, 0x23, 0, 5, 6, 7});
    image.put(0x81C0EA, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0, 3, 3, 3, 3, 3});
    image.put(0x819DE0, {0, 2, 6, 4});
    // Puff offsets and switches by effect index: index 1 has no single puff.
    image.put(0x819476, {0x10, 0xFF, 0x08});
    image.put(0x819496, {0x04, 0x00, 0x02});
    image.put(0x819518, {0x00, 0x01, 0x01});
    // Two waypoints and the end mark; two cells of the picture.
    words(0x819C3F, {0x50, 0x48, 0x41, 0x57, 0x8000, 0});
    image.put(0x819B7F + 0x44, {0xFF, 0x05});
    // The results screen: bonus digits and hundreds by place, course labels, the time-over
    // text, two riders' name records (rider 2 of each set) and the winner figures of rider 1.
    image.put(0x80944A, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    image.put(0x809452, {0x00, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    image.put(0x80945A, {0x64, 0x3C, 0x32, 0x28, 0x1E, 0x14, 0x0A});
    image.put(0x8092B8, {0x22, 0xA0, 0xA1, 0xB0, 0xB1, 0x22, 0xA2, 0xA3, 0xB2, 0xB3});
    image.put(0x809462, {0x27, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6});
    image.put(0x80A598 + 30, {0x13, 0x41, 0x42, 0x43});
    image.put(0x80A598 + 0x4B + 30, {0x13, 0x51, 0x52, 0x53});
    image.put(0x819A06 + 8, {2, 2, 2, 5, 2, 2, 2, 2});
    image.put(0x81800C, {second_records});
    // The places routine as the recompiled engine meets it (the game's code, here a bare RTS).
    image.put(0x80CF5D, {0x60});
  }
  uint8_t second_records = 0;
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    g_random.clear();
    g_log.clear();
    *native_routine_slot(0x81A304) = random_standin;
    *native_routine_slot(0x81A053) = speeds_standin;
    *native_routine_slot(0x819FF7) = axis_standin<0x029F, 0x02BF, 0x027F, 0x819FF7>;
    *native_routine_slot(0x81A025) = axis_standin<0x02AF, 0x02CF, 0x028F, 0x81A025>;
    *native_routine_slot(0x819FCE) = logger<0x819FCE, 3>;
    *native_routine_slot(0x819A27) = logger<0x819A27, 3>;
    *native_routine_slot(0x819DE4) = logger<0x819DE4, 2>;
    *native_routine_slot(0x819E9F) = logger<0x819E9F, 2>;
    *native_routine_slot(0x80D16E) = logger<0x80D16E, 3>;
    *native_routine_slot(0x81A747) = logger<0x81A747, 3>;
    *native_routine_slot(0x80CF5D) = logger<0x80CF5D, 2>;
    *native_routine_slot(0x819829) = find_type_standin;
    g_ram[0x10000] = 2;  // the tile-block queue starts empty
  }
  uint8_t& f(uint16_t field, uint8_t slot) { return g_ram[field + slot]; }

  // An object of `type` in `slot`, made current.
  void object(uint8_t slot, uint8_t type, uint8_t state) {
    f(kActive, slot) = 1;
    f(kType, slot) = type;
    f(kState, slot) = state;
    g_ram[0x03A3] = slot;
  }
  // The routine through the routine table, data bank $81, X anything; S back by `pull`.
  void run81(uint32_t addr, int pull = 2, uint8_t y = 0, uint8_t x = 0x5A, uint8_t a = 0x20, uint8_t db = 0x81) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = db;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    NativeRegs.A = a;
    native_sep(0x30);
    ASSERT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
  }
  std::vector<Logged> logged(uint32_t addr) const {
    std::vector<Logged> out;
    for (const Logged& c : g_log)
      if (c.addr == addr) out.push_back(c);
    return out;
  }
  // (shown, state timer) after each of n calls with the state timer run out before each.
  std::vector<std::pair<int, int>> steps(uint32_t addr, uint8_t slot, int n) {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < n; k++) {
      f(kTimer, slot) = 0;
      run81(addr);
      out.push_back({f(kShown, slot), f(kTimer, slot)});
    }
    return out;
  }
};

using Steps = std::vector<std::pair<int, int>>;

TEST_F(NativeObjectsTest, IdleWaitsShowTheirIdleFrameThenStartTheirNextState) {
  // Waiting: only the idle frame, nothing else moves.
  object(4, 1, 0);
  f(kWait, 4) = 5;
  f(kShown, 4) = 7;
  run81(0x81BA63);
  EXPECT_EQ(f(kShown, 4), 0);
  EXPECT_EQ(f(kState, 4), 0);
  EXPECT_TRUE(g_log.empty());
  // Out of waiting: timer, a count of (random AND 3) + 1, phase 0, next state, its first frame.
  for (auto [random, count] : {std::pair{0x00, 1}, {0x07, 4}, {0x3E, 3}}) {
    g_log.clear();
    f(kState, 4) = 0;
    f(kWait, 4) = 0;
    f(kPhase, 4) = 3;
    g_random = {(uint8_t)random};
    run81(0x81BA63);
    EXPECT_EQ(f(kTimer, 4), 0x20);
    EXPECT_EQ(f(kCount, 4), count);
    EXPECT_EQ(f(kPhase, 4), 0);
    EXPECT_EQ(f(kState, 4), 1);
    EXPECT_EQ(f(kShown, 4), 1);
    ASSERT_EQ(logged(0x81A304).size(), 1u);
    const Logged c = logged(0x81A304)[0];
    EXPECT_EQ(std::vector<uint8_t>(c.ret, c.ret + 3), (std::vector<uint8_t>{0x73, 0xBA, 0x81}));
  }
  // BBF7 shows frame 9 both waiting and starting.
  object(2, 2, 2);
  f(kWait, 2) = 0;
  run81(0x81BBF7);
  EXPECT_EQ(f(kTimer, 2), 0x16);
  EXPECT_EQ(f(kShown, 2), 9);
  EXPECT_EQ(f(kState, 2), 3);
  EXPECT_EQ(logged(0x81A304).back().ret[0], 0x07);
}

TEST_F(NativeObjectsTest, FlipsAndCountedCyclesUseUpTheirRepeatsThenWaitAgain) {
  // BA8A, count 2: $10/2, $20/1, $10/2, then state 0 with a wait of (random AND $3F) + $40.
  object(6, 1, 1);
  f(kCount, 6) = 2;
  f(kPhase, 6) = 0;
  f(kWait, 6) = 0;
  g_random = {0xFF};
  EXPECT_EQ(steps(0x81BA8A, 6, 3), (Steps{{2, 0x10}, {1, 0x20}, {2, 0x10}}));
  f(kTimer, 6) = 0;
  run81(0x81BA8A);
  EXPECT_EQ(f(kState, 6), 0);
  EXPECT_EQ(f(kWait, 6), 0x3F + 0x40);
  EXPECT_EQ(logged(0x81A304).at(0).ret[0], 0xA8);
  // Nothing while the state timer runs.
  f(kState, 6) = 1;
  f(kTimer, 6) = 3;
  f(kShown, 6) = 0x55;
  run81(0x81BA8A);
  EXPECT_EQ(f(kShown, 6), 0x55);

  // BC20, count 1: frames 9, $0A, $0B with timers $1E, $16, $1E, then state 2.
  object(8, 2, 3);
  f(kCount, 8) = 1;
  f(kPhase, 8) = 0;
  g_random = {0x01};
  EXPECT_EQ(steps(0x81BC20, 8, 3), (Steps{{9, 0x1E}, {0x0A, 0x16}, {0x0B, 0x1E}}));
  f(kTimer, 8) = 0;
  run81(0x81BC20);
  EXPECT_EQ(f(kState, 8), 2);
  EXPECT_EQ(f(kWait, 8), 0x41);
  EXPECT_EQ(logged(0x81A304).back().ret[0], 0x41);

  // BD57 leaves at its first wrap to 0 whatever the count.
  object(10, 3, 3);
  f(kCount, 10) = 9;
  f(kPhase, 10) = 0;
  g_random = {0x00};
  EXPECT_EQ(steps(0x81BD57, 10, 3), (Steps{{7, 0x30}, {6, 8}, {5, 1}}));
  f(kTimer, 10) = 0;
  run81(0x81BD57);
  EXPECT_EQ(f(kState, 10), 2);
  EXPECT_EQ(f(kWait, 10), 0x40);
  EXPECT_EQ(f(kCount, 10), 9);

  // BE8E leaving: state 2, state timer $0A, frame 6 and a wait.
  object(12, 4, 3);
  f(kCount, 12) = 1;
  f(kPhase, 12) = 3;
  g_random = {0x05};
  EXPECT_EQ(steps(0x81BE8E, 12, 1), (Steps{{6, 0x0A}}));
  EXPECT_EQ(f(kState, 12), 2);
  EXPECT_EQ(f(kWait, 12), 0x45);
  // With a repeat left it shows phase 0's frame.
  f(kState, 12) = 3;
  f(kCount, 12) = 2;
  f(kPhase, 12) = 3;
  EXPECT_EQ(steps(0x81BE8E, 12, 1), (Steps{{8, 0x0A}}));
  EXPECT_EQ(f(kCount, 12), 1);
}

TEST_F(NativeObjectsTest, OpenCyclesAndOneWaySequences) {
  // BAE0 from phase 5 wraps to 0: state 2 and a wait.
  object(0, 1, 3);
  f(kPhase, 0) = 5;
  f(kShown, 0) = 0x0A;
  g_random = {0x10};
  steps(0x81BAE0, 0, 1);
  EXPECT_EQ(f(kPhase, 0), 0);
  EXPECT_EQ(f(kState, 0), 2);
  EXPECT_EQ(f(kWait, 0), 0x50);
  EXPECT_EQ(f(kShown, 0), 0x0A);
  // ... and from 1 it shows phase 2.
  f(kPhase, 0) = 1;
  EXPECT_EQ(steps(0x81BAE0, 0, 1), (Steps{{9, 0x0E}}));

  // BDAF from 3: phases 1, 2, 3, 1, ... for ever; BFCD from 3: 2, 3, 2, 3.
  object(2, 3, 5);
  f(kPhase, 2) = 3;
  EXPECT_EQ(steps(0x81BDAF, 2, 5), (Steps{{2, 0x32}, {3, 0x0D}, {4, 0x21}, {2, 0x32}, {3, 0x0D}}));
  EXPECT_EQ(f(kState, 2), 5);
  object(4, 5, 5);
  f(kPhase, 4) = 3;
  EXPECT_EQ(steps(0x81BFCD, 4, 4), (Steps{{6, 7}, {7, 7}, {6, 7}, {7, 7}}));
  // A cycle waits for its timer.
  f(kTimer, 4) = 1;
  f(kShown, 4) = 0;
  run81(0x81BFCD);
  EXPECT_EQ(f(kShown, 4), 0);

  // BB40 from phase 4: back to phase 1 with a random pause added to phase 1's time, frame 0.
  object(6, 1, 5);
  f(kPhase, 6) = 4;
  g_random = {0xC5};
  EXPECT_EQ(steps(0x81BB40, 6, 1), (Steps{{0, 0x05 + 0x30}}));
  EXPECT_EQ(f(kPhase, 6), 1);
  EXPECT_EQ(steps(0x81BB40, 6, 1), (Steps{{4, 7}}));

  // BC7F at its end: phase 0, a random timer, phase 0's frame.
  object(8, 2, 5);
  f(kPhase, 8) = 6;
  g_random = {0x02};
  EXPECT_EQ(steps(0x81BC7F, 8, 1), (Steps{{5, 0x42}}));
  EXPECT_EQ(f(kPhase, 8), 0);

  // BEF5 from phase 5: state 4 and a wait, the frame left as it was.
  object(10, 4, 5);
  f(kPhase, 10) = 5;
  f(kShown, 10) = 3;
  g_random = {0x3F};
  steps(0x81BEF5, 10, 1);
  EXPECT_EQ(f(kState, 10), 4);
  EXPECT_EQ(f(kWait, 10), 0x7F);
  EXPECT_EQ(f(kShown, 10), 3);

  // BE53 while its wait runs: the frame flips each time the state timer runs out.
  object(12, 4, 2);
  f(kWait, 12) = 9;
  f(kShown, 12) = 8;
  EXPECT_EQ(steps(0x81BE53, 12, 2), (Steps{{9, 0x0A}, {8, 0x0A}}));
  EXPECT_EQ(f(kState, 12), 2);
  // Wait over: timer 9, a count, phase 0, state 3, frame 8.
  f(kWait, 12) = 0;
  f(kTimer, 12) = 4;
  g_random = {0x02};
  run81(0x81BE53);
  EXPECT_EQ(std::make_tuple(f(kState, 12), f(kTimer, 12), f(kCount, 12), f(kPhase, 12), f(kShown, 12)),
            std::make_tuple(3, 9, 3, 0, 8));
}

TEST_F(NativeObjectsTest, WalkStopsAtA0AndSpawningWalkMakesItsChild) {
  // C178: a step every time the state timer runs out; frames 0 6 0 6 by phase.
  object(14, 7, 4);
  f(0x027F, 14) = 0x9D;
  f(0x0280, 14) = 0x00;
  f(kPhase, 14) = 0;
  EXPECT_EQ(steps(0x81C178, 14, 2), (Steps{{6, 4}, {0, 4}}));
  EXPECT_EQ(f(0x027F, 14), 0x9F);
  f(kTimer, 14) = 0;
  run81(0x81C178);
  EXPECT_EQ(f(0x027F, 14), 0xA0);
  EXPECT_EQ(f(kState, 14), 0);
  EXPECT_EQ(f(kTimer, 14), 0x40);
  EXPECT_EQ(f(kShown, 14), 6);
  // A running timer: the frame follows the phase only.
  f(kTimer, 14) = 2;
  run81(0x81C178);
  EXPECT_EQ(f(0x027F, 14), 0xA0);

  // C018 (limit 4): frames 1-3, a type-8 child at (x - $16, y - $1C) on frame 2 with phase 1 and
  // count 4; then state 4, timer 8, phase 0.
  memset(g_ram + 0x027F, 0, 0x130);
  object(2, 7, 1);
  g_ram[0x027F + 2] = 0x40;
  g_ram[0x028F + 2] = 0x10;  // y $0010: the child's y wraps below 0
  f(kPhase, 2) = 0;
  EXPECT_EQ(steps(0x81C018, 2, 3), (Steps{{0x21, 5}, {0x22, 6}, {0x23, 7}}));
  EXPECT_EQ(f(kActive, 14), 1);
  EXPECT_EQ(f(kType, 14), 8);
  EXPECT_EQ(word_at(0x027F + 14), 0x40 - 0x16);
  EXPECT_EQ((uint16_t)word_at(0x028F + 14), (uint16_t)(0x10 - 0x1C));
  EXPECT_EQ(f(kPhase, 14), 1);
  EXPECT_EQ(f(kCount, 14), 4);
  EXPECT_EQ(word_at(0x038F + 14), 0x0120);
  for (int s = 0; s < 14; s += 2) EXPECT_EQ(f(kActive, s), s == 2) << s;
  f(kTimer, 2) = 0;
  run81(0x81C018);
  EXPECT_EQ(std::make_tuple(f(kState, 2), f(kTimer, 2), f(kPhase, 2)), std::make_tuple(4, 8, 0));
}

TEST_F(NativeObjectsTest, DispatchersJumpByStateAndAnUnknownStateKeepsTheStack) {
  // Type 3's dispatcher at state 5 runs BDAF; its RTS is the dispatcher's.
  object(6, 3, 5);
  f(kPhase, 6) = 0;
  run81(0x81BCC1);
  EXPECT_EQ(f(kPhase, 6), 1);
  EXPECT_EQ(f(kShown, 6), 2);
  // A state past type 7's five-entry table: the word after it names no routine.
  native_unresolved_pending = 0;
  object(8, 7, 7);
  run81(0x81BFFC);
  EXPECT_EQ(native_unresolved_site, 0x81C004u);
}

// The state a set-up routine finds: DP $0E and the new slot's state, phase and timers.
std::vector<std::array<uint8_t, 5>> g_setup_seen;
uint32_t setup_standin() {
  const uint8_t n = g_ram[0x0E];
  g_setup_seen.push_back({n, g_ram[0x030F + n], g_ram[0x031F + n], g_ram[0x036F + n], g_ram[0x037F + n]});
  return native_rts();
}
// A behaviour that frees its slot.
uint32_t freeing_standin() {
  log_call(0x81B8F4);
  g_ram[0x02EF + g_ram[0x03A3]] = 0;
  return native_rts();
}

void speeds(uint8_t slot, uint16_t sx, uint16_t sy) {
  g_ram[0x029F + slot] = (uint8_t)sx;
  g_ram[0x02A0 + slot] = (uint8_t)(sx >> 8);
  g_ram[0x02AF + slot] = (uint8_t)sy;
  g_ram[0x02B0 + slot] = (uint8_t)(sy >> 8);
}
void put_word(uint16_t a, uint16_t v) {
  g_ram[a] = (uint8_t)v;
  g_ram[(uint16_t)(a + 1)] = (uint8_t)(v >> 8);
}

TEST_F(NativeObjectsTest, HeadingFollowsTheSpeedsOctant) {
  for (auto [sx, sy, heading] : {std::tuple{0x20, 0x20, 1}, {0x20, 0x10, 2}, {0x10, 0x20, 0}, {-0x20, -0x20, 5},
                                 {0x10, -0x80, 4}, {-0x40, 0x00, 6}}) {
    speeds(6, (uint16_t)sx, (uint16_t)sy);
    run81(0x819D71, 3, 0, 6);
    EXPECT_EQ(g_ram[0x02DF + 6], heading) << sx << " " << sy;
    EXPECT_EQ(NativeRegs.X, 6);
  }
}

TEST_F(NativeObjectsTest, MovementArrivesOnlyWhenBothAxesPassTheTarget) {
  auto place = [&](uint16_t x, uint16_t y, uint16_t tx, uint16_t ty) {
    put_word(0x027F + 4, x);
    put_word(0x028F + 4, y);
    put_word(0x039F, tx);
    put_word(0x03A1, ty);
  };
  // Four pixels short on both axes at 2 pixels a frame: two frames, the second snaps and arrives.
  place(0x40, 0x40, 0x44, 0x44);
  run81(0x819F3A, 3, 0x0C, 4);
  EXPECT_FALSE(NativeRegs.fc);
  EXPECT_EQ(word_at(0x027F + 4), 0x42);
  run81(0x819F3A, 3, 0x0C, 4);
  EXPECT_TRUE(NativeRegs.fc);
  EXPECT_EQ(std::make_pair(word_at(0x027F + 4), word_at(0x028F + 4)), (std::pair<int16_t, int16_t>(0x44, 0x44)));
  EXPECT_EQ(logged(0x81A053).at(0).ret[0], 0x3F);
  EXPECT_EQ(logged(0x81A053).at(0).ret[1], 0x9F);
  EXPECT_EQ(NativeRegs.X, 4);
  // Speed 0: both speeds 0, the X axis never counts.
  place(0x44, 0x44, 0x44, 0x44);
  for (int k = 0; k < 3; k++) {
    run81(0x819F3A, 3, 0x0C, 4, 0);
    EXPECT_FALSE(NativeRegs.fc);
  }
  // A target straight below: X speed 0, never arrives though the Y axis passes.
  place(0x40, 0x40, 0x40, 0x50);
  for (int k = 0; k < 12; k++) {
    run81(0x819F3A, 3, 0x0C, 4);
    EXPECT_FALSE(NativeRegs.fc) << k;
  }
  EXPECT_EQ(word_at(0x028F + 4), 0x50);
  // Option bit 0: away from the target; bit 1 asks for the facing.
  place(0x40, 0x40, 0x50, 0x40);
  g_log.clear();
  run81(0x819F3A, 3, 0x03, 4);
  EXPECT_EQ(word_at(0x029F + 4), -0x20);
  EXPECT_EQ(word_at(0x02AF + 4), 0);
  EXPECT_EQ(logged(0x819FCE).size(), 1u);
  EXPECT_TRUE(logged(0x819FF7).empty());
}

TEST_F(NativeObjectsTest, UpdateLoopCountsTimersAndSkipsTheDrawingOfAFreedSlot) {
  *native_routine_slot(0x81B8F4) = freeing_standin;
  object(12, 9, 0);  // frees itself
  f(kTimer, 12) = 3;
  f(kWait, 12) = 0;
  object(4, 3, 5);  // BDAF, drawn
  f(kTimer, 4) = 1;
  f(kWait, 4) = 7;
  f(kPhase, 4) = 1;
  run81(0x8197E8, 3);
  EXPECT_EQ(NativeRegs.DB, 0x81);
  EXPECT_EQ(f(kTimer, 12), 2);
  EXPECT_EQ(f(kWait, 12), 0);
  EXPECT_EQ(f(kActive, 12), 0);
  ASSERT_EQ(logged(0x81B8F4).size(), 1u);
  EXPECT_EQ(logged(0x81B8F4)[0].ret[0], 0x10);
  EXPECT_EQ(logged(0x81B8F4)[0].ret[1], 0x98);
  // Slot 4's timer reached 0 this frame, so its cycle stepped; its drawing call returns at $981E.
  EXPECT_EQ(f(kWait, 4), 6);
  EXPECT_EQ(f(kPhase, 4), 2);
  ASSERT_EQ(logged(0x819E9F).size(), 1u);
  EXPECT_EQ(logged(0x819E9F)[0].x, 4);
  EXPECT_EQ(logged(0x819E9F)[0].ret[0], 0x1E);
  EXPECT_EQ(logged(0x819E9F)[0].ret[1], 0x98);
  EXPECT_EQ(g_ram[0x03A3], 0);
  // A type whose behaviour word names no routine keeps the stack.
  g_log.clear();
  object(0, 3, 5);
  f(kType, 0) = 0x7F;
  run81(0x8197E8, 3);
  EXPECT_EQ(native_unresolved_site, 0x81981Cu);  // the drawing call's, after the behaviour's
}

TEST_F(NativeObjectsTest, SinglePuffRisesAndDisappearsAfterEightSteps) {
  g_ram[0x0116 + 4] = 1;
  g_ram[0x0106 + 4] = 0x50;
  g_ram[0x010E + 4] = 0x60;
  g_ram[0x011E + 4] = 0xA7;
  int draws = 0;
  for (int frame = 0; frame < 40 && g_ram[0x0116 + 4]; frame++) {
    g_ram[0x63] = (uint8_t)(frame + 1);
    memset(g_ram + 0x1610 + 8, 0, 4);
    run81(0x819555, 2, 4);
    if (g_ram[0x1610 + 8 + 2]) {
      draws++;
      EXPECT_NE(g_ram[0x1610 + 8 + 2], 0x9F);
      EXPECT_EQ(g_ram[0x1610 + 8 + 3], 0x2D);
      EXPECT_EQ(0xA7 - g_ram[0x1610 + 8 + 2], (frame + 1) / 4);
      EXPECT_EQ(g_ram[0x1610 + 8], 0x50 - (frame + 1) / 4);
    } else {
      EXPECT_EQ(frame, 31);
    }
  }
  EXPECT_EQ(g_ram[0x0116 + 4], 0);
  EXPECT_EQ(draws, 31);
  // Not drawn while rider 0 has fallen.
  g_ram[0x0116 + 4] = 1;
  g_ram[0x011E + 4] = 0xA7;
  g_ram[0x01CE] = 1;
  g_ram[0x63] = 1;
  memset(g_ram + 0x1610 + 8, 0, 4);
  run81(0x819555, 2, 4);
  EXPECT_EQ(g_ram[0x1610 + 8 + 2], 0);
}

TEST_F(NativeObjectsTest, PuffsStartInTheFirstFreeEffectSlot) {
  g_ram[0x0196] = 0x70;
  g_ram[0x01B6] = 0x90;
  // Index 0: the first free of 6, 4, 2 is 6.
  run81(0x819436, 3, 0, 9);
  EXPECT_EQ(NativeRegs.X, 9);
  EXPECT_EQ(NativeRegs.DB, 0x81);
  EXPECT_EQ(std::make_tuple(g_ram[0x0116 + 6], g_ram[0x0106 + 6], g_ram[0x010E + 6], g_ram[0x011E + 6]),
            std::make_tuple(1, 0x10 - 3 + 0x70, 4 - 3 + 0x90, 0xA7));
  // All three busy (slot 0 free): nothing; an offset with bit 7 set: nothing.
  g_ram[0x0116 + 2] = g_ram[0x0116 + 4] = 2;
  g_ram[0x0106 + 0] = 0x33;
  run81(0x819436, 3);
  EXPECT_EQ(g_ram[0x0116 + 0], 0);
  g_ram[0x0116 + 2] = 0;
  g_ram[0x1961] = 1;
  run81(0x819436, 3);
  EXPECT_EQ(g_ram[0x0116 + 2], 0);

  // Double puffs: the height addition's carry takes 2 off, else 3; only on every fourth frame.
  g_ram[0x0116 + 2] = 0;
  g_ram[0x0116 + 4] = g_ram[0x0116 + 6] = 1;
  g_ram[0x0CE0] = 1;
  g_ram[0x2C] = 0xFF;
  g_ram[0x2D] = 0x0C;
  g_ram[0x2E] = 0x01;
  g_ram[0x2F] = 0x05;
  g_ram[0x01B6] = 0xF8;
  g_ram[0x63] = 5;
  run81(0x8194B6, 3);
  EXPECT_EQ(g_ram[0x0116 + 2], 0);
  g_ram[0x63] = 8;
  run81(0x8194B6, 3);
  EXPECT_EQ(std::make_tuple(g_ram[0x0116 + 2], g_ram[0x011E + 2], g_ram[0x0106 + 2], g_ram[0x010E + 2],
                            g_ram[0x012E + 2], g_ram[0x0136 + 2]),
            std::make_tuple(2, 0xB2, 7 + 0x38, (0x0C + 0xF8 - 2) & 0xFF, 1 + 0x3C, 0x05 + 0xF8 - 3));
  g_ram[0x0116 + 2] = 0;
  g_ram[0x01B6] = 0x40;
  run81(0x8194B6, 3);
  EXPECT_EQ(g_ram[0x010E + 2], 0x0C + 0x40 - 3);
  // The switch of index 0 is off.
  g_ram[0x0116 + 2] = 0;
  g_ram[0x1961] = 0;
  run81(0x8194B6, 3);
  EXPECT_EQ(g_ram[0x0116 + 2], 0);
}

TEST_F(NativeObjectsTest, CreationTakesTheHighestFreeSlotAndFailsWhenAllEightLive) {
  *native_routine_slot(0x81B929) = setup_standin;
  put_word(0x00, 0x0123);
  put_word(0x02, 0x0045);
  memset(g_ram + 0x02EF, 0, 16);
  g_ram[0x02EF + 14] = 1;
  // Leftovers of an earlier object in slot 12.
  for (uint16_t fld : {0x030F, 0x031F, 0x032F, 0x034F, 0x035F, 0x036F, 0x037F, 0x029F, 0x02AF, 0x02BF, 0x02CF})
    put_word((uint16_t)(fld + 12), 0x5555);
  g_setup_seen.clear();
  run81(0x819788, 3, 5, 3);
  EXPECT_FALSE(NativeRegs.fc);
  EXPECT_EQ(NativeRegs.X, 3);
  ASSERT_EQ(g_setup_seen.size(), 1u);
  EXPECT_EQ(g_setup_seen[0], (std::array<uint8_t, 5>{12, 0, 0, 0, 0}));
  EXPECT_EQ(std::make_tuple(g_ram[0x02EF + 12], g_ram[0x02FF + 12], word_at(0x027F + 12), word_at(0x028F + 12),
                            word_at(0x038F + 12)),
            std::make_tuple(1, 5, 0x0123, 0x0045, 0x0A20));
  for (uint16_t fld : {0x030F, 0x031F, 0x032F, 0x034F, 0x035F, 0x036F, 0x037F, 0x029F, 0x02AF, 0x02BF, 0x02CF})
    EXPECT_EQ(word_at((uint16_t)(fld + 12)), 0) << std::hex << fld;
  // A ninth: carry set, nothing changed.
  for (int s = 0; s < 16; s += 2) g_ram[0x02EF + s] = 1;
  std::vector<uint8_t> before(g_ram + 0x0270, g_ram + 0x03B0);
  g_setup_seen.clear();
  run81(0x819788, 3, 5, 3);
  EXPECT_TRUE(NativeRegs.fc);
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0270, g_ram + 0x03B0), before);
  EXPECT_TRUE(g_setup_seen.empty());
  EXPECT_EQ(NativeRegs.X, 3);
}

TEST_F(NativeObjectsTest, FadeStepMovesToTheNextStateWhenItsCountEnds) {
  object(0, 0, 2);
  put_word(0x031F, 2);
  g_ram[0xA5] = 4;
  run81(0x819835);
  EXPECT_EQ(word_at(0x031F), 1);
  EXPECT_EQ(f(kState, 0), 2);
  ASSERT_EQ(logged(0x819A27).size(), 1u);
  const Logged fade = logged(0x819A27)[0];
  EXPECT_EQ(std::vector<uint8_t>(fade.ret, fade.ret + 3), (std::vector<uint8_t>{0xB9, 0x98, 0x81}));
  run81(0x819835);
  EXPECT_EQ(f(kState, 0), 3);
  for (uint16_t a = 0x1C02; a <= 0x1C16; a += 2) EXPECT_EQ((uint16_t)word_at(a), 0x6D69) << std::hex << a;
  EXPECT_EQ(word_at(0x1C18), 0);
  EXPECT_EQ(word_at(0x1C00), 0);
  EXPECT_EQ(std::make_tuple(g_ram[0x1915], g_ram[0xA5], g_ram[0x88], g_ram[0xB9]), std::make_tuple(1, 5, 0xC0, 6));
  EXPECT_TRUE(NativeRegs.fm);
}

TEST_F(NativeObjectsTest, PathFlightFliesItsWaypointsAndPaintsWhereItPasses) {
  *native_routine_slot(0x80B2D6) = logger<0x80B2D6, 3>;
  object(14, 0, 0);
  put_word(0x027F + 14, 0x40);
  put_word(0x028F + 14, 0x40);
  int frames = 0;
  while (f(kState, 14) == 0 && frames < 40) {
    run81(0x819835);
    frames++;
    if (frames == 8) EXPECT_EQ(word_at(0x031F + 14), 1);
  }
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(word_at(0x031F + 14), 0x0060);
  EXPECT_EQ(f(kState, 14), 1);
  EXPECT_EQ(std::make_pair(word_at(0x027F + 14), word_at(0x028F + 14)), (std::pair<int16_t, int16_t>(0x41, 0x57)));
  // Painted and headed on every frame but the last.
  EXPECT_EQ(logged(0x80B2D6).size(), 15u);
  EXPECT_EQ(g_ram[0x02DF + 14], 7);
  EXPECT_TRUE(NativeRegs.fm && NativeRegs.fx);
  // Off the screen's first 256 pixels nothing is painted.
  g_log.clear();
  f(kState, 14) = 0;
  put_word(0x031F + 14, 0);
  put_word(0x027F + 14, 0x140);
  run81(0x819835);
  EXPECT_TRUE(logged(0x80B2D6).empty());
}

TEST_F(NativeObjectsTest, PaintingQueuesThePictureTileUnderTheObject) {
  // Cell $44 holds $FF, cell $45 holds 5.
  for (auto [x, vram, tile] : {std::tuple{0x27, 0x1884, 0xFF}, {0x2D, 0x1885, 0xA5}}) {
    put_word(0x027F + 2, (uint16_t)x);  // column 4 or 5
    put_word(0x028F + 2, 0x13);  // y 19: row 2
    g_ram[0x10000] = 2;
    g_ram[0x10001] = 0;
    run81(0x819B5D, 3, 0, 2);
    EXPECT_EQ(NativeRegs.X, 2);
    // The queued record: VRAM $1885, one tile word (tile, attribute $1C).
    EXPECT_EQ(g_ram[0x10002] | g_ram[0x10003] << 8, vram);
    EXPECT_EQ(g_ram[0x1000A], 2);
    EXPECT_EQ(g_ram[0x1000E], tile);
    EXPECT_EQ(g_ram[0x1000F], 0x1C);
    EXPECT_EQ(g_ram[0x03A5], 0x11);
  }
}

TEST_F(NativeObjectsTest, DebrisVerticalStepIsTheAxisStepEightBytesOn) {
  run81(0x80D169, 3, 0, 2);
  ASSERT_EQ(logged(0x80D16E).size(), 1u);
  EXPECT_EQ(logged(0x80D16E)[0].x, 10);
}

TEST_F(NativeObjectsTest, BridgesRunTheRoutinesFromCpuState) {
  // Idle wait (95 cycles): out of waiting with random byte 2.
  g_ram[0x03A3] = 2;
  g_random = {0x02};
  EXPECT_EQ(bridge(bridge_81_BA63, 0), 95u);
  EXPECT_EQ(std::make_tuple(f(kState, 2), f(kCount, 2), f(kTimer, 2), f(kShown, 2)), std::make_tuple(1, 3, 0x20, 1));
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  // Walk (35 cycles).
  g_ram[0x03A3] = 4;
  g_ram[0x027F + 4] = 0x10;
  EXPECT_EQ(bridge(bridge_81_C178, 0), 35u);
  EXPECT_EQ(std::make_tuple(g_ram[0x027F + 4], f(kPhase, 4), f(kShown, 4)), std::make_tuple(0x11, 1, 6));
  // Heading (120 cycles), entered with the slot in X; RTL.
  speeds(6, 0x20, 0x10);
  EXPECT_EQ(bridge(bridge_81_9D71, 6), 120u);
  EXPECT_EQ(g_ram[0x02DF + 6], 2);
  EXPECT_EQ(g_cpu.S, 0x1FF3);
  // Single puff (70 cycles).
  g_ram[0x0196] = 0x20;
  g_ram[0x01B6] = 0x30;
  EXPECT_EQ(bridge(bridge_81_9436, 0x11), 70u);
  EXPECT_EQ(g_ram[0x0116 + 6], 1);
  EXPECT_EQ(g_cpu.X, 0x11);
  EXPECT_EQ(g_cpu.DB, 0x80);
}

TEST_F(NativeObjectsTest, ResultsSetUpWithoutTheFieldKeepsTheBestLapAndShowsTheCourse) {
  g_ram[0x7C] = 1;
  g_ram[0x083A] = 1;
  g_ram[0x083B] = 0x23;
  g_ram[0x083C] = 0x45;
  run81(0x80924C, 2, 0, 0, 0, 0x80);
  EXPECT_EQ(std::make_tuple(g_ram[0x0840], g_ram[0x0841], g_ram[0x0842]), std::make_tuple(1, 0x23, 0x45));
  EXPECT_EQ(word_at(0x8A), 0x0708);
  const auto rows = queued_rows();
  ASSERT_NE(row_at(rows, 0x1893), nullptr);
  EXPECT_EQ(row_at(rows, 0x1893)->tiles, (std::vector<uint8_t>{0xA2, 0xA3}));
  ASSERT_NE(row_at(rows, 0x18B3), nullptr);
  EXPECT_EQ(row_at(rows, 0x18B3)->tiles, (std::vector<uint8_t>{0xB2, 0xB3}));
  EXPECT_EQ(row_at(rows, 0x1893)->attr, 0x20);
  EXPECT_EQ(std::make_tuple(g_ram[0x88], g_ram[0xA6], g_ram[0xA4]), std::make_tuple(0x40, 0xFC, 4));
  ASSERT_EQ(logged(0x81A747).size(), 1u);
  EXPECT_EQ(logged(0x81A747)[0].a, 0);
  EXPECT_TRUE(logged(0x80CF5D).empty());
}

TEST_F(NativeObjectsTest, ResultsSetUpWithTheFieldDrawsTheScreenAndThePlaceBonus) {
  g_ram[0x7D] = 1;
  g_ram[0x7C] = 2;
  g_ram[0x154F] = 2;
  g_ram[0x086E] = 3;
  put_word(0x085E, 0x0123);
  g_ram[0x1915] = 4;
  run81(0x80924C, 2, 0, 0, 0, 0x80);
  ASSERT_FALSE(sounds().empty());
  EXPECT_EQ(sounds()[0], 0x03);
  EXPECT_EQ(std::make_tuple(g_ram[0x1900], g_ram[0x1905], g_ram[0x1915], g_ram[0x1E0C]), std::make_tuple(1, 6, 5, 1));
  const auto rows = queued_rows();
  // The rider's name record ($80:A598 + 2 x 15), the course's big digits, the place blocks.
  ASSERT_NE(row_at(rows, 0x1844), nullptr);
  EXPECT_EQ(row_at(rows, 0x1844)->tiles, (std::vector<uint8_t>{0x41, 0x42, 0x43}));
  ASSERT_NE(row_at(rows, 0x1854), nullptr);
  EXPECT_EQ(row_at(rows, 0x1854)->tiles, (std::vector<uint8_t>{0x64, 0x65}));
  EXPECT_NE(row_at(rows, 0x1858), nullptr);
  ASSERT_NE(row_at(rows, 0x1A08), nullptr);
  EXPECT_EQ(row_at(rows, 0x1A08)->attr, 0x24);
  EXPECT_EQ(row_at(rows, 0x1A04), nullptr);
  EXPECT_EQ(logged(0x80CF5D).size(), 1u);
  // Third place: 5,000 points to count, shown as _5000; DP $BA = 50 hundreds.
  ASSERT_NE(row_at(rows, 0x1A17), nullptr);
  EXPECT_EQ(row_at(rows, 0x1A17)->tiles, (std::vector<uint8_t>{0xFF, 5, 0, 0, 0}));
  EXPECT_EQ(row_at(rows, 0x1A17 + 0x20)->tiles, (std::vector<uint8_t>{0xFF, 0x15, 0x10, 0x10, 0x10}));
  EXPECT_EQ(g_ram[0xBA], 50);

  // A race that ended by time: the time-over text, no bonus row.
  g_ram[0x10000] = 2;
  g_ram[0x10001] = 0;
  put_word(0x085E, 0);
  g_ram[0x086E] = 9;
  g_ram[0xBA] = 0;
  run81(0x80924C, 2, 0, 0, 0, 0x80);
  const auto late = queued_rows();
  ASSERT_NE(row_at(late, 0x1A04), nullptr);
  EXPECT_EQ(row_at(late, 0x1A04)->tiles, (std::vector<uint8_t>{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}));
  EXPECT_EQ(row_at(late, 0x1A04)->attr, 0x24);
  EXPECT_EQ(row_at(late, 0x1858), nullptr);
  EXPECT_EQ(row_at(late, 0x1A17), nullptr);
  EXPECT_EQ(g_ram[0xBA], 0);
}

struct NativeObjectsSecondRecordsTest : NativeObjectsTest {
  NativeObjectsSecondRecordsTest() { second_records = 1; }
};

TEST_F(NativeObjectsSecondRecordsTest, TheImagesFlagPicksTheSecondRecordSet) {
  g_ram[0x7D] = 1;
  g_ram[0x154F] = 2;
  run81(0x80924C, 2, 0, 0, 0, 0x80);
  const auto rows = queued_rows();
  ASSERT_NE(row_at(rows, 0x1844), nullptr);
  EXPECT_EQ(row_at(rows, 0x1844)->tiles, (std::vector<uint8_t>{0x51, 0x52, 0x53}));
  EXPECT_EQ(port_rider_data_address(1, 2, 0xA601), 0x80A601u);
}

TEST_F(NativeObjectsTest, PlaceRedrawAddsThePlaceBonusToTheScore) {
  for (auto [place, position, added] : {std::tuple{1, 1, 10000}, {2, 1, 6000}, {3, 1, 5000}, {4, 1, 4000},
                                        {5, 1, 3000}, {6, 1, 2000}, {7, 1, 1000}, {8, 1, 0}, {0, 0, 0}}) {
    memset(g_ram + 0x0CE5, 0, 6);
    g_ram[0x0CE5 + 2] = 1;  // 1,000 to start
    g_ram[0x10000] = 2;
    g_ram[0x10001] = 0;
    g_ram[0x086E] = (uint8_t)place;
    put_word(0x085E, (uint16_t)position);
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x80;
    native_sep(0x10);
    native_rep(0x20);
    ASSERT_EQ(native_dispatch(0x809608), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
    EXPECT_TRUE(NativeRegs.fm);
    EXPECT_EQ(score(), 1000 + added) << place;
    const auto rows = queued_rows();
    EXPECT_NE(row_at(rows, position ? 0x1A08 : 0x1A04), nullptr) << place;
    ASSERT_NE(row_at(rows, 0x1A17), nullptr);
    if (place == 8 || place == 0)
      EXPECT_EQ(row_at(rows, 0x1A17)->tiles, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(row_at(rows, 0x1A17)->attr, 0x20);
    ASSERT_NE(row_at(rows, 0x1B16), nullptr);
    EXPECT_EQ(sounds().back(), 0x43);
  }
}

TEST_F(NativeObjectsTest, ValueRedrawAddsTenTimesTheValue) {
  memset(g_ram + 0x0CE5, 0, 6);
  put_word(0x156D, 1234);
  EngineMode = 1;
  native_regs_reset();
  NativeRegs.S = 0x1FF0;
  NativeRegs.DB = 0x80;
  native_sep(0x10);
  native_rep(0x20);
  ASSERT_EQ(native_dispatch(0x8096E0), 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF2);
  EXPECT_EQ(score(), 12340);
  const auto rows = queued_rows();
  ASSERT_NE(row_at(rows, 0x1AB6), nullptr);
  EXPECT_EQ(row_at(rows, 0x1AB6)->tiles, (std::vector<uint8_t>{0xFF, 1, 2, 3, 4, 0}));
}

TEST_F(NativeObjectsTest, BonusCountAddsAHundredEveryFourFramesThenBringsOnTheWinner) {
  object(0, 0, 4);
  object(6, 7, 1);
  object(10, 5, 0);
  g_ram[0x03A3] = 0;
  g_ram[0xBA] = 3;
  g_ram[0x88] = 0;
  g_ram[0x154F] = 1;
  g_ram[0x086E + 2 * 3] = 1;  // rider 3 won
  memset(g_ram + 0x0CE5, 0, 6);
  // The row buffer as the bonus display left it: header $25, the two zeros at its end.
  const uint8_t left_row[11] = {0x25, 0xFF, 0x03, 0x00, 0x00, 0x00, 0xFF, 0x13, 0x10, 0x10, 0x10};
  memcpy(g_ram + 0x03CF, left_row, 11);
  std::vector<int> steps;
  for (int frame = 1; frame <= 13; frame++) {
    const size_t before = sounds().size();
    g_ram[0x10000] = 2;
    g_ram[0x10001] = 0;
    run81(0x819835);
    if (sounds().size() > before) {
      steps.push_back(frame);
      EXPECT_EQ(sounds().back(), 0x44);
      const auto rows = queued_rows();
      ASSERT_NE(row_at(rows, 0x1CB6), nullptr);
      EXPECT_EQ(row_at(rows, 0x1CB6)->attr, 0x28);
      const uint8_t left = g_ram[0xBA];
      EXPECT_EQ(row_at(rows, 0x1CB6)->tiles,
                left ? (std::vector<uint8_t>{0xFF, 0xFF, left, 0, 0}) : (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0}));
      EXPECT_EQ(score(), 100 * (3 - left));
    }
    if (frame < 13) EXPECT_EQ(f(kState, 0), 4) << frame;
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 5, 9}));
  // Frame 13: the winner's figure (type $81:9A06[8 + 3] = 5 in slot 10) and the walker.
  EXPECT_EQ(f(kState, 0), 5);
  EXPECT_EQ(std::make_tuple(f(kState, 6), f(kTimer, 6)), std::make_tuple(3, 0x10));
  EXPECT_EQ(std::make_tuple(f(kState, 10), f(kTimer, 10), f(kWait, 10)), std::make_tuple(4, 0xFF, 0xFF));
  EXPECT_EQ(g_ram[0x88], 0xFF);
  ASSERT_EQ(logged(0x819829).size(), 2u);
  EXPECT_EQ(logged(0x819829)[0].a, 7);
  EXPECT_EQ(logged(0x819829)[1].a, 5);
}

TEST_F(NativeObjectsTest, CelebrationLaunchesInTheEvenBlocksOrOnceFromFourthPlace) {
  *native_routine_slot(0x81B8F4) = freeing_standin;
  for (auto [place, expect] :
       {std::pair{1, std::vector<int>{1, 34, 67, 100, 133, 166, 199, 232, 512, 545, 578}}, {4, std::vector<int>{1}}}) {
    memset(g_ram + 0x027F, 0, 0x130);
    put_word(0x8A, 0);
    g_ram[0x086E] = (uint8_t)place;
    object(0, 8, 1);
    g_random.clear();
    for (int k = 0; k < 40; k++) g_random.insert(g_random.end(), {0x41, 0x80, 0xFF});
    g_log.clear();
    g_rider_calls.clear();
    std::vector<int> launches;
    for (int frame = 1; frame <= 600; frame++) {
      const uint8_t before = f(0x033F, 0);
      run81(0x8197E8, 3);
      if (f(0x033F, 0) != before) {
        launches.push_back(frame);
        // The new object: type 9 in the highest free slot, at x $40, y $D0, speed byte $C5.
        EXPECT_EQ(f(kType, 14), 9);
        EXPECT_EQ(std::make_tuple(f(0x027F, 14), f(0x028F, 14), f(0x02AF, 14)), std::make_tuple(0x40, 0xD0, 0xC5));
        EXPECT_EQ(f(kTimer, 0), 0x21);
      }
    }
    EXPECT_EQ(launches, expect) << place;
    const std::vector<uint8_t> s = sounds();
    EXPECT_EQ(std::count(s.begin(), s.end(), 0x48), (long)expect.size());
    EXPECT_EQ(std::count(s.begin(), s.end(), 0x2B), place < 4 ? 1 : 0);
  }
}

TEST_F(NativeObjectsTest, UpdateLoopRunsFourFiguresFor150Frames) {
  // One figure each of types 1-4 (slots 6, 4, 2, 0, run in that order) from state 0 with no
  // wait; random bytes (3 + $47k) mod 256 in the order the figures ask for them. Each figure
  // idles into its flip state with a count of (byte AND 3) + 1 and flips until the count runs
  // out, then waits (byte AND $3F) + $40 frames. Listed by hand from the family tables:
  // frame, state, shown frame after each change.
  using Events = std::vector<std::tuple<int, int, int>>;
  const std::pair<uint8_t, Events> expect[4] = {
      {6, {{1, 1, 1}, {33, 1, 2}, {49, 1, 1}, {81, 1, 2}, {97, 1, 1}, {129, 1, 2}, {145, 1, 1}}},
      {4, {{1, 1, 1}, {17, 1, 2}, {33, 1, 1}, {49, 1, 2}, {65, 1, 1}, {81, 1, 2}, {97, 0, 2}, {98, 0, 0}}},
      {2, {{1, 1, 1}, {11, 1, 0}, {24, 1, 1}, {34, 1, 0}, {47, 0, 0}, {142, 1, 1}}},
      {0, {{1, 1, 1}, {10, 1, 2}, {61, 0, 2}, {62, 0, 0}}}};
  for (int t = 1; t <= 4; t++) object((uint8_t)(8 - 2 * t), (uint8_t)t, 0);
  for (int k = 0; k < 40; k++) g_random.push_back((uint8_t)(3 + 0x47 * k));
  Events seen[4];
  for (int frame = 1; frame <= 150; frame++) {
    uint8_t before[4][2];
    for (int i = 0; i < 4; i++) before[i][0] = f(kState, expect[i].first), before[i][1] = f(kShown, expect[i].first);
    run81(0x8197E8, 3);
    for (int i = 0; i < 4; i++) {
      const uint8_t s = expect[i].first;
      if (f(kState, s) != before[i][0] || f(kShown, s) != before[i][1]) seen[i].push_back({frame, f(kState, s), f(kShown, s)});
    }
  }
  for (int i = 0; i < 4; i++) EXPECT_EQ(seen[i], expect[i].second) << "type " << i + 1;
  EXPECT_EQ(g_random.size(), 40u - 8u);
  // Every figure drawn every frame, returning to $81:981E.
  const auto draws = logged(0x819E9F);
  ASSERT_EQ(draws.size(), 600u);
  EXPECT_EQ(std::count_if(draws.begin(), draws.end(), [](const Logged& c) { return c.ret[0] == 0x1E && c.ret[1] == 0x98; }),
            600);
  // The random byte's JSL of each idle state returns to its own place.
  std::vector<uint8_t> rets;
  for (const Logged& c : logged(0x81A304)) rets.push_back(c.ret[0]);
  EXPECT_EQ(std::vector<uint8_t>(rets.begin(), rets.begin() + 4), (std::vector<uint8_t>{0x73, 0xA7, 0xE8, 0x03}));
}

TEST_F(NativeObjectsTest, ResultsBridgesRunFromCpuState) {
  // The bonus count waiting (15 cycles).
  g_ram[0x88] = 2;
  EXPECT_EQ(bridge(bridge_81_9926, 0), 15u);
  EXPECT_EQ(g_ram[0x88], 1);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  // The set-up with the field (9,000 cycles, and 6 for the places routine's RTS that the
  // interpreter runs as the game's code): the score row is queued.
  g_ram[0x7D] = 1;
  EXPECT_EQ(bridge(bridge_80_924C, 0), 9000u + 6u);
  EXPECT_NE(row_at(queued_rows(), 0x1B16), nullptr);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

}  // namespace
