// The virtual-pad self-test (QUARTZLINE_OVERLAY_SELFTEST_PAD = frame F): a virtual gamepad takes
// player 1's seat, holds Select+R at frame F (the save-state browser's gesture) and Select+R3 at
// F + 60 (the rewind gesture), and at F + 120 reports whether both overlays opened and closed from
// the pad. Main thread only.
#pragma once
#include <cstdint>

// Start-up: attaches and opens the virtual gamepad when the switch holds a frame number 0 or
// above. Prints "[overlay_selftest_pad] virtual gamepad attached" (or "FAILED to attach").
void overlay_selftest_pad_start();
// Each loop pass, with the number of guest frames run.
void overlay_selftest_pad_frame(uint32_t frame);
// Inside an open overlay, once per pump (PUMP counts from 0); the overlay reports which it is.
// True when the overlay must close now (it did not close from the pad within 40 pumps).
enum SelftestOverlay { kSelftestBrowser = 0, kSelftestRewind = 1 };
bool overlay_selftest_pad_step(SelftestOverlay overlay, int pump);
void overlay_selftest_pad_release();
// Shut-down: detaches the virtual gamepad.
void overlay_selftest_pad_stop();
