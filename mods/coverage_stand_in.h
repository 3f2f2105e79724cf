// A small stand-in for the coverage capture's on/off switch, which the engine-owned diagnostics
// package drives. The real coverage capture replaces this file: its four functions keep these
// names and meanings, and only the test controls at the bottom go away with it.
#pragma once

// Non-zero while the capture is on, from its resolved setting.
int coverage_capture_enabled();
// 1 when the launch options asked to show the coverage mod ("--expose-coverage-mod"), else 0.
int coverage_mod_exposed();
// Where the current setting came from: "default", "mod" or "launch" here ("default" until the
// setting is first resolved).
const char* coverage_capture_source();
// Records the coverage mod feature's state (0 off, otherwise on) and resolves the setting again.
void coverage_set_mod_feature(int on);

// Test controls of the stand-in: the launch options' choices (launch_capture: -1 not given, 0
// off, 1 on), and a return to the start-up state.
void coverage_stand_in_set_launch(int exposed, int launch_capture);
void coverage_stand_in_reset();
// Makes every later coverage_set_mod_feature throw std::runtime_error with this text, as the real
// capture may when it cannot open its files; null stops it.
void coverage_stand_in_fail_with(const char* message);
