// The runtime's side of the sound synchronisation: it hands the synchronisation its master
// clock, frame counter and port-touch counter, resets the run's clocks, brackets every frame,
// and serves the direct upload the port layer calls in place of the game's upload routine.
#pragma once

struct ApuSyncLink;
struct CpuState;

// The link the runtime installs (master clock of g_cpu, g_frame_counter, apu_touch_count, the
// interpreter's access offsets and run state, the continuous-clock switch). The host may fill
// in the remaining members (run-ahead, statistics, its clock) and install it again.
ApuSyncLink* runtime_apu_sync_link();
void runtime_apu_sync_install();

// Called once when the console is created, and by the console reset: frame counter 0, guest
// clock off, the sound budget's marks at the master clock, both access counters 0, refresh
// accounting rebased; installs the link.
void runtime_clocks_reset();

// Frame bracket for run_frame: the start, and the boundary after the frame counter moved on
// (not for run-ahead's hidden frames). Both take the emulator lock.
void runtime_apu_frame_start();
void runtime_apu_frame_boundary();

// The upload stream's pointer lies in work RAM at D, D + 1, D + 2; the stream must lie inside
// the ROM image. CPU registers are left alone. True when the hand-over completed.
bool apu_direct_upload_game(CpuState* cpu);
