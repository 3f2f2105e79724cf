// The runtime's side of the sound synchronisation: it hands the synchronisation its master
// clock, frame counter and port-touch counter, starts every frame, and serves the direct upload
// the port layer calls in place of the game's upload routine.
#pragma once

struct ApuSyncLink;
struct CpuState;

// The link the runtime installs (master clock of g_cpu, g_frame_counter, apu_touch_count, the
// interpreter's access offsets and run state, the continuous-clock switch). The host may fill
// in the remaining members (run-ahead, statistics, its clock) and install it again.
ApuSyncLink* runtime_apu_sync_link();
void runtime_apu_sync_install();

// The frame entry's start of a frame for the synchronisation, under the emulator lock. (The
// boundary, apu_sync_frame_boundary, runs inside the frame entry's own locked boundary step;
// the console reset calls runtime_apu_sync_install and apu_sync_clocks_reset.) It also holds
// the S-DSP back across the frame's catch-ups (apu_dsp_hold) ...
void runtime_apu_frame_start();
// ... until the frame's code has run (also after the watchdog's jump): the S-DSP is then brought
// up to the unit's tick, before anything of the frame's end looks at the output ring.
void runtime_apu_frame_end();

// The upload stream's pointer lies in work RAM at D, D + 1, D + 2; the stream must lie inside
// the ROM image. CPU registers are left alone. True when the hand-over completed.
bool apu_direct_upload_game(CpuState* cpu);
