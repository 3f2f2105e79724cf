// What the frame entry records for people outside the program, each behind its own switch:
// byte-change traces of work RAM, sound RAM and the S-DSP registers (one JSON object a line),
// the S-DSP's output as raw 16-bit stereo, and the time the frame-boundary sound
// synchronisation takes. run_frame calls these at fixed steps of every frame.
#pragma once
#include <cstdint>

// Before the frame: remembers where the S-DSP output ring stands (QUARTZLINE_DSPOUT).
void frame_capture_begin();
// After the frame's picture: one trace step per open trace file.
void frame_capture_traces();
// After the frame: appends the stereo frames the ring gained since frame_capture_begin to the
// QUARTZLINE_DSPOUT file. Any failure ends the process with exit code 1.
void frame_capture_samples();
// A state was loaded: the ring's counter now stands where the state left it, and the output
// file goes on with the loaded game's sound from there.
void frame_capture_state_loaded();

// QUARTZLINE_PHASE_MS: a nanosecond stamp around the frame-boundary synchronisation; 0 when the
// switch is off. The end adds the time since `start` to the totals.
uint64_t frame_phase_start();
void frame_phase_end(uint64_t start);
// Nanoseconds spent and frames counted so far.
void frame_phase_totals(uint64_t* nanoseconds, uint64_t* frames);

// Tests: close every file and forget the cached switches.
void frame_capture_reset_for_tests();
