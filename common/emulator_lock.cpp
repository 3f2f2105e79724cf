/*
 * Wraps one process-wide recursive mutex. The raw lock and unlock leave the per-thread depth
 * alone, while emulator_lock and emulator_unlock count it, so the outermost counted unlock can run
 * the installed deferred hook when this thread has audio pacing set.
 */
#include "common/emulator_lock.h"

#include <atomic>
#include <mutex>

namespace {
// Valid from process start: a function-local static needs no start-up order.
std::recursive_mutex& mutex() {
  static std::recursive_mutex m;
  return m;
}
thread_local EmulatorLockThreadState t_state{};
std::atomic<HostDeferredFn> g_deferred{nullptr};
std::atomic<bool> g_suppressed{false};
}  // namespace

void emulator_mutex_lock() { mutex().lock(); }
void emulator_mutex_unlock() { mutex().unlock(); }

void emulator_lock() {
  mutex().lock();
  t_state.lock_depth++;
}

void emulator_unlock() {
  t_state.lock_depth--;
  mutex().unlock();
  // The hook runs only after the mutex is released, and only when this thread's counted depth is
  // back to zero.
  if (t_state.lock_depth == 0 && t_state.audio_pacing) host_deferred_run();
}

EmulatorLockThreadState* emulator_lock_thread_state() { return &t_state; }

void host_deferred_set(HostDeferredFn fn) { g_deferred.store(fn); }
void host_deferred_set_suppressed(bool suppressed) { g_suppressed.store(suppressed); }

void host_deferred_run() {
  HostDeferredFn fn = g_deferred.load();
  // deferred_running keeps the hook from re-entering itself if it locks and unlocks on this same
  // thread.
  if (!fn || g_suppressed.load() || t_state.deferred_running) return;
  t_state.deferred_running = 1;
  fn();
  t_state.deferred_running = 0;
}
