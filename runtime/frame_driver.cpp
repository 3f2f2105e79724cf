#include "runtime/frame_driver.h"

#include <cstring>

#include "common/state_stream.h"
#include "console/audio/apu_sync.h"
#include "console/devices/cart_records.h"
#include "console/devices/cartridge.h"
#include "console/devices/dma.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "cpu/lle_cpu.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/interp_bus.h"
#include "runtime/scheduler.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

namespace {

uint32_t g_resume = 0;
uint8_t g_waiting = 0;
BeamRuntimePart g_part{};
bool g_part_installed = false;

constexpr int kMaxPasses = 1024;
constexpr int kMaxEndRuns = 1200;

uint16_t vector_at(SnesConsole* con, uint16_t addr) {
  return (uint16_t)(snes_read(con, addr) | snes_read(con, (uint16_t)(addr + 1)) << 8);
}

void push8(CpuState* cpu, uint8_t v) {
  bus_write8(cpu, 0, cpu->S, v);
  // Emulation mode keeps the stack in page 1.
  cpu->S = cpu->E ? (uint16_t)(0x0100 | ((cpu->S - 1) & 0xFF)) : (uint16_t)(cpu->S - 1);
}

// The processor's own interrupt entry, timed the way the interpreter times an instruction (the
// core's entry, lle_interrupt_entry): each stack push and each vector byte at its access's cost,
// each internal cycle at 6 master cycles. s_before is S before the pushes; every vector lies in
// the top page of bank 0.
void charge_interrupt_entry(CpuState* cpu, bool emulation, uint16_t s_before) {
  const uint32_t cycles = lle_interrupt_entry(emulation).cycles;
  const uint64_t master = lle_interrupt_entry_master(emulation, s_before, 0xFFFE, access_cycles, 6);
  cpu->master_clock += master;
  refresh_account();
  cpu->cycles += cycles;
  // The sound unit follows interpreted time (not on an SA-1 board whose guest clock leads it).
  SnesConsole* con = runtime_console();
  const bool sa1_led = con && con->cart && con->cart->type == kCartSa1 && cart_has_chip(con->cart) &&
                       apu_guest_clock_active() && !apu_guest_clock_continuous();
  if (!sa1_led) g_interp_bus.apu_pending_cycles += master;
}

void catch_up_all(SnesConsole* con, uint64_t target) {
  snes_catch_up(con, target);
  if (con->cart) cart_sync_coprocessors(con->cart, target);
}

}  // namespace

int irq_line_active() {
  SnesConsole* con = runtime_console();
  // The cartridge's chip (the CX4) shares the line with the console's timer IRQ.
  return con && (con->irq_line || cart_irq_line(con->cart)) ? 1 : 0;
}

void beam_deliver_interrupt(uint32_t vector, uint64_t deadline) {
  CpuState* cpu = &g_cpu;
  cpu->P = cpu_state_pack_p(cpu);
  charge_interrupt_entry(cpu, cpu->E != 0, cpu->S);
  if (!cpu->E) push8(cpu, (uint8_t)(g_resume >> 16));
  push8(cpu, (uint8_t)(g_resume >> 8));
  push8(cpu, (uint8_t)g_resume);
  // A hardware interrupt pushes the break bit clear in emulation mode.
  push8(cpu, cpu->E ? (uint8_t)((cpu->P & ~0x10) | 0x20) : cpu->P);
  cpu->I = 1;
  cpu->Df = 0;
  cpu->P = cpu_state_pack_p(cpu);
  deadline_set(deadline);
  sched_resume_pc = g_resume;
  interp_run_interrupt(cpu, vector & 0xFFFF);
  deadline_set(0);
  if (sched_resume_pc) g_resume = sched_resume_pc;
}

void beam_run_frame() {
  SnesConsole* con = runtime_console();
  CpuState* cpu = &g_cpu;
  if (!con) return;
  uint32_t n = snes_cycles_to_line(con, kVblankLine);
  if (n == 0) n = kMasterCyclesPerFrame;
  const uint64_t deadline = con->clock + n;

  if (g_resume == 0) {
    g_resume = vector_at(con, 0xFFFC);
    snes_enable_clock_hdma(con, false);  // the renderer runs HDMA line by line
    snes_enable_timer_irq(true);
    ppu_journal_begin(con->ppu);
  } else {
    ppu_latch_overscan(con->ppu);
    ppu_start_vblank(con->ppu);
    snes_enable_clock_hdma(con, false);
    snes_enable_timer_irq(true);
    ppu_journal_begin(con->ppu);
    if (con->nmi_enable) {
      con->in_nmi = 1;
      g_waiting = 0;
      // The native vector, or the emulation-mode one while the program still runs in that mode.
      beam_deliver_interrupt(vector_at(con, cpu->E ? 0xFFFA : 0xFFEA), deadline);
      con->in_nmi = 0;
    }
  }

  for (int pass = 0; pass < kMaxPasses && cpu->master_clock < deadline; pass++) {
    if (g_waiting && irq_line_active()) g_waiting = 0;
    if (!g_waiting && (cpu->I || !irq_line_active())) {
      deadline_set(deadline);
      sched_resume_pc = g_resume;
      sched_waiting = 0;
      interp_run_slice(cpu, g_resume);
      deadline_set(0);
      if (sched_resume_pc) g_resume = sched_resume_pc;
      if (sched_waiting_take()) g_waiting = 1;
    }
    if (cpu->master_clock >= deadline) break;
    if (!cpu->I && irq_line_active()) {
      g_waiting = 0;
      beam_deliver_interrupt(vector_at(con, cpu->E ? 0xFFFE : 0xFFEE), deadline);
      continue;
    }
    // Idle: nothing runs until the next console event, at most a line away.
    if (con->clock >= cpu->master_clock) {
      uint64_t step = kMasterCyclesPerLine;
      uint32_t to_irq = snes_cycles_to_irq(con);
      if (to_irq && (uint64_t)to_irq + 1 < step) step = (uint64_t)to_irq + 1;
      if (step > deadline - cpu->master_clock) step = deadline - cpu->master_clock;
      cpu->master_clock += step;
      refresh_rebase();
    }
    catch_up_all(con, cpu->master_clock);
  }

  if (cpu->master_clock < deadline) {
    cpu->master_clock = deadline;
    refresh_rebase();
    catch_up_all(con, cpu->master_clock);
  }
  for (int i = 0; i < kMaxEndRuns && con->clock < deadline; i++) {
    uint64_t left = deadline - con->clock;
    uint64_t before = con->clock;
    snes_run_cycles(con, left > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)left);
    if (con->clock == before) break;
  }
  if (con->cart) cart_sync_coprocessors(con->cart, cpu->master_clock);
}

void beam_render_lines() {
  SnesConsole* con = runtime_console();
  if (!con) return;
  PpuState* ppu = con->ppu;
  snes_enable_clock_hdma(con, false);
  ppu_journal_rewind(ppu);
  // Line 0 draws nothing, but starts the frame in the picture processor: sprite overflow flags,
  // interlace field, mosaic origin.
  ppu_render_line(ppu, 0);
  hdma_init_frame(con->dma);
  hdma_run_line(con->dma);
  for (int line = 1; line <= 224; line++) {
    ppu_journal_replay_to_line(ppu, line - 1);
    uint8_t hdmaen;
    if (ppu_journal_take_hdmaen(&hdmaen)) dma_start(con->dma, hdmaen, true);
    ppu_render_line(ppu, line);
    hdma_run_line(con->dma);
  }
  ppu_journal_finish(ppu);
  uint8_t hdmaen;
  if (ppu_journal_take_hdmaen(&hdmaen)) dma_start(con->dma, hdmaen, true);
}

void beam_reset() {
  g_resume = 0;
  g_waiting = 0;
}

void beam_state_get(uint32_t* resume, uint32_t* waiting) {
  if (resume) *resume = g_resume;
  if (waiting) *waiting = g_waiting;
}

void beam_state_set(uint32_t resume, uint32_t waiting) {
  g_resume = resume & 0xFFFFFF;
  g_waiting = waiting ? 1 : 0;
}

void beam_set_runtime_part(const BeamRuntimePart* part) {
  g_part_installed = part != nullptr;
  g_part = part ? *part : BeamRuntimePart{};
}

const char* beam_state_name() { return "beam-frame-state-v1"; }

namespace {

uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

bool resume_plausible(uint32_t a) {
  if (a == 0) return true;
  uint8_t bank = (uint8_t)(a >> 16);
  uint16_t addr = (uint16_t)a;
  if (bank == 0x7E || bank == 0x7F) return true;
  bool system_bank = !(bank & 0x40);
  if (system_bank && addr < 0x2000) return true;
  if (system_bank && addr >= 0x2000 && addr < 0x6000) return false;  // I/O, never code
  if ((bank == 0x00 || bank == 0x80) && addr >= 0xFFE0) return false;  // the vectors
  return true;
}

uint64_t runtime_part_size() { return g_part_installed && g_part.size ? g_part.size() : 4; }

// The running cartridge when its board maps the records window, else null.
Cartridge* records_cart() {
  SnesConsole* con = runtime_console();
  return con && con->cart && con->cart->records ? con->cart : nullptr;
}

// True when the stream's next bytes are the records window's block. States written before the
// window existed end with the journal: they leave the window as it is.
bool records_block_follows(StateStream* s) {
  uint8_t head[8];
  return s->peek && s->peek(s, 0, head, sizeof head) && memcmp(head, "CRW1", 4) == 0;
}

}  // namespace

bool beam_record_ok(const uint8_t* r) {
  if (memcmp(r, "BFS1", 4) != 0 || le32(r + 4) != kBeamRecordSize) return false;
  uint32_t resume = le32(r + 8), waiting = le32(r + 12);
  return waiting < 2 && resume <= 0xFFFFFF && resume_plausible(resume);
}

void beam_state_save(StateStream* s) {
  uint8_t r[kBeamRecordSize];
  memcpy(r, "BFS1", 4);
  put32(r + 4, kBeamRecordSize);
  put32(r + 8, g_resume);
  put32(r + 12, g_waiting);
  s->transfer(s, r, sizeof r);
  if (g_part_installed && g_part.write) {
    g_part.write(s);
  } else {
    uint32_t none = 0;
    state_io(s, none);
  }
  if (!ppu_journal_save(s)) state_stream_fail(s);
  if (Cartridge* cart = records_cart()) cart_records_state(cart, s);
}

void beam_state_load(StateStream* s) {
  uint8_t r[kBeamRecordSize] = {};
  s->transfer(s, r, sizeof r);
  if (s->failed) return;
  if (!beam_record_ok(r)) {
    state_stream_fail(s);
    return;
  }
  bool part_ok;
  if (g_part_installed && g_part.read) {
    part_ok = g_part.read(s);
  } else {
    uint32_t size = 1;
    state_io(s, size);
    part_ok = !s->failed && size == 0;
  }
  bool journal_ok = part_ok && ppu_journal_load(s);
  if (!part_ok || !journal_ok || s->failed) {
    state_stream_fail(s);
    return;
  }
  if (records_block_follows(s)) {
    cart_records_state(records_cart(), s);
    if (s->failed) return;
  }
  beam_state_set(le32(r + 8), le32(r + 12));
}

void beam_state_apply() {
  if (g_part_installed && g_part.apply) g_part.apply();
}

uint64_t beam_console_part_size() {
  SnesConsole* con = runtime_console();
  if (!con) return 0;
  uint32_t saved_version = snes_state_version();
  uint8_t stub22 = con->cpu_stub->bytes[22];
  snes_set_state_version(kStateVersion);
  StateStream s = state_stream_counter();
  s.position = 8;
  snes_state(con, &s);
  snes_set_state_version(saved_version);
  con->cpu_stub->bytes[22] = stub22;
  return s.failed ? 0 : s.position;
}

bool beam_state_verify(const uint8_t* buffer, size_t size) {
  if (!buffer || size < 8) return false;
  const uint64_t a = beam_console_part_size();
  const uint64_t b = runtime_part_size();
  const uint64_t j = ppu_journal_state_size();
  if (a == 0 || le32(buffer + 4) != kStateVersion) return false;
  // The records window's block may follow the journal (states written before it did not carry it).
  const uint64_t base = a + kBeamRecordSize + b + j;
  if ((uint64_t)size != base &&
      !((uint64_t)size == base + kCartRecordsStateSize && cart_records_block_at(buffer + base, size - base)))
    return false;
  if (!beam_record_ok(buffer + a)) return false;
  const uint8_t* part = buffer + a + kBeamRecordSize;
  if (g_part_installed && g_part.verify) {
    if (!g_part.verify(part, (size_t)b)) return false;
  } else if (le32(part) != 0) {
    return false;
  }
  return ppu_journal_validate(buffer + a + kBeamRecordSize + b, (size_t)j);
}
