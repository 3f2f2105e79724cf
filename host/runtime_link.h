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
