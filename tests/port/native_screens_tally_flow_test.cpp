// The tally screen after a timed run end to end in both forms of the native engine, with scripted
// pads: game mode $0A's script turns 7 of 8 into 700 points, the handler waits its delay, shows
// the count rising a unit every 4 frames, pauses, shows the points, and on a press of A the game
// returns to mode $09, whose script runs and whose handler takes over. Then, from a state in the
// middle of the count-up, every bridged routine of the tally screen and of the course column
// streamers runs once natively and once through its bridge from an entry wrapper of the
// generated shape: work RAM and registers end the same.
#include <algorithm>

#include "runtime/dispatch.h"
#include "src/gen/entry_wrapper.h"
#include "tally_flow_fixture.h"

namespace {

constexpr uint32_t kBridged[] = {0x80DA77, 0x80DB7B, 0x80DBC6, 0x80DBD8, 0x80DBF1, 0x80DCE6, 0x80DD45, 0x80DDEF,
                                 0x80DE3D, 0x80DE5E, 0x80ED1D, 0x80EE40, 0x80EE8B, 0x80EE9D, 0x80EEB0};
// The rows the handler's step jump reaches through the runtime: the steps that are not bridged
// here ($80:DD67 and $80:DF31) run through their own bridges.
constexpr uint32_t kCallees[] = {0x80DD67, 0x80DF31};
constexpr size_t kBridgedCount = std::size(kBridged), kRowCount = kBridgedCount + std::size(kCallees);
uint32_t row_key(size_t k) { return k < kBridgedCount ? kBridged[k] : kCallees[k - kBridgedCount]; }
std::string g_wrapper_names[kRowCount];
RecompFunc g_wrapper_delegates[kRowCount];
int g_wrapper_entered[kRowCount];
template <size_t I>
uint32_t wrapper(CpuState* cpu) {
  g_wrapper_entered[I]++;
  return gen_entry_wrapper(cpu, g_wrapper_names[I].c_str(), g_wrapper_delegates[I]);
}
template <size_t... I>
std::vector<DispatchEntry> wrapper_rows(std::index_sequence<I...>) {
  return {DispatchEntry{row_key(I), {wrapper<I>, wrapper<I>, wrapper<I>, wrapper<I>}, 0}...};
}

struct NativeScreensTallyFlow : TallyFlowFixture {
  std::vector<uint8_t> mid_count;  // work RAM in the middle of the count-up

  void run_tally(int form) {
    const uint16_t idle_s = boot_to_idle(form);
    ASSERT_FALSE(HasFailure());
    g_standin_calls.clear();
    memset(g_ram + 0x0CE5, 0, 6);
    g_ram[0x1E87] = 0, g_ram[0x1E88] = 0, g_ram[0x1E94] = 0;
    enter_tally(7, 8);

    // The script: the points are added before anything is shown.
    int frames = 0;
    while (g_ram[0x75] == 0 && frames < 60) frame(), frames++;
    ASSERT_EQ(g_ram[0x75], 1) << "script" << log;
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0CE5, g_ram + 0x0CEB), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(g_ram[0x1E94], 7);

    // The handler's delay, then step 0 (the count 0 and the 16 frames of step 1's first wait).
    frames = 0;
    while (g_ram[0x77] == 0 && frames < 120) frame(), frames++;
    ASSERT_EQ(g_ram[0x77], 1) << "step 0";
    EXPECT_EQ(g_ram[0x88], 0x10);
    EXPECT_GT(standin_calls(0x80D8EF), 0);

    // The count-up: a unit after 16 frames, then one every 4 frames, to 7; then the pause.
    std::vector<int> rises;
    for (int f = 1; g_ram[0x77] == 1 && f < 200; f++) {
      const uint8_t shown = g_ram[0x09C6];
      frame();
      if (g_ram[0x09C6] != shown) {
        EXPECT_EQ(g_ram[0x09C6], shown + 1);
        rises.push_back(f);
      }
      if (g_ram[0x09C6] == 3 && mid_count.empty()) mid_count.assign(g_ram, g_ram + 0x20000);
    }
    ASSERT_EQ(rises.size(), 7u);
    EXPECT_EQ(rises[0], 16);
    for (size_t k = 1; k < rises.size(); k++) EXPECT_EQ(rises[k] - rises[k - 1], 4);
    EXPECT_EQ(g_ram[0x77], 2);

    // The pause: 64 frames, then the points shown and the wait of step 3.
    frames = 0;
    while (g_ram[0x77] == 2 && frames < 100) frame(), frames++;
    EXPECT_EQ(frames, 64);
    EXPECT_EQ(g_ram[0x77], 3);
    EXPECT_EQ(g_ram[0x1E88], 7);
    for (int k = 0; k < 10; k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0A);

    // A: back to game mode $09, the tally's count lowered by 10.
    frame(0x0080);
    frame();
    EXPECT_EQ(g_ram[0x76], 0x09);
    EXPECT_EQ(g_ram[0x1E87], 0xF6);
    frames = 0;
    while (standin_calls(0x80D81B) == 0 && frames < 80) frame(), frames++;
    EXPECT_EQ(standin_calls(0x80D81B), 1);
    EXPECT_EQ(g_ram[0x76], 0x09);
    EXPECT_EQ(g_ram[0x75], 1);
    // The points stay.
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0CE5, g_ram + 0x0CEB), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeScreensTallyFlow, HostThreadForm) { run_tally(1); }
TEST_F(NativeScreensTallyFlow, FiberForm) { run_tally(2); }

TEST_F(NativeScreensTallyFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  run_tally(1);
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(mid_count.empty());
  native_kernel_reset_for_tests();
  for (size_t k = 0; k < kRowCount; k++) {
    const NativeBridgeInfo* bridge = nullptr;
    for (const NativeBridgeInfo& b : native_bridge_list)
      if (b.address == row_key(k)) bridge = &b;
    ASSERT_NE(bridge, nullptr) << std::hex << row_key(k);
    char name[32];
    std::snprintf(name, sizeof name, "bank_%02X_%04X_M1X1", row_key(k) >> 16, row_key(k) & 0xFFFF);
    g_wrapper_names[k] = name;
    g_wrapper_delegates[k] = bridge->bridge;
  }
  std::vector<DispatchEntry> rows = wrapper_rows(std::make_index_sequence<kRowCount>{});
  std::sort(rows.begin(), rows.end(), [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
  const ProgramModule module{"main", nullptr, rows.data(), (uint32_t)rows.size(), nullptr, 0, 0, {}, nullptr, nullptr};
  dispatch_bind_module(&module);
  // The player's column due, so that the streamers draw from the course the image leaves them
  // (the segment tables' zero words point them into the low-RAM mirror).
  mid_count[0x0279] = mid_count[0x0266];
  for (size_t k = 0; k < kBridgedCount; k++) {
    const uint32_t entry = kBridged[k];
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    const auto load = [&] {
      std::copy(mid_count.begin(), mid_count.end(), g_ram);
      g_ram[0x1FE1] = 0x56, g_ram[0x1FE2] = 0x34, g_ram[0x1FE3] = 0x12;
    };
    const uint8_t x = entry == 0x80DBD8 || entry == 0x80EE9D ? 0x10 : 0x03;
    load();
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FE0, NativeRegs.D = 0, NativeRegs.DB = 0x80, NativeRegs.PB = 0x80;
    NativeRegs.A = 0x0101, NativeRegs.X = x, NativeRegs.Y = 0;
    native_sep(0x30);
    testing::internal::CaptureStderr();
    (*native_routine_slot(entry))();
    testing::internal::GetCapturedStderr();
    const NativeRegisterFile n = NativeRegs;
    const std::vector<uint8_t> native_wram(g_ram, g_ram + 0x20000);
    ASSERT_EQ(n.S, 0x1FE2);

    load();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0, g_cpu.M = g_cpu.Xf = 1, g_cpu.S = 0x1FE0, g_cpu.D = 0, g_cpu.DB = 0x80, g_cpu.PB = 0x80;
    g_cpu.A = 0x0101, g_cpu.X = x, g_cpu.Y = 0;
    std::fill(std::begin(g_wrapper_entered), std::end(g_wrapper_entered), 0);
    testing::internal::CaptureStderr();
    dispatch_call(&g_cpu, entry, 0x803453u, 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_wrapper_entered[k], 1);
    std::vector<uint8_t> wrapped_wram(g_ram, g_ram + 0x20000), nw = native_wram;
    std::fill(wrapped_wram.begin() + 0x1F00, wrapped_wram.begin() + 0x1FE1, 0);
    std::fill(nw.begin() + 0x1F00, nw.begin() + 0x1FE1, 0);
    if (wrapped_wram != nw)
      for (uint32_t at = 0; at < 0x20000; at++) ASSERT_EQ(nw[at], wrapped_wram[at]) << std::hex << "WRAM $" << at;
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
