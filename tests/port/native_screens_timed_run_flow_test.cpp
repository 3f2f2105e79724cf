// Game mode 9, the timed course run, end to end in both forms of the native engine on a synthetic
// image, pad 1's B held: its script puts the banner up and sets the countdown; the handler shows
// the three signs at 180, 120 and 60 frames left (each hiding the banner again) and GO at 0, for
// 64 frames; the run's objects then move the camera and count the clock down one second every 60
// frames; a goal in the course cells stops the camera, the bike rolls off the screen's edge, and
// the next frame passes to the tally screen (mode $0A, whose script and handler stand in) once the
// slow timer has run down. Then every bridged routine of the run, through an entry wrapper of the
// generated shape and natively, from one saved state.
#include <algorithm>

#include "bridge_wrapper_check.h"
#include "port/native/native_routines.h"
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
constexpr uint32_t kCallees[] = {0x808F17};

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
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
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
    using namespace bridge_wrapper_check;
    // A byte of the caller's caller above its return bytes.
    Check check;
    check.saved = &saved;
    check.after_load = [minute = c.minute] { g_ram[0x1FFFF] = minute, g_ram[0x1FE4] = 0x78; };
    check.native_s = c.native_s;
    check_entry(table, c.entry, check);
    ASSERT_FALSE(HasFatalFailure());
    if (c.entry == 0x80D968) {
      EXPECT_EQ(table.entered(0x80DA0E), 1);  // the jump to object 11
    }
    if (c.minute == 0x1F) {
      EXPECT_EQ(table.entered(0x808F17), 1);
    }
  }
  // The last case, worked by hand: at minute $1F the mode is $15 and the restart has begun.
  EXPECT_EQ(g_ram[0x76], 0x15);
  EXPECT_EQ(g_ram[0x75], 0);
  EXPECT_EQ(g_ram[0x1923], 0xFF);
}

}  // namespace
