// The host's calls into the runtime core: binding the title, creating the console over the
// loaded image, running and rendering frames and resetting.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameInfo;

// Binds GAME_INFO, hands the image's path to the MSU-1 and creates the console. False when the
// image is refused.
bool host_runtime_start(const GameInfo* game_info, const uint8_t* rom, size_t size, const char* rom_path);
void host_runtime_run_frame(uint32_t input_word);
// The title's render hook: draws the current frame into the host frame buffer.
void host_runtime_render_frame();
void host_runtime_console_reset(uint32_t flags);
// How many console resets and state loads have happened; the main loop resynchronises sound
// (and rebuilds what depends on the timeline) when it changes.
uint64_t state_epoch();
// The mod runtime's frame tick, called once a frame by the frame entry (null: none).
void host_runtime_set_frame_tick(void (*tick)());
// The mod runtime's bus and loader hooks: the sound-port write filter (1 drops the write) and the
// synthetic SRAM size the cartridge loader asks for. Null: none. Install before
// host_runtime_start so that the loader sees the size.
void host_runtime_set_mod_hooks(int32_t (*filter_apu_write)(uint16_t address, uint8_t value),
                                int32_t (*synthetic_sram_size)());
