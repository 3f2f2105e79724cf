// The course load's head ($01:A0F4, $81:A0F4) and the screen before a course ($01:C1AE,
// $81:C1AE) against the interpreter on the rebuilt image, with the expansion's slots filled by
// the test's copy of the image's own course (what our code at $81:A130 does); the returns
// through the frames the load passes on its way to the last part ($81:A18B); each block's
// charge against the assembled routine decoded with the shared tables.
#include <algorithm>
#include <set>

#include "block_cycles.h"
#include "course_fixture.h"
#include "gen_entries.h"
#include "console/video/ppu_journal.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "src/gen/kit/kit.h"
#include "support/test_paths.h"

ExpansionSeen g_expansion;
uint32_t g_expansion_count = 0;

void expansion_reset() {
  g_expansion = ExpansionSeen{};
  g_expansion_count = 0;
}

uint8_t course_cell(uint32_t i) { return i % 11 == 3 ? 0x80 : (uint8_t)((i * 5 + 1) & 0x3F); }

// The stand-in for the port's expansion behind the wrappers of $01:A130 and $81:A130: the code
// the image holds at $81:A130, instruction for instruction, in two blocks (up to the DMA start,
// then the scratch bytes and registers), each yielding at its head once the deadline has passed.
uint32_t port_course_load_body(CpuState* cpu) {
  g_expansion.entries++;
  g_expansion.x = cpu->X;
  g_expansion.m = cpu->M;
  g_expansion.xf = cpu->Xf;
  g_expansion.cycles = cpu->cycles;
  g_expansion.clock = cpu->master_clock;
  g_expansion.buffer_clear = std::all_of(g_ram + 0x14000, g_ram + 0x15000, [](uint8_t b) { return b == 0; });
  g_expansion.chain.clear();
  for (int i = 0; i < RecompCallStack.depth; ++i) g_expansion.chain.push_back(RecompCallStack.name[i]);
  if (g_expansion_count) return g_expansion_count;

  if (deadline_reached(cpu)) return scheduler_yield(cpu, kit_pc(cpu, 0xA130));
  // PHB 3, SEP 3, LDA # 2, PHA 3, PLB 4, then five register pairs set (LDX # 3, STX 5 or LDA #
  // 2, STA 4) and the DMA started: 65
  kit_charge(cpu, 65);
  kit_push8(cpu, cpu->DB);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, 0x00);
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_plb(cpu);
  kit_ldx16(cpu, 0x4000);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x2181), cpu->X);
  kit_lda8(cpu, 0x01);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2183), (uint8_t)cpu->A);
  kit_ldx16(cpu, 0x8000);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x4330), cpu->X);
  kit_ldx16(cpu, 0x8000);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x4332), cpu->X);
  kit_lda8(cpu, 0x8C);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x4334), (uint8_t)cpu->A);
  kit_ldx16(cpu, 0x1000);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x4335), cpu->X);
  kit_lda8(cpu, 0x08);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x420B), (uint8_t)cpu->A);

  if (deadline_reached(cpu)) return scheduler_yield(cpu, kit_pc(cpu, 0xA15E));
  // STZ dp 3, STZ dp 3, LDA # 2, STA dp 3, LDA # 2, PHA 3, PLB 4, LDX # 3, LDY # 3, JMP 3: 29
  kit_charge(cpu, 29);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x00), 0);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x01), 0);
  kit_lda8(cpu, 0x03);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x02), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x7F);
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_plb(cpu);
  kit_ldx16(cpu, 0x0C35);
  kit_ldy16(cpu, 0x1000);
  g_expansion.post_result = dispatch_jump(cpu, 0x81A18B, cpu->S, 0x81A130);
  return g_expansion.post_result;
}

namespace {
using CourseScreen = CourseFixture;

constexpr uint32_t kBuffer = 0x14000;  // $7F:4000 in work RAM
// The fixture's work RAM before a run.
uint8_t pattern(uint32_t i) { return (uint8_t)(i * 7 + (i >> 8) * 13 + 0x5A); }

// A call of `routine` from interpreted code, the buffer and the load's inputs as given; the
// course kind not 3, so the last part only restores DB and returns.
Call head_call(const std::string& what, uint32_t routine, uint8_t x, bool present, uint8_t keep, uint16_t cd7,
               uint8_t course, uint16_t d = 0) {
  return {what, routine, true, 1, x, 0x3344, 0x0055, 0x0066, d, 0x00, [=] {
            if (present) g_ram[kBuffer] = 0x01, g_ram[kBuffer + 1] = 0x00;
            else g_ram[kBuffer] = g_ram[kBuffer + 1] = 0;
            g_ram[(uint16_t)(d + 0x7D)] = keep;
            g_ram[(uint16_t)(d + 0x7E)] = 0xA5;  // the AND keeps dp $7D's byte alone
            g_ram[(uint16_t)(d + 0x7C)] = course;
            w16(0x0CD7, cd7);
            g_ram[(uint16_t)(d + 0x76)] = 0;
            expansion_reset();
          }};
}

TEST_F(CourseScreen, TheHeadKeepsClearsAndPicksTheCourse) {
  struct Head {
    uint32_t routine;
    uint8_t x;
    RecompFunc body;
  };
  for (const Head h : {Head{0x01A0F4, 1, sub_81A0F4_M1X1}, Head{0x81A0F4, 1, bank_81_A0F4_M1X1},
                       Head{0x81A0F4, 0, bank_81_A0F4_M1X0}}) {
    const std::string name = (h.routine >> 16 ? "$81" : "$01") + std::string(h.x ? " M1X1" : " M1X0");
    // Present and kept: no clearing, no expansion; 8-bit registers back.
    for (uint16_t d : {0x0000, 0x0001}) {
      const RoadEnd e = both(this, head_call(name + " kept", h.routine, h.x, true, 1, 0, 2, d), h.body);
      EXPECT_EQ(g_expansion.entries, 0) << name;
      EXPECT_EQ(e.flags[6], 1) << name;
      EXPECT_EQ(e.flags[7], 1) << name;
      EXPECT_EQ(e.ram[kBuffer], 0x01) << name;
      EXPECT_EQ(e.ram[kBuffer + 2], pattern(kBuffer + 2)) << name << ": the fixture's pattern, untouched";
      // The same call straight into the body: REP, the buffer word, the keep byte, SEP and
      // the RTL, 11 + 9 + 9 cycles and one more for the direct page off its page.
      g_cpu.S = 0x1E7A;
      g_ram[0x1E7B] = 0x03;
      g_ram[0x1E7C] = 0x1F;
      g_ram[0x1E7D] = (uint8_t)(h.routine >> 16);
      g_cpu.PB = (uint8_t)(h.routine >> 16);
      g_cpu.host_return_valid = 3;
      g_cpu.M = 1;
      g_cpu.Xf = h.x;
      g_cpu.D = d;
      const uint64_t c0 = g_cpu.cycles;
      EXPECT_EQ(h.body(&g_cpu), 0u) << name;
      EXPECT_EQ(g_cpu.cycles - c0, d ? 30u : 29u) << name;
      EXPECT_EQ(g_cpu.S, 0x1E7D) << name;
      EXPECT_EQ(RecompCallStack.depth, 0) << name;
    }
    // Absent, or present and not kept: cleared whatever dp $7D holds, then the expansion with
    // 16-bit registers and the course's table offset.
    struct Load {
      const char* what;
      bool present;
      uint8_t keep;
      uint16_t cd7;
      uint8_t course;
      uint16_t x;
    };
    for (const Load l : {Load{"absent, kept", false, 1, 0, 2, 0x000C}, Load{"present, not kept", true, 0, 0, 2, 0x000C},
                         Load{"course 5", false, 0, 0, 5, 0x0012}, Load{"the extra course", false, 1, 0x0100, 2, 0x0010}}) {
      const std::string what = name + " " + l.what;
      const RoadEnd e = both(this, head_call(what, h.routine, h.x, l.present, l.keep, l.cd7, l.course), h.body);
      EXPECT_EQ(g_expansion.entries, 1) << what;
      EXPECT_TRUE(g_expansion.buffer_clear) << what;
      // (4 x set word 1 + course) x 2, or $0010 for the extra course
      EXPECT_EQ(g_expansion.x, l.x) << what;
      EXPECT_EQ(g_expansion.m, 0) << what;
      EXPECT_EQ(g_expansion.xf, 0) << what;
      for (uint32_t i = 0; i < 0x1000; ++i) ASSERT_EQ(e.ram[kBuffer + i], course_cell(i)) << what << " cell " << i;
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << what;
      EXPECT_EQ(e.pb, h.routine >> 16) << what;
    }
  }
}

// The course load entered by a long call goes head, expansion's wrapper, its delegate, then the
// last part by the entry table's jump; the last part's RTL pulls the head's return address, and
// the caller goes on after its call as after an ordinary return.
TEST_F(CourseScreen, TheLoadReturnsToTheCallerThroughTheFramesItPassed) {
  // From interpreted code: the head entered by a bounce.
  const RoadEnd e = both(this, head_call("a bounce", 0x81A0F4, 1, false, 0, 0, 2), bank_81_A0F4_M1X1);
  EXPECT_EQ(road_bodies_entered(0x81A18B), 1);
  EXPECT_EQ(g_expansion.chain, (std::vector<std::string>{"interp@$811F00", "bank_81_A0F4_M1X1", "bank_81_A130_M0X0"}));
  EXPECT_EQ(g_expansion.post_result, 0u) << "the count through the expansion's frames";
  EXPECT_TRUE(e.done);
  EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
  EXPECT_EQ(e.pb, 0x81);
  EXPECT_EQ(e.db, 0x00) << "the caller's DB, pulled by the last part";
  EXPECT_EQ(e.flags[7], 1);

  // From the screen's body: its JSL goes on at $C299, whose RTL returns to our caller.
  const Call screen{"from the screen", 0x81C1AE, true, 1, 1, 0, 0, 0, 0, 0x00, [] {
                      g_ram[kBuffer] = g_ram[kBuffer + 1] = 0;
                      g_ram[0x7C] = 1;
                      g_ram[0x76] = 0;
                      expansion_reset();
                    }};
  const RoadEnd s = both(this, screen, bank_81_C1AE_M1X1);
  EXPECT_EQ(g_expansion.chain.size(), 4u);
  if (g_expansion.chain.size() == 4u) {
    EXPECT_EQ(g_expansion.chain[1], "bank_81_C1AE_M1X1");
    EXPECT_EQ(g_expansion.chain[2], "bank_81_A0F4_M1X1");
    EXPECT_EQ(g_expansion.chain[3], "bank_81_A130_M0X0");
  }
  EXPECT_EQ(g_expansion.post_result, 0u);
  EXPECT_EQ(road_bodies_entered(0x81A18B), 1);
  EXPECT_EQ(s.s, RoadFixture::kEntryS + 2);
  EXPECT_EQ(s.pb, 0x81);
}

// The screen's routine with 8-bit registers, in both banks.
Call screen_call(const std::string& what, uint32_t routine, uint8_t x, uint8_t course, uint16_t d = 0,
                 std::function<void()> more = {}) {
  return {what, routine, true, 1, x, 0x3344, 0x0055, 0x0066, d, 0x00, [=] {
            g_ram[kBuffer] = g_ram[kBuffer + 1] = 0;
            g_ram[(uint16_t)(d + 0x7C)] = course;
            g_ram[(uint16_t)(d + 0x76)] = 0;
            g_ram[0x1915] = 0x40;
            g_ram[0x0CD8] = 0;  // the screen clears $0CD7's byte; the load reads the word
            expansion_reset();
            if (more) more();
          }};
}

// Whether the journal holds a write of `value` to $21xx (`reg` its low byte).
bool wrote(const RoadEnd& e, uint8_t reg, uint8_t value) {
  const uint32_t w = (0x2100u | reg) << 8 | value;
  return std::count(e.register_writes.begin(), e.register_writes.end(), w) > 0;
}

TEST_F(CourseScreen, TheScreenSetsItsRegistersTablesAndPicture) {
  for (const auto& [routine, body] : {std::pair{0x01C1AEu, &sub_81C1AE_M1X1}, std::pair{0x81C1AEu, &bank_81_C1AE_M1X1}}) {
    for (uint8_t course : {0, 7}) {
      const std::string what = std::string(routine >> 16 ? "$81" : "$01") + " course " + std::to_string(course);
      const RoadEnd e = both(this, screen_call(what, routine, 1, course), *body);
      // Picture registers: mode 1 with BG3 first ($09), BG1's map at $0000 ($01), BG3's map
      // ($19) and the BG3/BG4 characters ($01).
      EXPECT_TRUE(wrote(e, 0x05, 0x09)) << what;
      EXPECT_TRUE(wrote(e, 0x07, 0x01)) << what;
      EXPECT_TRUE(wrote(e, 0x09, 0x19)) << what;
      EXPECT_TRUE(wrote(e, 0x0C, 0x01)) << what;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(e.ram[0x0936 + i], 0x50 + 0x10 * i) << what;
      // The picture: header $42, then T, T+1, T+$10, T+$11, ... with T = $C0 + 2 x course.
      const uint8_t t = (uint8_t)(0xC0 + 2 * course);
      const uint8_t tiles[8] = {t, (uint8_t)(t + 1), (uint8_t)(t + 0x10), (uint8_t)(t + 0x11),
                                (uint8_t)(t + 0x20), (uint8_t)(t + 0x21), (uint8_t)(t + 0x30), (uint8_t)(t + 0x31)};
      EXPECT_EQ(e.ram[0x03CF], 0x42) << what;
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(e.ram[0x03D0 + 2 * i], tiles[i]) << what << " tile " << i;
        EXPECT_EQ(e.ram[0x03D1 + 2 * i], 0x19) << what << " attribute " << i;
      }
      EXPECT_EQ(e.ram[0x0904], 0) << what;
      EXPECT_EQ(e.ram[0x1923], 1) << what;
      EXPECT_EQ(e.ram[0x1905], 0x17) << what;
      EXPECT_EQ(e.ram[0x0CD7], 0) << what;
      // $1915: raised by the screen and by $82:899B
      EXPECT_EQ(e.ram[0x1915], 0x42) << what;
      // The calls in order with their return bytes: $80:B387 (dp $00 $088D, dp $02 $03CF),
      // $82:899B, then the course load (its expansion entered once).
      ASSERT_EQ(log_count(e), 2) << what;
      const LogEntry q = log_entry(e, 0), b = log_entry(e, 1);
      EXPECT_EQ(q.routine, 0xB387) << what;
      EXPECT_EQ(q.stacked[0], 0x78) << what;
      EXPECT_EQ(q.stacked[1], 0xC2) << what;
      EXPECT_EQ(q.stacked[2], routine >> 16) << what;
      EXPECT_EQ(q.dp[0] | q.dp[1] << 8, 0x088D) << what;
      EXPECT_EQ(q.dp[2] | q.dp[3] << 8, 0x03CF) << what;
      EXPECT_EQ(q.dp0e[1], 0x18) << what;
      EXPECT_EQ(b.routine, 0x899B) << what;
      EXPECT_EQ(b.stacked[0], 0x94) << what;
      EXPECT_EQ(b.stacked[1], 0xC2) << what;
      EXPECT_EQ(g_expansion.entries, 1) << what;
      EXPECT_EQ(g_expansion.x, 2 * (4 + course)) << what;
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << what;
    }
  }
  // D's low byte 1: the first block one cycle more, $C1CE six, $C279 one, each stand-in five
  // (its five direct-page loads), the head's index block three: 21 cycles by the expansion.
  uint64_t at[2];
  for (uint16_t d : {0x0000, 0x0001}) {
    both(this, screen_call("D " + std::to_string(d), 0x81C1AE, 1, 3, d), bank_81_C1AE_M1X1);
    at[d] = g_expansion.cycles;
  }
  EXPECT_EQ(at[1] - at[0], 21u);

  // 16-bit index registers: X $A907, one DEX, the loop left with nothing stored.
  const RoadEnd x0 = both(this, screen_call("M1X0", 0x81C1AE, 0, 3, 0), bank_81_C1AE_M1X0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(x0.ram[0x0936 + i], pattern(0x0936 + i));
  ASSERT_GE(log_count(x0), 1);
  EXPECT_EQ(log_entry(x0, 0).x, 0xA906);
  EXPECT_EQ(x0.ram[0x03CF], 0x42);

  // $82:899B back with a 16-bit accumulator: the course load's call goes to the interpreter.
  const RoadEnd m0 = both(this, screen_call("M0 after 899B", 0x81C1AE, 1, 3, 0, [] { g_ram[kLog + 2] = 0x01; }),
                          bank_81_C1AE_M1X1);
  EXPECT_EQ(g_expansion.entries, 0) << "the image's own code at $81:A130 ran";
  EXPECT_EQ(m0.ram[kBuffer + 3], 0x80);
}

// A count from the course load passes up less one, without the screen's RTL.
TEST_F(CourseScreen, ACountFromTheLoadSkipsTheScreensReturn) {
  run(entry(screen_call("count", 0x81C1AE, 1, 3)), true);
  for (uint32_t k : {1u, 2u, 5u}) {
    expansion_reset();
    g_expansion_count = k;
    g_ram[kBuffer] = g_ram[kBuffer + 1] = 0;
    g_cpu.S = 0x1E7A;
    g_cpu.PB = 0x81;
    g_cpu.DB = 0x00;
    g_cpu.D = 0;
    g_cpu.M = 1;
    g_cpu.Xf = 1;
    g_cpu.host_return_valid = 3;
    EXPECT_EQ(bank_81_C1AE_M1X1(&g_cpu), k - 1) << k;
    EXPECT_EQ(g_expansion.entries, 1) << k;
    EXPECT_EQ(g_cpu.S, 0x1E7A - 3) << k << ": the load's return bytes are still stacked, no RTL ran";
    EXPECT_EQ(RecompCallStack.depth, 0) << k;
  }
  g_expansion_count = 0;
}

// With a 16-bit accumulator the bytes read as a block move from bank $A0 to bank $A9 and a few
// stores up to the COP at $C1DC, where the body hands over to the interpreter (inside a bounce:
// a yield to $81:C1DC). What the interpreter runs from there is no routine of the game's (a
// stream that jumps off into the ROM), so the body is called on its own, as inside a bounce,
// and stopped at the hand-over. The last block charges the routine's own figure (as far as the branch
// at $C23F of the decode).
TEST_F(CourseScreen, SixteenBitAccumulatorDecodesMoveAndHandOverAtTheCop) {
  run(entry(head_call("console", 0x81A0F4, 1, true, 1, 0, 2)), true);
  for (const auto& [x, body, last] : {std::tuple{1, &bank_81_C1AE_M0X1, 45 + 7 + 204},
                                      std::tuple{0, &bank_81_C1AE_M0X0, 10 + 33 + 2 + 207}}) {
    for (bool deadline : {false, true}) {
      const std::string what = std::string(x ? "M0X1" : "M0X0") + (deadline ? " deadline in the move" : "");
      call_stack_clear();
      g_ram[0x21] = 0x00;  // [dp $21]: $7E:2000
      g_ram[0x22] = 0x20;
      g_ram[0x23] = 0x7E;
      g_cpu.S = 0x1E7A;
      g_cpu.PB = 0x81;
      g_cpu.DB = 0x00;
      g_cpu.D = 0;
      g_cpu.M = 0;
      g_cpu.Xf = (uint8_t)x;
      g_cpu.X = x ? 0x10 : 0x8000;
      g_cpu.Y = x ? 0x20 : 0x8100;
      g_cpu.host_return_valid = 3;
      ppu_journal_clear();
      ppu_journal_begin(console->ppu);
      bounce_owner_depth = 1;
      sched_depth = 1;
      const uint64_t c0 = g_cpu.cycles;
      deadline_set(deadline ? g_cpu.master_clock + 8 * 1000 : 0);
      const uint32_t r = (*body)(&g_cpu);
      deadline_set(0);
      bounce_owner_depth = 0;
      sched_depth = 0;
      EXPECT_EQ(r, YIELD_UNWIND) << what;
      EXPECT_EQ(g_yield.pending, 1) << what;
      EXPECT_EQ(RecompCallStack.depth, 0) << what;
      EXPECT_EQ(g_cpu.DB, 0xA9) << what;
      if (deadline) {
        // Stopped between two bytes of the move, at the move itself, its progress in A, X, Y.
        EXPECT_EQ(g_yield.resume_pc, 0x81C1BBu) << what;
        const uint32_t moved = 0x8505u - g_cpu.A;
        EXPECT_GT(moved, 100u) << what;
        EXPECT_LT(moved, 0x8505u) << what;
        EXPECT_EQ(g_cpu.Y, x ? (uint16_t)((0x20 + moved) & 0xFF) : (uint16_t)(0x8100 + moved)) << what;
      } else {
        EXPECT_EQ(g_yield.resume_pc, 0x81C1DCu) << what << ": the interpreter takes over at the COP";
        // $8506 bytes moved: X and Y on by that many (8-bit: by $06), A $FFFF until LDA #$8D08
        // and ORA #$668D.
        EXPECT_EQ(g_cpu.Y, x ? 0x26 : (uint16_t)(0x8100 + 0x8506)) << what;
        EXPECT_EQ(g_cpu.A, 0xEF8D) << what;
        // Each of the 34,054 bytes after the first costs 7 cycles more.
        EXPECT_EQ(g_cpu.cycles - c0, (uint64_t)last + 7u * 0x8505u) << what;
      }
      g_yield = YieldInFlight{};
      const PpuJournalBank& j = g_ppu_journal.bank[g_ppu_journal.current];
      for (uint32_t i = 0; i < j.count; ++i)
        EXPECT_FALSE(j.entries[i].reg == 0x2105 || j.entries[i].reg == 0x2107) << what << ": a picture register";
    }
  }
}

// A deadline at every block head in turn yields there; the interpreter finishes as the straight
// run does. The clearing loop is met once, at its first passes.
TEST_F(CourseScreen, EveryBlockHeadYieldsAndTheInterpreterFinishes) {
  const Call head = head_call("head sweep", 0x81A0F4, 1, false, 0, 0, 2);
  RoadEntry k = entry(head);
  run(k, true);
  const uint64_t e0 = g_expansion.clock, end = end_clock;
  std::set<uint32_t> seen = sweep(this, head, 16, 1, 8 * (8 + 11 + 6 + 3 * 13));
  for (uint32_t y : sweep(this, head, 16, e0 - 8 * 50, e0 + 8 * 70)) seen.insert(y);
  for (uint32_t y : sweep(this, head, 16, end - 8 * 90, end)) seen.insert(y);
  EXPECT_EQ(seen, (std::set<uint32_t>{0x81A0F4, 0x81A106, 0x81A10C, 0x81A114, 0x81A11E, 0x81A130, 0x81A15E, 0x81A18B,
                                      0x81A1C4}));
  // The extra course's blocks
  const Call extra = head_call("extra sweep", 0x81A0F4, 1, false, 0, 1, 2);
  run(entry(extra), true);
  const uint64_t e1 = g_expansion.clock;
  EXPECT_EQ(sweep(this, extra, 16, e1 - 8 * 14, e1 - 8 * 4), (std::set<uint32_t>{0x81A114, 0x81A119}));
  // The present and kept course's return block
  const std::set<uint32_t> kept = sweep(this, head_call("kept sweep", 0x81A0F4, 1, true, 1, 0, 2), 16);
  EXPECT_EQ(kept, (std::set<uint32_t>{0x81A0F4, 0x81A0FC, 0x81A103}));

  // The screen: its first blocks and loop, then (past its callees) its last blocks.
  const Call screen = screen_call("screen sweep", 0x81C1AE, 1, 3);
  run(entry(screen), true);
  const uint64_t e2 = g_expansion.clock, end2 = end_clock;
  std::set<uint32_t> s = sweep(this, screen, 24, 1, e2 - 8 * 26700);
  for (uint32_t y : sweep(this, screen, 16, end2 - 8 * 40, end2)) s.insert(y);
  for (uint32_t want : {0x81C1AE, 0x81C1C5, 0x81C1CE, 0x81C279, 0x81C295, 0x81A0F4, 0x81A106, 0x81A10C, 0x81C299})
    EXPECT_TRUE(s.count(want)) << std::hex << want;
}

// Each block's charge against the assembled routine: the shared decode tables' sum over the
// block at the body's widths (the two 16-bit accumulator $C1CE blocks as far as $C23F).
TEST(CourseBlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_course"));
  ASSERT_EQ(rom.size(), 0x100000u);
  const ChargedBlock blocks[] = {
      {"head $A0F4", 0x81A0F4, 0x81A0FC, 1, 1, 11},
      {"head $A0FC", 0x81A0FC, 0x81A103, 0, 0, 9},
      {"head $A103", 0x81A103, 0x81A106, 0, 0, 9},
      {"head $A106", 0x81A106, 0x81A10C, 0, 0, 6},
      {"head $A10C", 0x81A10C, 0x81A114, 0, 0, 12},
      {"head $A114", 0x81A114, 0x81A119, 0, 0, 7},
      {"head $A119", 0x81A119, 0x81A11E, 0, 0, 6},
      {"head $A11E", 0x81A11E, 0x81A130, 0, 0, 31},
      {"our copy $A130", 0x81A130, 0x81A15E, 0, 0, 65},
      {"our copy $A15E", 0x81A15E, 0x81A171, 1, 0, 29},
      {"screen M1X1 $C1AE", 0x81C1AE, 0x81C1C5, 1, 1, 27},
      {"screen M1X1 $C1C5", 0x81C1C5, 0x81C1CE, 1, 1, 13},
      {"screen $C1CE", 0x81C1CE, 0x81C279, 1, 1, 226},
      {"screen $C279", 0x81C279, 0x81C295, 1, 1, 45},
      {"screen $C295", 0x81C295, 0x81C299, 1, 1, 8},
      {"screen $C299", 0x81C299, 0x81C29A, 1, 1, 6},
      {"screen M1X0 $C1AE", 0x81C1AE, 0x81C1C9, 1, 0, 31},
      {"screen M1X0 $C1C9", 0x81C1C9, 0x81C1CE, 1, 0, 6},
      {"screen M1X0 $C1C5", 0x81C1C5, 0x81C1C9, 1, 0, 7},
      {"screen M0X1 $C1AE", 0x81C1AE, 0x81C1C8, 0, 1, 45},
      {"screen M0X1 $C1C8", 0x81C1C8, 0x81C1CE, 0, 1, 7},
      {"screen M0X1 $C1C5", 0x81C1C5, 0x81C1C8, 0, 1, 6},
      {"screen M0X1 $C1CE", 0x81C1CE, 0x81C241, 0, 1, 204},
      {"screen M0X0 $C1AE", 0x81C1AE, 0x81C1B6, 0, 0, 10},
      {"screen M0X0 $C1B6", 0x81C1B6, 0x81C1CC, 0, 0, 33},
      {"screen M0X0 $C1CC", 0x81C1CC, 0x81C1CE, 0, 0, 2},
      {"screen M0X0 $C1C5", 0x81C1C5, 0x81C1CC, 0, 0, 11},
      {"screen M0X0 $C1CE", 0x81C1CE, 0x81C241, 0, 0, 207},
  };
  expect_block_charges(rom, blocks);
}
}  // namespace
