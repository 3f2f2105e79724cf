// Runtime start-up and the frame entry: the host binds the title's GameInfo, creates the console
// with SnesInit, resets it with console_reset and then drives it frame by frame with run_frame.
#pragma once
#include <cstddef>
#include <cstdint>

struct SnesConsole;
struct StateStream;

// The title's runtime hook record. Every hook is optional: a null hook is skipped.
struct GameInfo {
  const char* title_id;
  void (*init_fn)();
  void (*frame_fn)();
  void (*render_fn)();
  const char* save_prefix;
  void (*state_save_fn)(StateStream* s);
  void (*state_load_fn)(StateStream* s, uint32_t version);
  void (*state_post_load_fn)(uint32_t version);
  void (*reset_fn)();
  uint32_t coverage_default;
  uint32_t min_state_version;
  uint64_t (*runahead_size_fn)();
  uint64_t (*runahead_save_fn)(uint8_t* destination, uint64_t capacity);
  bool (*runahead_load_fn)(const uint8_t* source, uint64_t size);
  const char* (*state_identity_fn)();
  bool (*state_verify_fn)(const uint8_t* payload, size_t size);
  bool (*state_allowed_fn)();  // false refuses a state save or load
  uint8_t (*input_filter_fn)(uint32_t* input);
  void (*after_frame_fn)();
};

// Runtime records of the frame entry.
extern uint64_t g_last_frame_number;  // the frame counter before its last increment
extern uint64_t g_reset_counter;      // console resets so far
extern uint8_t g_guest_clock_mode;    // 1 while frames run; cleared by a console reset
extern uint64_t g_frame_start_clock;  // master clock when the current frame began

// The frame-boundary sound clock: the fields the continuous guest clock keeps.
struct FrameSoundClock {
  uint64_t base_master;
  uint64_t base_guest;
  uint64_t boundary_guest;
  uint64_t last_advance;
};
extern FrameSoundClock g_frame_sound_clock;

void runtime_set_game_info(const GameInfo* info);
const GameInfo* runtime_game_info();
// Creates the console (replacing any earlier one) over g_ram, loads the image (size 0: no image)
// and resets everything to power-on state. Null when the image is refused.
SnesConsole* SnesInit(const uint8_t* rom, size_t size);
// Bit 0 of flags set keeps SRAM; clear wipes it.
void console_reset(uint32_t flags);
// One game frame for one input word (pad 1 in bits 0-11, pad 2 in bits 12-23). Gives 0.
int run_frame(uint32_t input);
// Run-ahead's thrown-away frames: while on, run_frame records no samples for QUARTZLINE_DSPOUT and
// skips the frame-boundary sound synchronisation and the mod runtime's frame tick (the frames are
// rolled back, so nothing they would hand on must leave them).
void runtime_set_lookahead(bool on);
bool runtime_lookahead();
const char* title_id();
SnesConsole* runtime_console();
// Replaces the running console's game image with a grown one (see cart_replace_rom) and points
// the native bus at it, so that the banks past the old image map the new bytes. False, changing
// nothing, without a console or when the cartridge refuses it.
bool runtime_replace_rom(uint8_t* image, uint32_t size);

// Hooks a higher floor installs; each may be null.
using FrameDumpHookFn = void (*)(uint32_t frame, const uint8_t* ram);
void runtime_set_frame_dump_hook(FrameDumpHookFn fn);
using FrameTickHookFn = void (*)();
void runtime_set_frame_tick_hook(FrameTickHookFn fn);  // the mod runtime's per-frame tick
