// Shared between the GSU's files: the costs, the buffers and the instruction core.
#pragma once
#include "console/coprocessors/gsu.h"

// "c": a cached instruction byte (1 with CLSR set, else 2); "m": a ROM or RAM byte (5 or 6).
inline uint32_t gsu_c(const GsuState* s) { return s->g.clsr ? 1 : 2; }
inline uint32_t gsu_m(const GsuState* s) { return s->g.clsr ? 5 : 6; }
// A step while GO is clear.
constexpr uint32_t kGsuIdleStep = 6;

void gsu_invalidate_cache(GsuState* s);
// Starts the ROM buffer's reload from ROMBR:R14.
void gsu_rom_buffer_start(GsuState* s);
void gsu_execute(GsuState* s, uint8_t opcode);
// The instruction byte at PBR:R15, through the code cache.
uint8_t gsu_fetch(GsuState* s);
// Writes the stop time into the newest launch log entry when this GSU wrote it.
void gsu_log_stop(GsuState* s);
// After a state load: a running GSU starts a new entry at the loaded clock and registers, so no
// entry records a STOP from another timeline.
void gsu_log_state_loaded(GsuState* s);

// An access that depends on a buffer waits its countdown out first.
inline void gsu_wait_rom(GsuState* s) {
  if (s->g.rom_countdown) gsu_clock(s, s->g.rom_countdown);
}
inline void gsu_wait_ram(GsuState* s) {
  if (s->g.ram_countdown) gsu_clock(s, s->g.ram_countdown);
}
