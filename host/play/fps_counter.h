// The frames-per-second counter line: FPS display and turbo flags, the measurement over the last 64
// frames, and the counter text ("%d FPS", "%d FPS  TURBO", "TURBO" or empty) that the status
// picture draws. Main thread only.
#pragma once
#include <cstdint>

void overlay_fps_set(bool on);  // switching it on clears the measurement
void overlay_fps_toggle();
bool overlay_fps_on();
void overlay_turbo_set(bool on);
// Once per main-loop frame: one sample from the performance counter. Returns the running mean (0
// when nothing was measured).
double overlay_fps_sample();
// The same with a given counter reading and frequency (tests).
double overlay_fps_sample_at(uint64_t counter, uint64_t frequency);
// The rounded frames per second the text shows (0 before the first sample).
int overlay_fps_shown();
const char* overlay_counter_text();
