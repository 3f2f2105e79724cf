// Every entry wrapper of the tree, run in the rig against recording delegates: the delegate it
// reaches, the call-stack frame it keeps around the call, the result it passes back, and that
// it changes nothing of its own.
#include <string>
#include <vector>

#include "gen_rig.h"
#include "runtime/native/native_fixture.h"

std::string expected_delegate(uint32_t pc24);  // table_figures_test.cpp

namespace {

struct Hit {
  int count;
  std::string delegate;
  int depth;
  const char* top_name;
  const char* last;
  uint8_t top_live, top_tail, pending_tail;
  uint64_t master_clock, cycles;
};
Hit g_hit;
uint32_t g_result = 0;

const DispatchEntry* rig_row(uint32_t pc24) {
  uint32_t lo = 0, hi = gen_rig::dispatch_table_count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (gen_rig::dispatch_table[mid].pc24 == pc24) return &gen_rig::dispatch_table[mid];
    if (gen_rig::dispatch_table[mid].pc24 < pc24) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

struct GenWrapperTest : NativeFixture {
  std::vector<uint8_t> ram_before = std::vector<uint8_t>(kRamSize);

  void SetUp() override {
    NativeFixture::SetUp();
    for (uint32_t i = 0; i < kRamSize; ++i) g_ram[i] = (uint8_t)(i * 7 + (i >> 8));
    g_cpu.A = 0x1234, g_cpu.X = 0x0056, g_cpu.Y = 0x0078, g_cpu.S = 0x01F0, g_cpu.D = 0x0100;
    g_cpu.DB = 0x7E, g_cpu.PB = 0x80, g_cpu.host_return_valid = 3;
    g_cpu.cycles = 1000, g_cpu.master_clock = 123456;
    refresh_state_set(0, g_cpu.master_clock);
  }
  // Calls one wrapper with a caller's frame below it and a tail frame pending.
  uint32_t call(RecompFunc f, uint32_t result) {
    call_stack_clear();
    call_stack_push("caller");
    tail_frame_pass(0x01EE, 2);
    g_hit = {};
    g_result = result;
    return f(&g_cpu);
  }
};

TEST_F(GenWrapperTest, EveryWrapperReachesItsDelegateInsideItsOwnFrame) {
  const uint32_t results[] = {0, 5, YIELD_UNWIND};
  std::memcpy(ram_before.data(), g_ram, kRamSize);
  CpuState before = g_cpu;
  int wrappers = 0;
  for (uint32_t i = 0; i < gen_rig::declared_function_count; ++i) {
    const gen_rig::DeclaredFunction& d = gen_rig::declared_functions[i];
    if (d.form != 1) continue;
    const DispatchEntry* row = rig_row(d.pc24);
    ASSERT_NE(row, nullptr) << d.name;
    RecompFunc f = row->variants[d.variant];
    ASSERT_NE(f, nullptr) << d.name;
    uint32_t want = results[wrappers % 3];
    wrappers++;
    ASSERT_EQ(call(f, want), want) << d.name;
    ASSERT_EQ(g_hit.count, 1) << d.name;
    EXPECT_EQ(g_hit.delegate, expected_delegate(d.pc24)) << d.name;
    EXPECT_EQ(g_hit.depth, 2) << d.name;
    EXPECT_STREQ(g_hit.top_name, d.name);
    EXPECT_EQ(g_hit.last, g_hit.top_name) << d.name;  // the same text, by reference
    EXPECT_EQ(g_hit.top_live, 0) << d.name;
    // Entered by the pending tail jump, which it drops: a return search counts nothing across it.
    EXPECT_EQ(g_hit.top_tail, 1) << d.name;
    EXPECT_EQ(g_hit.pending_tail, 0) << d.name;
    EXPECT_EQ(RecompCallStack.depth, 1) << d.name;
    EXPECT_EQ(RecompCallStack.pending_tail, 0) << d.name;
    EXPECT_STREQ(last_recomp_func, "caller") << d.name;
    ASSERT_EQ(std::memcmp(&g_cpu, &before, sizeof before), 0) << d.name;
  }
  EXPECT_EQ(wrappers, 3992);
  EXPECT_EQ(std::memcmp(g_ram, ram_before.data(), kRamSize), 0);
}

// On an empty call stack the wrapper's frame is the only one, and "(none)" follows it.
TEST_F(GenWrapperTest, AfterTheLastFrameNoNameRemains) {
  call_stack_clear();
  const DispatchEntry* row = rig_row(0x818A42);
  ASSERT_NE(row, nullptr);
  for (uint32_t result : {0u, 5u, YIELD_UNWIND}) {
    g_result = result;
    EXPECT_EQ(row->variants[kVariantM1X1](&g_cpu), result);
    EXPECT_STREQ(g_hit.top_name, "bank_81_8A42_M1X1");
    EXPECT_EQ(g_hit.depth, 1);
    EXPECT_EQ(RecompCallStack.depth, 0);
    EXPECT_STREQ(last_recomp_func, "(none)");
  }
}

// The wrapper charges nothing; only the DRAM refresh that its watchdog check accounts moves the
// master clock, and that before the delegate runs.
TEST_F(GenWrapperTest, NoCyclesButTheRefresh) {
  const DispatchEntry* row = rig_row(0x809F17);
  ASSERT_NE(row, nullptr);
  refresh_state_set(0, g_cpu.master_clock);
  g_cpu.master_clock += 3 * kRefreshLineMaster + 100;  // three whole lines not yet accounted
  uint64_t clock = g_cpu.master_clock, cycles = g_cpu.cycles;
  EXPECT_EQ(call(row->variants[kVariantM0X0], 0), 0u);
  EXPECT_EQ(g_hit.delegate, "port_credits_exit");
  EXPECT_EQ(g_hit.master_clock, clock + 3 * 40);
  EXPECT_EQ(g_cpu.master_clock, clock + 3 * 40);
  EXPECT_EQ(g_cpu.cycles, cycles);
}

// Dispatch reaches the wrappers through the rig's table; copies of one routine and the two
// mirrors of one ROM routine reach one delegate, each recording its own name.
TEST_F(GenWrapperTest, TwinsReachOneDelegateThroughDispatch) {
  ProgramModule rig{"rig", nullptr, gen_rig::dispatch_table, gen_rig::dispatch_table_count, nullptr, 0, 0, {}, nullptr,
                    nullptr};
  dispatch_bind_module(&rig);
  g_cpu.M = 1, g_cpu.Xf = 1;
  const struct {
    uint32_t pc24;
    const char* name;
    const char* delegate;
  } cases[] = {
      {0x80ECD8, "bank_80_ECD8_M1X1", "bridge_80_DA0E"},      {0x80DA0E, "bank_80_DA0E_M1X1", "bridge_80_DA0E"},
      {0x00ECD8, "sub_80ECD8_M1X1", "bridge_80_DA0E"},        {0x00DA0E, "sub_80DA0E_M1X1", "bridge_80_DA0E"},
      {0x80F03A, "bank_80_F03A_M1X1", "bridge_80_BB45"},      {0x819A26, "bank_81_9A26_M1X1", "bridge_80_BB45"},
      {0x019554, "sub_819554_M1X1", "bridge_80_B55D"},        {0x00B55D, "ModeNop_M1X1", "bridge_80_B55D"},
      {0x01A130, "CourseLoadBody_M1X1", "port_course_load_body"}, {0x009CD1, "EndScreenStart_M1X1", "port_end_screen_start"},
      {0x80B88F, "bank_80_B88F_M1X1", "bridge_80_B88F"},      {0x028000, "ReadJoypads_M1X1", "bridge_82_8000"},
      {0x828232, "bank_82_8232_M1X1", "bridge_82_8232"},     {0x01FA68, "SatDetect_M1X1", "bridge_81_FA68"},
  };
  for (const auto& c : cases) {
    g_hit = {};
    g_result = 5;
    EXPECT_EQ(dispatch_bounce(&g_cpu, c.pc24, 3), 5u) << c.name;
    EXPECT_EQ(g_hit.delegate, c.delegate) << c.name;
    EXPECT_STREQ(g_hit.top_name, c.name);
  }
}

}  // namespace

uint32_t gen_rig::rig_delegate_hit(const char* delegate, CpuState* cpu) {
  g_hit.count++;
  g_hit.delegate = delegate;
  g_hit.depth = RecompCallStack.depth;
  int top = RecompCallStack.depth - 1;
  g_hit.top_name = top >= 0 ? RecompCallStack.name[top] : nullptr;
  g_hit.top_live = top >= 0 ? RecompCallStack.live[top] : 0xFF;
  g_hit.top_tail = top >= 0 ? RecompCallStack.tail[top] : 0xFF;
  g_hit.pending_tail = RecompCallStack.pending_tail;
  g_hit.last = last_recomp_func;
  g_hit.master_clock = cpu->master_clock;
  g_hit.cycles = cpu->cycles;
  return g_result;
}
