#include "runtime/startup.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/emulator_lock.h"
#include "common/env.h"
#include "common/hash.h"
#include "console/audio/apu_sync.h"
#include "console/audio/msu1.h"
#include "console/audio/shadow_mixer.h"
#include "console/coprocessors/sa1.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/dma.h"
#include "console/devices/pads.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/apu_glue.h"
#include "runtime/audio_output.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/frame_capture.h"
#include "runtime/host_glue.h"
#include "runtime/interp_bus.h"
#include "runtime/journals.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"
#include "runtime/write_log.h"

uint64_t g_last_frame_number = 0;
uint64_t g_reset_counter = 0;
uint8_t g_guest_clock_mode = 0;
uint64_t g_frame_start_clock = 0;
FrameSoundClock g_frame_sound_clock;

namespace {

constexpr uint64_t kTicksPerFrame = 17088;

const GameInfo* g_info = nullptr;
SnesConsole* g_console = nullptr;
FrameDumpHookFn g_frame_dump = nullptr;
FrameTickHookFn g_frame_tick = nullptr;
bool g_multitap_checked = false;
bool g_lookahead = false;

void dma_charge(SnesConsole* con, uint64_t cycles) {
  g_cpu.master_clock += cycles;
  snes_catch_up(con, g_cpu.master_clock);
}

void wram_write(uint32_t offset, uint8_t value, const char* tag) { wlog_addr_hook(offset, value, tag); }

const SnesCpuLink kLink = {&g_cpu.master_clock, interp_link_access_offset, interp_link_interpreting, apu_sync_config};

// Console reset steps that belong to the runtime: frame counter, clocks and accounting.
void reset_runtime_clocks() {
  g_frame_counter = 0;
  g_guest_clock_mode = 0;
  g_frame_start_clock = g_cpu.master_clock;
  g_frame_sound_clock = FrameSoundClock{};
  io_access_count = 0;
  apu_touch_count = 0;
  // MEMSEL ($420D) reads 0 after a reset: the program runs at slow ROM speed until it sets it.
  fastrom_enabled = 0;
  refresh_state_set(0, g_cpu.master_clock);
  runtime_apu_sync_install();
  apu_sync_clocks_reset();
  // The audio callback reads the resampler under the lock: a reset hotkey must not restart it
  // while the callback is halfway through a buffer.
  emulator_lock();
  resampler_reset();
  emulator_unlock();
}

// The CPU stub's register part as the runtime leaves it after a reset.
void cpu_stub_runtime_reset(CpuStub* stub) {
  stub->bytes[6] = 0xFF;
  stub->bytes[7] = 0x01;
  stub->bytes[10] = 0;
  for (int i = 19; i <= 22; i++) stub->bytes[i] = 0;
  stub->bytes[18] = 1;
}

void apply_multitap_switch() {
  g_multitap_checked = true;
  const char* v = env_get("SNES_MULTITAP");
  if (!v || !*v) return;
  bool p1, p2;
  if (!strcmp(v, "off") || !strcmp(v, "none") || !strcmp(v, "0")) p1 = p2 = false;
  else if (!strcmp(v, "port1") || !strcmp(v, "1")) p1 = true, p2 = false;
  else if (!strcmp(v, "port2") || !strcmp(v, "2")) p1 = false, p2 = true;
  else if (!strcmp(v, "both") || !strcmp(v, "8")) p1 = p2 = true;
  else {
    fprintf(stderr, "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) \u2014 ignoring\n", v);
    return;
  }
  input_set_multitap(0, p1);
  input_set_multitap(1, p2);
  fprintf(stderr, "quartzline: multitap port1=%d port2=%d (%d seats)\n", p1 ? 1 : 0, p2 ? 1 : 0, input_seat_count());
}

// Up and Down together, or Left and Right together, cancel each other.
uint32_t clear_opposites(uint32_t pad) {
  if ((pad & 0x30) == 0x30) pad &= ~0x30u;
  if ((pad & 0xC0) == 0xC0) pad &= ~0xC0u;
  return pad;
}

// The runtime's copy of the frame-boundary sound clock (saved with the runtime state); the sound
// unit itself is run up to the boundary by the synchronisation, which keeps the same numbers.
void frame_boundary_sound_sync() {
  emulator_lock();
  FrameSoundClock& fc = g_frame_sound_clock;
  if (apu_clock_elastic_enabled()) {
    uint64_t elapsed = g_cpu.master_clock > fc.base_master ? g_cpu.master_clock - fc.base_master : 0;
    uint64_t advance = elapsed * kTicksPerFrame / kMasterCyclesPerFrame;
    if (advance < kTicksPerFrame) advance = kTicksPerFrame;
    fc.boundary_guest = fc.base_guest + advance;
    fc.last_advance = advance;
  } else {
    fc.boundary_guest = (uint64_t)g_frame_counter * kTicksPerFrame;
  }
  apu_sync_frame_boundary(g_console->apu);
  emulator_unlock();
}

uint32_t frame_for_ppu() { return g_frame_counter; }

// The console installs the picture processor's hooks at every reset without a frame source
// (it knows no frame counter); the runtime's counter stamps the write log and render progress.
void install_ppu_frame_hook() {
  PpuConsoleHooks hooks = *ppu_console_hooks();
  hooks.frame = frame_for_ppu;
  ppu_set_console_hooks(&hooks);
}

void fps_tick() {
  static const bool on = env_present("QUARTZLINE_FPS");
  static time_t second = 0;
  static int frames = 0;
  if (!on) return;
  frames++;
  time_t now = time(nullptr);
  if (now != second) {
    if (second) fprintf(stderr, "[fps] %d fps (frame=%d)\n", frames, (int)g_frame_counter);
    second = now;
    frames = 0;
  }
}

void coverage_exit_export() { coverage_export(title_id()); }

// The coverage capture learns which image and which generated tree it is recording for.
void coverage_start(const Cartridge* cart) {
  coverage_set_reason_fn(dispatch_fallback_reason);
  sa1_set_cost_hook(coverage_record_cost);  // the SA-1's instructions count as processor 1
  coverage_set_export_hook(coverage_exit_export);
  static bool exit_registered = false;
  if (!exit_registered) {
    exit_registered = true;
    atexit(coverage_exit_export);
  }
  coverage_reset_tables();
  uint8_t digest[32];
  sha256_digest(cart->rom, cart->loaded_size, digest);
  const ProgramModule* m = program_module_selected();
  if (!m) m = program_module_lookup("main");
  coverage_set_identity(hash_hex(digest, 32).c_str(), m ? m->id : "main", m && m->program_digest ? m->program_digest : "",
                        cart_type_name(cart->type));
  coverage_set_generation_digest(m && m->generation_digest ? m->generation_digest : "");
}

}  // namespace

void runtime_set_game_info(const GameInfo* info) {
  g_info = info;
  coverage_set_title_default(info ? (int)info->coverage_default : 0);
  msu1_init();
}
const GameInfo* runtime_game_info() { return g_info; }
SnesConsole* runtime_console() { return g_console; }
bool runtime_replace_rom(uint8_t* image, uint32_t size) {
  if (!g_console || !cart_replace_rom(g_console->cart, image, size)) return false;
  bus_attach_console(g_console);
  return true;
}
const char* title_id() { return g_info && g_info->title_id ? g_info->title_id : "unknown"; }
void runtime_set_frame_dump_hook(FrameDumpHookFn fn) { g_frame_dump = fn; }
void runtime_set_frame_tick_hook(FrameTickHookFn fn) { g_frame_tick = fn; }
void runtime_set_lookahead(bool on) { g_lookahead = on; }
bool runtime_lookahead() { return g_lookahead; }

SnesConsole* SnesInit(const uint8_t* rom, size_t size) {
  if (g_console) {
    bus_attach_console(nullptr);
    snes_destroy(g_console);
    g_console = nullptr;
  }
  shadow_mixer_install();  // before the S-DSP is created
  SnesConsole* con = snes_create(g_ram);
  if (!con) return nullptr;
  g_multitap_checked = false;  // the switch applies at the first frame of each start
  snes_set_dma_charge_hook(dma_charge);
  snes_set_wram_write_hook(wram_write);
  cpu_state_init(&g_cpu, g_ram);
  journals_install_feeds();  // the journals and the port journal's position, for every runner
  cart_set_clock_source(con->cart, &g_cpu.instr_master_clock);
  snes_set_cpu_link(&kLink);
  if (size) {
    if (!snes_load(con, rom, size)) {
      snes_destroy(con);
      return nullptr;
    }
    g_console = con;
    bus_attach_console(con);
    coverage_start(con->cart);
    if (g_info && g_info->init_fn) g_info->init_fn();
    snes_reset(con, true);
    reset_runtime_clocks();
    con->clock = g_cpu.master_clock;
    cpu_stub_runtime_reset(con->cpu_stub);
  } else {
    g_console = con;
    con->cart->sram = (uint8_t*)calloc(1, 2048);
    con->cart->sram_size = con->cart->sram ? 2048 : 0;
    bus_attach_console(con);
    if (g_info && g_info->init_fn) g_info->init_fn();
    ppu_reset(con->ppu);
    dma_reset(con->dma);
  }
  bus_attach_console(con);  // the SRAM and ROM the native bus sees
  install_ppu_frame_hook();
  return con;
}

void console_reset(uint32_t flags) {
  SnesConsole* con = g_console;
  g_reset_counter++;
  reset_runtime_clocks();
  if (!con) return;
  snes_reset(con, true);
  install_ppu_frame_hook();
  con->clock = g_cpu.master_clock;
  cpu_stub_runtime_reset(con->cpu_stub);
  ppu_reset(con->ppu);
  if (!(flags & 1) && con->cart->sram) memset(con->cart->sram, 0, con->cart->sram_size);
  if (g_info && g_info->reset_fn) g_info->reset_fn();
}

int run_frame(uint32_t input) {
  // The audio-pacing flag is the caller's: the desktop loop sets it only while pacing is on and a
  // device is open, so that fast-forward with sound runs unpaced.
  if (g_info && g_info->input_filter_fn && !g_info->input_filter_fn(&input)) return 0;
  const bool silent = g_lookahead;
  if (!silent) frame_capture_begin();
  uint32_t pad1 = clear_opposites(input & 0xFFF), pad2 = clear_opposites(input >> 12 & 0xFFF);
  if (!g_multitap_checked) apply_multitap_switch();
  SnesConsole* con = g_console;
  if (con) {
    con->pad_word[0] = (uint16_t)pad1;
    con->pad_word[1] = (uint16_t)pad2;
  }
  input_set_pad(0, (uint16_t)pad1);
  input_set_pad(1, (uint16_t)pad2);

  g_frame_start_clock = g_cpu.master_clock;
  g_frame_sound_clock.base_master = g_cpu.master_clock;
  g_frame_sound_clock.base_guest = g_frame_sound_clock.boundary_guest;
  g_guest_clock_mode = 1;
  runtime_apu_frame_start();

  watchdog_arm();
  // The watchdog's long jump lands here with a non-zero value; the frame then ends as usual.
  if (setjmp(frame_jump_buffer) == 0) {
    scheduler_reset_idle();
    call_stack_clear();
    if (g_info && g_info->frame_fn) g_info->frame_fn();
  } else {
    scheduler_reset_idle();
    call_stack_clear();
  }
  runtime_apu_frame_end();

  if (g_frame_dump) g_frame_dump(g_frame_counter, g_ram);
  ppu_heartbeat_frame((int32_t)g_frame_counter);
  frame_capture_traces();
  if (!silent) frame_capture_samples();
  g_last_frame_number = g_frame_counter;
  g_frame_counter++;
  coverage_frame_tick();
  if (con && !silent) {
    uint64_t phase = frame_phase_start();
    frame_boundary_sound_sync();
    frame_phase_end(phase);
  }
  if (g_frame_tick && !silent) g_frame_tick();
  fps_tick();
  if (g_info && g_info->after_frame_fn) g_info->after_frame_fn();
  return 0;
}
