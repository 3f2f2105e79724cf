#include "console/devices/snes_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/dma.h"
#include "console/devices/pads.h"

SnesConsoleGlobals g_snes_globals = [] {
  SnesConsoleGlobals g{};
  g.timer_irq_enabled = 1;  // timer IRQ evaluation is on until a runner turns it off
  return g;
}();

namespace {
SnesCpuLink g_link{};
SnesConsole* g_hv_console = nullptr;
}  // namespace

void snes_set_cpu_link(const SnesCpuLink* link) { g_link = link ? *link : SnesCpuLink{}; }
const SnesCpuLink* snes_cpu_link() { return &g_link; }

void snes_enable_clock_hdma(SnesConsole* c, bool on) { c->console_hdma_off = on ? 0 : 1; }
void snes_enable_timer_irq(bool on) { g_snes_globals.timer_irq_enabled = on ? 1 : 0; }
void snes_set_dma_charge_hook(SnesDmaChargeFn fn) { g_snes_globals.dma_charge_hook = fn; }
void snes_set_wram_write_hook(SnesWramWriteFn fn) { g_snes_globals.wram_write_hook = fn; }
void snes_set_dma_journal_hook(SnesDmaJournalFn fn) { g_snes_globals.dma_journal_hook = fn; }

void cpu_stub_reset(CpuStub* stub) {
  memset(stub->bytes, 0, sizeof stub->bytes);
  stub->bytes[6] = 0x00;
  stub->bytes[7] = 0x01;
  stub->bytes[18] = 1;
  stub->bytes[20] = stub->bytes[21] = stub->bytes[22] = 1;
}

void cpu_stub_state(CpuStub* stub, StateStream* s);  // console_state.cpp

SnesConsole* snes_create(uint8_t* work_ram) {
  SnesConsole* c = (SnesConsole*)calloc(1, sizeof(SnesConsole));
  if (!c) return nullptr;
  c->wram = work_ram;
  c->cpu_stub = (CpuStub*)calloc(1, sizeof(CpuStub));
  c->dma = devices_dma_create(c);
  c->cart = cart_create(c);
  c->apu = devices_apu_create();
  c->ppu = devices_ppu_create();
  // Any failed allocation tears the partly built console down through snes_destroy. Registers are
  // reset and video hooks installed only once every part exists.
  if (!c->cpu_stub || !c->dma || !c->cart || !c->apu || !c->ppu) {
    snes_destroy(c);
    return nullptr;
  }
  snes_reset_registers(c);
  devices_install_video_hooks(c);
  return c;
}

void snes_destroy(SnesConsole* c) {
  if (!c) return;
  devices_uninstall_video_hooks(c);
  cart_free(c->cart);
  devices_dma_free(c->dma);
  devices_apu_free(c->apu);
  devices_ppu_free(c->ppu);
  free(c->cpu_stub);
  free(c);
}

void snes_reset_registers(SnesConsole* c) {
  // 0x1FF keeps the timer out of reach: vtime 511 matches no line, and htime 511 gives point
  // 2,044, past the line end. The results match their operands: 0xFE01 is 0xFF × 0xFF, and 0x0101
  // is 0xFFFF / 0xFF.
  c->htime = c->vtime = 0x1FF;
  c->wram_port_address = 0;
  c->position = 0;
  c->line = 0;
  c->sound_budget = 0;
  c->h_irq_enable = c->v_irq_enable = c->nmi_enable = 0;
  c->in_nmi = 0;
  c->irq_line = 0;
  c->nmi_flag = 0;
  c->vblank = 0;
  c->auto_joypad_enable = 0;
  c->auto_joypad_busy = 0;
  c->joypad_latch = 0;
  c->serial_bits[0] = c->serial_bits[1] = 0;
  c->serial_words[0] = c->serial_words[1] = 0;
  c->wrio_bit7 = 1;
  c->wrmpya = 0xFF;
  c->rdmpy = 0xFE01;
  c->wrdiv = 0xFFFF;
  c->rddiv = 0x0101;
}

void snes_reset(SnesConsole* c, bool hard) {
  cart_reset(c->cart);
  cpu_stub_reset(c->cpu_stub);
  devices_apu_reset(c);
  dma_reset(c->dma);
  devices_ppu_reset(c);
  devices_ppu_journal_clear();
  if (hard) memset(c->wram, 0, kWorkRamSize);
  snes_reset_registers(c);
  input_reset();
  devices_install_video_hooks(c);
}

namespace {

// Position moved by `step` cycles that neither cross position 1,024 with HDMA pending nor the
// end of the line; runs the events that lie exactly at the new position.
void advance_within_line(SnesConsole* c, uint32_t step, bool events) {
  // HDMA runs only when a step lands exactly on 1,024, which snes_clock_run ensures by cutting its
  // steps there.
  c->auto_joypad_busy = c->auto_joypad_busy > step ? (uint16_t)(c->auto_joypad_busy - step) : 0;
  c->position = (uint16_t)(c->position + step);
  if (events && !c->console_hdma_off && c->line < kVblankLine && c->position == kHdmaPosition)
    devices_hdma_run_line(c);
  if (c->position >= kMasterCyclesPerLine) {
    c->position = 0;
    c->line++;
    if (c->line == kVblankLine) {
      c->nmi_flag = 1;
      devices_ppu_journal_flip(c);
    } else if (c->line == kLinesPerFrame) {
      c->line = 0;
      c->nmi_flag = 0;
      if (events) {
        if (!c->console_hdma_off) devices_hdma_init_frame(c);
        // At the frame wrap, a frame that had a timer IRQ enabled but raised none is counted as
        // silent, together with its vtime.
        if ((c->h_irq_enable || c->v_irq_enable) && !c->irq_raised_this_frame) {
          c->silent_frames++;
          c->silent_vtime = c->vtime;
        }
      }
      c->irq_raised_this_frame = 0;
    }
  }
}

void start_auto_joypad_if_due(SnesConsole* c) {
  if (c->line == kVblankLine && c->position == 0 && c->auto_joypad_enable) {
    c->auto_joypad_busy = kAutoJoypadBusyCycles;
    devices_input_auto_read(c);
  }
}

// The master-cycle point in the current line at which a timer IRQ comes due, or -1.
int irq_point_this_line(const SnesConsole* c) {
  if (!g_snes_globals.timer_irq_enabled || !(c->h_irq_enable || c->v_irq_enable)) return -1;
  if (c->v_irq_enable && c->line != c->vtime) return -1;
  // H alone fires on every line at htime × 4, V alone at position 0 of line vtime, and both at
  // htime × 4 of line vtime. Example: htime 100 gives 400, while htime above 340 gives 1,364 or
  // more and no point.
  uint32_t point = c->h_irq_enable ? (uint32_t)c->htime * 4 : 0;
  return point < kMasterCyclesPerLine ? (int)point : -1;
}

}  // namespace

uint32_t snes_clock_run(SnesConsole* c, uint32_t n) {
  uint32_t ran = 0;
  while (ran < n) {
    uint32_t step = n - ran;
    // Each step stops at the line end. On a visible line before 1,024 it also stops at the HDMA
    // point, when clock HDMA is on or the joypad countdown runs.
    uint32_t to_line_end = kMasterCyclesPerLine - c->position;
    if (step > to_line_end) step = to_line_end;
    if (c->line < kVblankLine && c->position < kHdmaPosition && (!c->console_hdma_off || c->auto_joypad_busy)) {
      uint32_t to_hdma = kHdmaPosition - c->position;
      if (step > to_hdma) step = to_hdma;
    }
    start_auto_joypad_if_due(c);
    int point = irq_point_this_line(c);
    if (point >= 0) {
      uint32_t p = (uint32_t)point;
      // Example: at position 300 with point 400 and a step of 1,064, the run moves 101 cycles to
      // 401 and returns fewer cycles than asked.
      if (p >= c->position && p < c->position + step) {
        // The IRQ comes due inside this step: the run ends just after its point. The joypad
        // countdown only loses the cycles that actually ran.
        c->irq_count++;
        c->irq_line = 1;
        c->irq_raised_this_frame = 1;
        uint32_t part = p + 1 - c->position;
        advance_within_line(c, part, true);
        ran += part;
        break;
      }
      // A point already passed, with no IRQ raised this frame, is recorded as missed once per line
      // and point, along with how far the position was past it.
      if (p < c->position && !c->irq_raised_this_frame) {
        uint32_t key = (uint32_t)c->line << 16 | p;
        if (key != c->last_missed_key) {
          c->missed_irqs++;
          c->last_missed_key = key;
          c->missed_line = c->line;
          c->missed_by = (uint16_t)(c->position - p);
        }
      }
    }
    advance_within_line(c, step, true);
    ran += step;
  }
  c->vblank = c->line >= kVblankLine;
  return ran;
}

uint32_t snes_run_cycles(SnesConsole* c, uint32_t n) {
  uint32_t ran = snes_clock_run(c, n);
  c->clock += ran;
  return ran;
}

// The out-of-line part of snes_catch_up (snes_console.h), which has already taken the common
// case of a few cycles inside the line with no event on the way.
void snes_catch_up_run(SnesConsole* c, uint64_t target) {
  // A target behind the clock only moves the clock back; no device state goes back with it.
  if (target < c->clock) {
    c->clock = target;
    return;
  }
  while (c->clock < target) {
    uint64_t want = target - c->clock;
    uint32_t piece = want > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)want;
    uint32_t ran = snes_clock_run(c, piece);
    c->clock += ran;
    // A run cut short by an IRQ leaves the clock at the cycle after the IRQ point, short of
    // target.
    if (ran < piece) break;
  }
}

uint32_t snes_cycles_to_irq(const SnesConsole* c) {
  // 0 means nothing to wait for: the IRQ line is already up, or neither timer enable is set.
  if (c->irq_line || !(c->h_irq_enable || c->v_irq_enable)) return 0;
  int64_t point = 0;
  if (c->h_irq_enable) point = c->htime > 340 ? 0 : (int64_t)c->htime * 4;
  int64_t pos = c->position;
  if (!c->v_irq_enable) {
    int64_t d = point - pos;
    if (d <= 0) d += kMasterCyclesPerLine;
    return (uint32_t)d;
  }
  if (c->vtime >= kLinesPerFrame) return 0;
  int64_t lines = (int64_t)c->vtime - c->line;
  if (lines < 0) lines += kLinesPerFrame;
  if (lines == 0 && point < pos) lines = kLinesPerFrame;
  int64_t r = lines * kMasterCyclesPerLine + point - pos;
  if (r > 0xFFFFFFFFll) r = 0xFFFFFFFFll;
  return (uint32_t)r;
}

uint32_t snes_cycles_to_line(const SnesConsole* c, uint16_t line) {
  if (line >= kLinesPerFrame) return 0;
  if (c->line == line && c->position == 0) return 0;
  int32_t lines = ((int32_t)line - c->line + (int32_t)kLinesPerFrame) % (int32_t)kLinesPerFrame;
  if (lines == 0) lines = kLinesPerFrame;
  return (uint32_t)(lines * (int32_t)kMasterCyclesPerLine - c->position);
}

void snes_apu_catch_up(SnesConsole* c) {
  if (g_link.master_clock_sound_sync && g_link.master_clock_sound_sync()) {
    c->sound_budget = 0;
    return;
  }
  // The unit's run touches nothing of the budget, so taking it first changes nothing.
  uint32_t ticks = snes_apu_budget_take(c);
  if (ticks) devices_apu_run(c, ticks);
}

void snes_install_hv_source(SnesConsole* console) { g_hv_console = console; }

void snes_hv_position(uint16_t* dot_out, uint16_t* line_out) {
  static const bool log = env_present("QUARTZLINE_HV_LOG");
  SnesConsole* c = g_hv_console;
  if (!c) {
    if (dot_out) *dot_out = 0;
    if (line_out) *line_out = 0;
    return;
  }
  // h is the latch point in master cycles from the start of the console's line. It adds three
  // parts: how far the CPU side is ahead of the console clock, the cycle offset of the $2137 (or
  // else $4201) access within its instruction, and the position.
  uint64_t mc = g_link.master_clock ? *g_link.master_clock : c->clock;
  int offset = -1;
  if (g_link.access_offset) {
    offset = g_link.access_offset(0x2137);
    if (offset < 0) offset = g_link.access_offset(0x4201);
  }
  if (offset < 0) offset = 0;
  int64_t h = (int64_t)(mc - c->clock) + offset + c->position;
  int line = c->line;
  // These loops bring h into 0-1,363, moving the line forward or back and wrapping across the
  // frame.
  while (h > 1363) {
    h -= kMasterCyclesPerLine;
    if (++line == (int)kLinesPerFrame) line = 0;
  }
  while (h < 0) {
    h += kMasterCyclesPerLine;
    if (--line < 0) line = kLinesPerFrame - 1;
  }
  // Two dots of the line are six master cycles long instead of four.
  int64_t dot = h >= 1311 ? (h - 4) / 4 : h >= 1293 ? (h - 2) / 4 : h / 4;
  if (log) fprintf(stderr, "[hv] h=%lld v=%d dot=%u at=%llu\n", (long long)h, line, (unsigned)dot, (unsigned long long)mc);
  if (dot_out) *dot_out = (uint16_t)dot;
  if (line_out) *line_out = (uint16_t)line;
}
