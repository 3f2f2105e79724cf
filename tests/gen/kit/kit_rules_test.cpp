// The kit's rules case by case, on the real runtime: the return check rule by rule with the call
// stack and the bounce state arranged, the call and jump protocol, the prologue, the charges,
// the status helpers, and every place where the kit differs from the interpreter by design.
#include <cstring>
#include <vector>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/native/native_fixture.h"
#include "src/gen/kit/kit.h"
#include "support/test_paths.h"

namespace {
// In the kit_bodies cartridge: an RTS at $00:8150, and no entry-table row for it here.
constexpr uint32_t kPlainRts = 0x008150;
// A key whose row holds the landing body in every variant.
constexpr uint32_t kLandingKey = 0x008F10;
constexpr uint32_t kLandingResult = 7;
int g_landings = 0;
uint32_t landing(CpuState*) {
  g_landings++;
  return kLandingResult;
}

struct KitRules : NativeFixture {
  std::vector<uint8_t> rom;
  SnesConsole* console = nullptr;
  DispatchEntry rows[1] = {DispatchEntry{kLandingKey, {landing, landing, landing, landing}, 0}};
  ProgramModule module{"main", nullptr, rows, 1, nullptr, 0, 0, {}, nullptr, nullptr};

  void SetUp() override {
    NativeFixture::SetUp();
    rom = test_read_file(test_cart_path("kit_bodies"));
    ASSERT_EQ(rom.size(), 0x20000u);
    console = snes_create(g_ram);
    ASSERT_TRUE(snes_load(console, rom.data(), rom.size()));
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    ASSERT_EQ(program_module_register(&module), 1);
    g_landings = 0;
  }
  void TearDown() override {
    bus_attach_console(nullptr);
    snes_destroy(console);
    NativeFixture::TearDown();
  }
  // A frame on the shadow stack with its entry S, as a body's prologue leaves it.
  static void frame(const char* name, uint16_t entry_s) {
    call_stack_push(name);
    RecompCallStack.entry_s[RecompCallStack.depth - 1] = entry_s;
  }
  // A return address that makes an RTS continue at t.
  static void stack_return(uint16_t s0, uint32_t t) {
    g_ram[(uint16_t)(s0 + 1)] = (uint8_t)(t - 1);
    g_ram[(uint16_t)(s0 + 2)] = (uint8_t)((t - 1) >> 8);
  }
};

// ---- the return check, one row per rule ----

enum Outcome { kNative0, kAncestor, kDispatchJump, kInterpReturn, kInterpGoto, kYield };

struct ReturnRow {
  const char* what;
  uint8_t hrv;       // the frame's return kind
  int16_t s0_off;    // S before the pull, against entry S
  uint32_t target;   // where the pulled address points
  bool expected;     // the target is the frame's expected return
  int bounce;        // 0 none; 1 inside a slice bounce; 2 a bounce under a nested, non-slice run
  bool ancestor;     // a live ancestor frame whose entry S is S before the pull
  Outcome outcome;
};

TEST_F(KitRules, ReturnCheckRuleByRule) {
  constexpr uint16_t e = 0x1E00;
  constexpr uint32_t site = 0x008150;
  const ReturnRow rows[] = {
      {"1: balanced, the expected address", 2, 0, kPlainRts, true, 0, false, kNative0},
      {"1: balanced, another address without a body", 2, 0, kPlainRts, false, 0, false, kInterpReturn},
      {"1: balanced, another address with a body", 2, 0, kLandingKey, false, 0, false, kDispatchJump},
      {"2: balanced, entered without a return address", 0, 0, kPlainRts, false, 0, false, kDispatchJump},
      {"3: an ancestor's entry S", 2, -6, kPlainRts, false, 0, true, kAncestor},
      {"4: the expected address above entry S", 2, 4, kPlainRts, true, 0, false, kNative0},
      {"5: leaving the bounce", 2, 4, kLandingKey, false, 1, false, kYield},
      {"6: back to the bouncer", 2, -4, kLandingKey, false, 2, false, kInterpReturn},
      {"7: above entry S", 2, 4, kLandingKey, false, 0, false, kDispatchJump},
      // S before the pull lies in ROM here: the pulled address is $FFFF + 1, which has no entry.
      {"7: $8000 from entry S, even with the bouncer waiting", 2, -0x8000, 0x000000, false, 2, false,
       kDispatchJump},
      {"8: below entry S, the pull ends above it", 2, -1, kPlainRts, false, 0, false, kInterpReturn},
      {"9: below entry S, a body at the address", 2, -4, kLandingKey, false, 0, false, kDispatchJump},
      {"10: below entry S, no body", 2, -4, kPlainRts, false, 0, false, kInterpGoto},
  };
  for (const ReturnRow& row : rows) {
    native_runtime_reset();
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    EXPECT_EQ(program_module_register(&module), 1);
    g_landings = 0;
    const uint16_t s0 = (uint16_t)(e + row.s0_off);
    call_stack_push_interp("interp@slice");  // the bouncing run's own frame is not live
    RecompCallStack.entry_s[0] = 0x1F00;
    if (row.ancestor) frame("ancestor", s0);
    if (row.bounce) {
      bounce_base = RecompCallStack.depth;
      bounce_owner_depth = 1;
      g_current_run.active = 1;
      g_current_run.slice = row.bounce == 1;
      g_current_run.s_exit = 0x1000;
      sched_depth = 1;
    }
    frame("body", e);
    const int depth = RecompCallStack.depth;
    g_cpu.S = s0;
    stack_return(s0, row.target);
    BodyFrame f{e, row.hrv, row.expected ? row.target : 0x00FFFF};
    const uint32_t fallbacks = interp_fallback_count;
    const uint32_t events = g_dispatch_log.total;
    const uint32_t r = kit_return(&g_cpu, &f, 2, site);
    EXPECT_EQ(RecompCallStack.depth, depth - 1) << row.what;  // the body's frame went, once
    const bool ran_interp = interp_fallback_count != fallbacks;
    const bool jumped =
        g_dispatch_log.total != events && g_dispatch_log.events[events % kDispatchLogSize].source_pc24 == site;
    switch (row.outcome) {
      case kNative0:
        EXPECT_EQ(r, 0u) << row.what;
        EXPECT_FALSE(ran_interp || jumped) << row.what;
        EXPECT_EQ(g_cpu.S, (uint16_t)(s0 + 2)) << row.what;
        break;
      case kAncestor:
        EXPECT_EQ(r, 1u) << row.what;  // the ancestor's caller goes on; the body's caller unwinds
        EXPECT_FALSE(ran_interp || jumped) << row.what;
        break;
      case kDispatchJump:
        EXPECT_TRUE(jumped) << row.what;
        if (row.target == kLandingKey) {
          EXPECT_EQ(g_landings, 1) << row.what;
          EXPECT_EQ(r, kLandingResult) << row.what;
        } else {
          EXPECT_EQ(r, 0u) << row.what;  // no entry: S as after a return past entry S
          EXPECT_EQ(g_cpu.S, (uint16_t)(e + 2)) << row.what;
        }
        break;
      case kInterpReturn:  // the plain RTS there returns: the caller's caller goes on
        EXPECT_TRUE(ran_interp) << row.what;
        EXPECT_FALSE(jumped) << row.what;
        EXPECT_GE(r, 1u) << row.what;
        break;
      case kInterpGoto:  // the interpreter ran the code there to its return: the caller goes on
        EXPECT_TRUE(ran_interp) << row.what;
        EXPECT_FALSE(jumped) << row.what;
        EXPECT_EQ(r, 0u) << row.what;
        break;
      case kYield:
        EXPECT_EQ(r, YIELD_UNWIND) << row.what;
        EXPECT_EQ(yield_pending(), 1) << row.what;
        EXPECT_EQ(g_yield.resume_pc, row.target) << row.what;
        EXPECT_FALSE(ran_interp) << row.what;
        break;
    }
    scheduler_reset_idle();
  }
}

// RTL checks three bytes and the pulled bank; PB is not changed by it.
TEST_F(KitRules, RtlReturnsToTheExpectedLongAddress) {
  frame("body", 0x1E00);
  g_cpu.S = 0x1E00;
  g_cpu.PB = 0x01;
  g_ram[0x1E01] = 0x33;
  g_ram[0x1E02] = 0x87;
  g_ram[0x1E03] = 0x00;
  BodyFrame f{0x1E00, 3, 0x008734};
  EXPECT_EQ(kit_return(&g_cpu, &f, 3, 0x018002), 0u);
  EXPECT_EQ(g_cpu.S, 0x1E03);
  EXPECT_EQ(g_cpu.PB, 0x01);
  EXPECT_EQ(RecompCallStack.depth, 0);
}

// ---- calls and jumps ----

uint32_t returns_five(CpuState*) { return 5; }
uint32_t returns_three(CpuState*) { return 3; }
uint8_t g_seen_hrv;
uint8_t g_seen_pb;
uint32_t yields_in_bank_01(CpuState* cpu) {
  g_seen_hrv = cpu->host_return_valid;
  g_seen_pb = cpu->PB;
  call_stack_push("callee");
  return kit_yield(cpu, 0x8000);
}

TEST_F(KitRules, CallsPassUnwindCountsOnAndRestorePbUnlessAYieldTravels) {
  // A callee's 5 makes the caller pop its frame and give 4.
  const RecompFunc five[4] = {returns_five, returns_five, returns_five, returns_five};
  frame("caller", 0x1E80);
  g_cpu.S = 0x1E80;
  EXPECT_EQ(kit_jsr(&g_cpu, 0x008729, 0x8780, five), 4u);
  EXPECT_EQ(RecompCallStack.depth, 0);
  EXPECT_EQ(g_ram[0x1E80], 0x87);  // return address minus one, high byte first
  EXPECT_EQ(g_ram[0x1E7F], 0x2B);
  EXPECT_EQ(g_cpu.S, 0x1E7E);
  EXPECT_EQ(g_cpu.host_return_valid, 2);

  // A tail jump's 3 passes through unchanged; the callee adopts entry S and the return kind.
  frame("jumper", 0x1E80);
  BodyFrame f{0x1E80, 3, 0x008734};
  EXPECT_EQ(kit_jml(&g_cpu, &f, 0x008904, 0x018040, returns_three), 3u);
  EXPECT_EQ(g_cpu.PB, 0x01);
  EXPECT_EQ(g_cpu.host_return_valid, 3);
  EXPECT_EQ(RecompCallStack.pending_tail, 1);  // nobody adopted it: returns_three is no body
  EXPECT_EQ(RecompCallStack.pending_entry_s, 0x1E80);
  EXPECT_EQ(RecompCallStack.depth, 0);
  call_stack_clear();

  // A JSL whose callee yields leaves PB at the callee's bank; YIELD_UNWIND - 1 travels up.
  const RecompFunc yielding[4] = {yields_in_bank_01, yields_in_bank_01, yields_in_bank_01, yields_in_bank_01};
  g_cpu.PB = 0x00;
  frame("caller", 0x1E80);
  g_cpu.S = 0x1E80;
  EXPECT_EQ(kit_jsl(&g_cpu, 0x008730, 0x018000, yielding), YIELD_UNWIND - 1);
  EXPECT_EQ(g_seen_hrv, 3);
  EXPECT_EQ(g_seen_pb, 0x01);
  EXPECT_EQ(g_cpu.PB, 0x01);
  EXPECT_EQ(g_yield.resume_pc, 0x018000u);
  EXPECT_EQ(g_ram[0x1E80], 0x00);  // PB, then the return address minus one
  EXPECT_EQ(g_ram[0x1E7F], 0x87);
  EXPECT_EQ(g_ram[0x1E7E], 0x33);
  scheduler_reset_idle();

  // Without a yield PB comes back.
  g_cpu.PB = 0x00;
  frame("caller", 0x1E80);
  g_cpu.S = 0x1E80;
  EXPECT_EQ(kit_jsl(&g_cpu, 0x008730, 0x018000, five), 4u);
  EXPECT_EQ(g_cpu.PB, 0x00);
}

TEST_F(KitRules, AMissingVariantGoesToTheInterpreter) {
  // The row has only M0X0; the flags select M1X1: interp_call runs the plain RTS at the target.
  const RecompFunc only_m0x0[4] = {landing, nullptr, nullptr, nullptr};
  frame("caller", 0x1E80);
  g_cpu.S = 0x1E80;
  const uint32_t before = interp_fallback_count;
  EXPECT_EQ(kit_jsr(&g_cpu, 0x008729, (uint16_t)kPlainRts, only_m0x0), kKitGoOn);
  EXPECT_EQ(interp_fallback_count, before + 1);
  EXPECT_EQ(g_landings, 0);
  EXPECT_EQ(g_cpu.S, 0x1E80);  // the RTS took the return address back
  EXPECT_EQ(RecompCallStack.depth, 1);
}

TEST_F(KitRules, ComputedJumpsAndHandOvers) {
  const RecompFunc land[4] = {landing, landing, landing, landing};
  const KitJumpTarget targets[] = {{(uint16_t)kLandingKey, land}};
  BodyFrame f{0x1E80, 2, 0x001F03};
  // The pointer is read in bank 0 whatever PB is: $00:8000 holds $4C $00 (JMP main), $01:8000 does not.
  g_cpu.PB = 0x00;
  g_ram[0x0060] = (uint8_t)kLandingKey;
  g_ram[0x0061] = (uint8_t)(kLandingKey >> 8);
  frame("jmpind", 0x1E80);
  EXPECT_EQ(kit_jmp_ind(&g_cpu, &f, 0x008B00, 0x0060, targets, 1), kLandingResult);
  EXPECT_EQ(g_landings, 1);
  EXPECT_EQ(RecompCallStack.pending_entry_s, 0x1E80);
  EXPECT_EQ(RecompCallStack.pending_hrv, 2);
  EXPECT_EQ(RecompCallStack.depth, 0);
  call_stack_clear();
  g_cpu.PB = 0x01;
  frame("jmpind", 0x1E80);
  const KitJumpTarget reset_bytes[] = {{0x004C, land}};
  EXPECT_EQ(kit_jmp_ind(&g_cpu, &f, 0x018B00, 0x8000, reset_bytes, 1), kLandingResult);
  EXPECT_EQ(g_landings, 2);
  call_stack_clear();

  // Unlisted inside a bounce: the frame goes first, then the interpreter's tail jump yields there.
  g_cpu.PB = 0x00;
  bounce_owner_depth = 1;
  frame("jmpind", 0x1E80);
  g_ram[0x0060] = 0x50;
  g_ram[0x0061] = 0x81;
  EXPECT_EQ(kit_jmp_ind(&g_cpu, &f, 0x008B00, 0x0060, targets, 1), YIELD_UNWIND);
  EXPECT_EQ(g_yield.resume_pc, kPlainRts);
  EXPECT_EQ(RecompCallStack.depth, 0);
  scheduler_reset_idle();

  // JMP (abs,X) without targets and COP: the interpreter runs from the site itself. Here the
  // site holds a plain RTS, so the interpreter returns to the pulled address.
  for (int cop = 0; cop < 2; ++cop) {
    frame("handover", 0x1E80);
    g_cpu.S = 0x1E80;
    stack_return(0x1E80, 0x008000);
    const uint32_t before = interp_fallback_count;
    const uint32_t r = cop ? kit_hand_over(&g_cpu, &f, kPlainRts) : kit_jmp_ind_x(&g_cpu, &f, kPlainRts);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(interp_fallback_count, before + 1);
    EXPECT_EQ(g_cpu.S, 0x1E82);
    EXPECT_EQ(RecompCallStack.depth, 0);
  }
}

// ---- the prologue ----

TEST_F(KitRules, PrologueReadsTheReturnAddressItsKindNames) {
  BodyFrame f;
  g_cpu.S = 0x1E80;
  g_cpu.PB = 0x80;
  g_cpu.host_return_valid = 2;
  g_ram[0x1E81] = 0xEC;
  g_ram[0x1E82] = 0x85;
  EXPECT_EQ(kit_prologue(&g_cpu, &f, "body", 0x9000), kKitGoOn);
  EXPECT_EQ(f.expected_return, 0x8085EDu);
  EXPECT_EQ(f.entry_s, 0x1E80);
  EXPECT_EQ(RecompCallStack.entry_s[0], 0x1E80);
  EXPECT_STREQ(last_recomp_func, "body");

  g_cpu.host_return_valid = 3;
  g_ram[0x1E83] = 0x01;
  EXPECT_EQ(kit_prologue(&g_cpu, &f, "body", 0x9000), kKitGoOn);
  EXPECT_EQ(f.expected_return, 0x0185EDu);

  g_cpu.host_return_valid = 0;
  EXPECT_EQ(kit_prologue(&g_cpu, &f, "body", 0x9000), kKitGoOn);
  EXPECT_EQ(f.expected_return, kNoExpectedReturn);

  // A pending tail frame is adopted and its kind becomes host_return_valid.
  tail_frame_pass(0x1E90, 3);
  EXPECT_EQ(kit_prologue(&g_cpu, &f, "body", 0x9000), kKitGoOn);
  EXPECT_EQ(f.entry_s, 0x1E90);
  EXPECT_EQ(f.entry_hrv, 3);
  EXPECT_EQ(g_cpu.host_return_valid, 3);
  EXPECT_EQ(RecompCallStack.entry_s[RecompCallStack.depth - 1], 0x1E90);
  EXPECT_EQ(RecompCallStack.tail[RecompCallStack.depth - 1], 1);
}

TEST_F(KitRules, APushRefusedAtTheCapLeavesTheCallersEntryS) {
  for (int i = 0; i < kCallStackCap; ++i) frame("deep", (uint16_t)(0x1000 + i));
  BodyFrame f;
  g_cpu.S = 0x1E80;
  g_cpu.host_return_valid = 0;
  EXPECT_EQ(kit_prologue(&g_cpu, &f, "past the cap", 0x9000), kKitGoOn);
  EXPECT_EQ(RecompCallStack.overflow, 1u);
  EXPECT_EQ(RecompCallStack.entry_s[kCallStackCap - 1], 0x1000 + kCallStackCap - 1);
  call_stack_pop();
  EXPECT_EQ(RecompCallStack.depth, kCallStackCap);
}

TEST_F(KitRules, APassedDeadlineYieldsAtEntryBeforeAnythingElse) {
  sched_depth = 1;
  bounce_owner_depth = 1;
  deadline_set(1);
  g_cpu.master_clock = 100;
  g_cpu.S = 0x1E80;
  g_cpu.PB = 0x81;
  g_cpu.host_return_valid = 2;
  tail_frame_pass(0x1E90, 3);
  BodyFrame f;
  EXPECT_EQ(kit_prologue(&g_cpu, &f, "body", 0xA0F4), YIELD_UNWIND);
  EXPECT_EQ(g_yield.resume_pc, 0x81A0F4u);
  EXPECT_EQ(RecompCallStack.depth, 0);
  EXPECT_EQ(RecompCallStack.pending_tail, 0);  // the yield dropped it
  EXPECT_EQ(g_cpu.S, 0x1E80);
  EXPECT_EQ(g_cpu.host_return_valid, 2);
  EXPECT_EQ(g_cpu.cycles, 0u);
  deadline_set(0);
}

TEST_F(KitRules, ABlockMoveYieldsBetweenBytesWithItsProgress) {
  sched_depth = 1;
  bounce_owner_depth = 1;
  g_cpu.Xf = 0;
  g_cpu.M = 0;
  g_cpu.X = 0x2000;
  g_cpu.Y = 0x2800;
  g_cpu.A = 0x0009;  // ten bytes
  for (int i = 0; i < 10; ++i) g_ram[0x2000 + i] = (uint8_t)(0xA0 + i);
  deadline_set(g_cpu.master_clock + 8 * 7 * 3);  // passes after the fourth byte's charge
  frame("mover", 0x1E80);
  EXPECT_EQ(kit_move(&g_cpu, 0x8C09, 0x7F, 0x7E, +1), YIELD_UNWIND);
  EXPECT_EQ(g_yield.resume_pc, 0x008C09u);
  EXPECT_EQ(g_cpu.A, 0x0005);  // four bytes moved
  EXPECT_EQ(g_cpu.X, 0x2004);
  EXPECT_EQ(g_cpu.Y, 0x2804);
  EXPECT_EQ(g_cpu.DB, 0x7F);
  EXPECT_EQ(g_cpu.cycles, 3u * 7);  // the first byte is the block's
  EXPECT_EQ(std::memcmp(&g_ram[0x12800], &g_ram[0x02000], 4), 0);
  EXPECT_EQ(g_ram[0x12804], 0x00);
  deadline_set(0);
}

// ---- charges ----

TEST_F(KitRules, DirectPageOffItsPageCostsACycleAtTheBanksRate) {
  struct Row {
    uint16_t d;
    uint8_t pb;
    uint8_t fastrom;
    uint64_t cycles, master;
  };
  const Row rows[] = {
      {0x0001, 0x00, 0, 4, 32}, {0x0001, 0x80, 1, 4, 24}, {0x0001, 0x00, 1, 4, 32},
      {0x0100, 0x00, 0, 3, 24}, {0x0000, 0x80, 1, 3, 18},
  };
  for (const Row& r : rows) {
    g_cpu.cycles = 0;
    g_cpu.master_clock = 1000;
    g_cpu.D = r.d;
    g_cpu.PB = r.pb;
    fastrom_enabled = r.fastrom;
    kit_charge(&g_cpu, 3);  // LDA dp, 8-bit
    kit_lda8(&g_cpu, kit_rd8(&g_cpu, kit_ea_dp(&g_cpu, 0x10)));
    EXPECT_EQ(g_cpu.cycles, r.cycles) << r.d;
    EXPECT_EQ(g_cpu.master_clock - 1000, r.master) << r.d;
    EXPECT_EQ(g_cpu.instr_master_clock, 1000u);  // the extra does not move the start
  }
  fastrom_enabled = 0;
}

TEST_F(KitRules, PageCrossingCostsOnlyOnEightBitIndexReads) {
  g_cpu.DB = 0x7E;
  g_cpu.cycles = 0;
  EXPECT_EQ(kit_ea_abs_idx_read8(&g_cpu, 0xB52B, 0xD4), 0x7EB5FFu);
  EXPECT_EQ(g_cpu.cycles, 0u);
  EXPECT_EQ(kit_ea_abs_idx_read8(&g_cpu, 0xB52B, 0xD5), 0x7EB600u);
  EXPECT_EQ(g_cpu.cycles, 1u);
  // Stores, read-modify-write and (dp),Y never pay for the crossing.
  EXPECT_EQ(kit_ea_abs_idx(&g_cpu, 0xB52B, 0xD5), 0x7EB600u);
  g_ram[0x10] = 0xF0;
  g_ram[0x11] = 0x30;
  g_cpu.Y = 0x20;
  EXPECT_EQ(kit_ea_dp_ind_y(&g_cpu, 0x10), 0x7E3110u);
  EXPECT_EQ(g_cpu.cycles, 1u);
  // An index carries into the next bank; long,X adds over 24 bits.
  EXPECT_EQ(kit_ea_abs_idx(&g_cpu, 0xFFF0, 0x0020), 0x7F0010u);
  g_cpu.X = 0x0020;
  EXPECT_EQ(kit_ea_long_x(&g_cpu, 0x7EFFF0), 0x7F0010u);
}

// ---- registers, flags and arithmetic ----

TEST_F(KitRules, IndexWritesFollowTheRunTimeXFlag) {
  g_cpu.Xf = 1;
  kit_ldx16(&g_cpu, 0x0815);  // LDX #$0815 decoded 16-bit, run with the X byte set
  EXPECT_EQ(g_cpu.X, 0x0015);
  EXPECT_EQ(g_cpu.N, 0);
  EXPECT_EQ(g_cpu.Z, 0);
  // A 16-bit pull is cut too, N and Z of the decoded width.
  g_cpu.S = 0x1E80;
  g_ram[0x1E81] = 0x00;
  g_ram[0x1E82] = 0x80;
  kit_plx16(&g_cpu);
  EXPECT_EQ(g_cpu.X, 0x0000);
  EXPECT_EQ(g_cpu.N, 1);
  EXPECT_EQ(g_cpu.Z, 0);
  EXPECT_EQ(g_cpu.S, 0x1E82);
  // INX, DEX by the run-time width.
  g_cpu.X = 0x00FF;
  kit_inx(&g_cpu);
  EXPECT_EQ(g_cpu.X, 0x0000);
  EXPECT_EQ(g_cpu.Z, 1);
  g_cpu.Xf = 0;
  g_cpu.X = 0x00FF;
  kit_inx(&g_cpu);
  EXPECT_EQ(g_cpu.X, 0x0100);
  // An 8-bit load with M clear clears B.
  g_cpu.M = 0;
  g_cpu.A = 0xABCD;
  kit_lda8(&g_cpu, 0x12);
  EXPECT_EQ(g_cpu.A, 0x0012);
}

TEST_F(KitRules, DecimalAdcOfHex8B) {
  struct Row {
    uint16_t a, result;
    uint8_t c;
  };
  const Row rows[] = {{0x00, 0x91, 0}, {0x20, 0x11, 1}};
  for (const Row& r : rows) {
    g_cpu.M = 1;
    g_cpu.Df = 1;
    g_cpu.C = 0;
    g_cpu.V = 1;
    g_cpu.A = r.a;
    kit_adc8(&g_cpu, 0x8B);
    EXPECT_EQ(g_cpu.A, r.result) << r.a;
    EXPECT_EQ(g_cpu.C, r.c) << r.a;
    EXPECT_EQ(g_cpu.V, 0) << r.a;
  }
  g_cpu.A = 0x09;
  g_cpu.C = 0;
  kit_adc8(&g_cpu, 0x01);
  EXPECT_EQ(g_cpu.A, 0x10);
  EXPECT_EQ(g_cpu.C, 0);
}

TEST_F(KitRules, StatusHelpers) {
  g_cpu.N = 2;
  g_cpu.V = g_cpu.M = g_cpu.Xf = g_cpu.Df = g_cpu.I = g_cpu.Z = 0;
  g_cpu.C = 2;
  cpu_pack_p(&g_cpu);
  EXPECT_EQ(g_cpu.P, 0x81);

  g_cpu.X = 0x1234;
  g_cpu.Y = 0xABCD;
  g_cpu.P = 0x00;
  cpu_unpack_p(&g_cpu);
  EXPECT_EQ(g_cpu.X, 0x1234);
  EXPECT_EQ(g_cpu.Y, 0xABCD);
  g_cpu.P = 0x10;
  cpu_unpack_p(&g_cpu);
  EXPECT_EQ(g_cpu.X, 0x0034);
  EXPECT_EQ(g_cpu.Y, 0x00CD);
  EXPECT_EQ(g_cpu.Xf, 1);
  EXPECT_EQ(g_cpu.C, 0);

  g_cpu.A = 0xABCD;
  g_cpu.P = 0x20;
  cpu_unpack_p(&g_cpu);
  EXPECT_EQ(g_cpu.M, 1);
  EXPECT_EQ(g_cpu.A, 0xABCD);
  cpu_store_a(&g_cpu, 0x1234);
  EXPECT_EQ(g_cpu.A, 0xAB34);
  g_cpu.M = 0;
  g_cpu.A = 0xABCD;
  cpu_store_a(&g_cpu, 0x1234);
  EXPECT_EQ(g_cpu.A, 0x1234);

  // REP and SEP go through P; SEP #$10 cuts the index registers.
  g_cpu.Xf = 0;
  g_cpu.X = 0x1234;
  kit_sep(&g_cpu, 0x10);
  EXPECT_EQ(g_cpu.X, 0x0034);
  kit_rep(&g_cpu, 0x30);
  EXPECT_EQ(g_cpu.M, 0);
  EXPECT_EQ(g_cpu.Xf, 0);
}

// ---- what the kit does differently from the interpreter, by design ----

TEST_F(KitRules, DesignDifferences) {
  // XCE into emulation mode keeps S (no page-1 stack) and sets M and X.
  g_cpu.S = 0x1E80;
  g_cpu.E = 0;
  g_cpu.C = 1;
  g_cpu.M = g_cpu.Xf = 0;
  g_cpu.X = 0x1234;
  g_cpu.Y = 0x5678;
  kit_xce(&g_cpu);
  EXPECT_EQ(g_cpu.E, 1);
  EXPECT_EQ(g_cpu.C, 0);
  EXPECT_EQ(g_cpu.S, 0x1E80);
  EXPECT_EQ(g_cpu.M, 1);
  EXPECT_EQ(g_cpu.Xf, 1);
  EXPECT_EQ(g_cpu.X, 0x0034);
  EXPECT_EQ(g_cpu.Y, 0x0078);
  EXPECT_EQ(g_cpu.P & 0x30, 0x30);
  // Pushes in emulation mode still move S across page 1.
  g_cpu.S = 0x0100;
  kit_push8(&g_cpu, 0xAA);
  EXPECT_EQ(g_cpu.S, 0x00FF);

  // RTI loads neither PC nor PB: it skips two bytes in emulation mode, three in native mode.
  for (uint8_t e : {1, 0}) {
    frame("handler", 0x1E00);
    g_cpu.E = e;
    g_cpu.S = 0x1E00;
    g_cpu.PB = 0x00;
    g_ram[0x1E01] = 0x23;  // P
    g_ram[0x1E04] = 0x05;  // a bank byte, not read
    EXPECT_EQ(kit_rti(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.S, e ? 0x1E03 : 0x1E04);
    EXPECT_EQ(g_cpu.PB, 0x00);
    EXPECT_EQ(g_cpu.M, 1);
    EXPECT_EQ(g_cpu.C, 1);
    EXPECT_EQ(g_cpu.Z, 1);
    EXPECT_EQ(RecompCallStack.depth, 0);
  }

  // A 16-bit access at $xx:FFFF wraps within its bank.
  g_ram[0xFFFF] = 0x34;
  g_ram[0x0000] = 0x12;
  g_ram[0x10000] = 0x99;
  EXPECT_EQ(kit_rd16(&g_cpu, 0x7EFFFF), 0x1234);

  // ...except through (sr,S),Y: STA ($03,S),Y at $7E:FFFF puts its high byte at $7F:0000.
  g_cpu.DB = 0x7E;
  g_cpu.S = 0x1E80;
  g_cpu.Y = 0x0001;
  g_ram[0x1E83] = 0xFE;
  g_ram[0x1E84] = 0xFF;
  kit_wr16_sr_ind_y(&g_cpu, kit_ea_sr_ind_y(&g_cpu, 0x03), 0xA55A);
  EXPECT_EQ(g_ram[0xFFFF], 0x5A);
  EXPECT_EQ(g_ram[0x10000], 0xA5);
  EXPECT_EQ(g_ram[0x0000], 0x12);
  EXPECT_EQ(kit_rd16_sr_ind_y(&g_cpu, 0x7EFFFF), 0xA55A);

  // A word push is one access: low byte at S - 1, high byte at S.
  g_cpu.S = 0x1E80;
  kit_push16(&g_cpu, 0xBEEF);
  EXPECT_EQ(g_ram[0x1E7F], 0xEF);
  EXPECT_EQ(g_ram[0x1E80], 0xBE);
  EXPECT_EQ(g_cpu.S, 0x1E7E);
  EXPECT_EQ(kit_pull16(&g_cpu), 0xBEEF);

  // [dp],Y: the bank byte of the second pointer read with the word of the first; Y over 24 bits.
  g_cpu.D = 0;
  g_cpu.Y = 0x0010;
  g_ram[0x40] = 0xF8;
  g_ram[0x41] = 0xFF;
  g_ram[0x42] = 0x7E;
  EXPECT_EQ(kit_ea_dp_ind_long_y(&g_cpu, 0x40), 0x7F0008u);
  // With the pointer's bank byte in RDNMI ($4210), whose read clears the NMI flag, the first
  // read gives $82 and the second $02: [dp],Y takes the second, [dp] has only the first.
  g_cpu.D = 0x4200;
  console->nmi_flag = 1;
  EXPECT_EQ(kit_ea_dp_ind_long_y(&g_cpu, 0x0E), 0x020010u);
  console->nmi_flag = 1;
  EXPECT_EQ(kit_ea_dp_ind_long(&g_cpu, 0x0E), 0x820000u);
}
}  // namespace
