// Game mode 9, the timed course run, end to end in both forms of the native engine on a synthetic
// image, pad 1's B held: its script puts the banner up and sets the countdown; the handler shows
// the three signs at 180, 120 and 60 frames left (each hiding the banner again) and GO at 0, for
// 64 frames; the run's objects then move the camera and count the clock down one second every 60
// frames; a goal in the course cells stops the camera, the bike rolls off the screen's edge, and
// the next frame passes to the tally screen (mode $0A, whose script and handler stand in) once the
// slow timer has run down. Then every bridged routine of the run, through an entry wrapper of the
// generated shape and natively, from one saved state.
#include <algorithm>
#include <cstdio>

#include "port/native_routines.h"
#include "runtime/dispatch.h"
#include "src/gen/entry_wrapper.h"
#include "timed_run_fixture.h"

namespace {
using namespace timed_run;

struct NativeTimedRunFlow : TimedRunFixture {
  void run_timed(int form) {
    start(form);
    ASSERT_FALSE(HasFailure());
    const uint16_t idle_s = NativeRegs.S;

    // The script: six steps after its start; the banner up and kept, the countdown at 300, the
    // clock at 30 seconds.
    EXPECT_EQ(enter_mode9(), 7);
    EXPECT_EQ(w16(0x88), 300);
    EXPECT_NE(g_ram[0x1958], 0);
    EXPECT_EQ(g_ram[0xB4], 30);
    for (int k = 0; k < 15; k++) {
      const uint32_t e = 0x1700 + 4 * (64 + k) - 0x100;  // OAM entry 64 + k at $1700 + 4k
      EXPECT_EQ(std::vector<uint8_t>(g_ram + e, g_ram + e + 4),
                (std::vector<uint8_t>{(uint8_t)(16 * k), 24, (uint8_t)k, 0x31}))
          << k;
      EXPECT_EQ(g_ram[0x1860 + k], 2);
    }

    // The countdown, after the screen's fade-in: one step a frame; the signs at 180, 120 and 60
    // frames left, GO at 0. Each sign is drawn from the frame after its mark on.
    std::vector<int> marks;
    int f = 0;
    uint16_t left = w16(0x88);
    while (f < 340 && g_ram[0xC3] < 4) {
      const uint8_t sign = g_ram[0xC3];
      run_frame_b();
      f++;
      EXPECT_EQ(g_ram[0xB4], 30) << "the clock waits, frame " << f;
      const uint16_t now = w16(0x88);
      if (now != left) EXPECT_EQ(now, left - 1);
      left = now;
      if (sign && sign < 4) {
        const long s = 8 * (sign - 1);
        EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x16A0, g_ram + 0x16A8),
                  std::vector<uint8_t>(kSigns.begin() + s, kSigns.begin() + s + 8))
            << "sign " << (int)sign << " frame " << f;
        EXPECT_EQ(g_ram[0x1848], 2);
        EXPECT_EQ(g_ram[0x1849], 2);
      }
      if (g_ram[0xC3] == sign) continue;
      marks.push_back(now);
      EXPECT_EQ(g_ram[0x71], g_ram[0xC3] == 4 ? 0x27 : 0x26) << f;  // the sound request
      if (g_ram[0xC3] < 4)
        for (int n = 0; n < 16; n++) EXPECT_EQ(g_ram[0x1701 + 4 * n], 0xF0) << "banner entry " << n;
    }
    EXPECT_EQ(marks, (std::vector<int>{180, 120, 60, 0}));
    EXPECT_EQ(w16(0x8A), 0x40);

    // The run: GO for 64 frames, the clock one second every 60 frames (the set-up left one frame
    // of the first), the camera moving.
    const uint16_t camera0 = w16(0x9C);
    for (int k = 1; k <= 64; k++) {
      run_frame_b();
      EXPECT_EQ(g_ram[0x8A], 64 - k);
      EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x16A0, g_ram + 0x16A8),
                std::vector<uint8_t>(kSigns.begin() + 24, kSigns.end()))
          << "GO shown, run frame " << k;
      EXPECT_EQ(g_ram[0xB4], k <= 60 ? 29 : 28) << "run frame " << k;
    }
    EXPECT_EQ(g_ram[0x1958], 0);  // the sprite buffer is cleared every run frame
    run_frame_b();
    EXPECT_NE(std::vector<uint8_t>(g_ram + 0x16A0, g_ram + 0x16A8), std::vector<uint8_t>(kSigns.begin() + 24, kSigns.end()));
    for (int k = 66; k <= 120; k++) run_frame_b();
    // The band words follow the camera as the frame began (the camera step is one of the objects).
    const uint16_t camera = w16(0x9C);
    EXPECT_GT(camera, camera0);
    run_frame_b();
    EXPECT_EQ(g_ram[0xB4], 27);
    EXPECT_EQ(g_ram[0xB5], 60);
    EXPECT_EQ(w16(0x1B02), camera >> 1);
    EXPECT_EQ(w16(0x1B04), camera >> 1);
    EXPECT_EQ(w16(0x1B00), camera >> 5);
    EXPECT_EQ(g_ram[0x84], 0);

    // The goal: every course cell of the first row below $28. The camera stops, the bike rolls on.
    for (int c = 0; c < 64; c++) g_ram[0x09D3 + c] = 0x10;
    run_frame_b();
    EXPECT_EQ(g_ram[0x84], 1);
    EXPECT_EQ(g_ram[0x1990], 1);
    const uint16_t goal_camera = w16(0x9C);
    int roll = 0;
    while (g_ram[0x84] == 1 && roll < 600) {
      const uint8_t x = g_ram[0x0196];
      run_frame_b();
      roll++;
      EXPECT_EQ(w16(0x9C), goal_camera);
      if (g_ram[0x84] == 1) EXPECT_GE(g_ram[0x0196], x);
    }
    EXPECT_EQ(g_ram[0x84], 2);
    EXPECT_GE(g_ram[0x0196], 0xF0);
    EXPECT_EQ(g_ram[0x019E], 2);
    EXPECT_EQ(g_ram[0x1990], 1);
    EXPECT_EQ(g_ram[0x76], 0x09);

    // The next frame passes to the tally screen, whose script waits for the slow timer.
    run_frame_b();
    EXPECT_EQ(g_ram[0x76], 0x0A);
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[0x85], 0);
    int wait = 0;
    while (standin_calls(0x80DD45) == 0 && wait < 300) run_frame_b(), wait++;
    EXPECT_EQ(standin_calls(0x80DCE6), 1);
    EXPECT_GE(standin_calls(0x80DD45), 1);
    EXPECT_GT(wait, 20);  // the slow timer: 2 steps of 11 frames

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeTimedRunFlow, HostThreadForm) { run_timed(1); }
TEST_F(NativeTimedRunFlow, FiberForm) { run_timed(2); }

// The run's bridged routines, each entered through an entry wrapper of the generated shape that
// hands it to its bridge; the mode restart, which the broadcast-end check reaches by a jump, too.
constexpr uint32_t kBridged[] = {0x80D5FD, 0x80D8EF, 0x80D914, 0x80D968, 0x80DA0E,
                                 0x80DA2A, 0x80DA55, 0x80DF55, 0x80DFB9};
constexpr uint32_t kRows[] = {0x808F17, 0x80D5FD, 0x80D8EF, 0x80D914, 0x80D968,
                              0x80DA0E, 0x80DA2A, 0x80DA55, 0x80DF55, 0x80DFB9};
constexpr size_t kRowCount = std::size(kRows);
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
  return {DispatchEntry{kRows[I], {wrapper<I>, wrapper<I>, wrapper<I>, wrapper<I>}, 0}...};
}
size_t row_of(uint32_t key) {
  for (size_t k = 0; k < kRowCount; k++)
    if (kRows[k] == key) return k;
  return kRowCount;
}

// From the state the scenario leaves, set for work in each routine (the third sign, the goal's
// roll-out, the far background's object as the next, the warning minute late in its slot), every
// bridged routine runs once natively through the routine table and once in the recompiled engine
// from an entry wrapper through its bridge: work RAM and the registers end the same. The
// broadcast-end check runs again at minute $1F, where it ends its caller's frame: the mode restart
// it jumps to pulls the caller's two bytes on top of its own.
TEST_F(NativeTimedRunFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  run_timed(1);
  ASSERT_FALSE(HasFailure());
  native_kernel_reset_for_tests();
  g_ram[0xC3] = 3, g_ram[0x8A] = 5;
  g_ram[0x84] = 1, g_ram[0x0196] = 0x80, g_ram[0x0186] = 0x1B;
  g_ram[0x85] = 11;
  g_ram[0xB5] = 1, g_ram[0xB4] = 1, g_ram[0x1990] = 0;
  g_ram[0x1FFFF] = 0x37, g_ram[0x1FFFA] = 0x10, g_ram[0x1FFFB] = 0x07, g_ram[0xCA] = 0;
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  for (size_t k = 0; k < kRowCount; k++) {
    const NativeBridgeInfo* bridge = nullptr;
    for (const NativeBridgeInfo& b : native_bridge_list)
      if (b.address == kRows[k]) bridge = &b;
    ASSERT_NE(bridge, nullptr) << std::hex << kRows[k];
    char name[32];
    std::snprintf(name, sizeof name, "bank_%02X_%04X_M1X1", kRows[k] >> 16, kRows[k] & 0xFFFF);
    g_wrapper_names[k] = name;
    g_wrapper_delegates[k] = bridge->bridge;
  }
  std::vector<DispatchEntry> rows = wrapper_rows(std::make_index_sequence<kRowCount>{});
  const ProgramModule module{"main", nullptr, rows.data(), (uint32_t)rows.size(), nullptr, 0, 0, {}, nullptr, nullptr};
  dispatch_bind_module(&module);
  struct Case {
    uint32_t entry;
    uint8_t minute;
    uint16_t native_s;
  };
  std::vector<Case> cases;
  for (uint32_t e : kBridged) cases.push_back({e, 0x37, (uint16_t)(e == 0x80DF55 ? 0x1FE3 : 0x1FE2)});
  cases.push_back({0x80DFB9, 0x1F, 0x1FE4});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "$" << c.entry << " minute $" << (int)c.minute);
    // The caller's return bytes $12:3456 and a byte of its caller above them.
    const auto load = [&] {
      std::copy(saved.begin(), saved.end(), g_ram);
      g_ram[0x1FFFF] = c.minute;
      g_ram[0x1FE1] = 0x56, g_ram[0x1FE2] = 0x34, g_ram[0x1FE3] = 0x12, g_ram[0x1FE4] = 0x78;
    };
    load();
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FE0, NativeRegs.D = 0, NativeRegs.DB = 0x80, NativeRegs.PB = (uint8_t)(c.entry >> 16);
    NativeRegs.A = 0x0101, NativeRegs.X = 0, NativeRegs.Y = 0;
    native_sep(0x30);
    testing::internal::CaptureStderr();
    (*native_routine_slot(c.entry))();
    testing::internal::GetCapturedStderr();
    const NativeRegisterFile n = NativeRegs;
    const std::vector<uint8_t> native_wram(g_ram, g_ram + 0x20000);
    ASSERT_EQ(n.S, c.native_s);

    load();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0, g_cpu.M = g_cpu.Xf = 1, g_cpu.S = 0x1FE0, g_cpu.D = 0, g_cpu.DB = 0x80;
    g_cpu.PB = c.native_s == 0x1FE3 ? 0x12 : (uint8_t)(c.entry >> 16);
    g_cpu.A = 0x0101, g_cpu.X = 0, g_cpu.Y = 0;
    std::fill(std::begin(g_wrapper_entered), std::end(g_wrapper_entered), 0);
    testing::internal::CaptureStderr();
    dispatch_call(&g_cpu, c.entry, c.native_s == 0x1FE3 ? 0x123452u : (uint32_t)(c.entry & 0xFF0000) | 0x3453u,
                  c.native_s == 0x1FE3 ? 3 : 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_wrapper_entered[row_of(c.entry)], 1);
    if (c.entry == 0x80D968) EXPECT_EQ(g_wrapper_entered[row_of(0x80DA0E)], 1);  // the jump to object 11
    if (c.minute == 0x1F) EXPECT_EQ(g_wrapper_entered[row_of(0x808F17)], 1);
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
  // The last case, worked by hand: at minute $1F the mode is $15 and the restart has begun.
  EXPECT_EQ(g_ram[0x76], 0x15);
  EXPECT_EQ(g_ram[0x75], 0);
  EXPECT_EQ(g_ram[0x1923], 0xFF);
  dispatch_reset_for_tests();
}

}  // namespace
