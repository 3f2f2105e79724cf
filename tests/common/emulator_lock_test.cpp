#include <gtest/gtest.h>

#include <thread>

#include "common/emulator_lock.h"

namespace {

int g_runs = 0;
void count_run() {
  g_runs++;
  // Re-entering the lock inside the deferred work must not recurse into it.
  emulator_lock();
  emulator_unlock();
}

TEST(EmulatorLock, OutermostUnlockRunsDeferredWorkOnlyWhenPacing) {
  g_runs = 0;
  host_deferred_set(count_run);
  EmulatorLockThreadState* t = emulator_lock_thread_state();
  emulator_lock();
  emulator_unlock();
  EXPECT_EQ(g_runs, 0);  // not pacing

  t->audio_pacing = 1;
  emulator_lock();
  emulator_lock();
  emulator_unlock();  // inner level never waits
  EXPECT_EQ(g_runs, 0);
  emulator_unlock();
  EXPECT_EQ(g_runs, 1);

  host_deferred_set_suppressed(true);  // look-ahead frames never wait
  emulator_lock();
  emulator_unlock();
  EXPECT_EQ(g_runs, 1);
  host_deferred_set_suppressed(false);

  // Another thread has its own depth and flags.
  std::thread other([] {
    emulator_lock();
    emulator_unlock();
  });
  other.join();
  EXPECT_EQ(g_runs, 1);
  t->audio_pacing = 0;
  host_deferred_set(nullptr);
}

}  // namespace
