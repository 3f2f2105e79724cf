// The distance run's result sequence end to end in both forms of the native engine: from the
// bike's stop the handler of game mode $14 runs result steps 1-7 once per main-loop pass with
// scripted pads (pose 0 for 32 frames and poses 1-3 for 8 each, four figures 32 frames apart,
// the record blink for 129 frames, the closing wait of 180), and the mode's script starts again;
// a button during the figures skips to the total and shortens the blink to 61 frames, and a
// button in the closing wait restarts at once. Then every bridged routine of the sequence runs
// once natively through the routine table and once from an entry wrapper through its bridge,
// from one saved state: work RAM and the registers end the same.
#include <algorithm>
#include <cstdio>
#include <map>

#include "distance_results_flow_fixture.h"
#include "port/native_routines.h"
#include "runtime/dispatch.h"
#include "src/gen/entry_wrapper.h"

namespace {
using namespace distance_results_flow;

uint16_t w16(uint32_t at) { return (uint16_t)(g_ram[at] | g_ram[at + 1] << 8); }

struct NativeScreensDistanceResultsFlow : Fixture {
  // Frames spent in each result step (the step at the frame's start) until the mode's script
  // starts again; each (step, frame in it) of `presses` holds B for that one frame.
  std::map<int, int> run_steps(const std::vector<std::pair<int, int>>& presses = {}) {
    std::map<int, int> spent;
    int guard = 0;
    while (g_ram[0x75] == 1 && g_ram[0x76] == 0x14 && guard++ < 1000) {
      const int s = g_ram[0xCD];
      const bool press = std::find(presses.begin(), presses.end(), std::pair{s, spent[s] + 1}) != presses.end();
      frame(press ? 0x8000 : 0);
      spent[s]++;
    }
    return spent;
  }
  // After the restart: the fade, the script's start and its switch, then the run again.
  void restarts() {
    EXPECT_EQ(g_ram[0x76], 0x14);
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[0x1958], 1);  // oam_keep raised
    const int before = g_run_frames;
    for (int k = 0; k < 40 && g_run_frames == before; k++) frame();
    EXPECT_EQ(g_run_frames, before + 1);
    EXPECT_EQ(g_ram[0x75], 1);
    EXPECT_EQ(g_ram[0xCD], 0);  // the script's start cleared the sequence's work RAM
  }

  void scenario(int form) {
    const uint16_t idle_s = start(form);
    ASSERT_EQ(g_ram[0x76], 0x0D);

    // No button: the full sequence.
    bike_stopped();
    g_ram[0x1958] = 0;
    const std::map<int, int> spent = run_steps();
    const std::map<int, int> want = {{1, 56}, {2, 32}, {3, 32}, {4, 32}, {5, 32}, {6, 129}, {7, 180}};
    EXPECT_EQ(spent, want);
    EXPECT_EQ(w16(0x1995), 910);  // the total shown: 450 x 2 + 10
    EXPECT_EQ(w16(0x1567), 450);  // the new best distance
    EXPECT_EQ(w16(0x156D), 500);  // the best total is not stored here
    EXPECT_EQ(g_ram[0x1961], 0x19);
    restarts();

    // B in the factor step's 5th frame: the rest drawn at once, two frames of step 5, the short
    // blink; B in the closing wait's 3rd frame restarts then.
    bike_stopped();
    g_ram[0x1958] = 0;
    std::map<int, int> skipped = run_steps({{3, 5}, {7, 3}});
    // The pads are read at the start of the pass, so the press counts in its own frame.
    ASSERT_EQ(skipped.count(3), 1u);
    EXPECT_EQ(skipped[3], 5);
    EXPECT_EQ(skipped[4], 0);
    // The skip's frame already runs step 5's first frame (the handler checks before the step),
    // so one more frame is left in step 5.
    EXPECT_EQ(skipped[5], 1);
    EXPECT_EQ(skipped[6], 61);
    EXPECT_EQ(skipped[7], 3);
    EXPECT_EQ(g_ram[0x1999], 1);
    restarts();

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeScreensDistanceResultsFlow, HostThreadForm) { scenario(1); }
TEST_F(NativeScreensDistanceResultsFlow, FiberForm) { scenario(2); }

// The sequence's bridged routines, each entered through an entry wrapper of the generated shape
// that hands it to its bridge.
constexpr uint32_t kBridged[] = {0x80E8E5, 0x80E933, 0x80E93C, 0x80E998, 0x80E9FC, 0x80EA01, 0x80EA3E,
                                 0x80EA68, 0x81C7E0, 0x81C7EF, 0x81C84F, 0x81C956, 0x81C9A7, 0x81CA05};
constexpr size_t kCount = std::size(kBridged);
std::string g_wrapper_names[kCount];
RecompFunc g_wrapper_delegates[kCount];
int g_wrapper_entered[kCount];
template <size_t I>
uint32_t wrapper(CpuState* cpu) {
  g_wrapper_entered[I]++;
  return gen_entry_wrapper(cpu, g_wrapper_names[I].c_str(), g_wrapper_delegates[I]);
}
template <size_t... I>
std::vector<DispatchEntry> wrapper_rows(std::index_sequence<I...>) {
  return {DispatchEntry{kBridged[I], {wrapper<I>, wrapper<I>, wrapper<I>, wrapper<I>}, 0}...};
}

// One saved state in which each routine does its work: the last frame of the poses and of a
// figure's wait, the blink's first frame, a button newly pressed in step 3.
TEST_F(NativeScreensDistanceResultsFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  start(1);
  ASSERT_EQ(g_ram[0x76], 0x0D);
  bike_stopped();
  g_ram[0xCD] = 3, g_ram[0xCE] = 3, g_ram[0xCF] = 1, g_ram[0x8C] = 1;
  g_ram[0x88] = 0x80, g_ram[0x89] = 0, g_ram[0x8A] = 0x20, g_ram[0x8B] = 0;
  g_ram[0x21] = 0x80;
  native_kernel_reset_for_tests();
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  for (size_t k = 0; k < kCount; k++) {
    const NativeBridgeInfo* bridge = nullptr;
    for (const NativeBridgeInfo& b : native_bridge_list)
      if (b.address == kBridged[k]) bridge = &b;
    ASSERT_NE(bridge, nullptr) << std::hex << kBridged[k];
    char name[32];
    std::snprintf(name, sizeof name, "bank_%02X_%04X_M1X1", kBridged[k] >> 16, kBridged[k] & 0xFFFF);
    g_wrapper_names[k] = name;
    g_wrapper_delegates[k] = bridge->bridge;
  }
  std::vector<DispatchEntry> rows = wrapper_rows(std::make_index_sequence<kCount>{});
  std::sort(rows.begin(), rows.end(), [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
  const ProgramModule module{"main", nullptr, rows.data(), (uint32_t)rows.size(), nullptr, 0, 0, {}, nullptr, nullptr};
  dispatch_bind_module(&module);
  for (size_t k = 0; k < kCount; k++) {
    const uint32_t entry = kBridged[k];
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // The caller's return bytes $12:3456 (a long call's three, of which a short return takes two).
    const auto load = [&] {
      std::copy(saved.begin(), saved.end(), g_ram);
      g_ram[0x1FE1] = 0x56, g_ram[0x1FE2] = 0x34, g_ram[0x1FE3] = 0x12;
    };
    load();
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FE0, NativeRegs.D = 0, NativeRegs.DB = 0x80, NativeRegs.PB = (uint8_t)(entry >> 16);
    NativeRegs.A = 0x0101, NativeRegs.X = 0, NativeRegs.Y = 0;
    native_sep(0x30);
    testing::internal::CaptureStderr();
    (*native_routine_slot(entry))();
    const std::string native_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(native_err.find("missing routine"), std::string::npos) << native_err;
    const NativeRegisterFile n = NativeRegs;
    const std::vector<uint8_t> native_wram(g_ram, g_ram + 0x20000);
    ASSERT_TRUE(n.S == 0x1FE2 || n.S == 0x1FE3) << n.S;

    load();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0, g_cpu.M = g_cpu.Xf = 1, g_cpu.S = 0x1FE0, g_cpu.D = 0, g_cpu.DB = 0x80;
    g_cpu.PB = n.S == 0x1FE3 ? 0x12 : (uint8_t)(entry >> 16);
    g_cpu.A = 0x0101, g_cpu.X = 0, g_cpu.Y = 0;
    std::fill(std::begin(g_wrapper_entered), std::end(g_wrapper_entered), 0);
    testing::internal::CaptureStderr();
    dispatch_call(&g_cpu, entry, n.S == 0x1FE3 ? 0x123452u : (uint32_t)(entry & 0xFF0000) | 0x3453u,
                  n.S == 0x1FE3 ? 3 : 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_wrapper_entered[k], 1);
    std::vector<uint8_t> wrapped_wram(g_ram, g_ram + 0x20000), nw = native_wram;
    std::fill(wrapped_wram.begin() + 0x1F00, wrapped_wram.begin() + 0x1FE1, 0);
    std::fill(nw.begin() + 0x1F00, nw.begin() + 0x1FE1, 0);
    if (wrapped_wram != nw) {
      for (uint32_t at = 0; at < 0x20000; at++) ASSERT_EQ(nw[at], wrapped_wram[at]) << std::hex << "WRAM $" << at;
    }
    EXPECT_EQ(g_cpu.A, n.A);
    EXPECT_EQ(g_cpu.X, n.X);
    EXPECT_EQ(g_cpu.Y, n.Y);
    EXPECT_EQ(g_cpu.S, n.S);
    EXPECT_EQ(g_cpu.D, n.D);
    EXPECT_EQ(g_cpu.DB, n.DB);
    EXPECT_EQ(g_cpu.M, n.fm);
    EXPECT_EQ(g_cpu.Xf, n.fx);
    EXPECT_EQ(g_cpu.C, n.fc);
    EXPECT_EQ(g_cpu.Z, n.fz);
    EXPECT_EQ(g_cpu.N, n.fn);
    EXPECT_EQ(g_cpu.V, n.fv);
  }
  dispatch_reset_for_tests();
}

}  // namespace
