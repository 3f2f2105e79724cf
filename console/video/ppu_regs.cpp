// Register file, access ports, write log and the state operation of the picture processor.
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/env.h"
#include "common/state_stream.h"
#include "console/video/ppu.h"
#include "console/video/ppu_internal.h"
#include "console/video/ppu_journal.h"

// Stamped into each write log entry. A value of 3 keeps a write out of the register journal.
uint8_t ppu_write_source = 0;
// ANDed with tm and ts in the per-pixel path. ppu_set_output reads it once from the environment.
uint8_t ppu_layer_mask = 0xFF;
// When set, a $2137 latch takes both counters from this hook instead of the console hooks.
void (*ppu_hv_latch_hook)(uint16_t* h, uint16_t* v) = nullptr;
// Called for each VRAM data-port write. While it is set, data_run skips its paired-word path so
// every byte reaches it.
void (*ppu_vram_write_notify_hook)(uint16_t word_address) = nullptr;
// The frame and line+1 the renderer has reached. Log entries take the line only when the frame
// matches.
PpuRenderStamp render_line_stamp = {0, 0};

static PpuConsoleHooks g_hooks = {};
static bool g_layer_mask_read = false;

// Ring buffer: g_write_log_count counts every append, and the slot is count % size, so the oldest
// entries are overwritten.
static PpuWriteLogEntry g_write_log[kPpuWriteLogSize];
static uint32_t g_write_log_count = 0;

// Null clears every hook, and the wrappers below then return their defaults.
void ppu_set_console_hooks(const PpuConsoleHooks* hooks) {
  if (hooks) g_hooks = *hooks;
  else g_hooks = PpuConsoleHooks{};
}
const PpuConsoleHooks* ppu_console_hooks() { return &g_hooks; }

int ppu_hook_line() { return g_hooks.line ? g_hooks.line() : 0; }
int ppu_hook_position() { return g_hooks.position ? g_hooks.position() : 0; }
// With no hook, this returns 1, so $2137 reads latch the counters.
uint8_t ppu_hook_wrio() { return g_hooks.wrio_latch ? g_hooks.wrio_latch() : 1; }
uint32_t ppu_hook_frame() { return g_hooks.frame ? g_hooks.frame() : 0; }
uint8_t ppu_hook_hdmaen() { return g_hooks.hdmaen ? g_hooks.hdmaen() : 0; }
// When set, only this PpuState records into the register journal.
PpuState* ppu_hook_own_ppu() { return g_hooks.own_ppu; }

// ---------------------------------------------------------------------------------------------
// Lifecycle

PpuState* ppu_create() {
  // calloc zeroes the state. The -1 fields mark the motion, brightness and object caches as not
  // built, so their first use rebuilds them.
  PpuState* ppu = (PpuState*)std::calloc(1, sizeof(PpuState));
  if (!ppu) return nullptr;
  ppu->motion.line = -1;
  ppu->bright_cached = -1;
  ppu->lut_bright = -1;
  ppu->obj_cache_key = -1;
  ppu->track = ppu_track_create();
  return ppu;
}

void ppu_destroy(PpuState* ppu) {
  if (!ppu) return;
  ppu_track_destroy(ppu->track);
  std::free(ppu);
}

// Wipes the whole state but keeps the output buffer, pitch, render flags, HD Mode 7 capture and
// tracker. The tracker pointer is put back before ppu_track_reset is given the state.
void ppu_reset(PpuState* ppu) {
  uint32_t* pixels = ppu->pixels;
  uint32_t pitch = ppu->pitch;
  uint32_t flags = ppu->ppu_render_flags;
  HdMode7Capture* capture = ppu->m7hd;
  PpuTrack* track = ppu->track;
  std::memset(ppu, 0, sizeof(PpuState));
  ppu->track = track;
  ppu_track_reset(ppu);
  ppu->pixels = pixels;
  ppu->pitch = pitch;
  ppu->ppu_render_flags = flags;
  ppu->m7hd = capture;
  if (capture) m7hd_reset_models(capture);
  // A step of 1 word matches $2115 written with 0.
  ppu->vram_step = 1;
  ppu->bright_cached = -1;
  ppu->lut_bright = -1;
  ppu->obj_cache_key = -1;
  ppu_motion_cache_invalidate(ppu);
}

void ppu_set_output(PpuState* ppu, uint32_t* pixels, uint32_t pitch_bytes, uint32_t flags) {
  ppu_track_output(ppu, pixels, pitch_bytes);
  ppu->pixels = pixels;
  ppu->pitch = pitch_bytes;
  ppu->ppu_render_flags = flags;
  if (!g_layer_mask_read) {
    g_layer_mask_read = true;
    // The environment is read only on the first call. strtoul with base 0 accepts decimal, 0x hex
    // or octal, and only the low 8 bits are kept.
    const char* v = env_get("QUARTZLINE_LAYER_MASK");
    if (v && *v) ppu_layer_mask = (uint8_t)(std::strtoul(v, nullptr, 0) & 0xFF);
  }
}

// ---------------------------------------------------------------------------------------------
// Write log

void ppu_write_log_append(uint16_t address, uint8_t value) {
  PpuWriteLogEntry& e = g_write_log[g_write_log_count % kPpuWriteLogSize];
  e.frame = ppu_hook_frame();
  e.line = render_line_stamp.frame == e.frame ? (int16_t)render_line_stamp.line_plus_one : 0;
  e.address = address;
  e.value = value;
  e.source = ppu_write_source;
  e.pad[0] = e.pad[1] = 0;
  g_write_log_count++;
}

uint32_t ppu_write_log_count() { return g_write_log_count; }

// Entries of frame F: those stamped F - 1 at line 225 or later (reported as line -1), and
// those stamped F at line 224 or earlier.
uint32_t ppu_write_log_query(uint32_t frame, PpuWriteLogEntry* entries, uint32_t capacity, int* truncated) {
  uint32_t count = g_write_log_count;
  uint32_t held = count < kPpuWriteLogSize ? count : kPpuWriteLogSize;
  uint32_t first = count - held;
  if (truncated) {
    *truncated = 0;
    if (count >= kPpuWriteLogSize) {
      const PpuWriteLogEntry& o = g_write_log[first % kPpuWriteLogSize];
      if (o.frame > frame - 1 || (o.frame == frame - 1 && o.line >= 225)) *truncated = 1;
    }
  }
  uint32_t n = 0;
  // The walk goes from oldest to newest and stops at capacity. The return value counts only the
  // entries copied.
  for (uint32_t k = first; k != count && n < capacity; k++) {
    const PpuWriteLogEntry& e = g_write_log[k % kPpuWriteLogSize];
    if (e.frame == frame - 1 && e.line >= 225) {
      entries[n] = e;
      entries[n].frame = frame;
      entries[n].line = -1;
      n++;
    } else if (e.frame == frame && e.line <= 224) {
      entries[n++] = e;
    }
  }
  return n;
}

void ppu_render_progress(uint32_t* frame, int32_t* line) {
  uint32_t f = ppu_hook_frame();
  if (frame) *frame = f;
  if (line) *line = render_line_stamp.frame == f ? (int32_t)render_line_stamp.line_plus_one : 0;
}

// ---------------------------------------------------------------------------------------------
// Register writes

uint16_t ppu_vram_address(const PpuState* ppu) {
  // $2115 remap modes rotate the low 8, 9 or 10 bits left by 3. For example, mode 1 turns 0x0123
  // into 0x0100 | 0x18 | 1 = 0x0119.
  uint16_t a = ppu->vram_addr;
  switch (ppu->vram_remap) {
    case 1: return (uint16_t)((a & 0xFF00) | ((a << 3) & 0xFF) | ((a >> 5) & 7));
    case 2: return (uint16_t)((a & 0xFE00) | ((a << 3) & 0x1FF) | ((a >> 6) & 7));
    case 3: return (uint16_t)((a & 0xFC00) | ((a << 3) & 0x3FF) | ((a >> 7) & 7));
    default: return a;
  }
}

// $2139/$213A return this buffer, not video RAM, so it is refilled on each address change.
static void vram_prefetch(PpuState* ppu) { ppu->vram_buffer = ppu->vram[ppu_vram_address(ppu) & 0x7FFF]; }

// For OAM low, the index is a word index 0-255 returning two bytes. The default target is the
// 32-byte high table.
uint16_t ppu_data_load(const PpuState* ppu, uint8_t target, uint16_t index) {
  switch (target) {
    case kPpuDataCgram: return ppu->cgram[index & 255];
    case kPpuDataVram: return ppu->vram[index & 0x7FFF];
    case kPpuDataOamLow: {
      uint8_t a = (uint8_t)index;
      return (uint16_t)(ppu->oam[a * 2] | ppu->oam[a * 2 + 1] << 8);
    }
    default: return ppu->oam[512 + (index & 31)];
  }
}

// Stores straight into memory, without the port latches or address stepping. An even OAM word
// holds an object's X and Y, so that object's motion entry is dropped. The oam_writes bump makes
// the sprite pass rebuild its object cache.
void ppu_data_store(PpuState* ppu, uint8_t target, uint16_t index, uint16_t value) {
  switch (target) {
    case kPpuDataCgram: ppu_cgram_store(ppu, (uint8_t)index, value); break;
    case kPpuDataVram: {
      uint16_t w = index & 0x7FFF;
      ppu_vram_store(ppu, w, value);
      // The port layer's watch saw the game's write when it was made; this is a replay of it.
      ws_bg_mirror_write(w, value);
      break;
    }
    case kPpuDataOamLow: {
      uint8_t a = (uint8_t)index;
      if ((a & 1) == 0) ppu->motion.valid[a >> 1] = 0;
      ppu_oam_store(ppu, (uint16_t)(a * 2), (uint8_t)value);
      ppu_oam_store(ppu, (uint16_t)(a * 2 + 1), (uint8_t)(value >> 8));
      ppu->oam_writes++;  // the sprite pass takes object positions afresh
      break;
    }
    default:
      ppu_oam_store(ppu, (uint16_t)(512 + (index & 31)), (uint8_t)value);
      ppu->oam_writes++;
      break;
  }
}

// How a data-port write reaches the data journal: kJournalCall asks it at each write (a CPU or
// HDMA store); a DMA run asks once, then writes to its sink (kJournalSink) or nowhere (kJournalNone).
enum JournalWay { kJournalNone, kJournalCall, kJournalSink };

static inline void journal_data(JournalWay way, const PpuDataSink* sink, PpuState* ppu, uint8_t target,
                                uint16_t index, uint16_t before, uint16_t after) {
  if (way == kJournalCall) ppu_journal_data_write(ppu, target, index, before, after);
  else if (way == kJournalSink) ppu_data_sink_write(*sink, target, index, before, after);
}

template <JournalWay J>
static inline void oam_data_write(PpuState* ppu, uint8_t v, const PpuDataSink* sink = nullptr) {
  // High table: each byte is stored at once, at (oam_addr & 15) * 2 + phase. Low table: the first
  // byte waits in oam_low, and the word is stored on the second. oam_addr passing 255 to 0
  // switches tables. For example, with addr 255 and phase 1, bytes 510-511 are written, then addr
  // becomes 0 and the high table is selected.
  if (ppu->oam_high) {
    uint16_t hi = (uint16_t)((ppu->oam_addr & 15) * 2 + ppu->oam_phase);
    journal_data(J, sink, ppu, kPpuDataOamHigh, hi, ppu->oam[512 + hi], v);
    ppu_oam_store(ppu, (uint16_t)(512 + hi), v);
    ppu->oam_writes++;
    if (ppu->oam_phase) {
      ppu->oam_addr++;
      if (ppu->oam_addr == 0) ppu->oam_high = 0;
    }
    ppu->oam_phase ^= 1;
    return;
  }
  if (ppu->oam_phase == 0) {
    ppu->oam_low = v;
  } else {
    uint8_t a = ppu->oam_addr;
    journal_data(J, sink, ppu, kPpuDataOamLow, a, (uint16_t)(ppu->oam[a * 2] | ppu->oam[a * 2 + 1] << 8),
                 (uint16_t)(ppu->oam_low | v << 8));
    if ((a & 1) == 0) ppu->motion.valid[a >> 1] = 0;
    ppu_oam_store(ppu, (uint16_t)(a * 2), ppu->oam_low);
    ppu_oam_store(ppu, (uint16_t)(a * 2 + 1), v);
    ppu->oam_addr++;
    if (ppu->oam_addr == 0) ppu->oam_high = 1;
    ppu->oam_writes++;
  }
  ppu->oam_phase ^= 1;
}

template <JournalWay J>
static inline void vram_data_write(PpuState* ppu, bool high, uint8_t v, const PpuDataSink* sink = nullptr) {
  // This is a read-modify-write of one byte of the word. The journal is given the word before the
  // store, so its before value is the old one.
  uint16_t w = ppu_vram_address(ppu) & 0x7FFF;
  uint16_t word = ppu->vram[w];
  word = high ? (uint16_t)((word & 0x00FF) | v << 8) : (uint16_t)((word & 0xFF00) | v);
  journal_data(J, sink, ppu, kPpuDataVram, w, ppu->vram[w], word);
  ppu_vram_store(ppu, w, word);
  ppu->vram_writes++;
  if (ppu_vram_write_notify_hook) ppu_vram_write_notify_hook(w);
  ws_bg_mirror_write(w, word);
  // The address steps only after the byte chosen by $2115 bit 7.
  if (high == (ppu->vram_inc_high != 0)) ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
}

template <JournalWay J>
static inline void cgram_data_write(PpuState* ppu, uint8_t v, const PpuDataSink* sink = nullptr) {
  // The first byte is held in cg_low. The colour is stored, and the address moves on, only with
  // the second.
  if (ppu->cg_phase == 0) {
    ppu->cg_low = v;
    ppu->cg_phase = 1;
  } else {
    uint16_t colour = (uint16_t)((v << 8) | ppu->cg_low);
    journal_data(J, sink, ppu, kPpuDataCgram, ppu->cg_addr, ppu->cgram[ppu->cg_addr], colour);
    ppu_cgram_store(ppu, ppu->cg_addr, colour);
    ppu->cg_addr++;
    ppu->cg_phase = 0;
  }
}

// Writes n bytes of a DMA run from src, step bytes apart. Byte k goes to regs[(unit + k) & 3], so
// unit is where in the 4-register pattern the run starts.
template <JournalWay J>
static void data_run(PpuState* ppu, const uint8_t regs[4], unsigned unit, const uint8_t* src, int step, uint32_t n,
                     const PpuDataSink* sink) {
  // The common shapes first: every byte to one port, or words to $2118/$2119.
  if (regs[0] == regs[1] && regs[0] == regs[2] && regs[0] == regs[3]) {
    const uint8_t reg = regs[0];
    // Runs to one other port fall through to the general loop below.
    if (reg == 0x18 || reg == 0x19) {
      const bool high = reg == 0x19;
      for (uint32_t k = 0; k < n; k++, src += step) vram_data_write<J>(ppu, high, *src, sink);
      return;
    }
  } else if (regs[0] == 0x18 && regs[1] == 0x19 && regs[2] == 0x18 && regs[3] == 0x19) {
    uint32_t k = 0;
    // With the address stepping after the high byte, unmapped and unwatched, a low byte and the
    // high byte after it land in one word: its address is worked out once for both.
    if (ppu->vram_inc_high && ppu->vram_remap == 0 && !ppu_vram_write_notify_hook) {
      // An odd unit starts on a high byte. It is written alone so the pairs that follow begin on a
      // low byte.
      if (unit & 1) {
        vram_data_write<J>(ppu, true, *src, sink);
        src += step;
        k = 1;
      }
      for (; k + 1 < n; k += 2, src += 2 * step) {
        const uint8_t lo = src[0], hi = src[step];
        const uint16_t w = ppu->vram_addr & 0x7FFF;
        const uint16_t old = ppu->vram[w];
        const uint16_t mid = (uint16_t)((old & 0xFF00) | lo), word = (uint16_t)(lo | hi << 8);
        journal_data(J, sink, ppu, kPpuDataVram, w, old, mid);
        ppu_vram_store(ppu, w, mid);
        ws_bg_mirror_write(w, mid);
        journal_data(J, sink, ppu, kPpuDataVram, w, mid, word);
        ppu_vram_store(ppu, w, word);
        ws_bg_mirror_write(w, word);
        ppu->vram_writes += 2;
        ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
      }
    }
    // This takes the leftover byte, or the whole run when the pairing's conditions fail. An odd
    // unit + k selects the high byte.
    for (; k < n; k++, src += step) vram_data_write<J>(ppu, ((unit + k) & 1) != 0, *src, sink);
    return;
  }
  for (uint32_t k = 0; k < n; k++, src += step) {
    const uint8_t v = *src;
    switch (regs[(unit + k) & 3]) {
      case 0x04: oam_data_write<J>(ppu, v, sink); break;
      case 0x18: vram_data_write<J>(ppu, false, v, sink); break;
      case 0x19: vram_data_write<J>(ppu, true, v, sink); break;
      // Any register besides $04, $18 and $19 is treated as CGRAM.
      default: cgram_data_write<J>(ppu, v, sink); break;
    }
  }
}

bool ppu_data_port(uint8_t reg) { return reg == 0x04 || reg == 0x18 || reg == 0x19 || reg == 0x22; }

void ppu_write_data_run(PpuState* ppu, const uint8_t regs[4], unsigned unit, const uint8_t* src, int step,
                        uint32_t n) {
  // Data ports are neither in the write log nor in the register journal (see ppu_write); the
  // data journal's answer cannot change within the run, which moves neither line nor source.
  PpuDataSink sink;
  // The sink is fetched once, and the whole run is instantiated for it or for no journal.
  if (ppu_journal_data_sink(ppu, &sink)) data_run<kJournalSink>(ppu, regs, unit, src, step, n, &sink);
  else data_run<kJournalNone>(ppu, regs, unit, src, step, n, nullptr);
}

// Stores a whole word at the unremapped address and steps once. Neither the journal nor the notify
// hook sees it.
void ppu_vram_word_write(PpuState* ppu, uint16_t word) {
  uint16_t at = ppu->vram_addr & 0x7FFF;
  ppu_vram_store(ppu, at, word);
  ppu->vram_writes++;
  ws_bg_mirror_write(at, word);
  ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
}

// BG horizontal scroll: v becomes bits 8-9, the shared latch gives bits 3-7 and the fine latch
// bits 0-2, kept to 10 bits. For example, with both latches at 0x35 and v = 0x01, the result is
// 0x100 | 0x30 | 5 = 0x135.
static void write_hofs(PpuState* ppu, int n, uint8_t v) {
  ppu->r.hofs[n] = (uint16_t)(((v << 8) | (ppu->scroll_latch & 0xF8) | (ppu->fine_latch & 7)) & 0x3FF);
  ppu->scroll_latch = v;
  ppu->fine_latch = v;
}

// Vertical scroll takes the whole previous latch as its low byte.
static void write_vofs(PpuState* ppu, int n, uint8_t v) {
  ppu->r.vofs[n] = (uint16_t)(((v << 8) | ppu->scroll_latch) & 0x3FF);
  ppu->scroll_latch = v;
}

static void ppu_write_semantics(PpuState* ppu, uint8_t reg, uint8_t v) {
  PpuRegs& r = ppu->r;
  switch (reg) {
    case 0x00: r.inidisp = v; break;
    case 0x01: r.obsel = v; break;
    // Writing either address byte reloads the internal OAM address from both registers and
    // restarts the byte phase.
    case 0x02:
      r.oamaddl = v;
      ppu->oam_addr = v;
      ppu->oam_high = r.oamaddh & 1;
      ppu->oam_phase = 0;
      break;
    case 0x03:
      r.oamaddh = v;
      ppu->oam_high = v & 1;
      ppu->oam_addr = r.oamaddl;
      ppu->oam_phase = 0;
      break;
    case 0x04: oam_data_write<kJournalCall>(ppu, v); break;
    case 0x05: r.bgmode = v; break;
    case 0x06:
      r.mosaic = v;
      ppu->mosaic_origin = 0;
      break;
    case 0x07: case 0x08: case 0x09: case 0x0A: r.bgsc[reg - 0x07] = v; break;
    case 0x0B: r.bgnba = (uint16_t)((r.bgnba & 0xFF00) | v); break;
    case 0x0C: r.bgnba = (uint16_t)((r.bgnba & 0x00FF) | v << 8); break;
    // $210D and $210E set the 13-bit Mode 7 value through their own latch, and also BG1's scroll.
    case 0x0D:
      r.m7hofs = (uint16_t)(((v << 8) | ppu->m7_latch) & 0x1FFF);
      ppu->m7_latch = v;
      write_hofs(ppu, 0, v);
      break;
    case 0x0E:
      r.m7vofs = (uint16_t)(((v << 8) | ppu->m7_latch) & 0x1FFF);
      ppu->m7_latch = v;
      write_vofs(ppu, 0, v);
      break;
    case 0x0F: write_hofs(ppu, 1, v); break;
    case 0x10: write_vofs(ppu, 1, v); break;
    case 0x11: write_hofs(ppu, 2, v); break;
    case 0x12: write_vofs(ppu, 2, v); break;
    case 0x13: write_hofs(ppu, 3, v); break;
    case 0x14: write_vofs(ppu, 3, v); break;
    case 0x15: {
      // Increments in words; settings 2 and 3 both step by 128.
      static const uint8_t steps[4] = {1, 32, 128, 128};
      ppu->vram_step = steps[v & 3];
      ppu->vram_inc_high = (v >> 7) & 1;
      ppu->vram_remap = (v >> 2) & 3;
      break;
    }
    case 0x16:
      ppu->vram_addr = (uint16_t)((ppu->vram_addr & 0xFF00) | v);
      vram_prefetch(ppu);
      break;
    case 0x17:
      ppu->vram_addr = (uint16_t)((ppu->vram_addr & 0x00FF) | v << 8);
      vram_prefetch(ppu);
      break;
    case 0x18: vram_data_write<kJournalCall>(ppu, false, v); break;
    case 0x19: vram_data_write<kJournalCall>(ppu, true, v); break;
    case 0x1A: r.m7sel = v; break;
    // The matrix takes signed 16-bit values from the latch and v. The $2134-$2136 product reads
    // m7a and m7b.
    case 0x1B: case 0x1C: case 0x1D: case 0x1E: {
      int16_t val = (int16_t)(uint16_t)((v << 8) | ppu->m7_latch);
      ppu->m7_latch = v;
      if (reg == 0x1B) r.m7a = val;
      else if (reg == 0x1C) r.m7b = val;
      else if (reg == 0x1D) r.m7c = val;
      else r.m7d = val;
      break;
    }
    case 0x1F: r.m7x = (uint16_t)(((v << 8) | ppu->m7_latch) & 0x1FFF); ppu->m7_latch = v; break;
    case 0x20: r.m7y = (uint16_t)(((v << 8) | ppu->m7_latch) & 0x1FFF); ppu->m7_latch = v; break;
    case 0x21:
      ppu->cg_addr = v;
      ppu->cg_phase = 0;
      break;
    case 0x22: cgram_data_write<kJournalCall>(ppu, v); break;
    case 0x23: case 0x24: case 0x25: r.wsel[reg - 0x23] = v; break;
    case 0x26: case 0x27: case 0x28: case 0x29: r.wh[reg - 0x26] = v; break;
    case 0x2A: r.wbglog = v; break;
    case 0x2B: r.wobjlog = v; break;
    case 0x2C: r.tm = v; break;
    case 0x2D: r.ts = v; break;
    case 0x2E: r.tmw = v; break;
    case 0x2F: r.tsw = v; break;
    case 0x30: r.cgwsel = v; break;
    case 0x31: r.cgadsub = v; break;
    // Bits 5-7 choose red, green and blue, and the low 5 bits give the value. For example, 0xF0
    // sets all three channels to 16.
    case 0x32: {
      uint16_t c = v & 0x1F;
      if (v & 0x80) r.coldata = (uint16_t)((r.coldata & ~(0x1F << 10)) | c << 10);
      if (v & 0x40) r.coldata = (uint16_t)((r.coldata & ~(0x1F << 5)) | c << 5);
      if (v & 0x20) r.coldata = (uint16_t)((r.coldata & ~0x1F) | c);
      break;
    }
    case 0x33: r.setini = v; break;
    default: break;
  }
}

// Registers above $33 are ignored. Data ports are left out of the log. A journaled write is
// recorded before it takes effect, and only when: no owner is set or this state is the owner, the
// source is not 3, and no replay is running.
void ppu_write(PpuState* ppu, uint8_t reg, uint8_t value) {
  if (reg > 0x33) return;
  if (reg != 0x04 && reg != 0x18 && reg != 0x19 && reg != 0x22) ppu_write_log_append((uint16_t)(0x2100 + reg), value);
  PpuState* own = ppu_hook_own_ppu();
  if ((!own || own == ppu) && ppu_write_source != 3 && !g_ppu_journal.replaying && g_ppu_journal.enabled &&
      ppu_journaled_register((uint16_t)(0x2100 + reg)))
    ppu_journal_record((uint16_t)(0x2100 + reg), ppu_hook_line(), value);
  ppu_write_semantics(ppu, reg, value);
}

// ---------------------------------------------------------------------------------------------
// Register reads

uint8_t ppu_read(PpuState* ppu, uint16_t address) {
  // Only the low byte of the address selects the register.
  uint8_t reg = (uint8_t)(address & 0xFF);
  switch (reg) {
    case 0x34: case 0x35: case 0x36: {
      // m7a times the signed high byte of m7b, read byte by byte. For example, 256 times 0xFF (-1)
      // gives 0xFFFF00, so the reads return 0x00, 0xFF, 0xFF.
      int32_t product = (int32_t)ppu->r.m7a * (int32_t)(int8_t)((uint16_t)ppu->r.m7b >> 8);
      return (uint8_t)((uint32_t)product >> ((reg - 0x34) * 8));
    }
    case 0x37:
      if (ppu_hook_wrio()) {
        if (ppu_hv_latch_hook) {
          ppu_hv_latch_hook(&ppu->h_latch, &ppu->v_latch);
        } else {
          ppu->h_latch = (uint16_t)(ppu_hook_position() / 4);
          ppu->v_latch = (uint16_t)ppu_hook_line();
        }
        ppu->counter_latched = 1;
      }
      return 0;
    case 0x38: {
      uint8_t v;
      // Reads step through OAM the same way writes do, but nothing is held in oam_low.
      if (ppu->oam_high) {
        v = ppu->oam[512 + (ppu->oam_addr & 15) * 2 + ppu->oam_phase];
        if (ppu->oam_phase) {
          ppu->oam_addr++;
          if (ppu->oam_addr == 0) ppu->oam_high = 0;
        }
      } else {
        v = ppu->oam[ppu->oam_addr * 2 + ppu->oam_phase];
        if (ppu->oam_phase) {
          ppu->oam_addr++;
          if (ppu->oam_addr == 0) ppu->oam_high = 1;
        }
      }
      ppu->oam_phase ^= 1;
      return v;
    }
    case 0x39: case 0x3A: {
      bool high = reg == 0x3A;
      uint8_t v = high ? (uint8_t)(ppu->vram_buffer >> 8) : (uint8_t)ppu->vram_buffer;
      // The buffered word is returned first. On the stepping byte, the buffer is refilled from the
      // current address before it advances, so reads lag one word behind the address.
      if (high == (ppu->vram_inc_high != 0)) {
        vram_prefetch(ppu);
        ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
      }
      return v;
    }
    case 0x3B:
      if (ppu->cg_phase == 0) {
        ppu->cg_phase = 1;
        return (uint8_t)ppu->cgram[ppu->cg_addr];
      } else {
        // The second read gives the high byte with bit 7 cleared and moves to the next colour.
        uint8_t v = (uint8_t)((ppu->cgram[ppu->cg_addr] >> 8) & 0x7F);
        ppu->cg_addr++;
        ppu->cg_phase = 0;
        return v;
      }
    case 0x3C: {
      // The first read gives the low 8 bits of the latched value and the next gives bit 8. $213F
      // resets the phase.
      uint8_t v = ppu->h_phase ? (uint8_t)((ppu->h_latch >> 8) & 1) : (uint8_t)ppu->h_latch;
      ppu->h_phase ^= 1;
      return v;
    }
    case 0x3D: {
      uint8_t v = ppu->v_phase ? (uint8_t)((ppu->v_latch >> 8) & 1) : (uint8_t)ppu->v_latch;
      ppu->v_phase ^= 1;
      return v;
    }
    // The sprite pass sets the over flags, and reading does not clear them.
    case 0x3E: return (uint8_t)(ppu->time_over << 7 | ppu->range_over << 6 | 1);
    case 0x3F: {
      // Reading clears the latched flag and both counter read phases.
      uint8_t v = (uint8_t)(ppu->field << 7 | ppu->counter_latched << 6 | 3);
      ppu->h_phase = ppu->v_phase = 0;
      ppu->counter_latched = 0;
      return v;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Frame driver entry points

void ppu_latch_overscan(PpuState* ppu) { ppu->overscan_latch = (ppu->r.setini >> 2) & 1; }

// Outside forced blank, the OAM address reloads from its registers at vblank. The interlace
// setting is latched here.
void ppu_start_vblank(PpuState* ppu) {
  if (!(ppu->r.inidisp & 0x80)) {
    ppu->oam_addr = ppu->r.oamaddl;
    ppu->oam_high = ppu->r.oamaddh & 1;
    ppu->oam_phase = 0;
  }
  ppu->interlace_latch = ppu->r.setini & 1;
}

void ppu_after_state_load(PpuState* ppu) { ppu_motion_cache_invalidate(ppu); }

// ---------------------------------------------------------------------------------------------
// Latch block

template <typename T>
static void put(uint8_t* b, size_t off, T v) { std::memcpy(b + off, &v, sizeof(T)); }
template <typename T>
static T get(const uint8_t* b, size_t off) {
  T v;
  std::memcpy(&v, b + off, sizeof(T));
  return v;
}

// Fixed layout, zero-filled first so bytes 14-15 stay 0. Motion X occupies bytes 42-297, keys
// 300-811, a valid bitmask 812-827 and counters 828-955.
void ppu_capture_latches(const PpuState* ppu, PpuLatchBlock* block) {
  if (!ppu || !block) return;
  uint8_t* b = block->bytes;
  std::memset(b, 0, sizeof(block->bytes));
  put<uint16_t>(b, 0, ppu->vram_addr);
  put<uint16_t>(b, 2, ppu->vram_buffer);
  b[4] = ppu->vram_inc_high;
  b[5] = ppu->vram_remap;
  b[6] = ppu->vram_step;
  b[7] = ppu->cg_addr;
  b[8] = ppu->cg_phase;
  b[9] = ppu->cg_low;
  b[10] = ppu->scroll_latch;
  b[11] = ppu->fine_latch;
  b[12] = ppu->m7_latch;
  b[13] = ppu->mosaic_origin;
  put<int32_t>(b, 16, ppu->m7_line_x);
  put<int32_t>(b, 20, ppu->m7_line_y);
  put<uint16_t>(b, 24, ppu->h_latch);
  put<uint16_t>(b, 26, ppu->v_latch);
  b[28] = ppu->h_phase;
  b[29] = ppu->v_phase;
  b[30] = ppu->counter_latched;
  b[31] = ppu->time_over;
  b[32] = ppu->range_over;
  b[33] = ppu->field;
  b[34] = ppu->overscan_latch;
  b[35] = ppu->interlace_latch;
  b[36] = ppu->oam_addr;
  b[37] = ppu->oam_high ? 1 : 0;
  b[38] = ppu->oam_phase ? 1 : 0;
  b[39] = ppu->oam_low;
  put<int16_t>(b, 40, ppu->motion.line);
  for (int i = 0; i < 128; i++) {
    put<int16_t>(b, 42 + i * 2, ppu->motion.prev_x[i]);
    put<uint32_t>(b, 300 + i * 4, ppu->motion.key[i]);
    if (ppu->motion.valid[i]) b[812 + (i >> 3)] |= (uint8_t)(1 << (i & 7));
    b[828 + i] = ppu->motion.counter[i];
  }
}

void ppu_restore_latches(PpuState* ppu, const PpuLatchBlock* block) {
  if (!ppu || !block) return;
  const uint8_t* b = block->bytes;
  // Flags are brought back as 0 or 1, whatever byte was stored.
  auto flag = [](uint8_t v) -> uint8_t { return v ? 1 : 0; };
  ppu->vram_addr = get<uint16_t>(b, 0);
  ppu->vram_buffer = get<uint16_t>(b, 2);
  ppu->vram_inc_high = flag(b[4]);
  ppu->vram_remap = b[5];
  ppu->vram_step = b[6];
  ppu->cg_addr = b[7];
  ppu->cg_phase = flag(b[8]);
  ppu->cg_low = b[9];
  ppu->scroll_latch = b[10];
  ppu->fine_latch = b[11];
  ppu->m7_latch = b[12];
  ppu->mosaic_origin = b[13];
  ppu->m7_line_x = get<int32_t>(b, 16);
  ppu->m7_line_y = get<int32_t>(b, 20);
  ppu->h_latch = get<uint16_t>(b, 24);
  ppu->v_latch = get<uint16_t>(b, 26);
  ppu->h_phase = flag(b[28]);
  ppu->v_phase = flag(b[29]);
  ppu->counter_latched = flag(b[30]);
  ppu->time_over = flag(b[31]);
  ppu->range_over = flag(b[32]);
  ppu->field = flag(b[33]);
  ppu->overscan_latch = flag(b[34]);
  ppu->interlace_latch = flag(b[35]);
  ppu->oam_addr = b[36];
  ppu->oam_high = flag(b[37]);
  ppu->oam_phase = flag(b[38]);
  ppu->oam_low = b[39];
  ppu->motion.line = get<int16_t>(b, 40);
  for (int i = 0; i < 128; i++) {
    ppu->motion.prev_x[i] = get<int16_t>(b, 42 + i * 2);
    ppu->motion.key[i] = get<uint32_t>(b, 300 + i * 4);
    ppu->motion.valid[i] = (b[812 + (i >> 3)] >> (i & 7)) & 1;
    ppu->motion.counter[i] = b[828 + i];
  }
}

// ---------------------------------------------------------------------------------------------
// State operation: the "PPU0" block of the console stream

static uint16_t g_vram_aside[32768];
static uint8_t g_oam_aside[544];

// Streams the block: tag, size, registers, CGRAM, OAM and video RAM. On load, the old memory is
// copied aside. oam_writes and vram_writes are bumped only if the contents changed, so caches
// keyed on them rebuild only then.
void ppu_state(PpuState* ppu, StateStream* s) {
  // Only a load changes memory: what it replaces is set aside to see whether it did.
  const bool loading = state_stream_reading(s) && s->kind != kStateStreamDry;
  if (loading) {
    std::memcpy(g_vram_aside, ppu->vram, sizeof(g_vram_aside));
    std::memcpy(g_oam_aside, ppu->oam, sizeof(g_oam_aside));
  }
  uint8_t magic[4] = {'P', 'P', 'U', '0'};
  uint32_t size = 66656;
  // The dry reader fails unless the tag and size at the current position match; nothing is
  // consumed here.
  if (state_stream_reading(s) && s->kind == kStateStreamDry) {
    // The dry reader copies nothing: look at the tag and size where they lie.
    uint8_t head[8];
    if (!s->peek || !s->peek(s, 0, head, sizeof head) || std::memcmp(head, magic, 4) != 0 ||
        (head[4] | head[5] << 8 | head[6] << 16 | (uint32_t)head[7] << 24) != size) {
      state_stream_fail(s);
      return;
    }
  }
  state_io_bytes(s, magic, 4);
  state_io(s, size);
  // A block with another tag or size is not this one: nothing of it is taken.
  if (state_stream_reading(s) && s->kind != kStateStreamDry &&
      (s->failed || std::memcmp(magic, "PPU0", 4) != 0 || size != 66656)) {
    state_stream_fail(s);
    return;
  }
  state_io_bytes(s, &ppu->r, sizeof(PpuRegs));
  state_io_bytes(s, ppu->cgram, sizeof(ppu->cgram));
  state_io_bytes(s, ppu->oam, sizeof(ppu->oam));
  state_io_bytes(s, ppu->vram, sizeof(ppu->vram));
  // The object cache is keyed on oam_writes too, but this forces a rebuild either way.
  ppu->obj_cache_key = -1;
  if (loading && std::memcmp(g_vram_aside, ppu->vram, sizeof(g_vram_aside)) != 0) ppu->vram_writes++;
  if (loading && std::memcmp(g_oam_aside, ppu->oam, sizeof(g_oam_aside)) != 0) ppu->oam_writes++;
  // A load wrote memory without the stores: the tracking takes it from here.
  if (loading) ppu_track_sync(ppu);
}

// No enlarged tilemap is configured in this program, so the mirror has nothing to update.
void ws_bg_mirror_write(uint16_t word_address, uint16_t word) {}
