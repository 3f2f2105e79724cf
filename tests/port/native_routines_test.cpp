// The hand-written routines' registry: the routine table's rows, one slot per routine for direct
// and table calls, the bridges' protocol and charges, and routines not built yet.
#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "fixed_charges.h"
#include "native_port_fixture.h"
#include "routine_standin.h"
#include "native_routine_decls.h"
#include "port/native/native_routines.h"
#include "port/title.h"
#include "runtime/dispatch.h"
#include "src/gen/entry_wrapper.h"

namespace {

// Stands in for every routine when a test wants to measure a bridge alone. It returns 0, so the
// bridge sees no computed jump, and it touches no state, so the only change left on the CPU record
// is the bridge's own charge.
uint32_t does_nothing() { return 0; }

// Does a linear search of native_bridge_list by the address the bridge is entered at, not by the
// routine it runs. Returns nullptr when no bridge has that address, so every caller checks the
// result before dereferencing it.
const NativeBridgeInfo* bridge(uint32_t addr) {
  for (const NativeBridgeInfo& b : native_bridge_list)
    if (b.address == addr) return &b;
  return nullptr;
}

struct NativeRoutinesTest : NativePortFixture {
  // The base SetUp must come first, because native_routines_install writes into state that the
  // base fixture prepares.
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    g_standin_calls.clear();
  }
  // The registry is reset before the base fixture tears down, so no slot a test replaced carries
  // over into the next test.
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // A clean register record in the recompiled engine, 8-bit widths, S at $1FF0.
  void fresh_cpu() {
    // Rebuilds the register record from scratch, then binds it to g_ram. S at $1FF0 leaves $1FF1
    // and up free for the return bytes that tests place there.
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    // Both width flags set means 8-bit A and 8-bit index registers. This is the M1X1 width that
    // most table rows are listed under.
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.E = 0;  // the game runs in native mode
    g_cpu.S = 0x1FF0;
    g_cpu.PB = 0x80;
    g_cpu.DB = 0x80;
    EngineMode = 0;
  }
  // Runs a bridge as its wrapper would and gives the cycles it charged.
  uint64_t charge_of(uint32_t addr) {
    // EXPECT_NE records a failure but does not stop the test, so the null check is still needed to
    // avoid dereferencing a missing bridge.
    const NativeBridgeInfo* b = bridge(addr);
    EXPECT_NE(b, nullptr) << std::hex << addr;
    if (!b) return 0;
    // The charge is the difference in g_cpu.cycles around exactly one bridge call, so cycles
    // counted earlier in the test do not affect the result.
    const uint64_t before = g_cpu.cycles;
    b->bridge(&g_cpu);
    return g_cpu.cycles - before;
  }
};

}  // namespace

// Pins the shape of the generated routine table. One address may have several rows that differ
// only in the M and X widths, and several addresses may share one slot. That is why the row,
// address and slot counts all differ: 538, 532 and 520.
TEST_F(NativeRoutinesTest, TableFiguresFollowTheData) {
  ASSERT_EQ(kNativeRoutineRowCount, 538u);
  ASSERT_EQ(native_routine_table(), native_routine_rows);
  ASSERT_EQ(native_routine_table_count(), 538u);
  std::set<uint32_t> addresses;
  std::set<uint16_t> slots;
  // Indexed by m*2+x, so flags[3] counts the both-8-bit rows. 520+11+5+2 gives the 538 rows.
  int banks[3] = {}, flags[4] = {};  // flags by M0X0 M0X1 M1X0 M1X1
  for (unsigned i = 0; i < kNativeRoutineRowCount; i++) {
    const NativeRoutineEntry& e = native_routine_rows[i];
    if (i) {
      const NativeRoutineEntry& p = native_routine_rows[i - 1];
      // A strict less-than on the (address, m, x) tuple checks both that the rows ascend and that
      // no row is repeated.
      EXPECT_LT(std::make_tuple(p.address, p.m, p.x), std::make_tuple(e.address, e.m, e.x)) << i;
    }
    // The bank is asserted to lie in $80..$82 before banks[] is indexed, so the array index stays
    // within 0..2. The three bank counts below also sum to 538.
    ASSERT_GE(e.address >> 16, 0x80u);
    ASSERT_LE(e.address >> 16, 0x82u);
    addresses.insert(e.address);
    slots.insert(native_routine_row_slots[i]);
    banks[(e.address >> 16) - 0x80]++;
    flags[e.m * 2 + e.x]++;
  }
  // Six rows repeat an address under another width, and several addresses land on a shared slot.
  // So there are fewer distinct slots than addresses.
  EXPECT_EQ(addresses.size(), 532u);
  EXPECT_EQ(slots.size(), 520u);
  EXPECT_EQ(kNativeRoutineCount, 520u);
  EXPECT_EQ(banks[0], 359);
  EXPECT_EQ(banks[1], 140);
  EXPECT_EQ(banks[2], 39);
  EXPECT_EQ(flags[3], 520);
  EXPECT_EQ(flags[1], 11);
  EXPECT_EQ(flags[2], 5);
  EXPECT_EQ(flags[0], 2);

  // A bridge with a charge function counts as computed, and one with a null charge counts as
  // constant: 400 + 89 = 489. Only 485 slots are served, so some slots are reached by more than
  // one bridge.
  ASSERT_EQ(kNativeBridgeCount, 489u);
  std::set<uint16_t> served;
  int constant = 0, computed = 0;
  for (const NativeBridgeInfo& b : native_bridge_list) {
    served.insert(b.slot);
    (b.charge ? computed : constant)++;
    // The routine each bridge names must be the address that the slot list records for that
    // bridge's slot.
    EXPECT_EQ(native_routine_list[b.slot].address, b.routine);
  }
  EXPECT_EQ(served.size(), 485u);
  EXPECT_EQ(constant, 400);
  EXPECT_EQ(computed, 89);
  // The routines without a bridge: 35, among them the frame and line handlers' pieces.
  EXPECT_EQ(kNativeRoutineCount - served.size(), 35u);
  // Each of these addresses has a slot but no bridge. The slot's index is found by pointer
  // difference from native_routine_slots, narrowed to match the uint16_t slot numbers in served.
  for (uint32_t a : {0x80824Eu, 0x80FFA0u, 0x828593u, 0x829182u}) {
    const NativeRoutineFn* slot = native_routine_slot(a);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(served.count((uint16_t)(slot - native_routine_slots)), 0u) << std::hex << a;
  }
  // Bridges that run a routine of another address.
  const std::pair<uint32_t, uint32_t> others[] = {{0x80B88F, 0x80FFA9}, {0x80BA66, 0x80B55D}, {0x80BB45, 0x80B55D},
                                                  {0x809DBD, 0x809D74}, {0x81C579, 0x80F755}};
  // These bridges are entered at one address but run another address's routine. For example, both
  // $80BA66 and $80BB45 run $80B55D.
  for (const auto& [b, r] : others) {
    ASSERT_NE(bridge(b), nullptr);
    EXPECT_EQ(bridge(b)->routine, r) << std::hex << b;
  }
}

TEST_F(NativeRoutinesTest, TableLookupRunsEachAddressesRoutineThroughItsSlot) {
  boot();
  EngineMode = 1;
  *native_routine_slot(0x81A304) = routine_standin<0x81A304, 2>;
  *native_routine_slot(0x809D74) = routine_standin<0x809D74, 2>;
  *native_routine_slot(0x80B55D) = routine_standin<0x80B55D, 2>;
  *native_routine_slot(0x80F755) = routine_standin<0x80F755, 2>;
  // The m and x fields pick the width row. $81A304 is tried under both M0X0 and M1X1, and both
  // rows must reach the same slot.
  struct Case {
    uint32_t target;
    uint8_t m, x;
    uint32_t runs;
  } cases[] = {
      {0x81A304, 0, 0, 0x81A304}, {0x81A304, 1, 1, 0x81A304}, {0x809DBD, 1, 1, 0x809D74},
      {0x81C579, 1, 1, 0x80F755}, {0x80B55D, 1, 1, 0x80B55D}, {0x80BA66, 1, 1, 0x80B55D},
      {0x80BB45, 1, 1, 0x80B55D}, {0x80F03A, 1, 1, 0x80B55D}, {0x819554, 1, 1, 0x80B55D},
      {0x819828, 1, 1, 0x80B55D}, {0x819A26, 1, 1, 0x80B55D}, {0x81B928, 1, 1, 0x80B55D},
  };
  for (const Case& c : cases) {
    g_standin_calls.clear();
    NativeRegs.S = 0x1FF0;
    NativeRegs.fm = c.m;
    NativeRegs.fx = c.x;
    // native_jump gives 1 when the table found and ran a routine.
    EXPECT_EQ(native_jump(c.target), 1) << std::hex << c.target;
    ASSERT_EQ(g_standin_calls.size(), 1u) << std::hex << c.target;
    EXPECT_EQ(g_standin_calls[0].addr, c.runs) << std::hex << c.target;
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
  }
  // The slow bank holds no routines: a miss, reported.
  g_standin_calls.clear();
  // Bank $00 has no rows, so this is a miss. A miss raises native_missing_count, but not
  // native_unbuilt_count, which counts rows whose routine is not built.
  testing::internal::CaptureStderr();
  EXPECT_EQ(native_jump(0x008F17), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no hand-written routine at $008F17"), std::string::npos);
  EXPECT_TRUE(g_standin_calls.empty());
  EXPECT_EQ(native_missing_count, 1u);
  EXPECT_EQ(native_unbuilt_count, 0u);
}

// Replacing the slot through $80ECD8 also changes what the direct call native_80_DA0E runs,
// because both addresses share one slot. The direct call reads the same stack bytes from S+1 as a
// table call would.
TEST_F(NativeRoutinesTest, DirectCallsGoThroughTheSlotToo) {
  boot();
  g_ram[0x1FF1] = 0x11;
  g_ram[0x1FF2] = 0x22;
  g_ram[0x1FF3] = 0x33;
  NativeRegs.S = 0x1FF0;
  *native_routine_slot(0x80ECD8) = routine_standin<0x80DA0E, 3>;  // any table address reaches the slot
  native_80_DA0E();
  ASSERT_EQ(g_standin_calls.size(), 1u);
  EXPECT_EQ(g_standin_calls[0].addr, 0x80DA0Eu);
  EXPECT_EQ(g_standin_calls[0].s, 0x1FF0);
  EXPECT_EQ(g_standin_calls[0].stacked[0], 0x11);
  EXPECT_EQ(g_standin_calls[0].stacked[2], 0x33);
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
  // An address with no row has no slot at all.
  EXPECT_EQ(native_routine_slot(0x808F18), nullptr);
  native_routine_slots_reset();
  EXPECT_EQ(native_routine_slots[kNativeSlot_80_DA0E], native_routine_list[kNativeSlot_80_DA0E].initial);
}

// With every slot emptied, a constant bridge's effect is exactly its fixed charge. The master
// clock must advance 8 ticks per cycle charged. The check also runs the other way: every bridge
// without a charge function must appear in kFixedCharges.
TEST_F(NativeRoutinesTest, EveryConstantBridgeChargesItsCountInCyclesAndMasterClock) {
  boot();
  fresh_cpu();
  for (NativeRoutineFn& s : native_routine_slots) s = does_nothing;
  // Every bridge with a fixed charge charges its documented figure, and no other bridge has one.
  std::set<uint32_t> fixed;
  for (const FixedCharge& f : kFixedCharges) {
    for (uint32_t addr : f.bridges) {
      // insert().second is false for an address already seen, so each bridge may appear in only
      // one FixedCharge group.
      EXPECT_TRUE(fixed.insert(addr).second) << std::hex << addr;
      const NativeBridgeInfo* b = bridge(addr);
      ASSERT_NE(b, nullptr) << std::hex << addr;
      EXPECT_EQ(b->charge, nullptr) << std::hex << addr << ": computed, its figure is fixed";
      const uint64_t cycles = g_cpu.cycles, master = g_cpu.master_clock;
      // The emptied routine makes no computed jump, so the bridge returns 0.
      EXPECT_EQ(b->bridge(&g_cpu), 0u);
      EXPECT_EQ(g_cpu.cycles - cycles, f.charge) << std::hex << addr;
      EXPECT_EQ(g_cpu.master_clock - master, 8ull * f.charge) << std::hex << addr;
    }
  }
  for (const NativeBridgeInfo& b : native_bridge_list)
    if (!b.charge) EXPECT_TRUE(fixed.count(b.address)) << std::hex << b.address << ": fixed, no figure documented";
}

namespace {
// One computed-charge case: the bridge address, the RAM bytes to poke, the registers, and the
// charge expected.
struct ChargeCase {
  uint32_t bridge;
  // The offsets index g_ram directly, and the test clears $20000 bytes. A 17-bit offset can
  // therefore reach $1FFFF, as some cases do.
  std::vector<std::pair<uint32_t, uint8_t>> bytes;  // 17-bit work-RAM offsets
  uint16_t a, x, y;
  uint32_t charge;
};
// Registers default to 0; work RAM is cleared before each case.
const std::vector<ChargeCase> kChargeCases = {
    // Linear in one value.
    {0x81A065, {}, 0, 0, 0, 15}, {0x81A065, {}, 2, 0, 0, 170},
    {0x81A053, {}, 0, 0, 0, 45}, {0x81A053, {}, 1, 0, 0, 175},
    {0x819F3A, {}, 0, 0, 0, 220}, {0x819F3A, {}, 3, 0, 0, 405},
    {0x8283E2, {}, 0, 0, 5, 720},
    {0x819E9F, {{0x3A3, 2}, {0x392, 4}}, 0, 0, 0, 280}, {0x819E9F, {}, 0, 0, 0, 14140},
    // Loop-count estimates: the count byte through the pointer at direct page +2.
    {0x80B38B, {}, 0, 0, 0, 6622}, {0x80B38B, {{2, 0x00}, {3, 0x02}, {0x200, 0x23}}, 0, 0, 0, 282},
    {0x80A62E, {{2, 0x00}, {3, 0x02}, {0x200, 0x23}}, 0, 0, 0, 297},
    {0x80B387, {{2, 0x00}, {3, 0x02}, {0x200, 0x23}}, 0, 0, 0, 297},
    {0x80B435, {{0x10, 2}, {0x11, 0}}, 0, 0, 0, 26654}, {0x80B435, {{0x10, 1}, {0x11, 2}}, 0, 0, 0, 194},
    // One condition, two charges.
    {0x80DE5E, {{0x88, 1}}, 0, 0, 0, 2600}, {0x80DE5E, {{0x88, 2}}, 0, 0, 0, 10},
    {0x809949, {{0x88, 1}}, 0, 0, 0, 820}, {0x809949, {}, 0, 0, 0, 15},
    {0x8098DE, {{0x88, 1}}, 0, 0, 0, 1050}, {0x8098DE, {}, 0, 0, 0, 12},
    {0x809D0E, {{0x88, 1}}, 0, 0, 0, 1000}, {0x809D0E, {}, 0, 0, 0, 15},
    {0x809D74, {{0x88, 1}}, 0, 0, 0, 45}, {0x809D74, {{0x88, 1}, {0x89, 1}}, 0, 0, 0, 20},
    {0x809A43, {{0x88, 1}}, 0, 0, 0, 1000}, {0x809A43, {{0x26, 0x80}}, 0, 0, 0, 1000},
    {0x809A43, {{0x88, 2}, {0x26, 0x7F}}, 0, 0, 0, 15},
    {0x809C14, {{0x21, 0x80}}, 0, 0, 0, 1000}, {0x809C14, {{0x26, 0x80}}, 0, 0, 0, 1000},
    {0x809C14, {{0x21, 0x7F}, {0x26, 0x7F}}, 0, 0, 0, 15},
    {0x80E6D2, {{0x26, 1}}, 0, 0, 0, 4120}, {0x80E6D2, {}, 0, 0, 0, 130},
    {0x81C956, {{0x21, 1}}, 0, 0, 0, 4000}, {0x81C956, {}, 0, 0, 0, 10},
    {0x809ABF, {{0xA2, 0x3E}, {0xA3, 0x01}}, 0, 0, 0, 1000}, {0x809ABF, {{0xA2, 0x3D}, {0xA3, 0x01}}, 0, 0, 0, 20},
    {0x80F097, {{0x97, 1}}, 0, 0, 0, 700}, {0x80F097, {}, 0, 0, 0, 10},
    {0x80AE93, {{0x7F, 5}}, 0, 5, 0, 45}, {0x80AE93, {{0x7F, 4}}, 0, 5, 0, 8},
    {0x80ED1D, {}, 0, 0, 0, 900}, {0x80ED1D, {{0x279, 1}}, 0, 0, 0, 40},
    {0x80DA77, {}, 0, 0, 0, 900}, {0x80DA77, {{0x266, 1}}, 0, 0, 0, 33},
    {0x818A4D, {}, 0, 0, 0, 1050}, {0x818A4D, {{0x266, 1}}, 0, 0, 0, 38},
    {0x80FAB7, {}, 0, 1, 0, 15}, {0x80FAB7, {{0x1EE, 1}}, 0, 0, 0, 15}, {0x80FAB7, {}, 0, 0, 0, 330},
    {0x80FA40, {{0x1EE, 1}}, 0, 0, 0, 175}, {0x80FA40, {}, 0, 0, 0, 465},
    {0x80FA0E, {{0x84, 1}}, 0, 0, 0, 10}, {0x80FA0E, {}, 0, 0, 0, 110},
    {0x80FDDE, {{0x3AC, 1}}, 0, 0, 0, 10}, {0x80FDDE, {{0x1EE, 1}}, 0, 0, 0, 450},
    {0x80BF5C, {{0x1F0, 1}}, 0, 2, 0, 90}, {0x80BF5C, {{0x1EE, 1}}, 0, 2, 0, 8},
    {0x80C1F3, {{0x63, 6}, {0x998, 2}}, 0, 0, 0, 700}, {0x80C1F3, {{0x63, 6}, {0x998, 1}}, 0, 0, 0, 15},
    {0x81B96C, {{0x63, 1}}, 0, 0, 0, 20}, {0x81B96C, {{0x63, 4}}, 0, 0, 0, 80},
    {0x819A27, {{0x63, 4}}, 0, 0, 0, 15}, {0x819A27, {{0x63, 8}}, 0, 0, 0, 195},
    {0x8198B6, {{0x63, 1}}, 0, 0, 0, 55}, {0x8198B6, {{0x63, 8}}, 0, 0, 0, 235},
    {0x828CF0, {{0x63, 1}}, 0, 0, 0, 900}, {0x828CF0, {{0x63, 2}}, 0, 0, 0, 8},
    {0x80D21C, {{0x76, 3}}, 0, 0, 0, 1360}, {0x80D21C, {{0x76, 3}, {0x63, 1}}, 0, 0, 0, 75},
    {0x80D21C, {{0x76, 4}}, 0, 0, 0, 75},
    {0x809004, {{0x76, 3}}, 0, 0, 0, 1300}, {0x809004, {{0x76, 2}}, 0, 0, 0, 15},
    {0x80B208, {{0x76, 9}}, 0, 0, 0, 1130}, {0x80B208, {{0x1923, 1}}, 0, 0, 0, 1130},
    {0x80B208, {{0xCD7, 1}}, 0, 0, 0, 1130}, {0x80B208, {{0x76, 8}}, 0, 0, 0, 2690},
    {0x8091F4, {{0xCD7, 1}}, 0, 0, 0, 4610}, {0x8091F4, {}, 0, 0, 0, 7610},
    {0x80C391, {}, 0, 0, 0, 15}, {0x80C391, {{0x92D, 1}, {0x7F, 1}}, 0, 0, 0, 15},
    {0x80C391, {{0x92D, 1}, {0x7F, 2}}, 0, 0, 0, 260},
    {0x80BF03, {{0x92C, 1}}, 0, 0, 0, 500}, {0x80BF03, {}, 0, 0, 0, 8},
    {0x80F3DD, {{0x1FFFF, 5}}, 0, 0, 0, 215}, {0x80F3DD, {{0x1FFFF, 6}}, 0, 0, 0, 1650},
    {0x80F4C8, {{0x1FFFF, 5}}, 0, 0, 0, 15}, {0x80F4C8, {{0x1FFFF, 6}}, 0, 0, 0, 1450},
    {0x80A76C, {{0xB7, 1}}, 0, 0, 0, 2600}, {0x80A76C, {}, 0, 0, 0, 15},
    {0x80A66F, {{0xB2, 1}}, 0, 0, 0, 2700}, {0x80A66F, {}, 0, 0, 0, 15},
    {0x80E998, {{0x8C, 1}}, 0, 0, 0, 3300}, {0x80E998, {}, 0, 0, 0, 360},
    {0x80E93C, {{0x8C, 1}}, 0, 0, 0, 3400}, {0x80E93C, {}, 0, 0, 0, 360},
    {0x80E8E5, {{0xCF, 1}, {0xCE, 3}}, 0, 0, 0, 660}, {0x80E8E5, {{0xCF, 1}, {0xCE, 2}}, 0, 0, 0, 360},
    {0x80E8E5, {{0xCF, 2}, {0xCE, 3}}, 0, 0, 0, 360},
    {0x80DBFC, {{0x1CE, 1}}, 0, 0, 0, 120}, {0x80DBFC, {}, 0, 0, 0, 8},
    {0x80EEBB, {{0x1CE, 1}}, 0, 0, 0, 120}, {0x80EEBB, {}, 0, 0, 0, 8},
    {0x80CF8B, {{0x86E, 1}}, 0, 0, 0, 1400}, {0x80CF8B, {}, 0, 0, 0, 10},
    {0x80BCBD, {{0x92, 1}}, 0, 0, 0, 2500}, {0x80BCBD, {}, 0, 0, 0, 8},
    {0x80C3E1, {{0x92, 1}}, 0, 0, 0, 1500}, {0x80C3E1, {}, 0, 0, 0, 8},
    {0x80924C, {{0x7D, 1}}, 0, 0, 0, 9000}, {0x80924C, {}, 0, 0, 0, 2500},
    {0x80A457, {{0x84C, 1}}, 0, 0, 0, 1700}, {0x80A457, {}, 0, 0, 0, 15},
    {0x80865A, {{0x8A, 1}}, 0, 0, 0, 40}, {0x80865A, {}, 0, 0, 0, 1500},
    // Several outcomes.
    {0x80DDEF, {{0x21, 1}, {0x88, 1}}, 0, 0, 0, 3900}, {0x80DDEF, {{0x88, 1}}, 0, 0, 0, 1350},
    {0x80DDEF, {}, 0, 0, 0, 12},
    {0x828DC7, {}, 0, 0, 0, 8}, {0x828DC7, {{0xCB, 1}}, 0, 0, 0, 900}, {0x828DC7, {{0xCB, 17}}, 0, 0, 0, 900},
    {0x828DC7, {{0xCB, 2}}, 0, 0, 0, 20},
    {0x829028, {{0xD4, 1}}, 0, 0, 0, 1250}, {0x829028, {{0xD4, 0x7F}}, 0, 0, 0, 1400},
    {0x829028, {{0xD4, 2}}, 0, 0, 0, 15},
    {0x819926, {{0x88, 1}, {0xBA, 1}}, 0, 0, 0, 15}, {0x819926, {{0xBA, 1}}, 0, 0, 0, 2400},
    {0x819926, {}, 0, 0, 0, 200},
    {0x8099F0, {{0x26, 0x80}}, 0, 0, 0, 920}, {0x8099F0, {{0x88, 1}, {0x26, 0x80}}, 0, 0, 0, 1600},
    {0x8099F0, {{0x88, 1}}, 0, 0, 0, 700}, {0x8099F0, {{0x88, 2}, {0x26, 0x80}}, 0, 0, 0, 20},
    {0x80997E, {{0x88, 1}, {0x26, 0x80}}, 0, 0, 0, 2300}, {0x80997E, {}, 0, 0, 0, 20},
    {0x8198FF, {{0x63, 1}, {0xB9, 5}}, 0, 0, 0, 60}, {0x8198FF, {{0xB9, 5}}, 0, 0, 0, 180},
    {0x819A9B, {{0x63, 1}, {0xB9, 4}}, 0, 0, 0, 20}, {0x819A9B, {{0xB9, 4}}, 0, 0, 0, 140},
    {0x80E85B, {{0x63, 1}, {0xC7, 2}}, 0, 0, 0, 2180}, {0x80E85B, {}, 0, 0, 0, 1108},
    {0x80B88F, {{0x95, 1}, {0x96, 1}}, 0, 0, 0, 15360}, {0x80B88F, {{0x96, 1}}, 0, 0, 0, 14060},
    {0x80B88F, {}, 0, 0, 0, 60},
    // Sums over slots; the walk W runs from X low down to 0 through the slot list at $0950.
    {0x80CA98, {{0x950, 3}, {0x1E1, 1}}, 0, 8, 0, 20}, {0x80CA98, {{0x950, 3}, {0x1E1, 1}}, 0, 0, 0, 320},
    {0x80CA98, {}, 0, 0, 0, 65}, {0x80CA98, {{0x951, 2}, {0x1E0, 1}}, 0, 1, 0, 365},
    {0x80CA89, {}, 0, 8, 0, 35}, {0x81C2D9, {}, 0, 8, 0, 820}, {0x81C483, {}, 0, 8, 0, 540},
    {0x81C331, {}, 0, 8, 0, 1070}, {0x80EA01, {}, 0, 8, 0, 4580},
    {0x81C7E0, {{0x8C, 1}}, 0, 8, 0, 795}, {0x81C7E0, {}, 0, 8, 0, 50},
    {0x80E933, {{0x8C, 1}}, 0, 8, 0, 805}, {0x80E933, {}, 0, 8, 0, 60},
    {0x81C84F, {{0x8C, 1}}, 0, 8, 0, 1935}, {0x81C84F, {}, 0, 8, 0, 45},
    {0x80E9FC, {{0x8C, 1}}, 0, 8, 0, 1945}, {0x80E9FC, {}, 0, 8, 0, 55},
    {0x81C393, {}, 0, 8, 0, 20}, {0x81C393, {{0x198A, 1}}, 0, 8, 0, 555},
    {0x80F931, {}, 0, 0, 0, 37}, {0x80F931, {{0x1EE, 1}, {0x1F6, 1}}, 0, 9, 0, 238},
    {0x80ABCD, {{0x1DE, 1}}, 0, 0, 0, 190}, {0x80ABCD, {}, 0, 1, 0, 45},
    {0x80F92F, {}, 0, 0, 0, 263},
    {0x80F92F, {{0x1EE, 1}, {0x1EF, 1}, {0x1F0, 1}, {0x1F1, 1}, {0x1F2, 1}, {0x1F3, 1}, {0x1F4, 1}, {0x1F5, 1}},
     0, 0, 0, 79},
    {0x80FBF5, {{0x226, 1}, {0x22D, 1}, {0x22E, 1}}, 0, 0, 0, 170}, {0x80FBF5, {}, 0, 0, 0, 80},
    {0x80ABC7, {{0x1DE, 1}}, 0, 0, 0, 20}, {0x80ABC7, {{0x92, 1}, {0x1DE, 1}, {0x1E5, 1}}, 0, 0, 0, 415},
    {0x8284EE, {{0x1E8D, 1}, {0x1E90, 1}}, 0, 0, 0, 1330}, {0x8284EE, {}, 0, 0, 0, 30},
    {0x80D12B, {{0x76, 3}}, 0, 0, 0, 1320}, {0x80D12B, {{0x76, 3}, {0x1530, 1}, {0x1531, 1}, {0x1536, 1}}, 0, 0, 0, 1880},
    {0x80D12B, {{0x76, 3}, {0x63, 1}}, 0, 0, 0, 35},
    {0x8197E8, {}, 0, 0, 0, 126}, {0x8197E8, {{0x2EF, 1}, {0x2F0, 1}, {0x2FD, 1}}, 0, 0, 0, 802},
    {0x8095A2, {{0x7D, 1}, {0x8A, 0xED}, {0x8B, 0x04}}, 0, 0, 0, 2886},
    {0x8095A2, {{0x7D, 1}, {0x8A, 0x75}, {0x8B, 0x04}}, 0, 0, 0, 2586},
    {0x8095A2, {{0x7D, 1}}, 0, 0, 0, 186}, {0x8095A2, {{0x88, 1}}, 0, 0, 0, 1500},
    {0x8095A2, {}, 0, 0, 0, 30},
    {0x80BB3A, {{0x1D6, 3}, {0x1D7, 3}, {0x1D8, 3}, {0x1D9, 3}, {0x1DA, 3}, {0x1DB, 3}, {0x1DC, 3}, {0x1DD, 3}},
     0, 0, 0, 965},
    {0x80BB3A, {{0x1D6, 6}, {0x1D7, 7}, {0x1D8, 6}, {0x1D9, 9}, {0x1DA, 6}, {0x1DB, 6}, {0x1DC, 255}, {0x1DD, 6}},
     0, 0, 0, 485},
    {0x80BB3A, {}, 0, 0, 0, 525},
    {0x80AF3F, {}, 0, 0, 0, 150},
    {0x80AF3F, {{0x1DF, 1}, {0x1E0, 1}, {0x1E1, 1}, {0x1E2, 1}, {0x1E3, 1}, {0x1E4, 1}, {0x1E5, 1}}, 0, 0, 0, 3160},
    {0x80AF3F,
     {{0x1DF, 1}, {0x1E0, 1}, {0x1E1, 1}, {0x1E2, 1}, {0x1E3, 1}, {0x1E4, 1}, {0x1E5, 1}, {0x1EF, 1}, {0x1F0, 1},
      {0x1F1, 1}, {0x1F2, 1}, {0x1F3, 1}, {0x1F4, 1}, {0x1F5, 1}},
     0, 0, 0, 430},
    {0x80AF3F, {{0x1DF, 1}, {0x1E0, 1}, {0x1E1, 1}, {0x1E2, 1}, {0x1E3, 1}, {0x1E4, 1}, {0x1E5, 1}, {0x199F, 1}}, 0, 0, 0,
     2730},
    {0x80AF3F, {{0x1DF, 1}, {0x1E0, 1}, {0x1E1, 1}, {0x1E2, 1}, {0x1E3, 1}, {0x1E4, 1}, {0x1E5, 1}, {0x1D7, 1}}, 0, 0, 0,
     2730},
};
}  // namespace

// Every case starts from a fresh CPU record and a cleared 128 KiB work RAM, with only its listed
// bytes and registers set. The charge then depends only on that state. DB is set to $7E,
// overriding fresh_cpu's $80.
TEST_F(NativeRoutinesTest, ComputedChargesFollowTheGameState) {
  boot();
  for (NativeRoutineFn& s : native_routine_slots) s = does_nothing;
  std::set<uint32_t> covered;
  for (const ChargeCase& c : kChargeCases) {
    fresh_cpu();
    std::memset(g_ram, 0, 0x20000);
    for (const auto& [at, v] : c.bytes) g_ram[at] = v;
    g_cpu.A = c.a;
    g_cpu.X = c.x;
    g_cpu.Y = c.y;
    g_cpu.DB = 0x7E;
    // The case number is the case's distance from the start of the vector, so a failure names the
    // row that failed.
    EXPECT_EQ(charge_of(c.bridge), c.charge) << std::hex << "$" << c.bridge << std::dec << " case " << (&c - &kChargeCases[0]);
    covered.insert(c.bridge);
  }
  // Every computed charge has its cases here, or below.
  for (const NativeBridgeInfo& b : native_bridge_list) {
    // Two computed bridges are exempt here because the tests below cover them: $80AB46 samples RAM
    // after its routine, and $809C79 reads the ROM image.
    if (b.charge && b.address != 0x80AB46 && b.address != 0x809C79) {
      EXPECT_TRUE(covered.count(b.address)) << b.charge_name;
    }
  }
}

namespace {
uint8_t g_set_63 = 0;
// Writes $63 from inside the routine, so the test can tell whether the charge reads $63 before or
// after the routine runs.
uint32_t sets_frame_counter() {
  g_ram[0x63] = g_set_63;
  return 0;
}
}  // namespace

// $63 is 0 going in and changes only inside the routine. A charge that follows after_63 therefore
// proves the sample is taken afterwards. The last three cases keep $63 at 1 and vary $92D and $7F,
// giving 175 or 420.
TEST_F(NativeRoutinesTest, FrameFlagChargeSamplesAfterTheRoutine) {
  boot();
  *native_routine_slot(0x80AB46) = sets_frame_counter;
  struct Case {
    uint8_t after_63, b92d, b7f;
    uint32_t charge;
  } cases[] = {{0x03, 0, 0, 10}, {0x00, 0, 0, 60}, {0x01, 0, 0, 175}, {0x01, 1, 1, 175}, {0x01, 1, 0, 420}};
  for (const Case& c : cases) {
    fresh_cpu();
    g_ram[0x63] = 0;  // bits 0-1 clear before: a sample taken first would charge 60
    g_ram[0x92D] = c.b92d;
    g_ram[0x7F] = c.b7f;
    g_set_63 = c.after_63;
    EXPECT_EQ(charge_of(0x80AB46), c.charge) << (int)c.after_63;
  }
}

TEST_F(NativeRoutinesTest, RomByteChargeReadsTheImageThroughTheBus) {
  // Each pass rebuilds the port from scratch. The flag byte is written into the image before boot,
  // so the bridge reads the new value through the bus: 9700 for 0 and 10300 for 1.
  for (const auto& [flag, charge] : {std::pair<uint8_t, uint32_t>{0, 9700}, {1, 10300}}) {
    native_port_reset();
    native_routines_install();
    image.put8(0x81800C, flag);
    boot();
    for (NativeRoutineFn& s : native_routine_slots) s = does_nothing;
    fresh_cpu();
    EXPECT_EQ(charge_of(0x809C79), charge) << (int)flag;
  }
}

namespace {
// A dispatch function that returns 7 and does nothing else. The bridge protocol test uses it to
// see that this value travels back through the bridge.
uint32_t returns_7(CpuState* cpu) { return 7; }
// A single entry at $809000, with the same function in all four pointers. It is bound as module
// "main" so native_jump has something to reach.
const DispatchEntry kJumpEntries[] = {{0x809000, {returns_7, returns_7, returns_7, returns_7}, 0}};
ProgramModule g_jump_module{"main", nullptr, kJumpEntries, 1, nullptr, 0, 0, {}, nullptr, nullptr};

// A routine that ends in a computed jump to the bound module's entry. The entry's 7 becomes the
// value the bridge returns.
uint32_t jumps_away() {
  native_jump(0x809000);
  return 0;
}
// Changes PB, writes full 16-bit X and Y, and sets the index-width flag, then returns through
// native_rts, which pulls the return bytes.
uint32_t scribbles_registers() {
  NativeRegs.PB = 0x12;
  NativeRegs.X = 0x1234;
  NativeRegs.Y = 0x5678;
  NativeRegs.fx = 1;
  return native_rts();
}
}  // namespace

// Checks what a bridge passes back to the recompiled engine: the jump's return value, which
// registers are carried over and how, and the stack as the wrapper's caller left it.
TEST_F(NativeRoutinesTest, BridgeProtocol) {
  boot();
  dispatch_bind_module(&g_jump_module);
  NativeRoutineFn* slot = native_routine_slot(0x8081A9);
  const RecompFunc run = bridge(0x8081A9)->bridge;

  // A routine that ends in a computed jump passes the runtime's unwind count on.
  fresh_cpu();
  *slot = jumps_away;
  EXPECT_EQ(run(&g_cpu), 7u);
  // The next call without a jump gives 0, though the capture was set before.
  *slot = does_nothing;
  // native_jump_taken still reads 1 from the earlier jump. The next run must still return 0, so
  // that flag value does not decide what a later bridge call returns.
  EXPECT_EQ(native_jump_taken, 1);
  EXPECT_EQ(run(&g_cpu), 0u);

  // PB stays; with flag X the index registers keep their low bytes; host_return_valid untouched;
  // the routine pulls the return bytes its wrapper's caller pushed.
  for (uint8_t hrv : {0, 1}) {
    fresh_cpu();
    g_cpu.host_return_valid = hrv;
    g_cpu.PB = 0x80;
    *slot = scribbles_registers;
    const uint64_t master = g_cpu.master_clock;
    EXPECT_EQ(run(&g_cpu), 0u);
    // PB is restored to the caller's $80, despite the routine writing $12.
    EXPECT_EQ(g_cpu.PB, 0x80);
    // With the index-width flag set, only the low bytes are carried over: $1234 becomes $34, and
    // $5678 becomes $78.
    EXPECT_EQ(g_cpu.X, 0x34);
    EXPECT_EQ(g_cpu.Y, 0x78);
    // native_rts pulled two return bytes, moving S from $1FF0 to $1FF2.
    EXPECT_EQ(g_cpu.S, 0x1FF2);
    EXPECT_EQ(g_cpu.host_return_valid, hrv);
    // This bridge has a constant charge of 800 cycles, which is 6400 master-clock ticks.
    EXPECT_EQ(g_cpu.master_clock - master, 8ull * 800);
  }

  // The stand-in sees the stack as the wrapper's caller left it.
  fresh_cpu();
  g_cpu.S = 0x1F00;
  g_ram[0x1F01] = 0xAA;
  g_ram[0x1F02] = 0xBB;
  g_ram[0x1F03] = 0x81;
  *native_routine_slot(0x81A304) = routine_standin<0x81A304, 3>;
  EXPECT_EQ(bridge(0x81A304)->bridge(&g_cpu), 0u);
  ASSERT_EQ(g_standin_calls.size(), 1u);
  EXPECT_EQ(g_standin_calls[0].s, 0x1F00);
  EXPECT_EQ(g_standin_calls[0].stacked[0], 0xAA);
  EXPECT_EQ(g_standin_calls[0].stacked[2], 0x81);
  EXPECT_EQ(g_cpu.S, 0x1F03);
  // Clears the module binding made at the start of this test.
  dispatch_reset_for_tests();
}

// A direct call to an unbuilt routine reports the routine once, counts it, and returns 0. It pulls
// nothing and leaves A alone, so S stays at $1FF0.
TEST_F(NativeRoutinesTest, MissingRoutineReportedOnDirectCallAndTableDispatch) {
  boot();
  NativeRegs.S = 0x1FF0;
  NativeRegs.A = 0x1234;
  g_ram[0x1FF1] = 0x05;
  native_routine_unbuild_for_tests(0x809DDA);
  testing::internal::CaptureStderr();
  EXPECT_EQ(native_80_9DDA(), 0u);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "[native] missing routine $809DDA\n");
  EXPECT_EQ(native_unbuilt_count, 1u);
  EXPECT_EQ(native_unbuilt_last, 0x809DDAu);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);  // the return bytes stay
  EXPECT_EQ(NativeRegs.A, 0x1234);

  // Table dispatch is tested here in the same engine mode as the lookup test.
  EngineMode = 1;
  // A routine with two rows.
  native_routine_unbuild_for_tests(0x80DA0E);
  testing::internal::CaptureStderr();
  // $80ECD8 shares its slot with $80DA0E, and the report names the routine by that lower address.
  // The table did find the row, so this counts as unbuilt, not missing.
  native_jump(0x80ECD8);  // a row of a routine named by its lowest address
  out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "[native] missing routine $80DA0E\n");
  EXPECT_EQ(native_unbuilt_count, 2u);
  EXPECT_EQ(native_unbuilt_last, 0x80DA0Eu);
  EXPECT_EQ(native_missing_count, 0u);  // the table found its row
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
}

// When the routine is not built, the bridge falls back to running the image's own bytes. The proof
// is the byte stored at $0100, plus an RTS that pulls the two return bytes. The report must appear
// exactly once.
TEST_F(NativeRoutinesTest, BridgeOfAMissingRoutineRunsTheEntrysOwnCode) {
  // $80:9F76: SEP #$20; LDA #$5A; STA $7E:0100; RTS
  image.put(0x809F76, {0xE2, 0x20, 0xA9, 0x5A, 0x8F, 0x00, 0x01, 0x7E, 0x60});
  boot();
  native_routine_unbuild_for_tests(0x809F76);
  fresh_cpu();
  g_cpu.S = 0x1FF0;
  g_ram[0x1FF1] = 0x02;  // the caller's return bytes
  g_ram[0x1FF2] = 0x90;
  g_ram[0x0100] = 0;
  const uint64_t cycles = g_cpu.cycles;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bridge_80_9F76(&g_cpu), 0u);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[native] missing routine $809F76\n"), std::string::npos) << out;
  // The search restarts just past the first "$809F76", so finding nothing here means the report
  // was not printed a second time.
  EXPECT_EQ(out.find("[native] missing routine $809F76", out.find("$809F76") + 1), std::string::npos) << out;
  EXPECT_EQ(native_unbuilt_count, 1u);
  EXPECT_EQ(g_ram[0x0100], 0x5A) << out;
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  // The cycles go up by what the interpreter charged for the instructions it ran, not by the
  // bridge's fixed figure.
  EXPECT_GT(g_cpu.cycles, cycles);  // the interpreter charged the instructions it ran, not the bridge's 20
}

namespace {
// A generated wrapper around the $809F76 bridge, registered at the bank-$00 address $009F76. It
// lets a call from bank-$00 code reach the bridge.
uint32_t wrapper_00_9F76(CpuState* cpu) { return gen_entry_wrapper(cpu, "sub_809F76", bridge_80_9F76); }
const DispatchEntry kWrapperEntries[] = {
    {0x009F76, {wrapper_00_9F76, wrapper_00_9F76, wrapper_00_9F76, wrapper_00_9F76}, 0}};
ProgramModule g_wrapper_module{"main", nullptr, kWrapperEntries, 1, nullptr, 0, 0, {}, nullptr, nullptr};
}  // namespace

// A call into the bank-$00 mirror goes through the generated wrapper to the unbuilt bridge. The
// report still names $809F76, the image code still runs, two return bytes are pulled, and the
// caller's PB of $00 is kept.
TEST_F(NativeRoutinesTest, GeneratedWrapperOfAMissingRoutineKeepsPlayingTheImage) {
  // $80:9F76 (and its slow-bank mirror $00:9F76): SEP #$20; LDA #$A5; STA $7E:0100; RTS
  image.put(0x809F76, {0xE2, 0x20, 0xA9, 0xA5, 0x8F, 0x00, 0x01, 0x7E, 0x60});
  boot();
  native_routine_unbuild_for_tests(0x809F76);
  dispatch_bind_module(&g_wrapper_module);
  fresh_cpu();
  g_cpu.PB = 0x00;  // a JSR from slow-bank code
  g_cpu.S = 0x1FE0;
  g_ram[0x1FE1] = 0x10;
  g_ram[0x1FE2] = 0x90;
  testing::internal::CaptureStderr();
  dispatch_call(&g_cpu, 0x009F76, 0x00900F, 2);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[native] missing routine $809F76"), std::string::npos) << out;
  EXPECT_EQ(native_unbuilt_count, 1u);
  EXPECT_EQ(g_ram[0x0100], 0xA5) << out;
  EXPECT_EQ(g_cpu.S, 0x1FE2);
  EXPECT_EQ(g_cpu.PB, 0x00);
  dispatch_reset_for_tests();
}

TEST_F(NativeRoutinesTest, ProgramStartInstallsTheTable) {
  // Empties the table first, so the later checks prove that program_main installed it.
  native_routine_table_install(nullptr, 0);
  char prog[] = "vortle", help[] = "--help";
  char* argv[] = {prog, help, nullptr};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The --help path returns 0. Its output is captured only to keep it out of the test log, and is
  // discarded.
  EXPECT_EQ(program_main(2, argv), 0);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Even on the help path, startup leaves the full 538-row table installed.
  EXPECT_EQ(native_routine_table(), native_routine_rows);
  EXPECT_EQ(native_routine_table_count(), 538u);
}
