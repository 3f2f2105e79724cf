// EmulatorLock: one recursive mutex shared by the main thread and the audio thread, with a
// per-thread depth. The main thread's outermost release runs the host's deferred work (the
// audio back-pressure wait) while that thread's audio-pacing flag is set.
#pragma once
#include <cstdint>

struct EmulatorLockThreadState {
  uint8_t deferred_running;
  uint8_t backpressure_gave_up;
  uint8_t audio_pacing;
  int32_t lock_depth;
  uint32_t gave_up_read_count;
};

void emulator_lock();
void emulator_unlock();
// The raw mutex, without touching the depth (the audio callback and the resync use it).
void emulator_mutex_lock();
void emulator_mutex_unlock();

EmulatorLockThreadState* emulator_lock_thread_state();

using HostDeferredFn = void (*)();
void host_deferred_set(HostDeferredFn fn);
// Runs the deferred hook unless none is installed, run-ahead is running look-ahead frames, or
// this thread is already inside it.
void host_deferred_run();
// Run-ahead marks its look-ahead frames so the deferred work never runs inside them.
void host_deferred_set_suppressed(bool suppressed);
