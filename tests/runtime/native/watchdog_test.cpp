/*
 * Checks refresh accounting and the watchdog. refresh_account charges 40 master cycles for each
 * 1364-cycle line elapsed since the base, carries the remainder in an accumulator, and moves the
 * base to the new clock. WatchdogCheck applies that charge on every call. When armed in a nonzero
 * frame, it fires once more than five seconds have passed on the clock set by watchdog_set_clock.
 * It then prints a report, disarms itself, and long-jumps to frame_jump_buffer.
 */
#include "runtime/watchdog.h"

#include <string>

#include "native_fixture.h"

namespace {
uint64_t g_fake_ms = 0;
// Injected through watchdog_set_clock; the fixture reset clears it again.
uint64_t fake_clock() { return g_fake_ms; }

using WatchdogTest = NativeFixture;

TEST_F(WatchdogTest, RefreshAccountingTable) {
  const struct {
    const char* what;
    uint64_t acc, base, now;
    uint64_t want_clock, want_acc, want_base;
  } cases[] = {
      {"three lines and ten cycles", 0, 1000, 1000 + 1364 * 3 + 10, 1000 + 1364 * 3 + 10 + 120, 10,
       1000 + 1364 * 3 + 10 + 120},
      {"carry from the accumulator", 1300, 1000, 1100, 1140, 36, 1140},
      {"below one line", 0, 1000, 2000, 2000, 1000, 2000},
      {"4,097 lines are not charged", 0, 1000, 1000 + 1364ull * 4097, 1000 + 1364ull * 4097, 0,
       1000 + 1364ull * 4097},
      {"4,096 lines are", 0, 1000, 1000 + 1364ull * 4096, 1000 + 1364ull * 4096 + 40 * 4096, 0,
       1000 + 1364ull * 4096 + 40 * 4096},
      {"clock went backwards", 500, 9000, 4000, 4000, 500, 4000},
      {"base not yet set", 0, 0, 123456, 123456, 0, 123456},
  };
  for (const auto& c : cases) {
    refresh_state_set(c.acc, c.base);
    g_cpu.master_clock = c.now;
    refresh_account();
    uint64_t acc, base;
    refresh_state_get(&acc, &base);
    EXPECT_EQ(g_cpu.master_clock, c.want_clock) << c.what;
    EXPECT_EQ(acc, c.want_acc) << c.what;
    EXPECT_EQ(base, c.want_base) << c.what;
  }
  // The charge itself is never accounted again.
  refresh_state_set(0, 1000);
  g_cpu.master_clock = 1000 + 1364;
  refresh_account();
  // The base already includes the 40-cycle charge, so the second call sees no elapsed time.
  refresh_account();
  EXPECT_EQ(g_cpu.master_clock, 1000u + 1364 + 40);
  g_cpu.master_clock = 77;
  refresh_rebase();
  uint64_t base;
  refresh_state_get(nullptr, &base);
  EXPECT_EQ(base, 77u);
}

// Calls WatchdogCheck up to n times; gives the number of calls made before it jumped, or -1.
long run_checks(long n) {
  static long calls;  // static: its value survives the long jump
  calls = 0;
  // The nonzero branch is reached when WatchdogCheck long-jumps out of the loop.
  if (setjmp(frame_jump_buffer) != 0) return calls;
  while (calls < n) {
    calls++;
    WatchdogCheck();
  }
  return -1;
}

TEST_F(WatchdogTest, FiresOncePastFiveSecondsAndJumpsToTheFrameEntry) {
  watchdog_set_clock(fake_clock);
  g_frame_counter = 3;
  g_fake_ms = 1000;
  call_stack_push("stuck_body_M1X1");
  watchdog_arm();
  // The stack is rebuilt after arming to give the report two frames.
  EXPECT_EQ(RecompCallStack.depth, 0);  // arming empties the stack
  call_stack_push("outer_M0X0");
  call_stack_push("stuck_body_M1X1");
  // Printed as the report's game mode.
  g_ram[0x100] = 9;

  // Elapsed time is 6000 - 1000 = 5000 ms, which does not exceed five seconds.
  g_fake_ms = 6000;  // exactly five seconds: not more
  EXPECT_EQ(run_checks(30000), -1);
  EXPECT_TRUE(watchdog_armed());

  g_fake_ms = 6001;
  testing::internal::CaptureStderr();
  // The clock is read once every 10,000 calls, so the next reading is 10,000 calls away.
  EXPECT_EQ(run_checks(30000), 10000);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(watchdog_armed());
  // The count 40000 is the 30000 earlier calls plus the 10000 in this run.
  EXPECT_NE(err.find("\n=== WATCHDOG: Frame 3 exceeded 5.0s ===\nGame mode: 9 | WatchdogCheck calls: 40000\n"
                     "Call stack (most recent first):\n  [0] stuck_body_M1X1\n  [1] outer_M0X0\n\n"
                     "=== stack-balance auditor: disabled ===\n"),
            std::string::npos)
      << err;
  // Disarmed: it does not fire again in this frame.
  EXPECT_EQ(run_checks(30000), -1);

  // An empty stack names the function entered last.
  g_fake_ms = 1000;
  watchdog_arm();
  last_recomp_func = "gone_M1X1";
  g_fake_ms = 20000;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_checks(10000), 10000);
  err = testing::internal::GetCapturedStderr();
  // The elapsed time is 20000 - 1000 ms.
  EXPECT_NE(err.find("exceeded 19.0s"), std::string::npos) << err;
  EXPECT_NE(err.find("  (empty \u2014 last was gone_M1X1)\n"), std::string::npos) << err;
}

TEST_F(WatchdogTest, NeverFiresInFrameZero) {
  watchdog_set_clock(fake_clock);
  g_frame_counter = 0;
  g_fake_ms = 0;
  watchdog_arm();
  g_fake_ms = 1000000;
  // Even 999 seconds past arming, frame 0 stays armed.
  EXPECT_EQ(run_checks(100000), -1);
  EXPECT_TRUE(watchdog_armed());
}

TEST_F(WatchdogTest, ChargesRefreshEvenWhenNotArmed) {
  refresh_state_set(0, 100);
  g_cpu.master_clock = 100 + 1364 * 2;
  WatchdogCheck();
  // Two lines charged at 40 cycles each.
  EXPECT_EQ(g_cpu.master_clock, 100u + 1364 * 2 + 80);
}

TEST_F(WatchdogTest, DefaultClockIsMonotonic) {
  uint64_t a = watchdog_monotonic_ms();
  uint64_t b = watchdog_monotonic_ms();
  EXPECT_LE(a, b);
  EXPECT_GT(a, 0u);
}
}  // namespace
