/*
 * Forwards the host's start, frame, render, reset and frame-tick calls to the runtime core, which
 * keeps the title binding and the console they act on.
 */
#include "host/runtime_link.h"

#include "console/audio/msu1.h"
#include "runtime/startup.h"

bool host_runtime_start(const GameInfo* game_info, const uint8_t* rom, size_t size, const char* rom_path) {
  runtime_set_game_info(game_info);
  msu1_set_rom_path(rom_path);
  // The title and the MSU-1 path are set before SnesInit runs. A null console from it answers
  // false.
  return SnesInit(rom, size) != nullptr;
}

void host_runtime_run_frame(uint32_t input_word) { run_frame(input_word); }

void host_runtime_render_frame() {
  const GameInfo* info = runtime_game_info();
  if (info && info->render_fn) info->render_fn();
}

void host_runtime_console_reset(uint32_t flags) { console_reset(flags); }

void host_runtime_set_frame_tick(void (*tick)()) { runtime_set_frame_tick_hook(tick); }
