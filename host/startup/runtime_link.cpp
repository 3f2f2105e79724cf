/*
 * Forwards the host's start-up, frame, reset and hook calls to the runtime core and the cartridge
 * loader. Only the mod's SRAM-size hook is kept, in a file-local pointer.
 */
#include "host/startup/runtime_link.h"

#include "host/play/runtime_state.h"
#include "host/play/savestate.h"

#include "console/audio/msu1.h"
#include "console/devices/cartridge.h"
#include "runtime/bus.h"
#include "runtime/startup.h"

bool host_runtime_start(const GameInfo* game_info, const uint8_t* rom, size_t size, const char* rom_path) {
  // The title is bound, the runtime state installed and the MSU-1 path set before the console is
  // created; returns false when SnesInit returns null.
  runtime_set_game_info(game_info);
  runtime_state_install();
  msu1_set_rom_path(rom_path);
  return SnesInit(rom, size) != nullptr;
}

void host_runtime_run_frame(uint32_t input_word) { run_frame(input_word); }

void host_runtime_render_frame() {
  const GameInfo* info = runtime_game_info();
  if (info && info->render_fn) info->render_fn();
}

void host_runtime_console_reset(uint32_t flags) { console_reset(flags); }

// A rollback after a failed load counts as nothing: the game goes on as it was.
uint64_t state_epoch() { return g_reset_counter + savestate_load_count(); }

void host_runtime_set_frame_tick(void (*tick)()) { runtime_set_frame_tick_hook(tick); }

namespace {
int32_t (*g_mod_sram_size)() = nullptr;
// The loader takes an unsigned size; a negative answer means none.
uint32_t mod_sram_size() {
  int32_t n = g_mod_sram_size ? g_mod_sram_size() : 0;
  return n > 0 ? (uint32_t)n : 0;
}
}  // namespace

void host_runtime_set_mod_hooks(int32_t (*filter_apu_write)(uint16_t address, uint8_t value),
                                int32_t (*synthetic_sram_size)()) {
  bus_set_apu_write_filter(filter_apu_write);
  g_mod_sram_size = synthetic_sram_size;
  // The loader gets the clamping wrapper only when a hook is given: a hook answering -1 yields 0,
  // and 8192 yields 8192.
  cart_set_synthetic_sram_hook(synthetic_sram_size ? mod_sram_size : nullptr);
}
