// Host profiling (HOST_PROFILE, FRAME_TIMING): time spent per loop stage, with a per-present row
// table written as CSV at exit.
#pragma once
#include <cstdint>

enum ProfileStage : int {
  kStageGuest,
  kStageRaster,
  kStageAcquire,
  kStageCompose,
  kStagePresent,
  kStageTrace,
  kStageHook,
  kStageEvents,
  kStageWait,
  kStageCount,
};

constexpr int kFrameTimingRows = 36000;

// Reads HOST_PROFILE, HOST_PROFILE_START_FRAME and FRAME_TIMING; allocates the row table.
void profile_init();
// True once profiling is on and has started (at the first frame whose number + 1 reaches the
// start frame).
bool profile_active();
void profile_frame_begin(uint32_t frame, double now);
void profile_add(int stage, double seconds, uint32_t frame);
// One row per present while the table has room.
void profile_present_row(uint32_t frame, double now, double guest_periods);
// The shut-down lines and the FRAME_TIMING file.
void profile_finish(uint32_t last_frame);
