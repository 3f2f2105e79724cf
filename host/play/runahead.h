// Run-ahead: each shown frame is taken from the game's future. The real frame runs, the whole
// machine is snapshotted in memory, 1 to 4 more frames run with the same input (muted, without
// the frame-boundary sound synchronisation), the last one's picture is shown, and everything is
// rolled back to the snapshot. The game advances one frame per call, exactly as without
// run-ahead; only the picture comes from further on.
#pragma once
#include <cstdint>

// 0 (off) to 4; a change prints "[runahead] %d frame(s)" (with " (off)" for 0).
void runahead_set_frames(int frames);
int runahead_frames();
// The start-up setting: the config value, then QUARTZLINE_RUNAHEAD when present and not empty.
void runahead_configure(int config_frames);
// Frames above 0 and a console exists.
bool runahead_active();

// The host's frame hook; every frame run-ahead runs is rendered once through it, in order, so
// the picture processor advances exactly as in a run without run-ahead. Phase 0: the real frame,
// right after it ran and before the snapshot; render it with its picture (it stands when no
// look-ahead follows). Phase 1: the frame to show (the last look-ahead frame, or the real frame
// when this frame has no look-ahead and was not rendered yet): render it and finish the frame.
// Phase 2: a look-ahead frame before the last: render it without a picture.
using RunaheadCaptureHook = void (*)(void* context, int phase);
void runahead_set_capture_hook(RunaheadCaptureHook hook, void* context);

// Runs the frame through run-ahead; false when run-ahead is off and the caller must run it.
bool runahead_frame(uint32_t input);

// The snapshot: the state as savestate_write_memory writes it, the title's part and its u32
// size, then the runtime state record.
uint64_t runahead_snapshot_size();
uint64_t runahead_snapshot_save(uint8_t* buffer, uint64_t capacity);
bool runahead_snapshot_load(const uint8_t* buffer, uint64_t size);
// An answer added to the snapshot size (none in this program).
void runahead_set_host_size_fn(uint64_t (*fn)());
void runahead_release();

// Tests: frames 0, no hook, counters and once-only messages cleared, buffer freed.
void runahead_reset_for_tests();
