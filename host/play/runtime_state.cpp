/*
 * Saves and restores the runtime's own bookkeeping as one fixed little-endian byte record:
 * `runtime_state_capture` copies live globals, the console's queue, clocks, HDMA mask and PPU
 * latches into fixed offsets, and `runtime_state_apply` copies them back. `runtime_state_write`
 * sends a u32 size, the record and the coprocessor clocks through a `StateStream`.
 * `runtime_state_read` only fills a holding record, which `runtime_state_apply_held` applies
 * later. `runtime_state_verify` checks a saved chunk without touching live state.
 * `runtime_state_install` hands these five functions to the host as one callback table.
 */
#include "host/play/runtime_state.h"

#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/coprocessors/cx4.h"
#include "console/coprocessors/dsp1.h"
#include "console/devices/cartridge.h"
#include "console/devices/dma.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/bridge_state.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_driver.h"
#include "runtime/scheduler.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

#include <cstring>

namespace {

// Offsets inside the record.
constexpr size_t kOffCpu = 8;          // CpuState as it lies in memory, 56 bytes
// Lies inside the CPU slot at struct offset 24 (8 + 24 = 32), so apply restores the 24 bytes
// before it and the three clocks at 40, 48 and 56 around it.
constexpr size_t kOffPointer = 32;     // the work-RAM pointer's place: always zero when saved
constexpr size_t kOffQueue = 64;       // the sound unit's port queue and its counters
constexpr size_t kOffMapping = 16496;  // last byte of the queue part: guest mapping valid
constexpr size_t kOffConsoleClock = 16504;
constexpr size_t kOffApuTouch = 16512;
constexpr size_t kOffBudgetBase = 16520;
constexpr size_t kOffBudgetMaster = 16528;
constexpr size_t kOffFrameStart = 16536;
constexpr size_t kOffIoAccess = 16544;
constexpr size_t kOffFrameCounter = 16552;
constexpr size_t kOffGuestClock = 16556;
// The bridge slot runs from 16560 to 17584, 1024 bytes, which the bridge-chunk assertion checks.
constexpr size_t kOffBridge = 16560;
constexpr size_t kOffFastRom = 17584;
constexpr size_t kOffHdmaShadow = 17585;
constexpr size_t kOffBridgeRunning = 17586;
// Two u64 values, accumulator then base, filling 16 bytes up to 17608.
constexpr size_t kOffRefresh = 17592;
constexpr size_t kOffLateStart = 17608;
// The PPU slot spans 960 bytes, from 17616 to 18576.
constexpr size_t kOffPpu = 17616;
// Four u64 clocks, 32 bytes: 18576 + 32 = 18608, the full record size, while a version-6 record
// stops exactly at 18576.
constexpr size_t kOffContinuous = 18576;  // the four fields a version-6 record lacks

static_assert(sizeof(CpuState) == 56, "the register record is a saved format");
static_assert(kOffQueue + kApuPortQueueRecordSize == kOffMapping + 1, "queue part ends with the mapping flag");
static_assert(sizeof(InterpBridgeChunk) <= 1024, "bridge chunk fits its slot");
static_assert(sizeof(PpuLatchBlock) + 4 == kOffContinuous - kOffPpu, "latch block fits its slot");

// Filled by runtime_state_read and consumed by runtime_state_apply_held; g_held_short marks a
// version-6 record whose last 32 bytes were never read.
RuntimeStateRecord g_holding;
bool g_held = false;
bool g_held_short = false;

// Little-endian: the loop starts at byte 7 and shifts each lower byte in, so bytes 34 12 00 00 00
// 00 00 00 give 0x1234.
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Called by both write and read right after the record, so both sides move the same clocks in the
// same order; with no console or cartridge nothing is transferred.
void coprocessor_clocks(StateStream* s) {
  SnesConsole* con = runtime_console();
  Cartridge* cart = con ? con->cart : nullptr;
  if (!cart) return;
  cx4_state_clock(cart->cx4, s);
  dsp1_state_clock(cart->dsp1, s);
}

// The 4-byte tag must be followed by the exact u32 version at offset 4.
bool header_ok(const uint8_t* r, uint32_t version) { return memcmp(r, "RBRS", 4) == 0 && get32(r + 4) == version; }

// The callback table that runtime_state_install passes to beam_set_runtime_part; it holds size,
// write, read, verify and apply-held, in that order.
const BeamRuntimePart kRuntimePart = {
    runtime_state_size,
    runtime_state_write,
    runtime_state_read,
    runtime_state_verify,
    runtime_state_apply_held,
};

}  // namespace

void runtime_state_capture(RuntimeStateRecord* record) {
  uint8_t* r = record->bytes;
  // Zeroing first leaves the console fields at zero when no console is running, and leaves the
  // pointer slot's neighbours in a known state.
  memset(r, 0, sizeof record->bytes);
  memcpy(r, "RBRS", 4);
  put32(r + 4, 8);
  memcpy(r + kOffCpu, &g_cpu, sizeof g_cpu);
  SnesConsole* con = runtime_console();
  if (con) {
    apu_capture_port_queue(con->apu, r + kOffQueue);
    put64(r + kOffConsoleClock, con->clock);
    r[kOffLateStart] = hdma_late_start_mask(con->dma);
    PpuLatchBlock latches;
    ppu_capture_latches(con->ppu, &latches);
    memcpy(r + kOffPpu, latches.bytes, sizeof latches.bytes);
  }
  put64(r + kOffApuTouch, apu_touch_count);
  ApuSyncClocks sync = apu_sync_clocks_get();
  put64(r + kOffBudgetBase, sync.budget_base);
  put64(r + kOffBudgetMaster, sync.last_budget_master);
  put64(r + kOffFrameStart, g_frame_start_clock);
  put64(r + kOffIoAccess, io_access_count);
  put32(r + kOffFrameCounter, g_frame_counter);
  r[kOffGuestClock] = g_guest_clock_mode ? 1 : 0;
  InterpBridgeChunk bridge;
  interp_bridge_save(&bridge);
  memcpy(r + kOffBridge, bridge.bytes, sizeof bridge.bytes);
  r[kOffFastRom] = fastrom_enabled & 1;
  r[kOffHdmaShadow] = g_snes_globals.hdma_enable_shadow;
  r[kOffBridgeRunning] = interp_active ? 1 : 0;
  uint64_t acc = 0, base = 0;
  refresh_state_get(&acc, &base);
  put64(r + kOffRefresh, acc);
  put64(r + kOffRefresh + 8, base);
  put64(r + kOffContinuous, g_frame_sound_clock.base_master);
  put64(r + kOffContinuous + 8, g_frame_sound_clock.base_guest);
  put64(r + kOffContinuous + 16, g_frame_sound_clock.boundary_guest);
  put64(r + kOffContinuous + 24, g_frame_sound_clock.last_advance);
}

void runtime_state_apply(const RuntimeStateRecord* record) {
  const uint8_t* r = record->bytes;
  // The first 24 bytes and the three clocks; the work-RAM pointer stays the live one.
  memcpy(&g_cpu, r + kOffCpu, 24);
  // These are CpuState offsets 32, 40 and 48, which lie past the skipped 8-byte pointer.
  g_cpu.cycles = get64(r + 40);
  g_cpu.master_clock = get64(r + 48);
  g_cpu.instr_master_clock = get64(r + 56);
  SnesConsole* con = runtime_console();
  if (con) {
    apu_restore_port_queue(con->apu, r + kOffQueue);
    con->clock = get64(r + kOffConsoleClock);
    hdma_set_late_start_mask(con->dma, r[kOffLateStart]);
    PpuLatchBlock latches;
    memcpy(latches.bytes, r + kOffPpu, sizeof latches.bytes);
    ppu_restore_latches(con->ppu, &latches);
  }
  apu_touch_count = get64(r + kOffApuTouch);
  g_frame_start_clock = get64(r + kOffFrameStart);
  io_access_count = get64(r + kOffIoAccess);
  g_frame_counter = get32(r + kOffFrameCounter);
  g_guest_clock_mode = r[kOffGuestClock] ? 1 : 0;
  fastrom_enabled = r[kOffFastRom] & 1;
  g_snes_globals.hdma_enable_shadow = r[kOffHdmaShadow];
  interp_active = r[kOffBridgeRunning] ? 1 : 0;
  refresh_state_set(get64(r + kOffRefresh), get64(r + kOffRefresh + 8));
  InterpBridgeChunk bridge;
  memcpy(bridge.bytes, r + kOffBridge, sizeof bridge.bytes);
  interp_bridge_load(&bridge);
  g_frame_sound_clock.base_master = get64(r + kOffContinuous);
  g_frame_sound_clock.base_guest = get64(r + kOffContinuous + 8);
  g_frame_sound_clock.boundary_guest = get64(r + kOffContinuous + 16);
  g_frame_sound_clock.last_advance = get64(r + kOffContinuous + 24);
  // The synchronisation keeps its own copies of the sound clocks: they must name the saved
  // moment too, or the unit is run through (or waits out) the time played since the save.
  ApuSyncClocks sync;
  // Each field is taken from the values just restored above, so they must be set before this
  // block.
  sync.guest_clock_active = g_guest_clock_mode;
  sync.frame_start_master = g_frame_start_clock;
  sync.continuous_base_master = g_frame_sound_clock.base_master;
  sync.continuous_base_guest = g_frame_sound_clock.base_guest;
  sync.boundary_guest_time = g_frame_sound_clock.boundary_guest;
  sync.last_frame_advance = g_frame_sound_clock.last_advance;
  sync.budget_base = get64(r + kOffBudgetBase);
  sync.last_budget_master = get64(r + kOffBudgetMaster);
  apu_sync_clocks_restore(sync);
}

void runtime_state_write(StateStream* s) {
  static RuntimeStateRecord record;  // 18 KiB: kept off the stack
  runtime_state_capture(&record);
  // The capture copied the live pointer along with g_cpu; zeroing it here is what
  // runtime_state_verify requires of every saved record.
  memset(record.bytes + kOffPointer, 0, 8);
  uint32_t size = (uint32_t)kRuntimeStateRecordSize;
  state_io(s, size);
  s->transfer(s, record.bytes, sizeof record.bytes);
  coprocessor_clocks(s);
}

bool runtime_state_read(StateStream* s) {
  g_held = false;
  uint32_t size = 0;
  state_io(s, size);
  // Only the version-8 and version-6 sizes pass; any other size fails before a byte of the record
  // is taken.
  if (s->failed || (size != kRuntimeStateRecordSize && size != kRuntimeStateRecordSizeV6)) return false;
  // Cleared so that a 18576-byte record leaves the continuous-clock slot zero instead of keeping
  // bytes from an earlier read.
  memset(g_holding.bytes, 0, sizeof g_holding.bytes);
  s->transfer(s, g_holding.bytes, size);
  coprocessor_clocks(s);
  if (s->failed) return false;
  g_held_short = size == kRuntimeStateRecordSizeV6;
  // The version must match the size read: 18576 requires version 6 and 18608 requires version 8;
  // anything else leaves nothing held.
  g_held = header_ok(g_holding.bytes, g_held_short ? 6 : 8);
  return g_held;
}

void runtime_state_apply_held() {
  if (!g_held) return;
  if (g_held_short) {
    // The older layout has no continuous-clock fields: the live ones stay.
    RuntimeStateRecord live;
    runtime_state_capture(&live);
    // Putting the live values into the held record makes runtime_state_apply write them back
    // unchanged.
    memcpy(g_holding.bytes + kOffContinuous, live.bytes + kOffContinuous, 32);
  }
  runtime_state_apply(&g_holding);
  // Cleared so that a second call applies nothing until another successful read.
  g_held = false;
}

uint64_t runtime_state_size() {
  SnesConsole* con = runtime_console();
  Cartridge* cart = con ? con->cart : nullptr;
  // The 4 is the u32 size prefix; with only a CX4 present, for example, the total is 4 + 18608 + 8
  // = 18620.
  uint64_t n = 4 + kRuntimeStateRecordSize;
  if (cart && cart->cx4) n += 8;
  if (cart && cart->dsp1) n += 8;
  return n;
}

bool runtime_state_verify(const uint8_t* chunk, size_t size) {
  // Accepts only full version-8 records whose length matches the current cartridge's coprocessors,
  // so a version-6 chunk never passes here.
  if (!chunk || size != runtime_state_size() || get32(chunk) != kRuntimeStateRecordSize) return false;
  const uint8_t* r = chunk + 4;
  if (!header_ok(r, 8)) return false;
  for (int i = 0; i < 8; ++i)
    if (r[kOffPointer + i]) return false;
  uint8_t ret = r[kOffCpu + 12];
  if (ret != 0 && ret != 2 && ret != 3) return false;
  for (int i = 0; i < 9; ++i)
    if (r[kOffCpu + 14 + i] > 1) return false;
  uint32_t head = get32(r + kOffQueue + 16384), tail = get32(r + kOffQueue + 16388);
  // Unsigned subtraction handles wraparound: head 0xFFFFFFFF with tail 3 gives 4, which passes,
  // while tail behind head gives a huge value, which fails.
  if (tail - head > 1024) return false;
  if (r[kOffMapping] > 1 || r[kOffGuestClock] > 1 || r[kOffFastRom] > 1 || r[kOffBridgeRunning] > 1) return false;
  const uint8_t* p = r + kOffPpu;
  if (p[4] > 1 || p[5] > 3 || (p[6] != 1 && p[6] != 32 && p[6] != 128) || p[8] > 1) return false;
  for (int i = 28; i <= 38; ++i)
    if (i != 36 && p[i] > 1) return false;
  InterpBridgeChunk bridge;
  memcpy(bridge.bytes, r + kOffBridge, sizeof bridge.bytes);
  // The bridge chunk is copied into its own type so interp_bridge_verify can judge its contents.
  return interp_bridge_verify(&bridge, sizeof bridge.bytes);
}

void runtime_state_install() { beam_set_runtime_part(&kRuntimePart); }
