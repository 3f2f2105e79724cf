// The script command dispatcher at $00:F850 at its four widths and its twin $80:F850 (M1X1),
// entered by a JSR with the command number in A and the racer slot in X, against the
// interpreter. The image's handlers store Y (twice the command number) at dp $C0 + X; numbers
// past the table reach an unlisted routine at $F900 that stores Y at dp $E0 + X.
#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "gen_entries.h"
#include "port/routine_standin.h"
#include "road_fixture.h"
#include "src/gen/kit/kit.h"

namespace {
constexpr uint8_t kSlot = 3;

RoadEntry command(uint32_t key, int m, int x, uint16_t a, uint16_t d = 0) {
  const std::string what = "key $" + std::to_string(key >> 16) + " M" + std::to_string(m) + "X" + std::to_string(x) +
                           " A=" + std::to_string(a) + " D=" + std::to_string(d);
  RoadEntry e{what, key, (uint8_t)m, (uint8_t)x, a, kSlot, 0x5555, d, (uint8_t)(key >> 16), 0, {}};
  // With D off page 0 the handler address goes elsewhere while the jump still reads $0000: it
  // holds $F900 there.
  if (d) e.setup = [](SnesConsole*) { g_ram[0] = 0x00, g_ram[1] = 0xF9; };
  return e;
}

const uint16_t kNumbers[] = {0, 4, 15, 16, 17, 25, 26, 27, 127, 128};

using ScriptDispatch = RoadFixture;

TEST_F(ScriptDispatch, EveryWidthEndsAsInTheInterpreter) {
  std::vector<RoadEntry> cases;
  for (int m = 0; m < 2; ++m)
    for (int x = 0; x < 2; ++x)
      for (uint16_t n : kNumbers) cases.push_back(command(0x00F850, m, x, n));
  for (uint16_t n : kNumbers) cases.push_back(command(0x80F850, 1, 1, n));
  cases.push_back(command(0x00F850, 1, 0, 0x0202));      // B goes into Y: the read lies $200 further
  cases.push_back(command(0x00F850, 1, 1, 5, 0x0101));   // D off its page: the jump follows $0000
  cases.push_back(command(0x00F850, 0, 0, 5, 0x0100));   // D on another page
  for (const RoadEntry& k : cases) {
    const RoadEnd interp = run(k, false);
    const RoadEnd body = run(k, true);
    EXPECT_EQ(road_bodies_entered(k.routine), 1) << k.what << ": the body did not run";
    road_expect_same(interp, body, k.what);
  }
}

// What the handler receives, worked by hand from the table in the image: its address in $00/$01,
// Y = 2n (its low byte with 8-bit index registers), C the bit shifted out; the 16-bit variants
// also leave the low byte of entry n + 1 at $02.
TEST_F(ScriptDispatch, TheHandlerGetsItsAddressAndTwiceTheNumber) {
  struct Want {
    uint16_t n;
    uint16_t handler;
    uint8_t next_low;  // low byte of the word after entry n
  };
  const Want wants[] = {{0, 0xFC53, 0x53}, {4, 0xF940, 0x52}, {16, 0xFBA9, 0x0E}, {25, 0xF940, 0x7A},
                        {26, 0xF97A, 0x00}};
  for (int m = 0; m < 2; ++m) {
    for (int x = 0; x < 2; ++x) {
      for (const Want& w : wants) {
        const RoadEntry k = command(0x00F850, m, x, w.n);
        const RoadEnd e = run(k, true);
        EXPECT_EQ(e.ram[0], (uint8_t)w.handler) << k.what;
        EXPECT_EQ(e.ram[1], (uint8_t)(w.handler >> 8)) << k.what;
        if (m == 0) {
          EXPECT_EQ(e.ram[2], w.next_low) << k.what;
        }
        EXPECT_EQ(e.y, 2 * w.n) << k.what;
        EXPECT_EQ(e.ram[0xC0 + kSlot], (uint8_t)(2 * w.n)) << k.what;
        EXPECT_EQ(e.flags[0], 0) << k.what << ": C";
        EXPECT_EQ(e.x, kSlot) << k.what;
      }
    }
  }
  // 128 with an 8-bit accumulator: bit 7 goes into C and entry 0 is taken.
  const RoadEnd e = run(command(0x00F850, 1, 1, 128), true);
  EXPECT_EQ(e.ram[0] | e.ram[1] << 8, 0xFC53);
  EXPECT_EQ(e.y, 0);
  EXPECT_EQ(e.flags[0], 1);
  // D = $0101: the handler address lands at $0101/$0102 and the jump follows the word at $0000
  // to the unlisted routine, whose store goes to D + $E0 + X. Against D = $0100 each of the three
  // direct-page stores costs one cycle more.
  const RoadEnd off = run(command(0x00F850, 1, 1, 5, 0x0101), true);
  EXPECT_EQ(off.ram[0x101] | off.ram[0x102] << 8, 0xF952);
  EXPECT_EQ(off.ram[0x101 + 0xE0 + kSlot], 10);
  EXPECT_EQ(off.cycles - run(command(0x00F850, 1, 1, 5, 0x0100), true).cycles, 3u);
  // Past the table: 27 and 127 reach the unlisted routine, which stores Y at $E0 + X.
  for (uint16_t n : {27, 127}) {
    const RoadEnd past = run(command(0x00F850, 1, 1, n), true);
    EXPECT_EQ(past.ram[0] | past.ram[1] << 8, 0xF900) << n;
    EXPECT_EQ(past.ram[0xE0 + kSlot], (uint8_t)(2 * n)) << n;
  }
}

// M1X1, D = 0: 23 cycles for n 0-15, 24 for 16 (only the second read crosses into page $F7), 25
// from 17 on. The handlers cost alike, so the differences are the dispatcher's.
TEST_F(ScriptDispatch, PageCrossingReadsCostTheirCycleInM1X1) {
  const uint64_t base = run(command(0x00F850, 1, 1, 0), true).cycles;
  const struct {
    uint16_t n;
    uint64_t more;
  } rows[] = {{4, 0}, {15, 0}, {16, 1}, {17, 2}, {25, 2}, {26, 2}, {27, 2}, {127, 2}, {128, 0}};
  for (const auto& r : rows) EXPECT_EQ(run(command(0x00F850, 1, 1, r.n), true).cycles - base, r.more) << r.n;
  // The twin in bank $80 runs at the same cycle counts.
  EXPECT_EQ(run(command(0x80F850, 1, 1, 16), true).cycles - run(command(0x80F850, 1, 1, 0), true).cycles, 1u);
}

TEST_F(ScriptDispatch, AYieldAtTheBlockHeadFinishesAsTheStraightRun) {
  for (const RoadEntry& k : {command(0x00F850, 1, 1, 17), command(0x00F850, 0, 0, 26), command(0x80F850, 1, 1, 27)}) {
    const RoadEnd straight = run(k, false);
    run(k, true);
    const uint64_t last = end_clock;
    std::set<uint32_t> seen;
    for (uint64_t deadline = 1; deadline <= last; deadline += 6) {
      const RoadEnd e = run(k, true, deadline);
      for (uint32_t y : yields) seen.insert(y);
      road_expect_same(straight, e, k.what + " deadline " + std::to_string(deadline));
      if (HasFailure()) return;
    }
    EXPECT_TRUE(seen.count(k.routine)) << k.what;
  }
}
// The handler of each command as the game's table at $F6DF names it (entries 4 and 25 alike).
constexpr uint16_t kHandlerOf[27] = {0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE,
                                     0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35, 0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E,
                                     0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF940, 0xF97A};

// What ran in a handler's place: its row's function in the bound table (which notes itself and
// hands the handler's bytes to the interpreter), or its hand-written routine (which notes itself
// and returns as the handler's RTS would).
std::vector<uint16_t> g_handed;
template <int N>
uint32_t handler_row(CpuState* cpu) {
  g_handed.push_back(kHandlerOf[N]);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "handler_row", kHandlerOf[N]));
  return kit_hand_over(cpu, &f, kHandlerOf[N]);
}
template <int N>
uint32_t handler_routine() {
  g_handed.push_back(kHandlerOf[N]);
  return native_rts();
}
template <int... N>
constexpr auto handler_rows(std::integer_sequence<int, N...>) {
  return std::array<RecompFunc, sizeof...(N)>{handler_row<N>...};
}
template <int... N>
constexpr auto handler_routines(std::integer_sequence<int, N...>) {
  return std::array<NativeRoutineFn, sizeof...(N)>{handler_routine<N>...};
}

struct ScriptHandlers : RoadFixture {
  std::vector<DispatchEntry> rows;
  void SetUp() override {
    RoadFixture::SetUp();
    static const auto kRows = handler_rows(std::make_integer_sequence<int, 27>{});
    static const auto kRoutines = handler_routines(std::make_integer_sequence<int, 27>{});
    rows.assign(road_shape_table(), road_shape_table() + dispatch_table_count);
    for (int n = 0; n < 27; ++n) {
      for (DispatchEntry& r : rows)
        if ((r.pc24 & 0x7FFFFF) == kHandlerOf[n]) std::fill(std::begin(r.variants), std::end(r.variants), kRows[n]);
      if (NativeRoutineFn* slot = native_routine_slot(0x800000u | kHandlerOf[n])) *slot = kRoutines[n];
    }
  }
  void TearDown() override {
    native_routine_slots_reset();
    RoadFixture::TearDown();
  }
  void bind_tree() override {
    module = ProgramModule{"main", nullptr, rows.data(), dispatch_table_count, ram_guard_table, ram_guard_count,
                           0, {}, nullptr, nullptr};
    EXPECT_EQ(program_module_register(&module), 1);
  }
};

// For every command, at every width and in both banks, the jump reaches the handler the table
// names and no other: handed to that handler's row or routine, or else resumed at the handler's
// address by the interpreter. The dispatcher hands either every handler on or none.
TEST_F(ScriptHandlers, EachCommandRunsTheHandlerTheTableNames) {
  int handed = 0, runs = 0;
  for (uint32_t key : {0x00F850u, 0x80F850u}) {
    for (int m = 0; m < 2; ++m) {
      for (int x = 0; x < 2; ++x) {
        if (key == 0x80F850u && !(m && x)) continue;  // the twin has the game's widths only
        for (uint16_t n = 0; n < 27; ++n) {
          const RoadEntry k = command(key, m, x, n);
          g_handed.clear();
          run(k, true);
          runs++;
          const uint32_t handler = (key & 0xFF0000) | kHandlerOf[n];
          if (g_handed.empty()) {
            EXPECT_NE(std::find(resumes.begin(), resumes.end(), handler), resumes.end()) << k.what;
          } else {
            handed++;
            EXPECT_EQ(g_handed, std::vector<uint16_t>{kHandlerOf[n]}) << k.what;
          }
        }
      }
    }
  }
  EXPECT_TRUE(handed == 0 || handed == runs) << handed << " of " << runs << " handed on";
}
}  // namespace
